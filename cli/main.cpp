#include <iostream>
#include <unistd.h>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    // Progress is for a person watching; a log or a pipe gets only the lines.
    return runCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                          std::cerr, isatty(STDERR_FILENO) == 1);
}
