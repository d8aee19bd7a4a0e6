#include "framework/ErrorBox.h"

#include <utility>

namespace {

TErrorBox& installedBox()
{
    static TErrorBox box;
    return box;
}

}  // namespace

void SetErrorBox(TErrorBox box)
{
    installedBox() = std::move(box);
}

void ShowErrorBox(const std::string& message)
{
    if (installedBox())
        installedBox()(message);
}
