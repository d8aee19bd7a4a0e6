#include "platform/adodb/SqlTokens.h"

#include <cctype>

#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

bool isWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isWordChar(char c)
{
    return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

// Past a quoted run that starts at pos; a doubled quote stands for one.
std::size_t skipQuoted(std::string_view sql, std::size_t pos)
{
    const char quote = sql[pos++];
    while (pos < sql.size()) {
        if (sql[pos] == quote) {
            if (pos + 1 < sql.size() && sql[pos + 1] == quote) {
                pos += 2;
                continue;
            }
            return pos + 1;
        }
        ++pos;
    }
    return pos;
}

}  // namespace

std::vector<SqlToken> tokenizeSql(std::string_view sql)
{
    std::vector<SqlToken> tokens;
    std::size_t pos = 0;
    const std::size_t n = sql.size();
    while (pos < n) {
        const char c = sql[pos];
        const std::size_t start = pos;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos;
        } else if (c == '-' && pos + 1 < n && sql[pos + 1] == '-') {
            while (pos < n && sql[pos] != '\n')
                ++pos;
        } else if (c == '/' && pos + 1 < n && sql[pos + 1] == '*') {
            const std::size_t close = sql.find("*/", pos + 2);
            pos = close == std::string_view::npos ? n : close + 2;
        } else if (c == '\'') {
            pos = skipQuoted(sql, pos);
            tokens.push_back({SqlToken::Kind::String, start, pos});
        } else if (c == '"') {
            pos = skipQuoted(sql, pos);
            tokens.push_back({SqlToken::Kind::QuotedName, start, pos});
        } else if (c == '?') {
            ++pos;
            tokens.push_back({SqlToken::Kind::PositionalMarker, start, pos});
        } else if (c == ':' && pos + 1 < n && sql[pos + 1] == ':') {
            pos += 2;  // a cast, never a marker
            tokens.push_back({SqlToken::Kind::Symbol, start, pos});
        } else if (c == ':' && pos + 1 < n && isWordStart(sql[pos + 1])) {
            pos += 2;
            while (pos < n && isWordChar(sql[pos]))
                ++pos;
            tokens.push_back({SqlToken::Kind::NamedMarker, start, pos});
        } else if (isWordStart(c)) {
            while (pos < n && isWordChar(sql[pos]))
                ++pos;
            tokens.push_back({SqlToken::Kind::Word, start, pos});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (pos < n && (std::isalnum(static_cast<unsigned char>(sql[pos])) || sql[pos] == '.'))
                ++pos;
            tokens.push_back({SqlToken::Kind::Number, start, pos});
        } else {
            ++pos;
            tokens.push_back({SqlToken::Kind::Symbol, start, pos});
        }
    }
    return tokens;
}

bool isKeyword(std::string_view sql, const SqlToken& token, std::string_view keyword)
{
    return token.kind == SqlToken::Kind::Word && sameText(token.text(sql), keyword);
}

}  // namespace adodb
