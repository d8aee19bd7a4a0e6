#include "platform/adodb/Placeholders.h"

#include "platform/adodb/SqlTokens.h"

namespace adodb {

MarkedStatement replacePlaceholders(const std::string& text, const SqlDialect& dialect)
{
    MarkedStatement result;
    std::size_t copied = 0;
    for (const SqlToken& token : tokenizeSql(text, dialect)) {
        if (token.kind != SqlToken::Kind::NamedMarker &&
            token.kind != SqlToken::Kind::PositionalMarker)
            continue;
        result.driverText.append(text, copied, token.begin - copied);
        result.driverText += dialect.marker(static_cast<int>(result.names.size()));
        result.names.emplace_back(token.kind == SqlToken::Kind::NamedMarker
                                      ? text.substr(token.begin + 1, token.end - token.begin - 1)
                                      : std::string());
        copied = token.end;
    }
    result.driverText.append(text, copied, std::string::npos);
    return result;
}

}  // namespace adodb
