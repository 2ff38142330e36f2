/*
 * Implements the generated display service with answers that can be predicted without any display.
 * An incoming call lands in an override, which packs its arguments into a list and hands that,
 * with the operation's name, to answer. The type of the result pointer picks the overload of
 * answer, and with it the expected function that computes the reply. A test calls the same
 * function with the same name and arguments and compares the two. The name of the last operation,
 * guarded by a mutex, is the object's only state of its own, for tests that hold the object
 * itself.
 */
#pragma once

#include <aidl/vendor/display/output/BnDisplayOutputManager.h>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace testbinder {

// The answer the fake gives any operation: derived from the operation's name and arguments, so a
// caller that knows both can tell that its call reached the right method with its arguments in
// order. The list of overrides is checked against the generated description by the tests.
inline int32_t nameCode(const std::string& name) {
    // Character order does not count, only the sum: "debug" gives 100 + 101 + 98 + 117 + 103 =
    // 519. A get/set pair differs by 's' - 'g' = 12, so the two names never share a code.
    int32_t sum = 0;
    // The cast keeps characters above 0x7f from being added as negative numbers where char is
    // signed.
    for (char c : name) sum += static_cast<unsigned char>(c);
    return sum;
}

inline int32_t expectedInt(const std::string& name, const std::vector<int32_t>& args) {
    // The name fills the thousands and the arguments are added on top, so "debug" with {1} gives
    // 519001. The arithmetic is signed 32-bit, so arguments must stay small enough for the
    // weighted sum to fit.
    int32_t value = nameCode(name) * 1000;
    // Weighting by position makes swapped arguments show: {1, 4} adds 1 + 8 = 9, while {4, 1} adds
    // 4 + 2 = 6.
    for (size_t i = 0; i < args.size(); ++i) value += static_cast<int32_t>(i + 1) * args[i];
    return value;
}

inline bool expectedBool(const std::string& name, const std::vector<int32_t>& args) {
    // Odd is true. For isSupportHdmiMode with {2, 7} the arguments add 2 + 14 = 16 to a multiple
    // of 1000, which is even, so the answer is false.
    return expectedInt(name, args) % 2 != 0;
}

inline std::vector<int32_t> expectedList(const std::string& name, const std::vector<int32_t>& args) {
    // The name's code comes first and the arguments follow unweighted, since their places in the
    // list already show their order. getSupportModes with {1, 4} gives {1589, 1, 4}, and an
    // operation without arguments would give a list of one.
    std::vector<int32_t> list{nameCode(name)};
    list.insert(list.end(), args.begin(), args.end());
    return list;
}

// Each override must pass its own name exactly as the interface spells it and its arguments in
// declaration order, because the tests recompute the answer from the interface description.
class FakeDisplayOutputManager : public aidl::vendor::display::output::BnDisplayOutputManager {
  public:
    using Status = ndk::ScopedAStatus;

