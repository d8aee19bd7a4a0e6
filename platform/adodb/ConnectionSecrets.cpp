#include "platform/adodb/ConnectionSecrets.h"

#include <algorithm>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/OdbcAttributes.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

const std::string PasswordName = "Password";
const std::string Mask = "********";

// ASCII letters in lower case, as sameText compares them.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isExtendedProperties(std::string_view name)
{
    return sameText(name, "Extended Properties");
}

// The blanks that reading a connection string trims around an unquoted value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Malformed text can hide where a value ends: everything after the first
// secret name and its "=" is masked, so no part of a secret shows.
std::string maskLeniently(const std::string& text)
{
    const std::string lower = lowerCase(text);
    std::size_t name = std::string::npos;
    for (const char* word : {"password", "pwd", "secret"})
        name = std::min(name, lower.find(word));
    if (name == std::string::npos)
        return text;
    const std::size_t equals = text.find('=', name);
    const std::size_t from = equals == std::string::npos ? name : equals + 1;
    return text.substr(0, from) + Mask;
}

// Positions of one property in its text, for either syntax.
struct Span {
    std::size_t begin, valueBegin, valueEnd, end;
};

template <typename Property>
Span spanOf(const Property& p)
{
    return Span{p.begin, p.valueBegin, p.valueEnd, p.end};
}

// A value written anew in place of the one as written.
struct Replacement {
    std::size_t at;  // index of the property
    std::string value;
};

// The text with the properties marked cut taken out, each with the ";" that
// ends it; when the last property goes and has no ";" of its own, the one
// that separated it from the property before goes instead. Replacements take
// the place of their property's value as written.
std::string rewrite(const std::string& text, const std::vector<Span>& spans,
                    const std::vector<bool>& cutSpan, const std::vector<Replacement>& replacements)
{
    std::vector<bool> cut(text.size(), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (cutSpan[i])
            std::fill(cut.begin() + static_cast<std::ptrdiff_t>(spans[i].begin),
                      cut.begin() + static_cast<std::ptrdiff_t>(spans[i].end), true);
    }
    if (!spans.empty() && cutSpan.back() && text[spans.back().end - 1] != ';') {
        std::size_t run = text.size();
        while (run > 0 && (cut[run - 1] || isBlank(text[run - 1])))
            --run;
        if (run > 0 && text[run - 1] == ';')
            std::fill(cut.begin() + static_cast<std::ptrdiff_t>(run - 1), cut.end(), true);
    }
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (next < replacements.size() && spans[replacements[next].at].valueBegin == i) {
            result += replacements[next].value;
            i = spans[replacements[next].at].valueEnd;
            ++next;
            continue;
        }
        if (!cut[i])
            result += text[i];
        ++i;
    }
    return result;
}

// The ODBC text with its secret values masked; unreadable text leniently.
std::string maskOdbc(const std::string& text)
{
    std::vector<OdbcAttribute> attributes;
    try {
        attributes = scanOdbcAttributes(text);
    } catch (const Exception&) {
        return maskLeniently(text);
    }
    std::vector<Span> spans;
    std::vector<Replacement> masks;
    for (const OdbcAttribute& attribute : attributes) {
        if (isSecretName(attribute.keyword) && !attribute.value.empty())
            masks.push_back({spans.size(), Mask});
        spans.push_back(spanOf(attribute));
    }
    return rewrite(text, spans, std::vector<bool>(spans.size(), false), masks);
}

// The ODBC text without its secret keywords, or nothing when it holds no
// secret with a value.
std::optional<std::string> cutOdbcSecrets(const std::string& text)
{
    const std::vector<OdbcAttribute> attributes = scanOdbcAttributes(text);
    std::vector<Span> spans;
    std::vector<bool> cut;
    bool any = false;
    for (const OdbcAttribute& attribute : attributes) {
        spans.push_back(spanOf(attribute));
        cut.push_back(isSecretName(attribute.keyword));
        any = any || (cut.back() && !attribute.value.empty());
    }
    if (!any)
        return std::nullopt;
    return rewrite(text, spans, cut, {});
}

}  // namespace

