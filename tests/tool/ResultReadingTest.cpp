/*
 * Checks how a reply's value is judged as data or failure, and the words that go with it. The
 * first test covers the texts of failure codes by themselves. The second looks up an operation in
 * the catalogue, gives it a hand-made reply and checks the verdict, the meaning and the JSON
 * fields of the reading, which must agree with each other.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/FailureCode.h"
#include "displayoutputctl/ResultReading.h"

namespace displayoutputctl {
namespace {

// Leaves the transport status and exception at their defaults, so only the value decides the
// reading.
Reply answer(std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> v) {
    Reply reply;
    reply.value = std::move(v);
    return reply;
}

TEST(ResultReadingTest, FailureCodesHaveTheirNamesAndMeanings) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // -1 has a text of its own and no errno name, although Linux has an errno 1. Positive numbers
    // and unknown negative ones share the last text. INT32_MIN is the edge case, since its
    // negation does not fit in int32_t.
    const Case cases[] = {
            {-1, "no HAL or HAL refused"},         {-22, "EINVAL, Invalid argument"},
            {-19, "ENODEV, No such device"},       {-95, "EOPNOTSUPP, Operation not supported"},
            {-61, "ENODATA, No data available"},   {5, "the HAL's own failure code"},
            {-5000, "the HAL's own failure code"}, {INT32_MIN, "the HAL's own failure code"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureCodeText(c.code), c.text) << c.code;
    EXPECT_EQ(describeFailureCode(-22).name, "EINVAL");
    EXPECT_EQ(describeFailureCode(-1).name, "");
}

struct Case {
    const char* operation;
    Reply reply;
    bool failed;
    const char* meaning;
};

// The status-versus-value table: which answers are failures, and that a failure is never decoded.
TEST(ResultReadingTest, TellsFailuresFromDataByTheOperation) {
    // The same value can read differently: -1 is a failure for getDisplayOutputMode but data for
    // getColorTemperature, and an empty list is a failure for getSNRStrength but not for
    // getSupportModes. For getDisplayOutput the low byte alone decides, so 0x00ff fails just as
    // 0xedff does. A number without a name, such as type 3, is still a success.
    const Case cases[] = {
            {"setDisplayOutputMode", answer(0), false, "ok"},
            {"setDisplayOutputMode", answer(-22), true, "failed: EINVAL, Invalid argument"},
            {"setHdmiFullscreen", answer(-1), true, "failed: no HAL or HAL refused"},
            {"setSmartBacklight", answer(5), true, "failed: the HAL's own failure code"},
            {"setDisplayOffset", answer(0), false, "ok"},
            {"getDisplayOutput", answer(0x040a), false,
             "0x040a: port type DISPLAY_PORT_HDMI (4), mode 10"},
            {"getDisplayOutput", answer(0xedff), true,
             "failed: 0xedff has mode byte 0xff, no active mode: the HAL refused or there is no "
             "HAL"},
            {"getDisplayOutput", answer(0x00ff), true,
             "failed: 0x00ff has mode byte 0xff, no active mode: the HAL refused or there is no "
             "HAL"},
            {"getDisplayOutputType", answer(4), false, "DISPLAY_PORT_HDMI"},
            {"getDisplayOutputType", answer(3), false, "no DisplayPortType name"},
            {"getDisplayOutputType", answer(-19), true, "failed: ENODEV, No such device"},
            {"getDisplayOutputMode", answer(-1), true, "failed: no HAL or HAL refused"},
            {"getEnhanceComponent", answer(-22), true, "failed: EINVAL, Invalid argument"},
            {"getEnhanceComponent", answer(50), false, ""},
            {"getHdmiNativeMode", answer(-1), true, "failed: no HAL or HAL refused"},
            {"getDisplay3DMode", answer(1), false, "LAYER_MODE_3D_SIDE_BY_SIDE"},
            // Values the service holds take any number.
            {"getColorTemperature", answer(-1), false, ""},
            {"getSmartBacklight", answer(-5), false, ""},
            {"getSNRStrength", answer(std::vector<int32_t>{1, 2, 3}), false, ""},
            {"getSNRStrength", answer(std::vector<int32_t>{}), true,
             "failed: no values: the HAL refused or there is no HAL"},
            {"getSupportModes", answer(std::vector<int32_t>{}), false, ""},
            {"getConnectedHdcpLevel", answer(9), false, "no HdcpLevel name"},
            {"getReadingMode", answer(false), false, ""},
            {"debug", answer(std::monostate{}), false, ""},
    };
    for (const Case& c : cases) {
        const ResultReading reading = readResult(*findOperation(c.operation), c.reply);
        EXPECT_EQ(reading.failed, c.failed) << c.operation << " " << resultText(c.reply);
        EXPECT_EQ(reading.meaning, c.meaning) << c.operation << " " << resultText(c.reply);
        // The JSON "ok" must be the opposite of failed, so that both outputs give the same
        // verdict.
        EXPECT_EQ(reading.fields["ok"].asBool(), !c.failed) << c.operation;
        // A failed output value carries no decoded port type or mode.
        if (c.failed) {
            EXPECT_FALSE(reading.fields.isMember("portType")) << c.operation;
        }
    }
}

}  // namespace
}  // namespace displayoutputctl
