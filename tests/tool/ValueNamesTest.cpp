/*
 * Checks how the plain integers of the display operations are given meaning, calling the lookup
 * functions directly with no service. resultKind and parameterKind choose a ValueKind for an
 * operation's answer or argument; enumName, enumValue and enumerators then translate between
 * numbers and names within that kind. Kinds that are not enums, such as Plain, have no names at
 * all, and an output value is split into port type and mode by decodeOutputValue instead.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {
namespace {

struct NameCase {
    ValueKind kind;
    int32_t value;
    const char* name;  // null: no enumerator
};

TEST(ValueNamesTest, NamesEnumValuesAsTheHalTypesDo) {
    // The kind is part of the key: 4 is DISPLAY_PORT_HDMI as a port type but has no name as Plain.
    // Port types have gaps, so 3 has no name although 4 does.
    const NameCase cases[] = {
            {ValueKind::DisplayPortType, 4, "DISPLAY_PORT_HDMI"},
            {ValueKind::DisplayPortType, 0, "DISPLAY_PORT_NONE"},
            {ValueKind::DisplayPortType, 3, nullptr},
            {ValueKind::PixelFormat, 5, "PIXEL_FORMAT_NUM"},
            {ValueKind::Dataspace, 1, "DATASPACE_MODE_HDR"},
            {ValueKind::HdcpLevel, 5, "HDCP_V2_2"},
            {ValueKind::HdcpLevel, 9, nullptr},
            {ValueKind::AuthorizedStatus, 0, "ERROR"},
            {ValueKind::AuthorizedStatus, -1, nullptr},
            {ValueKind::EnhanceItem, 7, "ENHANCE_COLOR_TEMPERATURE"},
            {ValueKind::LayerMode, 2, "LAYER_MODE_3D_TOP_BOTTOM"},
            {ValueKind::LayerMode, 9, nullptr},
            {ValueKind::Plain, 4, nullptr},
    };
    for (const NameCase& c : cases) {
        std::optional<std::string> name = enumName(c.kind, c.value);
        if (c.name == nullptr) {
            EXPECT_FALSE(name) << c.value << " -> " << name.value_or("");
        } else {
            // An empty optional compares unequal to the name, so a missing enumerator fails here
            // without being dereferenced.
            EXPECT_EQ(name, c.name) << c.value;
        }
    }
}

// The port type is the second-lowest byte and the mode the lowest: 0x040a gives 4 and 10, and 255
// gives 0 and 255. For -1 all bits are set, and each field must come out as 255, not as a
// sign-extended -1.
TEST(ValueNamesTest, DecodesTheOutputValue) {
    OutputValue out = decodeOutputValue(0x040a);
    EXPECT_EQ(out.portType, 4);
    EXPECT_EQ(out.mode, 10);
    out = decodeOutputValue(255);
    EXPECT_EQ(out.portType, 0);
    EXPECT_EQ(out.mode, 255);
    out = decodeOutputValue(-1);
    EXPECT_EQ(out.portType, 255);
    EXPECT_EQ(out.mode, 255);
}

TEST(ValueNamesTest, EnumNamesReadInAnyCaseAndListInDeclarationOrder) {
    EXPECT_EQ(enumValue(ValueKind::EnhanceItem, "ENHANCE_BRIGHT"), 1);
    EXPECT_EQ(enumValue(ValueKind::EnhanceItem, "enhance_bright"), 1);
    EXPECT_EQ(enumValue(ValueKind::DisplayPortType, "Display_Port_Hdmi"), 4);
    EXPECT_EQ(enumValue(ValueKind::LayerMode, "layer_mode_3d_frame_packing"), 3);
    // The whole name has to match, so a longer word that begins with ENHANCE_BRIGHT is not
    // accepted. Digits are not names either; numeric input has to be parsed elsewhere.
    EXPECT_EQ(enumValue(ValueKind::EnhanceItem, "ENHANCE_BRIGHTNESS"), std::nullopt);
    EXPECT_EQ(enumValue(ValueKind::EnhanceItem, "1"), std::nullopt);
    EXPECT_EQ(enumValue(ValueKind::Plain, "ENHANCE_BRIGHT"), std::nullopt);

    std::vector<int32_t> ports;
    for (const Enumerator& e : enumerators(ValueKind::DisplayPortType)) ports.push_back(e.value);
    EXPECT_EQ(ports, (std::vector<int32_t>{0, 1, 2, 4, 8}));
    EXPECT_EQ(enumerators(ValueKind::EnhanceItem).size(), 8u);
    // An output value packs two fields, so there is no list of names to offer for it.
    EXPECT_TRUE(enumerators(ValueKind::OutputValue).empty());
}

TEST(ValueNamesTest, SettersAnswerResultCodesAndGettersTheirTypes) {
    struct Case {
        const char* operation;
        ValueKind kind;
    };
    // configHdcp answers a result code although its name does not start with set, and getters of
    // bare numbers or lists stay Plain.
    const Case cases[] = {
            {"setDisplayOutputMode", ValueKind::ResultCode},
            {"setBlackWhiteMode", ValueKind::ResultCode},
            {"configHdcp", ValueKind::ResultCode},
            {"getDisplayOutput", ValueKind::OutputValue},
            {"getDisplayOutputType", ValueKind::DisplayPortType},
            {"getDisplayOutputPixelFormat", ValueKind::PixelFormat},
            {"getDisplayOutputDataspaceMode", ValueKind::Dataspace},
            {"getConnectedHdcpLevel", ValueKind::HdcpLevel},
            {"getAuthorizedStatus", ValueKind::AuthorizedStatus},
            {"getDisplayOutputMode", ValueKind::Plain},
            {"getSupportModes", ValueKind::Plain},
            {"debug", ValueKind::Plain},
    };
    for (const Case& c : cases) {
        const Operation* operation = findOperation(c.operation);
        // Stops the test on an unknown name, because the next line dereferences the pointer.
        ASSERT_NE(operation, nullptr) << c.operation;
        EXPECT_EQ(resultKind(*operation), c.kind) << c.operation;
    }
    // Parameter positions count from 0, and position 0 of setDisplayOutput, the display, is Plain.
    // Position 1 has a different kind in each of these operations.
    EXPECT_EQ(parameterKind(*findOperation("getEnhanceComponent"), 1), ValueKind::EnhanceItem);
    EXPECT_EQ(parameterKind(*findOperation("getSupportModes"), 1), ValueKind::DisplayPortType);
    EXPECT_EQ(parameterKind(*findOperation("setDisplay3DMode"), 1), ValueKind::LayerMode);
    EXPECT_EQ(parameterKind(*findOperation("setDisplayOutput"), 1), ValueKind::OutputValue);
    EXPECT_EQ(parameterKind(*findOperation("setDisplayOutput"), 0), ValueKind::Plain);
}

}  // namespace
}  // namespace displayoutputctl