bool isSecretName(std::string_view name)
{
    const std::string lower = lowerCase(name);
    return lower == "pwd" || lower.find("password") != std::string::npos ||
           lower.find("secret") != std::string::npos;
}

std::string displayForm(const std::string& connectionString)
{
    std::vector<ConnectionString::PropertySpan> properties;
    try {
        properties = ConnectionString::scan(connectionString);
    } catch (const Exception&) {
        return maskLeniently(connectionString);
    }
    std::vector<Span> spans;
    std::vector<Replacement> masks;
    for (const auto& property : properties) {
        if (isSecretName(property.name)) {
            if (!property.value.empty())
                masks.push_back({spans.size(), Mask});
        } else if (isExtendedProperties(property.name)) {
            const std::string masked = maskOdbc(property.value);
            if (masked != property.value)
                masks.push_back({spans.size(), ConnectionString::quoteValue(masked)});
        }
        spans.push_back(spanOf(property));
    }
    return rewrite(connectionString, spans, std::vector<bool>(spans.size(), false), masks);
}

std::vector<std::string> secretValues(const std::string& connectionString)
{
    std::vector<std::string> secrets;
    try {
        for (const auto& property : ConnectionString::scan(connectionString)) {
            if (isSecretName(property.name) && !property.value.empty())
                secrets.push_back(property.value);
            if (!isExtendedProperties(property.name))
                continue;
            for (const OdbcAttribute& attribute : scanOdbcAttributes(property.value)) {
                if (isSecretName(attribute.keyword) && !attribute.value.empty())
                    secrets.push_back(attribute.value);
            }
        }
    } catch (const Exception&) {
        // Unreadable text opens nothing, and its message quotes no value.
    }
    return secrets;
}

TSecretSplit splitSecrets(const std::string& connectionString)
{
    const std::vector<ConnectionString::PropertySpan> properties =
        ConnectionString::scan(connectionString);
    TSecretSplit split;
    split.onlyPassword = true;
    std::vector<Span> spans;
    std::vector<bool> cut;
    std::vector<Replacement> nested;
    for (const auto& property : properties) {
        const bool secret = isSecretName(property.name);
        if (secret && !property.value.empty()) {
            split.cut = true;
            split.onlyPassword = split.onlyPassword && sameText(property.name, PasswordName);
        }
        if (!secret && isExtendedProperties(property.name)) {
            if (const std::optional<std::string> inner = cutOdbcSecrets(property.value)) {
                split.cut = true;
                split.onlyPassword = false;
                nested.push_back({spans.size(), ConnectionString::quoteValue(*inner)});
            }
        }
        spans.push_back(spanOf(property));
        cut.push_back(secret);
    }
    if (!split.cut)
        return TSecretSplit{connectionString, false, false, std::nullopt};
    split.stored = rewrite(connectionString, spans, cut, nested);
    if (split.onlyPassword) {
        const auto last = std::find_if(properties.rbegin(), properties.rend(), [](const auto& p) {
            return sameText(p.name, PasswordName);
        });
        if (!last->value.empty())
            split.password = last->value;
    }
    return split;
}

bool holdsPassword(const std::string& connectionString)
{
    const std::vector<ConnectionString::PropertySpan> properties =
        ConnectionString::scan(connectionString);
    return std::any_of(properties.begin(), properties.end(), [](const auto& p) {
        return sameText(p.name, PasswordName) && !p.value.empty();
    });
}

std::string appendPassword(const std::string& connectionString, const std::string& password)
{
    std::string text = connectionString;
    if (!text.empty() && text.back() != ';')
        text += ';';
    text += PasswordName + "=" + ConnectionString::quoteValue(password);
    return text;
}

}  // namespace adodb
