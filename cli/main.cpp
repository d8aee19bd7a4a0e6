#include <iostream>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "platform/sysutils/CoreDumps.h"
#include "platform/sysutils/Exception.h"

int main(int argc, char** argv)
{
    try {
        forbidCoreDumps();
    } catch (const Exception& error) {
        std::cerr << error.Message() << '\n';
        return 1;
    }
    // Progress is for a person watching; a log or a pipe gets only the lines.
    return runCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                          std::cerr, isatty(STDERR_FILENO) == 1);
}
