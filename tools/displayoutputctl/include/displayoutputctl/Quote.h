#pragma once

#include <string>
#include <string_view>

namespace displayoutputctl {

// Input shown back in a message: quoted, cut to a readable length, control bytes escaped, so that
// an error stays on one line whatever the input holds.
std::string quote(std::string_view text);

}  // namespace displayoutputctl
