#pragma once

#include <string>
#include <vector>

namespace displayoutputctl {

// The bash completion script. It asks the tool itself for candidates (`__complete`), so that
// operations, enum names and flags come from the catalogue and guide the tool parses with.
std::string bashCompletionScript();

// What may follow words: the command line after the program name, its last word the one being
// typed (empty when a new word starts). Candidates start with that word, in any case.
std::vector<std::string> completions(const std::vector<std::string>& words);

}  // namespace displayoutputctl
