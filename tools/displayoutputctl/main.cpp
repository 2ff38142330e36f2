/*
 * Runs the tool on the process's standard streams, the binder service and the HAL; its status
 * becomes the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "displayoutputctl/BinderTransport.h"
#include "displayoutputctl/HalDebugInfo.h"
#include "displayoutputctl/Tool.h"

int main(int argc, char** argv) {
    // Skips argv[0], because runTool takes the words without the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return displayoutputctl::runTool(args, std::cin, std::cout, std::cerr,
                                     displayoutputctl::connectToService,
                                     displayoutputctl::fetchHalDebugInfo);
}
