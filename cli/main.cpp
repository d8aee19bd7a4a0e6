#include <iostream>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
    return runCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
