/*
 * Checks how a service reply is read as a failure, an ambiguous answer or plain data, and how that
 * is worded. The tables pair an operation name with a reply, because the same number can be a
 * failure for one operation and a value for another: -1 fails setHdmiFullscreen but is data for
 * getColorTemperature. The first table of replies gives readResult no facts about the platform or
 * the HAL; the second passes ServiceFacts and shows which negative answers they settle and which
 * stay ambiguous.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/FailureCode.h"
#include "displayoutputctl/ResultReading.h"

namespace displayoutputctl {
namespace {

// The argument's type picks the variant alternative, so answer(0) holds an int32_t and
// answer(false) a bool. The other members of the reply keep their defaults.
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
    // Known negative codes are negated errno values, so -22 reads as EINVAL. A positive 5 is not
    // taken for EIO, whose code is -5. INT32_MIN is the edge case, because its negation does not
    // fit in an int32_t.
    const Case cases[] = {
            {-1, "no HAL or HAL refused, or the service's own rules refused"},
            {-22, "EINVAL, Invalid argument"},
            {-19, "ENODEV, No such device"},
            {-95, "EOPNOTSUPP, Operation not supported"},
            {-61, "ENODATA, No data available"},
            {5, "the HAL's own failure code"},
            {-5000, "the HAL's own failure code"},
            {INT32_MIN, "the HAL's own failure code"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureCodeText(c.code), c.text) << c.code;
    EXPECT_EQ(describeFailureCode(-22).name, "EINVAL");
    // As an errno, 1 would be EPERM, but here -1 stands for a refusal and so has no errno name.
    EXPECT_EQ(describeFailureCode(-1).name, "");
}

// An ambiguous answer has failed set to false as well. An empty meaning says that the reading adds
// nothing to the bare value.
struct Case {
    const char* operation;
    Reply reply;
    bool failed;
    const char* meaning;
};

// The status-versus-value table: which answers are failures, and that a failure is never decoded.
TEST(ResultReadingTest, TellsFailuresFromDataByTheOperation) {
    // An output value packs the port type above the mode byte: 0x040a splits into type 4 and mode
    // 0x0a, which is 10. A mode byte of 0xff makes it a failure whatever the type byte holds, as
    // 0xedff and 0x00ff show. A number without a name, such as port type 3, is still data. An
    // empty list fails getSNRStrength but is a valid answer to getSupportModes.
    const Case cases[] = {
            {"setDisplayOutputMode", answer(0), false, "ok"},
            {"setDisplayOutputMode", answer(-22), true, "failed: EINVAL, Invalid argument"},
            {"setHdmiFullscreen", answer(-1), true,
             "failed: no HAL or HAL refused, or the service's own rules refused"},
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
            // Without facts a negative that may be a value is neither failure nor data.
            {"getDisplayOutputMode", answer(-1), false,
             "ambiguous: the value the service keeps (non-TV platform), or the HAL's value or "
             "failure code (TV platform); the interface does not tell them apart"},
            {"getEnhanceComponent", answer(-22), false,
             "ambiguous: the value the HAL holds, or its failure code EINVAL (Invalid argument); "
             "the interface does not tell them apart"},
            {"getEnhanceComponent", answer(50), false, ""},
            {"getHdmiNativeMode", answer(-1), false,
             "ambiguous: the service's answer without a HAL client, the HAL's value, or its "
             "failure code; the interface does not tell them apart"},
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
        // The lookup result is dereferenced at once, so each case must use a name that
        // findOperation knows.
        const ResultReading reading = readResult(*findOperation(c.operation), c.reply);
        EXPECT_EQ(reading.failed, c.failed) << c.operation << " " << resultText(c.reply);
        EXPECT_EQ(reading.meaning, c.meaning) << c.operation << " " << resultText(c.reply);
        // Only a failure clears ok; an ambiguous answer such as getDisplayOutputMode with -1 keeps
        // it true.
        EXPECT_EQ(reading.fields["ok"].asBool(), !c.failed) << c.operation;
        // A failed output value carries no decoded port type or mode.
        if (c.failed) {
            EXPECT_FALSE(reading.fields.isMember("portType")) << c.operation;
        }
    }
}

// What the platform and the HAL client settle about a negative answer.
TEST(ResultReadingTest, FactsDecideWhatANegativeAnswerIs) {
    ServiceFacts offTv;
    offTv.tv = false;
    offTv.halClient = true;
    // Copied after halClient is set, so the two differ in the platform alone.
    ServiceFacts onTv = offTv;
    onTv.tv = true;
    ServiceFacts noHal;
    noHal.tv = false;
    noHal.halClient = false;
    // The same -1 from getHdmiNativeMode is a failure without a HAL client but stays ambiguous
    // with one, since the HAL may hold that value. For getDisplayOutputMode the platform decides:
    // a negative is the kept value off TV, while -1 on TV means no active mode.
    const struct {
        const char* operation;
        int32_t value;
        const ServiceFacts* facts;
        bool failed;
        bool ambiguous;
        const char* meaning;  // its start
    } cases[] = {
            {"getDisplayOutputMode", -3, &offTv, false, false, "the value last requested"},
            {"getDisplayOutputMode", -1, &onTv, true, false, "failed: no active mode"},
            {"getDisplay3DMode", -2, &onTv, false, true, "ambiguous: the HAL's value"},
            {"getHdmiNativeMode", -1, &noHal, true, false, "failed: the service has no HAL"},
            {"getHdmiNativeMode", -1, &offTv, false, true, "ambiguous: the value the HAL holds"},
            {"getEnhanceComponent", -5, &offTv, false, true,
             "ambiguous: the value the HAL holds, or its failure code EIO"},
            {"getDisplayOutputType", -19, &offTv, true, false, "failed: ENODEV"},
    };
    for (const auto& c : cases) {
        const ResultReading reading =
                readResult(*findOperation(c.operation), answer(c.value), c.facts);
        EXPECT_EQ(reading.failed, c.failed) << c.operation << " " << c.value;
        EXPECT_EQ(reading.ambiguous, c.ambiguous) << c.operation << " " << c.value;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that yields 0 on a match and npos otherwise.
        EXPECT_EQ(reading.meaning.rfind(c.meaning, 0), 0u) << reading.meaning;
        EXPECT_EQ(reading.fields["ambiguous"].asBool(), c.ambiguous) << c.operation;
    }
}

}  // namespace
}  // namespace displayoutputctl
