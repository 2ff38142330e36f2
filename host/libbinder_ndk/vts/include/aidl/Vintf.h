#pragma once

#include <string>
#include <vector>

namespace android {

// "<descriptor>/<instance>" for every instance of descriptor's interface (e.g.
// "vendor.display.output.IDisplayOutputManager") that the VINTF manifests declare, in the order
// declared, as a VTS module lists them to run once per instance.
//
// The host has no assembled manifest: it reads the project's device manifest fragments (the
// files the build names, or the colon-separated list in $HOST_VINTF_MANIFESTS), and answers
// only the declared instances that are registered in the host registry, since on the host a
// declared service runs only when a test starts it.
std::vector<std::string> getAidlHalInstanceNames(const std::string& descriptor);

}  // namespace android
