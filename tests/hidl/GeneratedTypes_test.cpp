// The generated types.h: enum text forms, widths, ranges and the records' exact layout.
#include <gtest/gtest.h>
#include <vendor/display/config/1.0/types.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace ::vendor::display::config::V1_0;
using ::android::hardware::hidl_enum_range;

// Pairs a toString result, computed while the table is being built, with the text it must equal.
// Storing strings rather than enum values lets one loop check several enum types that have no
// common type.
struct TextCase {
    std::string text;
    std::string expected;
};

// Casts that hit an enumerator must print its name, as PixelFormat 5 does; other values must print
// as hex of their 32-bit pattern. AuthorizedStatus is signed, yet -1 gives 0xffffffff, and
// INT32_MIN as a DisplayPortType gives 0x80000000. A DisplayPortType of 3 must stay 0x3 and not
// turn into a list of enumerators whose bits add up to it.
TEST(GeneratedTypesTest, ToStringGivesTheNameElseUnsignedLowercaseHexWithoutSplittingBits) {
    const TextCase cases[] = {
            {toString(static_cast<HdcpLevel>(9)), "0x9"},
            {toString(static_cast<AuthorizedStatus>(-1)), "0xffffffff"},
            {toString(static_cast<DisplayPortType>(3)), "0x3"},
            {toString(static_cast<PixelFormat>(5)), "PIXEL_FORMAT_NUM"},
            {toString(static_cast<AuthorizedStatus>(0)), "ERROR"},
            {toString(DisplayPortType::DISPLAY_PORT_HDMI), "DISPLAY_PORT_HDMI"},
            {toString(EnhanceItem::ENHANCE_COLOR_TEMPERATURE), "ENHANCE_COLOR_TEMPERATURE"},
            {toString(static_cast<HdcpLevel>(0xffffffffu)), "0xffffffff"},
            {toString(static_cast<Dataspace>(0xABC)), "0xabc"},
            {toString(static_cast<DisplayPortType>(INT32_MIN)), "0x80000000"},
            {toString(HdcpLevel::HDCP_UNKNOWN), "HDCP_UNKNOWN"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A wrong width or sign stops the build through the static_asserts; HdcpLevel is the one unsigned
// enum among the eight. The runtime checks then pin three numeric values, since these travel
// between processes as plain numbers.
TEST(GeneratedTypesTest, EnumsAre32BitsWithTheirDeclaredSignedness) {
    static_assert(std::is_same_v<std::underlying_type_t<DisplayPortType>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<PixelFormat>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<Dataspace>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<EnhanceItem>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<LayerMode>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<AspectRatio>, int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<HdcpLevel>, uint32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<AuthorizedStatus>, int32_t>);
    EXPECT_EQ(static_cast<int32_t>(DisplayPortType::DISPLAY_PORT_VGA), 8);
    EXPECT_EQ(static_cast<uint32_t>(HdcpLevel::HDCP_NO_OUTPUT), 6u);
    EXPECT_EQ(static_cast<int32_t>(AuthorizedStatus::AUTHORIZED), 2);
}

TEST(GeneratedTypesTest, EnumRangeListsTheEnumeratorsInDeclarationOrder) {
    std::vector<DisplayPortType> ports;
    for (DisplayPortType p : hidl_enum_range<DisplayPortType>()) ports.push_back(p);
    EXPECT_EQ(ports, (std::vector<DisplayPortType>{
                             DisplayPortType::DISPLAY_PORT_NONE, DisplayPortType::DISPLAY_PORT_LCD,
                             DisplayPortType::DISPLAY_PORT_CVBS, DisplayPortType::DISPLAY_PORT_HDMI,
                             DisplayPortType::DISPLAY_PORT_VGA}));
    // The two iterators come from separate temporary ranges, so this works only while ranges over
    // the same enum share one underlying sequence.
    std::vector<EnhanceItem> items(hidl_enum_range<EnhanceItem>().begin(),
                                   hidl_enum_range<EnhanceItem>().end());
    // Asserted before the loop, where the index doubles as the expected value: items[3] must be
    // the enumerator worth 3, so the values run from 0 to 7 without a gap.
    ASSERT_EQ(items.size(), 8u);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(static_cast<size_t>(items[i]), i);
}

// Four int32_t at offsets 0, 4, 8 and 12 fill all 16 bytes, which leaves no room for padding.
TEST(GeneratedTypesTest, RecordsAreFourPackedInt32FieldsInOrder) {
    static_assert(sizeof(ScreenMargin) == 16 && alignof(ScreenMargin) == 4);
    static_assert(offsetof(ScreenMargin, margin0) == 0 && offsetof(ScreenMargin, margin1) == 4 &&
                  offsetof(ScreenMargin, margin2) == 8 && offsetof(ScreenMargin, margin3) == 12);
    static_assert(sizeof(SNRInfo) == 16 && alignof(SNRInfo) == 4);
    static_assert(offsetof(SNRInfo, featureMode) == 0 && offsetof(SNRInfo, strength1) == 4 &&
                  offsetof(SNRInfo, strength2) == 8 && offsetof(SNRInfo, strength3) == 12);
    // The four values differ, so the text also shows that toString pairs each name with its own
    // field.
    const ScreenMargin margin{1, 2, 3, 4};
    EXPECT_EQ(toString(margin), "{.margin0 = 1, .margin1 = 2, .margin2 = 3, .margin3 = 4}");
    EXPECT_EQ(margin, (ScreenMargin{1, 2, 3, 4}));
    // Differs in the last field alone, which catches a comparison that stops early.
    EXPECT_NE(margin, (ScreenMargin{1, 2, 3, 5}));
    EXPECT_EQ(toString(SNRInfo{-1, 0, 7, 8}),
              "{.featureMode = -1, .strength1 = 0, .strength2 = 7, .strength3 = 8}");
}

}  // namespace
