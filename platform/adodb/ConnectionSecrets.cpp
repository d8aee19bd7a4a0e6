#include "ui/PasswordProperty.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"

namespace {

const std::string PasswordName = "Password";
const std::string Mask = "********";

bool isPasswordName(const std::string& name)
{
    return name.size() == PasswordName.size() &&
           std::equal(name.begin(), name.end(), PasswordName.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::vector<ConnectionString::PropertySpan> passwordSpans(const std::string& text)
{
    std::vector<ConnectionString::PropertySpan> spans = ConnectionString::scan(text);
    std::erase_if(spans, [](const auto& span) { return !isPasswordName(span.name); });
    return spans;
}

bool anyValue(const std::vector<ConnectionString::PropertySpan>& spans)
{
    return std::any_of(spans.begin(), spans.end(),
                       [](const auto& span) { return !span.value.empty(); });
}

// Malformed text can hide where a value ends: everything after the first
// "password" name and its "=" is masked, so no part of a password shows.
std::string maskLeniently(const std::string& text)
{
    std::string lower(text.size(), '\0');
    std::transform(text.begin(), text.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const std::size_t name = lower.find("password");
    if (name == std::string::npos)
        return text;
    const std::size_t equals = text.find('=', name);
    const std::size_t from = equals == std::string::npos ? name : equals + 1;
    return text.substr(0, from) + Mask;
}

// The blanks that reading a connection string trims around an unquoted value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string displayForm(const std::string& connectionString)
{
    std::vector<ConnectionString::PropertySpan> spans;
    try {
        spans = passwordSpans(connectionString);
    } catch (const Exception&) {
        return maskLeniently(connectionString);
    }
    std::string text = connectionString;
    // From the end, so that earlier positions stay valid.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        if (!span->value.empty())
            text.replace(span->valueBegin, span->valueEnd - span->valueBegin, Mask);
    }
    return text;
}

TPasswordSplit splitPassword(const std::string& connectionString)
{
    const std::vector<ConnectionString::PropertySpan> all = ConnectionString::scan(connectionString);
    const std::vector<ConnectionString::PropertySpan> spans = passwordSpans(connectionString);
    if (!anyValue(spans))
        return TPasswordSplit{connectionString, std::nullopt};

    std::vector<bool> cut(connectionString.size(), false);
    for (const auto& span : all) {
        if (isPasswordName(span.name))
            std::fill(cut.begin() + static_cast<std::ptrdiff_t>(span.begin),
                      cut.begin() + static_cast<std::ptrdiff_t>(span.end), true);
    }
    // A password property at the end has no ";" of its own: the one that
    // separated it from the property before goes instead.
    if (isPasswordName(all.back().name) && connectionString[all.back().end - 1] != ';') {
        std::size_t run = connectionString.size();
        while (run > 0 && (cut[run - 1] || isBlank(connectionString[run - 1])))
            --run;
        if (run > 0 && connectionString[run - 1] == ';')
            std::fill(cut.begin() + static_cast<std::ptrdiff_t>(run - 1), cut.end(), true);
    }
    TPasswordSplit split;
    for (std::size_t i = 0; i < connectionString.size(); ++i) {
        if (!cut[i])
            split.stored += connectionString[i];
    }
    if (!spans.back().value.empty())
        split.password = spans.back().value;
    return split;
}

bool holdsPassword(const std::string& connectionString)
{
    return anyValue(passwordSpans(connectionString));
}

std::string appendPassword(const std::string& connectionString, const std::string& password)
{
    std::string text = connectionString;
    if (!text.empty() && text.back() != ';')
        text += ';';
    text += PasswordName + "=" + ConnectionString::quoteValue(password);
    return text;
}
