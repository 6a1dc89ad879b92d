#include "platform/JsonStreamWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace morvex {

namespace {

// Length of the UTF-8 sequence starting at `i`, or 0 when it is malformed.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, minimum = 0x80, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, minimum = 0x800, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000, code = lead & 0x07;
    else
        return 0;
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Which bytes go out as they are: printable ASCII but the quote, the
// backslash and, when slashes are escaped, the slash.
using PlainBytes = std::array<bool, 256>;

constexpr PlainBytes plainBytes(bool escapeSlashes) {
    PlainBytes plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\' && (c != '/' || !escapeSlashes);
    return plain;
}

constexpr PlainBytes kPlainBytes = plainBytes(false);
constexpr PlainBytes kPlainBytesEscapingSlashes = plainBytes(true);

// A line break and enough indent for any depth but the deepest.
constexpr std::size_t kIndentedDepths = 128;
const std::string kLineBreakAndIndent = "\n" + std::string(kIndentedDepths * 2, ' ');

// Whether none of the eight bytes of `word` needs escaping or a UTF-8 check:
// each is at least 0x20, below 0x80, and neither a quote nor a backslash
// (nor a slash, when those are escaped). Texts are mostly plain, and eight
// bytes at a time is several times quicker than one.
bool allPlain(std::uint64_t word, bool escapeSlashes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    auto hasZeroByte = [&](std::uint64_t v) { return ((v - kOnes) & ~v & kHighBits) != 0; };
    auto hasByte = [&](std::uint8_t b) { return hasZeroByte(word ^ (kOnes * b)); };
    if (word & kHighBits) return false;
    if (((word - kOnes * 0x20) & ~word & kHighBits) != 0) return false;
    if (hasByte('"') || hasByte('\\')) return false;
    return !escapeSlashes || !hasByte('/');
}

template <typename Integer> void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

} // namespace

JsonStreamWriter::JsonStreamWriter(JsonWriteOptions options) : m_options(options) {}

void JsonStreamWriter::failOnce(std::string_view message, std::string_view code) {
    if (!m_failure) m_failure = Error{std::string(message), std::string(code)};
}

void JsonStreamWriter::newline(std::size_t depth) {
    if (!m_options.pretty) return;
    if (depth < kIndentedDepths) {
        m_out.append(kLineBreakAndIndent, 0, 1 + depth * 2);
    } else {
        m_out.push_back('\n');
        m_out.append(depth * 2, ' ');
    }
}

void JsonStreamWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) return;
    Level& level = m_levels.back();
    if (!level.empty) m_out.push_back(',');
    level.empty = false;
    newline(m_levels.size());
}

void JsonStreamWriter::key(std::string_view name) {
    Level& level = m_levels.back();
    if (!level.empty) m_out.push_back(',');
    level.empty = false;
    newline(m_levels.size());
    quoted(name);
    m_out.append(m_options.pretty ? " : " : ":");
    m_afterKey = true;
}

void JsonStreamWriter::open(char bracket, bool isArray) {
    beforeValue();
    m_out.push_back(bracket);
    m_levels.push_back(Level{isArray, true});
}

void JsonStreamWriter::close(char bracket) {
    bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) newline(m_levels.size());
    m_out.push_back(bracket);
}

void JsonStreamWriter::beginObject() {
    open('{', false);
}

void JsonStreamWriter::endObject() {
    close('}');
}

void JsonStreamWriter::beginArray() {
    open('[', true);
}

void JsonStreamWriter::endArray() {
    close(']');
}

void JsonStreamWriter::string(std::string_view text) {
    beforeValue();
    quoted(text);
}

void JsonStreamWriter::number(double d) {
    beforeValue();
    if (!std::isfinite(d))
        return failOnce("A number is not finite, so nothing was written.", "json.nonFinite");
    // Whole values in the exactly representable integer range read best
    // without a fraction ("80", not "80.0").
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        if (d == 0 && std::signbit(d))
            m_out.append("-0");
        else
            appendInteger(m_out, static_cast<std::int64_t>(d));
        return;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return failOnce("A number could not be written.", "json.number");
    m_out.append(buffer, end);
}

void JsonStreamWriter::integer(std::int64_t value) {
    beforeValue();
    appendInteger(m_out, value);
}

void JsonStreamWriter::unsignedInteger(std::uint64_t value) {
    beforeValue();
    appendInteger(m_out, value);
}

void JsonStreamWriter::boolean(bool value) {
    beforeValue();
    m_out.append(value ? "true" : "false");
}

void JsonStreamWriter::null() {
    beforeValue();
    m_out.append("null");
}

void JsonStreamWriter::quoted(std::string_view s) {
    const PlainBytes& plain = m_options.escapeSlashes ? kPlainBytesEscapingSlashes : kPlainBytes;
    m_out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        // Plain characters go out a run at a time: most of a text is plain,
        // and one append per run is far cheaper than one per character.
        std::size_t run = i;
        for (std::uint64_t word; run + 8 <= s.size(); run += 8) {
            std::memcpy(&word, s.data() + run, 8);
            if (!allPlain(word, m_options.escapeSlashes)) break;
        }
        while (run < s.size() && plain[static_cast<unsigned char>(s[run])])
            ++run;
        if (run > i) {
            m_out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(s, i);
            if (length == 0)
                return failOnce("A text is not valid UTF-8, so nothing was written.", "json.utf8");
            m_out.append(s.data() + i, length);
            i += length;
            continue;
        }
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        case '/':
            m_out.append(m_options.escapeSlashes ? "\\/" : "/");
            break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            m_out.append("\\u00");
            m_out.push_back(digits[c >> 4]);
            m_out.push_back(digits[c & 0x0F]);
        }
        }
        ++i;
    }
    m_out.push_back('"');
}

Result<std::string> JsonStreamWriter::finish() {
    if (m_failure) return std::unexpected(std::move(*m_failure));
    return std::move(m_out);
}

} // namespace morvex
