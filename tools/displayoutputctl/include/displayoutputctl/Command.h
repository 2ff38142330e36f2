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
    Operation,   // an operation of the interface by name
    Raw,         // call CODE with typed words, like Android's `service call`
    List,        // the operations with their codes and parameters
    Version,     // interface version and hash
    Help,        // the usage, or the help of one operation or command
    Dump,        // the whole state of the displays
    Watch,       // the dump again and again, marking what changed
    Completion,  // the bash or zsh completion script
    Persisted,   // which settings outlast a restart
    Complete,    // the completions of a partly typed command line, for that script
};

inline constexpr int kDefaultWatchIntervalMs = 1000;

struct Command {
    CommandKind kind = CommandKind::Help;
    const Operation* operation = nullptr;  // for Operation
    uint32_t code = 0;                     // for Operation and Raw
    std::vector<Argument> args;
    std::string topic;              // Help: what it is asked about; empty for the usage
    std::vector<int32_t> displays;  // Dump, Watch: empty for every display the HAL reports
    bool hal = false;               // Dump, Watch: add the HAL's own debug text
    bool json = false;              // Dump, Watch: --json given after the command
    int intervalMs = kDefaultWatchIntervalMs;  // Watch
    int count = 0;                             // Watch: rounds, 0 for no end
    std::vector<std::string> words;            // Complete: the words typed, the last partial
    std::string shell;                         // Completion: "bash" or "zsh"
    std::optional<bool> tv;                    // Persisted: the platform named, else this one
};

struct CommandError {
    std::string problem;  // names what is wrong with the input
    std::string usage;    // the usage line that fits, e.g. of the operation named
};

struct ParsedCommand {
    std::optional<Command> command;
    CommandError error;  // set when command is empty
    // Values that go out as given but lie outside what the system documents.
    std::vector<std::string> warnings;
};

// Parses the words of one call (without the global options). Never fails on any input other than
// by returning an error.
ParsedCommand parseCommand(const std::vector<std::string>& words);

// "<display:int> <type:EnhanceItem> <value:int>" for an operation's parameters.
std::string parameterUsage(const Operation& operation);

// "displayoutputctl setEnhanceComponent <display:int> ...".
std::string operationUsage(const Operation& operation);

// The tool's own commands besides the operations, as typed.
const std::vector<std::string>& commandNames();

// The operation of that name in any case ("setenhancecomponent"); null when none has it.
const Operation* findOperationIgnoringCase(std::string_view name);

}  // namespace displayoutputctl
