#pragma once

#include <string>
#include <string_view>

namespace console {

// Header names, hosts, origins and media types compare without case.
std::string lowered(std::string_view text);

}  // namespace console
