#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {

// One argument as it goes into the parcel: an int32 or a boolean (held as 0 or 1).
struct Argument {
    AidlType type = AidlType::Int;
    int32_t value = 0;
};

enum class CommandKind {
    Operation,  // an operation of the interface by name
    Raw,        // call CODE with typed words, like Android's `service call`
    List,       // the operations with their codes and parameters
    Version,    // interface version and hash
    Help,
};

struct Command {
    CommandKind kind = CommandKind::Help;
    const Operation* operation = nullptr;  // for Operation
    uint32_t code = 0;                     // for Operation and Raw
    std::vector<Argument> args;
};

struct CommandError {
    std::string problem;  // names what is wrong with the input
    std::string usage;    // the usage line that fits, e.g. of the operation named
};

struct ParsedCommand {
    std::optional<Command> command;
    CommandError error;  // set when command is empty
};

// Parses the words of one call (without the global options). Never fails on any input other than
// by returning an error.
ParsedCommand parseCommand(const std::vector<std::string>& words);

// "<display:int> <mode:int>" for an operation's parameters.
std::string parameterUsage(const Operation& operation);

// The general usage text of the tool.
std::string usageText();

}  // namespace displayoutputctl
