/*
 * Checks the state dump without a real service: ModelService answers the calls collectState makes,
 * and the tests read the JSON that comes back, the text formatState draws from it and the exit
 * status stateExitStatus derives from it. request builds the dump's input, with the platform
 * property taken from the shared string characteristics. A test shapes its case through the
 * model's public fields before it collects, and gets two states to compare by changing a field
 * between two collections.
 */
#include <android/binder_status.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "displayoutputctl/ExitStatus.h"
#include "displayoutputctl/StateDump.h"
#include "displayoutputctl/StateFormat.h"

namespace displayoutputctl {
namespace {

// A service over a small model: `displays` HDMI displays in mode 10 and one colour temperature;
// every other int answers 0, lists [], booleans false. From call number failAt on, every call
// fails in the transport.
class ModelService : public Transport {
  public:
    int displays = 2;
    int32_t colorTemperature = 25;
    // Number of calls answered before the transport dies; a negative value means it never does.
    // With 12, calls 0 to 11 are answered and the thirteenth fails.
    int failAt = -1;
    // Counted only while failAt is not negative, because the condition in call stops at its first
    // half otherwise. Failing calls count too.
    int calls = 0;

    Reply call(uint32_t code, const std::vector<Argument>& args, AidlType result) override {
        Reply reply;
        if (failAt >= 0 && calls++ >= failAt) {
            reply.transportStatus = STATUS_DEAD_OBJECT;
            return reply;
        }
        if (code == interfaceVersionCode()) {
            reply.value = 2;
            return reply;
        }
        if (code == interfaceHashCode()) {
            reply.value = std::string("notfrozen");
            return reply;
        }
        // The interface's own two codes are dealt with above. The rest must be codes the catalogue
        // knows, since the name is read straight from the result.
        const Operation* operation = findOperation(code);
        const std::string& name = operation->name;
        // The first argument is taken as the display number, so with displays = 2 only 0 and 1
        // exist.
        const bool exists = !args.empty() && args[0].value >= 0 && args[0].value < displays;
        switch (result) {
            case AidlType::Int:
                reply.value = 0;
                if (name == "getDisplayOutputType") reply.value = exists ? 4 : -19;
                // The high byte is the port type and the low byte the mode: 0x040a is port 4, mode
                // 10. For an absent display 0xed is the low byte of -19, beside the mode byte
                // 0xff.
                if (name == "getDisplayOutput") reply.value = exists ? 0x040a : 0xedff;
                if (name == "getColorTemperature") reply.value = colorTemperature;
                break;
            case AidlType::IntArray:
                reply.value = std::vector<int32_t>{};
                if (name == "getSupportModes") reply.value = std::vector<int32_t>{4, 5, 10};
                if (name == "getSNRStrength") reply.value = std::vector<int32_t>{1, 2, 3};
                break;
            case AidlType::Boolean:
                reply.value = false;
                break;
            default:
                break;
        }
        return reply;
    }
    Reply callRaw(uint32_t, const std::vector<Argument>&) override { return {}; }
};

// Read when readProperty is called, not when the request is built. It keeps its value from one
// test to the next, so a test that depends on the platform has to set it first.
std::string characteristics;
// An empty list leaves the choice to the dump: the displays that report a port type, or 0 and 1
// when none does.
StateRequest request(std::vector<int32_t> displays = {}) {
    StateRequest r;
    r.displays = std::move(displays);
    r.readProperty = [](const std::string& key) {
        return key == "ro.build.characteristics" ? characteristics : std::string();
    };
    return r;
}

std::vector<std::string> sectionIds(const Json::Value& state) {
    std::vector<std::string> ids;
    for (const Json::Value& s : state["sections"]) ids.push_back(s["id"].asString());
    return ids;
}

const Json::Value& item(const Json::Value& state, const std::string& section,
                        const std::string& key) {
    // Static, so that the reference returned for a missing item stays valid; indexing this null
    // value gives null again. A found item is a reference into state, which must outlive it.
    static const Json::Value none;
    for (const Json::Value& s : state["sections"]) {
        if (s["id"].asString() != section) continue;
        for (const Json::Value& i : s["items"]) {
            if (i["key"].asString() == key) return i;
        }
    }
    return none;
}

TEST(StateDumpTest, ShowsEveryReportedDisplayThenTheServiceWideSettings) {
    ModelService service;
    characteristics = "tv";
    const Json::Value state = collectState(service, request());
    EXPECT_TRUE(state["ok"].asBool());
    EXPECT_EQ(sectionIds(state),
              (std::vector<std::string>{"service", "display0", "display1", "picture",
                                        "contentProtection", "persisted"}));
    EXPECT_EQ(item(state, "service", "platform")["value"], "tv");
    EXPECT_EQ(item(state, "service", "hash")["value"], "notfrozen");
    EXPECT_EQ(item(state, "display1", "portType")["meaning"], "DISPLAY_PORT_HDMI");
    EXPECT_EQ(item(state, "display0", "output")["mode"], 10);
    EXPECT_EQ(item(state, "display0", "modes")["meaning"], "active mode 10 among them");
    EXPECT_EQ(item(state, "display0", "enhance.ENHANCE_BRIGHT")["operation"],
              "getEnhanceComponent");
    EXPECT_EQ(item(state, "picture", "colorTemperature")["value"], 25);
    EXPECT_EQ(stateExitStatus(state), kExitOk);
    // What a console relies on: every item has these members.
    for (const Json::Value& s : state["sections"]) {
        EXPECT_TRUE(s["id"].isString() && s["title"].isString() && s["items"].isArray());
        for (const Json::Value& i : s["items"]) {
            for (const char* member : {"key", "label", "value", "ok", "meaning"}) {
                EXPECT_TRUE(i.isMember(member)) << i["key"].asString() << " lacks " << member;
            }
        }
    }
}

TEST(StateDumpTest, WithoutAReportedDisplayShowsZeroAndOneAndSaysSo) {
    ModelService service;
    service.displays = 0;
    const Json::Value state = collectState(service, request());
    EXPECT_EQ(sectionIds(state),
              (std::vector<std::string>{"service", "display0", "display1", "picture",
                                        "contentProtection", "persisted"}));
    EXPECT_FALSE(state["sections"][1]["reported"].asBool());
    EXPECT_FALSE(item(state, "display0", "output")["ok"].asBool());
    // The value 0xedff holds no real port type, so the item must not offer 0xed as one.
    EXPECT_FALSE(item(state, "display0", "output").isMember("portType"));
    EXPECT_NE(formatState(state).find("no display reports a port type"), std::string::npos);
    // The request named no display, so finding none is an answer and not a refusal.
    EXPECT_EQ(stateExitStatus(state), kExitOk);
}

TEST(StateDumpTest, ADisplayNamedThatAnswersNoPortTypeExitsThree) {
    ModelService service;
    Json::Value state = collectState(service, request({1, 5}));
    EXPECT_EQ(sectionIds(state),
              (std::vector<std::string>{"service", "display1", "display5", "picture",
                                        "contentProtection", "persisted"}));
    EXPECT_EQ(item(state, "display5", "portType")["errorName"], "ENODEV");
    EXPECT_EQ(stateExitStatus(state), kExitRefused);
    // The same service with display 1 alone exits with success, so the refusal above came from
    // display 5.
    EXPECT_EQ(stateExitStatus(collectState(service, request({1}))), kExitOk);
}

TEST(StateDumpTest, ATransportFailureStopsTheDumpAndSaysWhy) {
    ModelService service;
    service.failAt = 12;
    const Json::Value state = collectState(service, request());
    EXPECT_FALSE(state["ok"].asBool());
    EXPECT_NE(state["error"].asString().find("STATUS_DEAD_OBJECT"), std::string::npos);
    // No call after the one that failed.
    EXPECT_EQ(service.calls, 13);
    EXPECT_EQ(stateExitStatus(state), kExitFailed);
    EXPECT_NE(formatState(state).find("the dump stopped: transaction failed: STATUS_DEAD_OBJECT"),
              std::string::npos);
}

TEST(StateDumpTest, TheHalTextComesWhenAskedAndItsFailureExitsOne) {
    ModelService service;
    StateRequest r = request({0});
    r.halDebug = [](std::string*) -> std::optional<std::string> { return "line one\nline two\n"; };
    Json::Value state = collectState(service, r);
    EXPECT_EQ(state["hal"]["text"], "line one\nline two\n");
    EXPECT_NE(formatState(state).find("dumpDebugInfo\n  line one\n  line two\n"), std::string::npos);
    EXPECT_EQ(stateExitStatus(state), kExitOk);

    r.halDebug = [](std::string* error) -> std::optional<std::string> {
        *error = "not registered";
        return std::nullopt;
    };
    state = collectState(service, r);
    EXPECT_FALSE(state["hal"]["ok"].asBool());
    // The service answered its calls, yet the missing HAL text alone turns the exit status into a
    // failure.
    EXPECT_EQ(stateExitStatus(state), kExitFailed);
}

TEST(StateDumpTest, MarksWhatChangedWithItsOldValue) {
    ModelService service;
    const Json::Value before = collectState(service, request({0}));
    // The one field that changes between the two collections, so exactly one item may differ.
    service.colorTemperature = 40;
    const Json::Value after = collectState(service, request({0}));
    EXPECT_EQ(changedItems(after, before), (std::vector<std::string>{"picture/colorTemperature"}));
    const std::string text = formatState(after, &before);
    EXPECT_NE(text.find("\n* colour temperature         40  (was 25)\n"), std::string::npos) << text;
    size_t marked = 0;
    // The newline in the pattern ties the mark to the start of a line, so an asterisk inside a
    // value is not counted.
    for (size_t pos = text.find("\n* "); pos != std::string::npos;
         pos = text.find("\n* ", pos + 1)) {
        ++marked;
    }
    EXPECT_EQ(marked, 1u);
    EXPECT_EQ(formatState(after).find("* "), std::string::npos);
}

}  // namespace
}  // namespace displayoutputctl
