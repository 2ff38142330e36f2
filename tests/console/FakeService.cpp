/*
 * Answers transactions from fixed values instead of a binder service. Each call is recorded first,
 * then answered as a dead peer, as one of the two interface queries, or by the result type the
 * caller asked for, with a few operations given their own value. Tests steer it through its public
 * fields and inspect the recorded calls.
 */
#include "FakeService.h"

#include <android/binder_status.h>

#include <string>

#include "displayoutputctl/OperationCatalog.h"

using displayoutputctl::AidlType;
using displayoutputctl::Reply;

Reply FakeService::call(uint32_t code, const std::vector<displayoutputctl::Argument>& args,
                        AidlType result) {
    // Recorded before the dead check, so a failed transaction shows up in the list too.
    sent.push_back({code, args});
    Reply reply;
    if (dead) {
        reply.transportStatus = STATUS_DEAD_OBJECT;
        return reply;
    }
    if (code == displayoutputctl::interfaceVersionCode()) {
        reply.value = 2;
        return reply;
    }
    if (code == displayoutputctl::interfaceHashCode()) {
        reply.value = std::string("notfrozen");
        return reply;
    }
    const displayoutputctl::Operation* operation = displayoutputctl::findOperation(code);
    // An unknown code gets an empty name, which matches none of the special cases and so receives
    // the plain default for its type.
    const std::string name = operation ? operation->name : "";
    const bool firstDisplay = !args.empty() && args[0].value == 0;
    switch (result) {
        case AidlType::Int:
            reply.value = 0;
            if (name.rfind("set", 0) == 0 || name == "configHdcp") reply.value = setterAnswer;
            if (name == "getDisplayOutputType") reply.value = firstDisplay ? 4 : -19;
            // 0x040a is 4 in the high byte and 10 in the low one, in line with the type 4 answered
            // above and with mode 10 in the supported list below.
            if (name == "getDisplayOutput") reply.value = 0x040a;
            break;
        case AidlType::IntArray:
            reply.value = std::vector<int32_t>{};
            if (name == "getSupportModes") reply.value = std::vector<int32_t>{4, 5, 10, 16};
            if (name == "getDisplayMargin") reply.value = std::vector<int32_t>{100, 100};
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
