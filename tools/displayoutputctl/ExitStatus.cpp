/*
 * Picks the graver of two exit statuses by rank, not by number; unlisted statuses rank lowest and
 * a tie keeps the first.
 */
#include "displayoutputctl/ExitStatus.h"

namespace displayoutputctl {

namespace {

int severity(int status) {
    switch (status) {
        case kExitFailed:
            return 3;
        case kExitUsage:
            return 2;
        case kExitRefused:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

int worseStatus(int a, int b) {
    return severity(b) > severity(a) ? b : a;
}

}  // namespace displayoutputctl
