#include "platform/adodb/Placeholders.h"

#include <cctype>

#include "platform/adodb/SqlTokens.h"

namespace adodb {

namespace {

bool gluesToNumberedMarker(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

MarkedStatement replacePlaceholders(const std::string& text, const SqlDialect& dialect)
{
    MarkedStatement result;
    std::size_t copied = 0;
    for (const SqlToken& token : tokenizeSql(text, dialect)) {
        if (token.kind != SqlToken::Kind::NamedMarker &&
            token.kind != SqlToken::Kind::PositionalMarker)
            continue;
        result.driverText.append(text, copied, token.begin - copied);
        // "$n" would run together with a name before it or digits after it
        // ("t$1", "$15"), which the engine reads as one other token.
        const bool numbered = dialect.numberedMarkers;
        if (numbered && token.begin > 0 && gluesToNumberedMarker(text[token.begin - 1]))
            result.driverText += ' ';
        result.driverText += dialect.marker(static_cast<int>(result.names.size()));
        if (numbered && token.end < text.size() && gluesToNumberedMarker(text[token.end]))
            result.driverText += ' ';
        result.names.emplace_back(token.kind == SqlToken::Kind::NamedMarker
                                      ? text.substr(token.begin + 1, token.end - token.begin - 1)
                                      : std::string());
        copied = token.end;
    }
    result.driverText.append(text, copied, std::string::npos);
    return result;
}

}  // namespace adodb
