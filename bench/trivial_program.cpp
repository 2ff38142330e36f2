// Does nothing, linked against the same libraries as displayoutputd: the baseline of start-up and
// of resident memory. With "--stay" it reports readiness on stdout and waits to be killed.
#include <unistd.h>

#include <cstring>

#include "TrivialLinks.h"

int main(int argc, char** argv) {
    bench::touchLinkedLibraries();
    if (argc > 1 && std::strcmp(argv[1], "--stay") == 0) {
        if (write(STDOUT_FILENO, "r", 1) != 1) return 1;
        for (;;) pause();
    }
    return 0;
}
