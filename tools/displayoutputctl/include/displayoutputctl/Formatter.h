#pragma once

#include <string>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/Reply.h"

namespace displayoutputctl {

// Each function returns the text of one call, ending in a newline. In JSON form that is one object
// on one line.

// A named operation and what it answered.
std::string formatOperation(const Command& command, const Reply& reply, bool json);

// The raw form: the reply's words.
std::string formatRaw(const Command& command, const Reply& reply, bool json);

// The answers of getInterfaceVersion and getInterfaceHash.
std::string formatVersion(const Reply& version, const Reply& hash, bool json);

// Every operation with its code, parameters and result, and the meta codes.
std::string formatList(bool json);

// Bad input, as an object for --json output (the one-line message goes to stderr either way).
std::string formatInputError(const CommandError& error);

// "unknown operation 'x'; usage: ..."
std::string inputErrorLine(const CommandError& error);

// A failed transaction: the transport status or the exception of the status header.
std::string failureText(const Reply& reply);

// Name of a binder_status_t value, e.g. STATUS_DEAD_OBJECT; empty when it has none.
std::string statusName(int32_t status);

}  // namespace displayoutputctl
