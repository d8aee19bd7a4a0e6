#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the program: every layer throws it (or a class
// derived from it) and the window shows Message() to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);

    std::string Message() const;
};