    // Returns a copy made under the lock, so the caller's string is unaffected by a later call on
    // another thread. It is empty until the first operation has run.
    std::string lastCall() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLastCall;
    }

    // With no result to carry the argument back, only lastCall and the OK status show that this
    // call arrived.
    Status debug(bool on) override { return answer("debug", {on}); }
    Status getDisplayOutput(int32_t d, int32_t* r) override {
        return answer("getDisplayOutput", {d}, r);
    }
    Status setDisplayOutput(int32_t d, int32_t v, int32_t* r) override {
        return answer("setDisplayOutput", {d, v}, r);
    }
    Status getDisplayOutputType(int32_t d, int32_t* r) override {
        return answer("getDisplayOutputType", {d}, r);
    }
    Status getDisplayOutputMode(int32_t d, int32_t* r) override {
        return answer("getDisplayOutputMode", {d}, r);
    }
    Status setDisplayOutputMode(int32_t d, int32_t m, int32_t* r) override {
        return answer("setDisplayOutputMode", {d, m}, r);
    }
    Status getDisplayOutputPixelFormat(int32_t d, int32_t* r) override {
        return answer("getDisplayOutputPixelFormat", {d}, r);
    }
    Status setDisplayOutputPixelFormat(int32_t d, int32_t v, int32_t* r) override {
        return answer("setDisplayOutputPixelFormat", {d, v}, r);
    }
    Status getDisplayOutputCurDataspaceMode(int32_t d, int32_t* r) override {
        return answer("getDisplayOutputCurDataspaceMode", {d}, r);
    }
    Status getDisplayOutputDataspaceMode(int32_t d, int32_t* r) override {
        return answer("getDisplayOutputDataspaceMode", {d}, r);
    }
    Status setDisplayOutputDataspaceMode(int32_t d, int32_t v, int32_t* r) override {
        return answer("setDisplayOutputDataspaceMode", {d, v}, r);
    }
    Status isSupportHdmiMode(int32_t d, int32_t m, bool* r) override {
        return answer("isSupportHdmiMode", {d, m}, r);
    }
    Status getSupportModes(int32_t d, int32_t t, std::vector<int32_t>* r) override {
        return answer("getSupportModes", {d, t}, r);
    }
    Status getHdmiFullscreen(int32_t d, bool* r) override {
        return answer("getHdmiFullscreen", {d}, r);
    }
    // The bool enters the argument list as 0 or 1, so a test has to count true as 1 when it
    // computes the expected answer.
    Status setHdmiFullscreen(int32_t d, bool v, int32_t* r) override {
        return answer("setHdmiFullscreen", {d, v}, r);
    }
    Status getDisplaySupport3DMode(int32_t d, int32_t* r) override {
        return answer("getDisplaySupport3DMode", {d}, r);
    }
    Status getDisplay3DMode(int32_t d, int32_t* r) override {
        return answer("getDisplay3DMode", {d}, r);
    }
    Status setDisplay3DMode(int32_t d, int32_t m, int32_t v, int32_t* r) override {
        return answer("setDisplay3DMode", {d, m, v}, r);
    }
    Status setDisplay3DLayerOffset(int32_t d, int32_t v, int32_t* r) override {
        return answer("setDisplay3DLayerOffset", {d, v}, r);
    }
    Status getDisplayMargin(int32_t d, std::vector<int32_t>* r) override {
        return answer("getDisplayMargin", {d}, r);
    }
    Status getDisplayOffset(int32_t d, std::vector<int32_t>* r) override {
        return answer("getDisplayOffset", {d}, r);
    }
    Status setDisplayMargin(int32_t d, int32_t a, int32_t b, int32_t* r) override {
        return answer("setDisplayMargin", {d, a, b}, r);
    }
    Status setDisplayOffset(int32_t d, int32_t a, int32_t b, int32_t* r) override {
        return answer("setDisplayOffset", {d, a, b}, r);
    }
    Status getEnhanceComponent(int32_t d, int32_t t, int32_t* r) override {
        return answer("getEnhanceComponent", {d, t}, r);
    }
    Status setEnhanceComponent(int32_t d, int32_t t, int32_t v, int32_t* r) override {
        return answer("setEnhanceComponent", {d, t, v}, r);
    }
    Status getSmartBacklight(int32_t d, int32_t* r) override {
        return answer("getSmartBacklight", {d}, r);
    }
    Status setSmartBacklight(int32_t d, int32_t v, int32_t* r) override {
        return answer("setSmartBacklight", {d, v}, r);
    }
    Status getReadingMode(int32_t d, bool* r) override { return answer("getReadingMode", {d}, r); }
    Status setReadingMode(int32_t d, bool v, int32_t* r) override {
        return answer("setReadingMode", {d, v}, r);
    }
    Status getColorTemperature(int32_t d, int32_t* r) override {
        return answer("getColorTemperature", {d}, r);
    }
    Status setColorTemperature(int32_t d, int32_t v, int32_t* r) override {
        return answer("setColorTemperature", {d, v}, r);
    }
    Status supportedSNRSetting(int32_t d, bool* r) override {
        return answer("supportedSNRSetting", {d}, r);
    }
    Status getSNRFeatureMode(int32_t d, int32_t* r) override {
        return answer("getSNRFeatureMode", {d}, r);
    }
    Status getSNRStrength(int32_t d, std::vector<int32_t>* r) override {
        return answer("getSNRStrength", {d}, r);
    }
    // Five arguments make this the longest list, with weights 1 to 5: {0, 1, 2, 3, 4} adds 0 + 2 +
    // 6 + 12 + 20 = 40 to the name's 1173000.
    Status setSNRConfig(int32_t d, int32_t m, int32_t s1, int32_t s2, int32_t s3,
                        int32_t* r) override {
        return answer("setSNRConfig", {d, m, s1, s2, s3}, r);
    }
    Status getHdmiNativeMode(int32_t d, int32_t* r) override {
        return answer("getHdmiNativeMode", {d}, r);
    }
    Status getHdmiUserSetting(int32_t d, int32_t* r) override {
        return answer("getHdmiUserSetting", {d}, r);
    }
    Status configHdcp(bool e, int32_t* r) override { return answer("configHdcp", {e}, r); }
    // An empty list leaves only the name's part, so the answer is nameCode times 1000.
    Status getConnectedHdcpLevel(int32_t* r) override {
        return answer("getConnectedHdcpLevel", {}, r);
    }
    Status getAuthorizedStatus(int32_t* r) override { return answer("getAuthorizedStatus", {}, r); }
    Status getBlackWhiteMode(int32_t d, bool* r) override {
        return answer("getBlackWhiteMode", {d}, r);
    }
    Status setBlackWhiteMode(int32_t d, bool v, int32_t* r) override {
        return answer("setBlackWhiteMode", {d, v}, r);
    }

  private:
    // Shared last step of the answer overloads. The lock covers the write because lastCall may
    // read from a different thread than the one serving the call.
    Status record(const char* name) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLastCall = name;
        // AStatus_newOk returns a status that its caller must delete; the wrapper takes over that
        // duty.
        return Status(AStatus_newOk());
    }
    // Overload for an operation without a result; the arguments are accepted so that the call
    // looks like the others, and then dropped.
    Status answer(const char* name, std::initializer_list<int32_t> /*args*/) {
        return record(name);
    }
    // The three overloads with a result write through r without a null check, so r must point to
    // storage. The value is stored before the name is recorded.
    Status answer(const char* name, std::initializer_list<int32_t> args, int32_t* r) {
        *r = expectedInt(name, args);
        return record(name);
    }
    Status answer(const char* name, std::initializer_list<int32_t> args, bool* r) {
        *r = expectedBool(name, args);
        return record(name);
    }
    Status answer(const char* name, std::initializer_list<int32_t> args, std::vector<int32_t>* r) {
        *r = expectedList(name, args);
        return record(name);
    }

    // Guards mLastCall, which record writes and lastCall reads.
    std::mutex mMutex;
    std::string mLastCall;
};

}  // namespace testbinder
