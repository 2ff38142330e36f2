/*
 * Builds one shared table that pairs an operation's name with a ready-made call on the display
 * output service, so that a test can run the same rule over the whole set. A parameterised test
 * takes the table as its parameter source, picks up one entry, and hands it a service that the
 * test itself has created. The entries keep no state of their own, so what a call does depends on
 * the service passed in and on what that service talks to. A test that needs a single entry looks
 * it up by name.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DisplayOutputManagerService.h"

namespace servicetest {

// One operation of IDisplayOutputManager called with plain arguments, for rules that hold for
// every operation. setDisplayOutput passes port type 0, what a HAL answering defaults reports,
// so that it goes on to the mode.
struct Operation {
    // Also serves as part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores; gtest rejects other names. A threadsafe death test
    // reruns the binary and selects its test by that name, so it must be the same in each run.
    std::string name;
    // Wraps the call because the operations differ in arguments and in out type (int32_t, bool or
    // a vector), which leaves one signature for a generic test. The service is borrowed for the
    // length of the call only.
    std::function<void(::aidl::vendor::display::output::DisplayOutputManagerService&)> call;
};

// gtest finds this overload through the namespace of Operation and uses it to show a parameter in
// its messages; without it the object would be printed as raw bytes.
inline void PrintTo(const Operation& operation, std::ostream* os) {
    *os << operation.name;
}

// Every operation but debug, in the interface's order.
inline const std::vector<Operation>& everyOperation() {
    using Service = ::aidl::vendor::display::output::DisplayOutputManagerService;
    // Built once, on the first call, which can come while gtest is still registering parameterised
    // tests. Being local to the function, it does not depend on the initialisation order of
    // globals in other source files.
    static const std::vector<Operation> operations = {
            {"getDisplayOutput",
             [](Service& s) {
                 int32_t v;
                 // The returned status and the out value are both dropped, here and in the entries
                 // below: a test judges an operation by its effects. The transport failure test,
                 // for instance, counts the HAL calls; an operation that makes two is replayed
                 // with 0 and then 1 of them served.
                 s.getDisplayOutput(0, &v);
             }},
            {"setDisplayOutput",
             [](Service& s) {
                 int32_t v;
                 // A port type that stopped the operation early would make it reach fewer HAL
                 // calls, and a test that takes its number of rounds from a probe run would then
                 // cover less without failing.
                 s.setDisplayOutput(0, 0x0005, &v);
             }},
            {"getDisplayOutputType",
             [](Service& s) {
                 int32_t v;
                 s.getDisplayOutputType(0, &v);
             }},
            {"getDisplayOutputMode",
             [](Service& s) {
                 int32_t v;
                 s.getDisplayOutputMode(0, &v);
             }},
            {"setDisplayOutputMode",
             [](Service& s) {
                 int32_t v;
                 s.setDisplayOutputMode(0, 5, &v);
             }},
            {"getDisplayOutputPixelFormat",
             [](Service& s) {
                 int32_t v;
                 s.getDisplayOutputPixelFormat(0, &v);
             }},
            {"setDisplayOutputPixelFormat",
             [](Service& s) {
                 int32_t v;
                 s.setDisplayOutputPixelFormat(0, 1, &v);
             }},
            {"getDisplayOutputCurDataspaceMode",
             [](Service& s) {
                 int32_t v;
                 s.getDisplayOutputCurDataspaceMode(0, &v);
             }},
            {"getDisplayOutputDataspaceMode",
             [](Service& s) {
                 int32_t v;
                 s.getDisplayOutputDataspaceMode(0, &v);
             }},
            {"setDisplayOutputDataspaceMode",
             [](Service& s) {
                 int32_t v;
                 s.setDisplayOutputDataspaceMode(0, 1, &v);
             }},
            {"isSupportHdmiMode",
             [](Service& s) {
                 bool v;
                 s.isSupportHdmiMode(0, 5, &v);
             }},
            {"getSupportModes",
             [](Service& s) {
                 // Starts empty on each call and dies with the lambda, so nothing carries over
                 // when an entry is run again on another service.
                 std::vector<int32_t> v;
                 s.getSupportModes(0, 0, &v);
             }},
            {"getHdmiFullscreen",
             [](Service& s) {
                 bool v;
                 s.getHdmiFullscreen(0, &v);
             }},
            {"setHdmiFullscreen",
             [](Service& s) {
                 int32_t v;
                 // The flag goes in as a bool but the out value is an int32_t, unlike the getter's
                 // bool; setReadingMode and setBlackWhiteMode below follow the same pattern.
                 s.setHdmiFullscreen(0, true, &v);
             }},
            {"getDisplaySupport3DMode",
             [](Service& s) {
                 int32_t v;
                 s.getDisplaySupport3DMode(0, &v);
             }},
            {"getDisplay3DMode",
             [](Service& s) {
                 int32_t v;
                 s.getDisplay3DMode(0, &v);
             }},
            {"setDisplay3DMode",
             [](Service& s) {
                 int32_t v;
                 s.setDisplay3DMode(0, 1, 2, &v);
             }},
            {"setDisplay3DLayerOffset",
             [](Service& s) {
                 int32_t v;
                 s.setDisplay3DLayerOffset(0, 1, &v);
             }},
            {"getDisplayMargin",
             [](Service& s) {
                 std::vector<int32_t> v;
                 s.getDisplayMargin(0, &v);
             }},
            {"getDisplayOffset",
             [](Service& s) {
                 std::vector<int32_t> v;
                 s.getDisplayOffset(0, &v);
             }},
            {"setDisplayMargin",
             [](Service& s) {
                 int32_t v;
                 s.setDisplayMargin(0, 90, 95, &v);
             }},
            {"setDisplayOffset",
             [](Service& s) {
                 int32_t v;
                 s.setDisplayOffset(0, 1, 2, &v);
             }},
            {"getEnhanceComponent",
             [](Service& s) {
                 int32_t v;
                 s.getEnhanceComponent(0, 1, &v);
             }},
            {"setEnhanceComponent",
             [](Service& s) {
                 int32_t v;
                 // Passes the same second argument, 1, as the getter entry above.
                 s.setEnhanceComponent(0, 1, 60, &v);
             }},
            {"getSmartBacklight",
             [](Service& s) {
                 int32_t v;
                 s.getSmartBacklight(0, &v);
             }},
            {"setSmartBacklight",
             [](Service& s) {
                 int32_t v;
                 s.setSmartBacklight(0, 7, &v);
             }},
            {"getReadingMode",
             [](Service& s) {
                 bool v;
                 s.getReadingMode(0, &v);
             }},
            {"setReadingMode",
             [](Service& s) {
                 int32_t v;
                 s.setReadingMode(0, true, &v);
             }},
            {"getColorTemperature",
             [](Service& s) {
                 int32_t v;
                 s.getColorTemperature(0, &v);
             }},
            {"setColorTemperature",
             [](Service& s) {
                 int32_t v;
                 s.setColorTemperature(0, 40, &v);
             }},
            {"supportedSNRSetting",
             [](Service& s) {
                 bool v;
                 s.supportedSNRSetting(0, &v);
             }},
            {"getSNRFeatureMode",
             [](Service& s) {
                 int32_t v;
                 s.getSNRFeatureMode(0, &v);
             }},
            {"getSNRStrength",
             [](Service& s) {
                 std::vector<int32_t> v;
                 s.getSNRStrength(0, &v);
             }},
            {"setSNRConfig",
             [](Service& s) {
                 int32_t v;
                 s.setSNRConfig(0, 1, 2, 3, 4, &v);
             }},
            {"getHdmiNativeMode",
             [](Service& s) {
                 int32_t v;
                 s.getHdmiNativeMode(0, &v);
             }},
            {"getHdmiUserSetting",
             [](Service& s) {
                 int32_t v;
                 s.getHdmiUserSetting(0, &v);
             }},
            {"configHdcp",
             [](Service& s) {
                 int32_t v;
                 // This entry and the next two pass no leading 0, just as the HAL methods of the
                 // same names take no index.
                 s.configHdcp(true, &v);
             }},
            {"getConnectedHdcpLevel",
             [](Service& s) {
                 int32_t v;
                 s.getConnectedHdcpLevel(&v);
             }},
            {"getAuthorizedStatus",
             [](Service& s) {
                 int32_t v;
                 s.getAuthorizedStatus(&v);
             }},
            {"getBlackWhiteMode",
             [](Service& s) {
                 bool v;
                 s.getBlackWhiteMode(0, &v);
             }},
            {"setBlackWhiteMode",
             [](Service& s) {
                 int32_t v;
                 s.setBlackWhiteMode(0, true, &v);
             }},
    };
    // The table lives until the program ends, so callers may hold on to the reference or to its
    // elements.
    return operations;
}

// The operation of that name; fails the test and returns a no-op when there is none.
inline Operation operationNamed(const std::string& name) {
    for (const Operation& operation : everyOperation()) {
        // Exact, case-sensitive match; the caller gets its own copy.
        if (operation.name == name) return operation;
    }
    // Records a failure without leaving the function, so a value must still be returned. Asking
    // for "debug", which the table leaves out, reports "no operation debug" and goes on.
    ADD_FAILURE() << "no operation " << name;
    return {name, [](::aidl::vendor::display::output::DisplayOutputManagerService&) {}};
}

}  // namespace servicetest
