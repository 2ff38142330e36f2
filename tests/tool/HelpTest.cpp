/*
 * Checks the help texts against the catalogue, the value names and the parser, so that help cannot
 * drift from what the tool accepts. For each operation it looks for the usage line, the
 * transaction code, the parameters and their enum values, then feeds the printed example back
 * through the parser. The second test covers the commands, the general usage and an unknown name.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Command.h"
#include "displayoutputctl/Help.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {
namespace {

TEST(HelpTest, EveryOperationHasHelpWithItsParametersValuesAndARunnableExample) {
    for (const Operation& operation : operations()) {
        const std::optional<std::string> help = helpText(operation.name);
        ASSERT_TRUE(help) << operation.name;
        EXPECT_EQ(help->rfind("usage: " + operationUsage(operation) + "\n", 0), 0u) << *help;
        EXPECT_NE(help->find("Transaction " + std::to_string(operation.code) + "."),
                  std::string::npos);
        EXPECT_NE(help->find("Answers "), std::string::npos) << operation.name;
        for (size_t i = 0; i < operation.params.size(); ++i) {
            EXPECT_NE(help->find("  " + operation.params[i].name + " "), std::string::npos)
                    << operation.name;
            // Every named value of the parameter's kind must be listed with its number; a kind
            // without names adds no checks.
            for (const Enumerator& e : enumerators(parameterKind(operation, i))) {
                EXPECT_NE(help->find(e.name + " (" + std::to_string(e.value) + ")"), std::string::npos)
                        << operation.name << " " << e.name;
            }
        }
        const size_t example = help->find("Example: displayoutputctl ");
        ASSERT_NE(example, std::string::npos) << operation.name;
        // 26 is the length of "Example: displayoutputctl ", so the line holds only the arguments,
        // up to the newline. Rewording that prefix means changing the number too.
        const std::string line =
                help->substr(example + 26, help->find('\n', example) - example - 26);
        ParsedCommand parsed = parseCommand(splitWords(line));
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
        // Compares addresses, so the parser must hand out the catalogue's own entry and not a
        // copy.
        EXPECT_EQ(parsed.command->operation, &operation) << line;
        EXPECT_TRUE(parsed.warnings.empty()) << line;
    }
}

TEST(HelpTest, EveryCommandHasHelpAndTheUsageStatesTheExitStatuses) {
    for (const std::string& name : commandNames()) {
        const std::optional<std::string> help = helpText(name);
        ASSERT_TRUE(help) << name;
        EXPECT_NE(help->find(name), std::string::npos) << *help;
    }
    // An empty name asks for the general usage, while an unknown one gives no text.
    EXPECT_EQ(helpText(""), usageText());
    EXPECT_FALSE(helpText("nosuch"));
    const std::string usage = usageText();
    for (const char* status :
         {"0 done", "1 no service", "2 bad input", "3 the operation answered a failure"}) {
        EXPECT_NE(usage.find(status), std::string::npos) << status;
    }
}

}  // namespace
}  // namespace displayoutputctl
