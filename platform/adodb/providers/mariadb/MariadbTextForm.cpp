#include "platform/adodb/providers/mariadb/MariadbTextForm.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace adodb {

namespace {

// Whether bytes are UTF-8 of at most four bytes a character and nothing
// above U+10FFFF, as MariaDB's utf8mb4 reads them: it takes the encodings of
// surrogates for characters.
bool wellFormedUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

// A negative number keeps a blank before its sign, so that "a-?" does not
// become the start of a comment.
template <typename Number>
void appendInteger(Number number, std::string& out)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    if (number < 0)
        out += ' ';
    out.append(digits, result.ptr);
}

}  // namespace

MariadbTextForm::MariadbTextForm(std::string_view sql, std::vector<std::size_t> markers)
    : sql_(sql), markers_(std::move(markers))
{
}

std::optional<MariadbTextForm> MariadbTextForm::of(std::string_view sql,
                                                   unsigned long parameterCount)
{
    std::vector<std::size_t> markers;
    bool inName = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (inName) {
            // A doubled backquote stands for one inside the name.
            if (c == '`')
                inName = false;
            continue;
        }
        switch (c) {
        case '`':
            inName = true;
            break;
        case '?':
            markers.push_back(i);
            break;
        case '\'':
        case '"':
        case '\\':
        case ';':
        case '#':
        case '\0':
            return std::nullopt;
        case '-':
        case '/':
            if (i + 1 < sql.size() && sql[i + 1] == (c == '-' ? '-' : '*'))
                return std::nullopt;
            break;
        default:
            break;
        }
    }
    if (inName || markers.size() != parameterCount)
        return std::nullopt;
    return MariadbTextForm(sql, std::move(markers));
}

bool MariadbTextForm::render(MYSQL* connection, const std::vector<Variant>& values,
                             std::string& out) const
{
    const std::size_t start = out.size();
    std::size_t from = 0;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        out.append(sql_, from, markers_[i] - from);
        if (!appendValue(connection, values[i], out)) {
            out.resize(start);
            return false;
        }
        from = markers_[i] + 1;
    }
    out.append(sql_, from, std::string::npos);
    return true;
}

bool MariadbTextForm::appendValue(MYSQL* connection, const Variant& value, std::string& out)
{
    if (value.isNull()) {
        out += "NULL";
    } else if (value.isInt32()) {
        appendInteger(value.asInt32(), out);
    } else if (value.isUInt32()) {
        appendInteger(value.asUInt32(), out);
    } else if (value.isInt64()) {
        appendInteger(value.asInt64(), out);
    } else if (value.isReal()) {
        // With an exponent the literal is a double, not a decimal.
        const double real = value.asReal();
        if (!std::isfinite(real))
            return false;
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, real);
        if (std::signbit(real))
            out += ' ';
        out.append(digits, result.ptr);
        if (std::memchr(digits, 'e', static_cast<std::size_t>(result.ptr - digits)) == nullptr)
            out += "e0";
    } else if (value.isText()) {
        // The connector escapes for its character set, which must be the one
        // the text is in, and for the SQL mode of the server's last answer.
        const std::string& text = value.asText();
        if (text.size() > maxValueBytes ||
            std::strcmp(mysql_character_set_name(connection), "utf8mb4") != 0 ||
            !wellFormedUtf8(text))
            return false;
        const std::size_t at = out.size();
        out.resize(at + 2 * text.size() + 3);
        out[at] = '\'';
        const unsigned long written =
            mysql_real_escape_string(connection, out.data() + at + 1, text.data(), text.size());
        if (written == static_cast<unsigned long>(-1)) {
            out.resize(at);
            return false;
        }
        out.resize(at + 1 + written);
        out += '\'';
    } else if (value.isBlob()) {
        static constexpr char hex[] = "0123456789ABCDEF";
        const std::string& bytes = value.asBlob();
        if (bytes.size() > maxValueBytes)
            return false;
        // The introducer keeps it a string where a bare X'..' would be a number.
        out += "_binary X'";
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
        out += '\'';
    } else {
        return false;
    }
    return true;
}

}  // namespace adodb
