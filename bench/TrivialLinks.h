#pragma once

namespace bench {

// Refers to each platform library that displayoutputd links, so the trivial program maps them too.
void touchLinkedLibraries();

}  // namespace bench
