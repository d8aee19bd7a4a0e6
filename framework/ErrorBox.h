#pragma once

#include <functional>
#include <string>

// The error box of the window, for a layer below it that reports a failure
// itself. The window installs it; without one nothing is shown, as on the
// command line, which prints failures on its own.
using TErrorBox = std::function<void(const std::string& message)>;

void SetErrorBox(TErrorBox box);
void ShowErrorBox(const std::string& message);
