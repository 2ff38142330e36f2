/*
 * Checks the console's control catalogue against the operation catalogue it must mirror. The first
 * test compares the two in both directions, the second looks at the widget chosen for individual
 * parameters, and the third collects a state dump from a FakeService and looks up the item that
 * each control says it reads back. Lookups that find nothing give a null value, so a missing
 * control shows up as a failed comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/writer.h>

#include <map>
#include <set>
#include <string>

#include "ControlCatalog.h"
#include "FakeService.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/StateDump.h"
#include "displayoutputctl/ValueNames.h"

namespace console {
namespace {

using displayoutputctl::ValueKind;

// Returns a reference into the catalogue, which must therefore outlive the result. A miss returns
// a shared static null, so there is something valid to refer to.
const Json::Value& controlNamed(const Json::Value& catalog, const std::string& id) {
    static const Json::Value none;
    for (const Json::Value& c : catalog["controls"]) {
        if (c["id"].asString() == id) return c;
    }
    return none;
}

// Also accepts the null control of a failed lookup: it has no params to walk, so the answer is
// null again and the two lookups can be chained.
const Json::Value& paramNamed(const Json::Value& control, const std::string& name) {
    static const Json::Value none;
    for (const Json::Value& p : control["params"]) {
        if (p["name"].asString() == name) return p;
    }
    return none;
}

TEST(ControlCatalogTest, EverySetterHasItsControlsWithTheOperationsParametersInOrder) {
    const Json::Value catalog = controlCatalog();
    std::map<std::string, int> perOperation;
    for (const Json::Value& c : catalog["controls"]) {
        const std::string name = c["operation"].asString();
        ++perOperation[name];
        const displayoutputctl::Operation* operation = displayoutputctl::findOperation(name);
        // Stops the test here, because the operation is dereferenced just below.
        ASSERT_NE(operation, nullptr) << name;
        // Each shows what a user calls it beside the interface's name.
        EXPECT_FALSE(c["name"].asString().empty()) << c["title"];
        EXPECT_NE(c["name"], c["title"]);
        // The sizes must agree before the loop, which uses one index for both parameter lists.
        ASSERT_EQ(c["params"].size(), operation->params.size()) << name;
        for (Json::ArrayIndex i = 0; i < c["params"].size(); ++i) {
            EXPECT_EQ(c["params"][i]["name"].asString(), operation->params[i].name) << name;
            EXPECT_THAT(c["params"][i]["role"].asString(),
                        ::testing::AnyOf("display", "fixed", "input"));
        }
    }
    std::set<std::string> setters;
    for (const displayoutputctl::Operation& operation : displayoutputctl::operations()) {
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "setSNRConfig" passes and "getDisplayOffset" does not. configHdcp and debug change state
        // without having the prefix.
        const bool changes = operation.name.rfind("set", 0) == 0 ||
                             operation.name == "configHdcp" || operation.name == "debug";
        EXPECT_EQ(isSetter(operation), changes) << operation.name;
        // count on a map tells only whether the key is there, 1 or 0, so an operation with several
        // controls still gives 1. Operations that change nothing must have no control at all.
        EXPECT_EQ(perOperation.count(operation.name), changes ? 1u : 0u) << operation.name;
    }
    // One control per enhancement item, each with its item fixed.
    const auto& items = displayoutputctl::enumerators(ValueKind::EnhanceItem);
    EXPECT_EQ(perOperation["setEnhanceComponent"], static_cast<int>(items.size()));
    for (const displayoutputctl::Enumerator& e : items) {
        // These ids are the operation name, a dot and the item name, as in
        // setEnhanceComponent.ENHANCE_BRIGHT.
        const Json::Value& type =
                paramNamed(controlNamed(catalog, "setEnhanceComponent." + e.name), "type");
        EXPECT_EQ(type["role"], "fixed");
        EXPECT_EQ(type["value"], e.value);
    }
    EXPECT_EQ(controlNamed(catalog, "setEnhanceComponent.ENHANCE_BRIGHT")["name"], "Brightness");
}

TEST(ControlCatalogTest, EachValueGetsTheWidgetItsTypeCalls) {
    const Json::Value catalog = controlCatalog();
    struct Expected {
        const char* control;
        const char* param;
        const char* widget;
    };
    // Widgets belong to parameters and not to controls: setDisplay3DMode has a select for its mode
    // and a text field for its value.
    const Expected cases[] = {
            {"setColorTemperature", "value", "slider"},
            {"setEnhanceComponent.ENHANCE_SATURATION", "value", "slider"},
            {"setDisplayMargin", "first", "slider"},
            {"setSmartBacklight", "value", "slider"},
            {"setBlackWhiteMode", "value", "toggle"},
            {"setReadingMode", "value", "toggle"},
            {"configHdcp", "enable", "buttons"},  // the dump shows the level, not the switch
            {"debug", "on", "buttons"},
            {"setDisplayOutputPixelFormat", "value", "select"},
            {"setDisplay3DMode", "mode", "select"},
            {"setDisplay3DMode", "value", "text"},
            {"setDisplayOutputMode", "mode", "modes"},
            {"setDisplayOutput", "value", "text"},
            {"setSNRConfig", "strength1", "text"},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(paramNamed(controlNamed(catalog, c.control), c.param)["widget"], c.widget)
                << c.control << " " << c.param;
    }
    EXPECT_EQ(paramNamed(controlNamed(catalog, "setColorTemperature"), "display")["role"],
              "display");
    const Json::Value& format =
            paramNamed(controlNamed(catalog, "setDisplayOutputPixelFormat"), "value");
    // Asserted first because the first option is read right after it.
    ASSERT_EQ(format["options"].size(),
              displayoutputctl::enumerators(ValueKind::PixelFormat).size());
    EXPECT_EQ(format["options"][0]["name"], "PIXEL_FORMAT_AUTO");
    // A slider never spans values the system documents as out of range.
    for (const Json::Value& c : catalog["controls"]) {
        for (const Json::Value& p : c["params"]) {
            // A slider without a documented range has nothing to be compared with and is skipped.
            if (p["widget"] != "slider" || !p.isMember("documented")) continue;
            EXPECT_GE(p["min"].asInt(), p["documented"]["min"].asInt()) << c["id"];
            EXPECT_LE(p["max"].asInt(), p["documented"]["max"].asInt()) << c["id"];
        }
    }
}

TEST(ControlCatalogTest, EveryControlThatReadsBackFindsItsItemInTheDump) {
    FakeService service;
    displayoutputctl::StateRequest request;
    // Answers each property with an empty string, so the dump does not depend on the machine that
    // runs the test.
    request.readProperty = [](const std::string&) { return std::string(); };
    const Json::Value state = displayoutputctl::collectState(service, request);
    ASSERT_TRUE(state["ok"].asBool());
    // Counts the controls really checked; without the lower bound at the end, a catalogue with no
    // state references would pass unnoticed.
    int readBack = 0;
    const Json::Value catalog = controlCatalog();
    for (const Json::Value& c : catalog["controls"]) {
        // The dump leaves out getDisplayOffset, which always answers an empty list.
        if (c["state"].isNull() || c["state"]["operation"] == "getDisplayOffset") continue;
        ++readBack;
        bool found = false;
        for (const Json::Value& section : state["sections"]) {
            // Controls read back from these two sections only, so a match elsewhere in the dump
            // does not count.
            if (section["id"] != "display0" && section["id"] != "picture") continue;
            for (const Json::Value& item : section["items"]) {
                // The operation alone decides unless the control names a key; then the key must
                // match too, which tells apart several items that come from one operation.
                found = found ||
                        (item["operation"] == c["state"]["operation"] &&
                         (!c["state"].isMember("key") || item["key"] == c["state"]["key"]));
            }
        }
        EXPECT_TRUE(found) << c["id"] << " reads " << c["state"];
    }
    EXPECT_GE(readBack, 15);
}

}  // namespace
}  // namespace console
