#include "displayoutputctl/Completion.h"

#include <algorithm>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Command.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

const std::vector<std::string> kGlobalFlags = {"--json", "--stdin", "--wait-ms", "--timeout-ms",
                                               "--help"};
const std::vector<std::string> kDumpFlags = {"--hal", "--json", "--help"};
const std::vector<std::string> kWatchFlags = {"--interval", "--count", "--hal", "--json", "--help"};

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // Without this test the loop would read past the end of a candidate shorter than the typed
    // text.
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

std::vector<std::string> matching(const std::vector<std::string>& candidates,
                                  const std::string& typed) {
    std::vector<std::string> out;
    for (const std::string& c : candidates) {
        if (startsWithIgnoringCase(c, typed)) out.push_back(c);
    }
    return out;
}

std::vector<std::string> commandWords() {
    std::vector<std::string> words = commandNames();
    for (const Operation& operation : operations()) words.push_back(operation.name);
    return words;
}

// Candidates for parameter index of operation.
std::vector<std::string> parameterWords(const Operation& operation, size_t index) {
    if (index >= operation.params.size()) return {};
    if (operation.params[index].type == AidlType::Boolean) return {"true", "false"};
    std::vector<std::string> words;
    for (const Enumerator& e : enumerators(parameterKind(operation, index))) {
        words.push_back(e.name);
    }
    return words;
}

}  // namespace

std::string bashCompletionScript() {
    // The slice starts after the tool name and holds COMP_CWORD words, so it ends at the cursor:
    // for `displayoutputctl dump --h` COMP_CWORD is 2 and the words are dump and --h. IFS is a
    // newline alone, so each output line becomes one candidate.
    return "# bash completion of displayoutputctl; it asks the tool for the candidates.\n"
           "_displayoutputctl() {\n"
           "    local IFS=$'\\n'\n"
           "    COMPREPLY=($(\"${COMP_WORDS[0]}\" __complete \"${COMP_WORDS[@]:1:COMP_CWORD}\" "
           "2>/dev/null))\n"
           "}\n"
           "complete -F _displayoutputctl displayoutputctl\n";
}

std::string zshCompletionScript() {
    return "#compdef displayoutputctl\n"
           "# zsh completion of displayoutputctl; it asks the tool for the candidates.\n"
           "_displayoutputctl() {\n"
           "    local -a candidates\n"
           "    candidates=(${(f)\"$(\"${words[1]}\" __complete \"${(@)words[2,CURRENT]}\" "
           "2>/dev/null)\"})\n"
           "    compadd -a candidates\n"
           "}\n"
           "if [[ ${zsh_eval_context[-1]-} == loadautofunc ]]; then\n"
           "    _displayoutputctl \"$@\"\n"
           "else\n"
           "    compdef _displayoutputctl displayoutputctl\n"
           "fi\n";
}

std::vector<std::string> completions(const std::vector<std::string>& words,
                                     const ModeLister& listModes) {
    if (words.empty()) return {};
    const std::string& typed = words.back();
    size_t i = 0;
    const size_t last = words.size() - 1;
    // Global options come first; --wait-ms and --timeout-ms take the next word.
    while (i < last && !words[i].empty() && words[i][0] == '-') {
        if (words[i] == "--wait-ms" || words[i] == "--timeout-ms") {
            ++i;
            if (i == last) return {};
        }
        ++i;
    }
    if (i == last) {
        if (!typed.empty() && typed[0] == '-') return matching(kGlobalFlags, typed);
        return matching(commandWords(), typed);
    }
    const Operation* named = findOperationIgnoringCase(words[i]);
    const std::string command = named ? named->name : words[i];
    const size_t position = last - i - 1;  // index of the typed word after the command
    if (command == "help")
        return position == 0 ? matching(commandWords(), typed) : std::vector<std::string>{};
    if (command == "completion")
        return position == 0 ? matching({"bash", "zsh"}, typed) : std::vector<std::string>{};
    if (command == "persisted") return matching({"tv", "default", "--json"}, typed);
    if (command == "dump" || command == "status") return matching(kDumpFlags, typed);
    if (command == "watch") {
        if (words[last - 1] == "--interval" || words[last - 1] == "--count") return {};
        return matching(kWatchFlags, typed);
    }
    if (const Operation* operation = named) {
        if (!typed.empty() && typed[0] == '-' && (typed.size() == 1 || typed[1] == '-')) {
            return matching({"--help"}, typed);
        }
        std::vector<std::string> candidates = parameterWords(*operation, position);
        if (listModes && position < operation->params.size() && position > 0) {
            const std::string& param = operation->params[position].name;
            const bool modes = (operation->name == "setDisplayOutputMode" ||
                                operation->name == "isSupportHdmiMode") &&
                               param == "mode";
            const bool packed = operation->name == "setDisplayOutput" && param == "value";
            if (modes || packed) {
                std::string problem;
                const std::optional<int32_t> display = parseInt32(words[i + 1], &problem);
                if (display) {
                    for (std::string& word : listModes(*display, packed)) {
                        candidates.push_back(std::move(word));
                    }
                }
            }
        }
        return matching(candidates, typed);
    }
    return {};
}

}  // namespace displayoutputctl
