#include "TrivialLinks.h"

namespace bench {

// Used while the platform libraries are not part of the build.
void touchLinkedLibraries() {}

}  // namespace bench
