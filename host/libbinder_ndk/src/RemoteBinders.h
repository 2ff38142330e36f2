#pragma once

#include <android/binder_ibinder.h>

#include <memory>
#include <string>

#include "hostipc/Client.h"

// A +1 reference to the binder of the object that `client` reached under `instance`: the binder
// this process already holds for that object while one lives, else a new one over `client`. As
// on the platform, one remote object is one AIBinder in a process, so binders compare by
// pointer. A successor under the same name (another process) is another object.
AIBinder* remoteBinderFor(const std::string& instance, std::shared_ptr<hostipc::Client> client);
