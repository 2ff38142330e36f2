/*
 * Maps a few exact lowercase spellings to true or false and answers kError for everything else,
 * such as "", "TRUE" or " 1".
 */
#include <android-base/parsebool.h>

namespace android {
namespace base {

ParseBoolResult ParseBool(std::string_view s) {
    if (s == "1" || s == "y" || s == "yes" || s == "on" || s == "true") {
        return ParseBoolResult::kTrue;
    }
    if (s == "0" || s == "n" || s == "no" || s == "off" || s == "false") {
        return ParseBoolResult::kFalse;
    }
    return ParseBoolResult::kError;
}

}  // namespace base
}  // namespace android
