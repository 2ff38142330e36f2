#pragma once

#include <DisplayConfig.h>
#include <utils/StrongPointer.h>

#include <set>
#include <string>

namespace composer {

using ::vendor::display::config::V1_0::implementation::IDisplayConfigImpl;

// Ways a backend can break what displayoutputd relies on, switched on with --fault NAME so that
// the conformance suites can show they catch each one.
enum class BackendFault {
    MarginThreeValues,      // getScreenMargin: result 0 with the first three values only
    ActiveModeUnsupported,  // getActiveMode: a mode that getSupportedModes does not list
    EnhanceDropsValue,      // setEnhanceComponent: answers 0 and keeps the old value
    SnrDropsValue,          // setSNRInfo: answers 0 and keeps the old settings
    PortTypeTwoBits,        // getDisplayPortType: 3, two port bits at once
};

struct BackendFaults {
    std::set<BackendFault> active;

    // Switches on the fault called name. False with *error set for an unknown name.
    bool add(const std::string& name, std::string* error);
    bool has(BackendFault fault) const { return active.count(fault) != 0; }
    // Every fault's name, separated by ", ".
    static std::string names();
};

// inner itself when no fault is active, else a backend that answers as inner does except where
// a fault says otherwise.
android::sp<IDisplayConfigImpl> withFaults(const android::sp<IDisplayConfigImpl>& inner,
                                           const BackendFaults& faults);

}  // namespace composer
