#pragma once

#include <functional>
#include <string>
#include <vector>

namespace adodb {

class Driver;

// Appends the names of the installed providers; the list is not cleared.
void GetProviderNames(std::vector<std::string>& list);

// The driver of a provider, its name compared without regard to case; throws
// EDatabaseError of kind Connection naming a provider that is not installed.
Driver& findProvider(const std::string& name);

// The connection dialog. Without an installed prompt the initial string comes back.
using TPromptDataSource = std::function<std::string(void* parent, const std::string& initial)>;
void SetPromptDataSource(TPromptDataSource prompt);
std::string PromptDataSource(void* parent, const std::string& initial);

}  // namespace adodb
