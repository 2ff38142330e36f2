#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace displayoutputctl {

// The bash completion script. It asks the tool itself for candidates (`__complete`), so that
// operations, enum names and flags come from the catalogue and guide the tool parses with.
std::string bashCompletionScript();

// The same for zsh, loaded by `source` after compinit or installed as _displayoutputctl in fpath.
std::string zshCompletionScript();

// The modes a display supports, as the running service lists them: decimal, or packed with the
// display's port type as setDisplayOutput takes them ("0x040a"). Empty when no service answers.
using ModeLister = std::function<std::vector<std::string>(int32_t display, bool packed)>;

// What may follow words: the command line after the program name, its last word the one being
// typed (empty when a new word starts). Candidates start with that word, in any case. A mode
// parameter also gets the display's supported modes from listModes, when given.
std::vector<std::string> completions(const std::vector<std::string>& words,
                                     const ModeLister& listModes = {});

}  // namespace displayoutputctl
