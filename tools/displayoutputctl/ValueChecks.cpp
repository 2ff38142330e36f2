/*
 * Builds advisory sentences for setter values that would later read back ambiguously, be lost at
 * the next start or be drawn clamped by the simulated panel. The entry point picks its checks by
 * operation name, and each check yields a sentence that is appended in order. The arguments are
 * never changed, and an operation without a branch gives an empty list.
 */
#include "displayoutputctl/ValueChecks.h"

#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

// What composer-host's simulated panel draws of a value; the interface itself sets no range.
constexpr int32_t kPanelMin = 0;
constexpr int32_t kPanelMax = 100;

std::string readsLikeAFailure(int32_t value, const std::string& getter) {
    return "value " + std::to_string(value) + " is kept as given, but " + getter +
           " then answers " + std::to_string(value) +
           ", which reads like a failure code: a negative answer is also how errors come back";
}

std::string notRestored(const std::string& setting) {
    return setting + " -1 is stored, but the next start takes -1 for unset and restores nothing";
}

// Empty means nothing to warn about: always on Android, elsewhere for 0 to 100 inclusive. Outside
// that, the text names the nearer end, so 130 shows as 100 and -5 as 0.
std::string panelRange([[maybe_unused]] const std::string& what, [[maybe_unused]] int32_t value) {
#ifdef __ANDROID__
    return {};
#else
    if (value >= kPanelMin && value <= kPanelMax) return {};
    return "the simulated panel of composer-host draws " + what + " from " +
           std::to_string(kPanelMin) + " to " + std::to_string(kPanelMax) +
           " (its range, not the " + "interface's): " + std::to_string(value) + " shows as " +
           std::to_string(value < kPanelMin ? kPanelMin : kPanelMax);
#endif
}

// Drops empty text, so callers can pass panelRange's result on without testing it.
void add(std::vector<std::string>* warnings, std::string warning) {
    if (!warning.empty()) warnings->push_back(std::move(warning));
}

}  // namespace

std::vector<std::string> readBackWarnings(const Operation& operation,
                                          const std::vector<Argument>& args) {
    std::vector<std::string> warnings;
    // A missing argument reads as 0, which triggers none of the checks below.
    auto arg = [&](size_t i) { return i < args.size() ? args[i].value : 0; };
    const std::string& name = operation.name;
    if (name == "setEnhanceComponent") {
        const int32_t item = arg(1);
        const int32_t value = arg(2);
        const std::optional<std::string> itemName = enumName(ValueKind::EnhanceItem, item);
        // The checks are independent and can add up: -1 for ENHANCE_MODE gives this warning and
        // the one about restoring.
        if (value < 0) add(&warnings, readsLikeAFailure(value, "getEnhanceComponent"));
        if (itemName && *itemName == "ENHANCE_MODE" && value == -1) {
            add(&warnings, notRestored("ENHANCE_MODE"));
        }
        // Items 1 to 6 are drawn; the picture mode (0) and colour temperature (7) are not.
        if (itemName && *itemName != "ENHANCE_MODE" && *itemName != "ENHANCE_COLOR_TEMPERATURE") {
            add(&warnings, panelRange(*itemName, value));
        }
    } else if (name == "setDisplayOutputMode") {
        if (arg(1) < 0) add(&warnings, readsLikeAFailure(arg(1), "getDisplayOutputMode"));
    } else if (name == "setDisplay3DMode") {
        if (arg(1) < 0) add(&warnings, readsLikeAFailure(arg(1), "getDisplay3DMode"));
    } else if (name == "setSmartBacklight") {
        if (arg(1) == -1) add(&warnings, notRestored("smart backlight"));
        // Tests the upper end alone, so a negative value gets no panel warning here; -1 has its
        // own above.
        if (arg(1) > kPanelMax) add(&warnings, panelRange("smart backlight", arg(1)));
    } else if (name == "setColorTemperature") {
        if (arg(1) == -1) add(&warnings, notRestored("colour temperature"));
    }
    return warnings;
}

}  // namespace displayoutputctl
