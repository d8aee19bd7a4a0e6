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
    for (const char* word : {"password", "pwd", "secret", "pasw", "passw"})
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

// The edit distance of a and b, a swap of neighbours counting as one edit.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Whether a value holds option settings of its own (libpq's "password=x
// sslmode=require" in psqlODBC's pqopt, say) and one of them has a secret
// name: a secret name, blanks, "=".
bool holdsNestedSecret(std::string_view value)
{
    for (std::size_t i = 0; i < value.size();) {
        if (!isNameCharacter(value[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < value.size() && isNameCharacter(value[i]))
            ++i;
        std::size_t next = i;
        while (next < value.size() && isBlank(value[next]))
            ++next;
        if (next < value.size() && value[next] == '=' &&
            isSecretName(value.substr(begin, i - begin)))
            return true;
    }
    return false;
}

// Whether a property or attribute holds a secret: by its name, or in option
// settings within its value.
bool holdsSecret(std::string_view name, std::string_view value)
{
    return isSecretName(name) || (!isExtendedProperties(name) && holdsNestedSecret(value));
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
        if (holdsSecret(attribute.keyword, attribute.value) && !attribute.value.empty())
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
        cut.push_back(holdsSecret(attribute.keyword, attribute.value));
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
    if (lower == "pwd" || lower.find("password") != std::string::npos ||
        lower.find("secret") != std::string::npos)
        return true;
    // A misspelt password ("Pasword", "passwd", "Pass_word") is still one;
    // the driver that ignores it does not make its value less secret.
    std::string letters;
    for (const char c : lower) {
        if (c != ' ' && c != '_' && c != '-')
            letters += c;
    }
    return editDistance(letters, "password") <= 2;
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
        if (holdsSecret(property.name, property.value)) {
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
            if (holdsSecret(property.name, property.value) && !property.value.empty())
                secrets.push_back(property.value);
            if (!isExtendedProperties(property.name))
                continue;
            for (const OdbcAttribute& attribute : scanOdbcAttributes(property.value)) {
                if (holdsSecret(attribute.keyword, attribute.value) && !attribute.value.empty())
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
        const bool secret = holdsSecret(property.name, property.value);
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
