#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/FailureCause.h"
#include "displayoutputctl/Reply.h"
#include "displayoutputctl/ServiceFacts.h"
#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

// Each function returns the text of one call, ending in a newline. In JSON form that is one object
// on one line.

// What the tool adds to an answer.
struct AnswerNotes {
    const ServiceFacts* facts = nullptr;  // what decides a negative getter answer (ResultReading.h)
    std::optional<Explanation> why;       // the cause of a failure status: "reason" and "cause"
    std::vector<std::string> warnings;    // about the values sent: "warnings" in JSON
};

// A named operation and what it answered.
std::string formatOperation(const Command& command, const Reply& reply, bool json,
                            const AnswerNotes& notes = {});

// The notes of an answer: the cause of a failure status, asked of service as explainStatus
// does, and what facts hold for reading it; facts keeps what was learned for the next answer.
AnswerNotes answerNotes(Transport& service, const Command& command, const Reply& reply,
                        ServiceFacts* facts, const PropertyReader& readProperty = {});

// The raw form: the reply's words.
std::string formatRaw(const Command& command, const Reply& reply, bool json);

// The answers of getInterfaceVersion and getInterfaceHash; a stub that does not answer one of
// them makes it unavailable, which is no failure.
std::string formatVersion(const Reply& version, const Reply& hash, bool json);

// Every operation with its code, parameters and result, and the meta codes.
std::string formatList(bool json);

// Bad input, as an object for --json output (the one-line message goes to stderr either way).
// line is the --stdin line it came from, 0 for the command line.
std::string formatInputError(const CommandError& error, int line = 0);

// "unknown operation 'x'; usage: ..."
std::string inputErrorLine(const CommandError& error);

// A failed transaction: the transport status or the exception of the status header.
std::string failureText(const Reply& reply);

// The members that describe a failed transaction: "ok", "error", and "status" or "exception".
Json::Value failureJson(const Reply& reply);

// Whether the service does not answer the code at all (an older stub), rather than failing it.
bool unanswered(const Reply& reply);

// Name of a binder_status_t value, e.g. STATUS_DEAD_OBJECT; empty when it has none.
std::string statusName(int32_t status);

}  // namespace displayoutputctl
