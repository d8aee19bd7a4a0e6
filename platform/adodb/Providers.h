#pragma once

#include <string>
#include <vector>

namespace adodb {

class Driver;

// Appends the names of the installed providers; the list is not cleared.
void GetProviderNames(std::vector<std::string>& list);

// The driver of a provider, its name compared without regard to case; throws
// EDatabaseError of kind Connection naming a provider that is not installed.
Driver& findProvider(const std::string& name);

}  // namespace adodb
