#include <android/binder_status.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

#include "FakeService.h"
#include "ServiceSession.h"
#include "displayoutputctl/OperationCatalog.h"

namespace console {
namespace {

using displayoutputctl::AidlType;
using ::testing::HasSubstr;
using ::testing::Not;

// A parse failure is reported but doesn't stop the test; the value returned may then be null.
Json::Value json(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// The name must be a known operation, because the lookup result is dereferenced directly.
uint32_t codeOf(const char* name) {
    return displayoutputctl::findOperation(name)->code;
}

// A session over one FakeService that it may connect to only while the service is up.
class ServiceSessionTest : public ::testing::Test {
  protected:
    // The callback reads fields declared below the session, which are initialised after it. It
    // must therefore run only once the fixture is complete, as it does when a test body makes a
    // call.
    ServiceSession session{
            [this](int, int, std::string* error) -> std::unique_ptr<displayoutputctl::Transport> {
                ++connects;
                if (!up) {
                    *error = "no service";
                    return nullptr;
                }
                auto transport = std::make_unique<FakeService>();
                // Settings are copied when a connection is made. Changing the fixture's fields
                // later affects the next FakeService, not the one the session already holds.
                transport->setterAnswer = setterAnswer;
                transport->dead = dead;
                // The session owns the transport; this pointer only observes it and is valid while
                // the session keeps that connection.
                service = transport.get();
                return transport;
            },
            0};
    FakeService* service = nullptr;
    bool up = true;
    bool dead = false;
    int32_t setterAnswer = 0;
    int connects = 0;
};

TEST_F(ServiceSessionTest, SendsEachSetterAsTheToolWouldWithItsWordsParsedTheSameWay) {
    struct Case {
        const char* body;
        const char* operation;
        std::vector<displayoutputctl::Argument> args;
    };
    // Arguments may arrive as JSON numbers, booleans or strings. Item names ignore case, so
    // enhance_bright becomes 1, and number strings may be decimal or hexadecimal: 0x040a is sent
    // as 1034.
    const Case cases[] = {
            {R"({"operation": "setColorTemperature", "args": [0, 40]})",
             "setColorTemperature",
             {{AidlType::Int, 0}, {AidlType::Int, 40}}},
            {R"({"operation": "setEnhanceComponent", "args": [0, "enhance_bright", "60"]})",
             "setEnhanceComponent",
             {{AidlType::Int, 0}, {AidlType::Int, 1}, {AidlType::Int, 60}}},
            {R"({"operation": "setBlackWhiteMode", "args": [1, true]})",
             "setBlackWhiteMode",
             {{AidlType::Int, 1}, {AidlType::Boolean, 1}}},
            {R"({"operation": "setDisplayOutput", "args": [0, "0x040a"]})",
             "setDisplayOutput",
             {{AidlType::Int, 0}, {AidlType::Int, 0x040a}}},
            {R"({"operation": "configHdcp", "args": [false]})",
             "configHdcp",
             {{AidlType::Boolean, 0}}},
            {R"({"operation": "debug", "args": [true]})", "debug", {{AidlType::Boolean, 1}}},
    };
    for (const Case& c : cases) {
        const Answer answer = session.call(json(c.body));
        EXPECT_EQ(answer.status, 200) << c.body << " " << answer.body;
        ASSERT_NE(service, nullptr);
        ASSERT_FALSE(service->sent.empty()) << c.body;
        // The fake also records any interface queries, so the setter is looked for as the last
        // call, not the only one.
        const FakeService::Sent& sent = service->sent.back();
        EXPECT_EQ(sent.code, codeOf(c.operation)) << c.body;
        ASSERT_EQ(sent.args.size(), c.args.size()) << c.body;
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(sent.args[i].type, c.args[i].type) << c.body << " arg " << i;
            EXPECT_EQ(sent.args[i].value, c.args[i].value) << c.body << " arg " << i;
        }
        EXPECT_EQ(answer.body["operation"], c.operation);
    }
    // All the cases above share a single connection.
    EXPECT_EQ(connects, 1);
}

TEST_F(ServiceSessionTest, AnswersAsDisplayoutputctlJsonWithWarningsAndRefusals) {
    Answer answer =
            session.call(json(R"({"operation": "setDisplayMargin", "args": [0, 70000, 95]})"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body["ok"].asBool()) << answer.body;
    EXPECT_EQ(answer.body["result"], 0);
    EXPECT_EQ(answer.body["args"]["first"], 70000);
    ASSERT_EQ(answer.body["warnings"].size(), 1u) << answer.body;
    EXPECT_THAT(answer.body["warnings"][0].asString(), HasSubstr("first"));

    setterAnswer = -1;
    ServiceSession refusing(
            [this](int, int, std::string*) {
                auto transport = std::make_unique<FakeService>();
                transport->setterAnswer = setterAnswer;
                return std::unique_ptr<displayoutputctl::Transport>(std::move(transport));
            },
            0);
    answer = refusing.call(json(R"({"operation": "setEnhanceComponent", "args": [0, 6, 40]})"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.body["ok"].asBool());
    EXPECT_EQ(answer.body["result"], -1);
    // The fake answers as a service with a HAL client and black-white mode off: the HAL refused.
    EXPECT_THAT(answer.body["meaning"].asString(), HasSubstr("the HAL answered -1"));
    EXPECT_EQ(answer.body["cause"], "hal") << answer.body;
}

TEST_F(ServiceSessionTest, RefusesBadInputWithoutCallingTheService) {
    const char* bodies[] = {
            R"([1, 2])",
            R"({"args": [0, 40]})",
            R"({"operation": "getColorTemperature", "args": [0]})",
            R"({"operation": "dump", "args": []})",
            R"({"operation": "setColourTemperature", "args": [0, 40]})",
            R"({"operation": "setColorTemperature", "args": [0]})",
            R"({"operation": "setColorTemperature", "args": [0, 1.5]})",
            R"({"operation": "setColorTemperature", "args": [0, {"v": 1}]})",
            R"({"operation": "setColorTemperature", "args": [0, 4294967296]})",
            R"({"operation": "setColorTemperature", "args": [0, "forty"]})",
            R"({"operation": "setColorTemperature", "args": "0 40"})",
            R"({"operation": "setSNRConfig", "args": [0, 1, 2, 3, 4, 5, 6, 7, 8]})",
            R"({"operation": "setEnhanceComponent", "args": [0, "ENHANCE_NONE", 1]})",
    };
    for (const char* body : bodies) {
        const Answer answer = session.call(json(body));
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_FALSE(answer.body["ok"].asBool()) << body;
        EXPECT_FALSE(answer.body["error"].asString().empty()) << body;
        // The page has no command line: no usage line of one.
        EXPECT_THAT(answer.body["error"].asString(), Not(HasSubstr("usage"))) << body;
    }
    const std::string longWord(65, '1');
    EXPECT_EQ(session.call(json(R"({"operation": "setColorTemperature", "args": [0, ")" + longWord +
                                "\"]}"))
                      .status,
              400);
    EXPECT_EQ(connects, 0);
}

TEST_F(ServiceSessionTest, ConnectsAgainAfterTheServiceWentAway) {
    up = false;
    Answer answer = session.call(json(R"({"operation": "setColorTemperature", "args": [0, 40]})"));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body["error"], "no service");
    const Json::Value state = session.state(false);
    EXPECT_FALSE(state["ok"].asBool());
    EXPECT_EQ(state["error"], "no service");
    EXPECT_EQ(state["sections"].size(), 0u);
    EXPECT_FALSE(session.answering()["ok"].asBool());
    EXPECT_EQ(connects, 3);

    up = true;
    dead = true;
    answer = session.call(json(R"({"operation": "setColorTemperature", "args": [0, 40]})"));
    EXPECT_EQ(answer.status, 502);
    EXPECT_FALSE(answer.body["ok"].asBool());
    EXPECT_THAT(answer.body["error"].asString(), HasSubstr("STATUS_DEAD_OBJECT"));
    EXPECT_FALSE(session.answering()["ok"].asBool());

    dead = false;
    answer = session.call(json(R"({"operation": "setColorTemperature", "args": [0, 40]})"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(session.state(false)["ok"].asBool());
    EXPECT_TRUE(session.answering()["ok"].asBool());
    EXPECT_EQ(connects, 6);
}

}  // namespace
}  // namespace console
