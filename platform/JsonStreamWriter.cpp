#include "platform/JsonStreamWriter.h"

#include "platform/ParallelRanges.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvex {

namespace {

// Runs joined into a text at least this long are copied on several processors.
constexpr std::size_t kJoinRunsAtOnceFrom = 1 << 20;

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
// Constant-initialised, so a worker still writing while the process ends
// never reads a destroyed table.
constexpr auto kLineBreakAndIndent = [] {
    std::array<char, 1 + kIndentedDepths * 2> text{};
    text.fill(' ');
    text[0] = '\n';
    return text;
}();

// How many bytes from `from` on need neither escaping nor a UTF-8 check:
// each is at least 0x20, below 0x80, and neither a quote nor a backslash
// (nor a slash, when those are escaped). Texts are mostly plain, and sixteen
// bytes at a time is several times quicker than one.
std::size_t plainRun(std::string_view s, std::size_t from, bool escapeSlashes, const PlainBytes& plain) {
    std::size_t run = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i slash = _mm_set1_epi8(escapeSlashes ? '/' : '"');
    // Signed, so bytes of 0x80 and above count as below the blank too.
    const __m128i belowBlank = _mm_set1_epi8(0x20);
    for (; run + 16 <= s.size(); run += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + run));
        __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmplt_epi8(bytes, belowBlank)));
        if (int mask = _mm_movemask_epi8(special))
            return run + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#else
    (void)escapeSlashes;
#endif
    while (run < s.size() && plain[static_cast<unsigned char>(s[run])])
        ++run;
    return run;
}

template <typename Integer> char* writeInteger(char* out, Integer value) {
    return std::to_chars(out, out + 24, value).ptr;
}

} // namespace

JsonStreamWriter::JsonStreamWriter(JsonWriteOptions options) : m_options(options) {}

void JsonStreamWriter::reserve(std::size_t bytes) {
    if (bytes > m_out.size()) room(bytes - m_used);
}

void JsonStreamWriter::grow(std::size_t bytes) {
    std::size_t size = std::max(m_out.size() * 2, m_used + bytes);
    // The bytes past `m_used` are always written before they are kept, so
    // growing need not clear them.
    m_out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

void JsonStreamWriter::append(std::string_view bytes) {
    char* out = room(bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    advance(out + bytes.size());
}

void JsonStreamWriter::failOnce(std::string_view message, std::string_view code) {
    if (!m_failure) m_failure = Error{std::string(message), std::string(code)};
}

// Needs room for 1 + 2 * depth bytes.
char* JsonStreamWriter::newline(char* out, std::size_t depth) const {
    if (!m_options.pretty) return out;
    std::size_t length = 1 + depth * 2;
    if (depth < kIndentedDepths) {
        std::memcpy(out, kLineBreakAndIndent.data(), length);
    } else {
        *out = '\n';
        std::memset(out + 1, ' ', depth * 2);
    }
    return out + length;
}

void JsonStreamWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) return;
    Level& level = m_levels.back();
    char* out = room(2 + m_levels.size() * 2);
    if (!level.empty) *out++ = ',';
    level.empty = false;
    advance(newline(out, m_levels.size()));
}

// The comma and the line before a key, with room for the key as it stands
// and the separator, so that most keys go out in one piece.
char* JsonStreamWriter::beforeKey(std::size_t keyBytes) {
    Level& level = m_levels.back();
    const std::size_t depth = m_levels.size();
    m_afterKey = true;
    char* out = room(2 + depth * 2 + keyBytes + 2 + 3);
    if (!level.empty) *out++ = ',';
    level.empty = false;
    return newline(out, depth);
}

void JsonStreamWriter::literalKey(JsonLiteralKey name) {
    const std::string_view text = name.text();
    const std::string_view separator = m_options.pretty ? " : " : ":";
    char* out = beforeKey(text.size());
    *out++ = '"';
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '"';
    std::memcpy(out, separator.data(), separator.size());
    advance(out + separator.size());
}

void JsonStreamWriter::key(std::string_view name) {
    const PlainBytes& plain = m_options.escapeSlashes ? kPlainBytesEscapingSlashes : kPlainBytes;
    const std::string_view separator = m_options.pretty ? " : " : ":";
    char* out = beforeKey(name.size());
    if (std::ranges::all_of(name, [&](char c) { return plain[static_cast<unsigned char>(c)]; })) {
        *out++ = '"';
        std::memcpy(out, name.data(), name.size());
        out += name.size();
        *out++ = '"';
        std::memcpy(out, separator.data(), separator.size());
        return advance(out + separator.size());
    }
    advance(out);
    quoted(name);
    append(separator);
}

void JsonStreamWriter::open(char bracket, bool isArray) {
    beforeValue();
    *room(1) = bracket;
    ++m_used;
    m_levels.push_back(Level{isArray, true});
}

void JsonStreamWriter::close(char bracket) {
    bool empty = m_levels.back().empty;
    m_levels.pop_back();
    char* out = room(2 + m_levels.size() * 2);
    if (!empty) out = newline(out, m_levels.size());
    *out++ = bracket;
    advance(out);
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

void JsonStreamWriter::uuid(const Uuid& id) {
    beforeValue();
    char* out = room(Uuid::kTextLength + 2);
    *out++ = '"';
    id.writeText(out);
    out += Uuid::kTextLength;
    *out++ = '"';
    advance(out);
}

void JsonStreamWriter::number(double d) {
    beforeValue();
    if (!std::isfinite(d))
        return failOnce("A number is not finite, so nothing was written.", "json.nonFinite");
    char* out = room(32);
    // Whole values in the exactly representable integer range read best
    // without a fraction ("80", not "80.0").
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        if (d == 0 && std::signbit(d)) {
            std::memcpy(out, "-0", 2);
            return advance(out + 2);
        }
        return advance(writeInteger(out, static_cast<std::int64_t>(d)));
    }
    auto [end, ec] = std::to_chars(out, out + 32, d);
    if (ec != std::errc()) return failOnce("A number could not be written.", "json.number");
    advance(end);
}

void JsonStreamWriter::integer(std::int64_t value) {
    beforeValue();
    advance(writeInteger(room(24), value));
}

void JsonStreamWriter::unsignedInteger(std::uint64_t value) {
    beforeValue();
    advance(writeInteger(room(24), value));
}

void JsonStreamWriter::boolean(bool value) {
    beforeValue();
    append(value ? std::string_view("true") : std::string_view("false"));
}

void JsonStreamWriter::null() {
    beforeValue();
    append("null");
}

void JsonStreamWriter::quoted(std::string_view s) {
    const PlainBytes& plain = m_options.escapeSlashes ? kPlainBytesEscapingSlashes : kPlainBytes;
    // Room for the text as it is; each escape below asks for its own.
    char* out = room(s.size() + 2);
    *out++ = '"';
    for (std::size_t i = 0; i < s.size();) {
        // Plain characters go out a run at a time: most of a text is plain.
        std::size_t run = plainRun(s, i, m_options.escapeSlashes, plain);
        if (run > i) {
            std::memcpy(out, s.data() + i, run - i);
            out += run - i;
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(s, i);
            if (length == 0) {
                advance(out);
                return failOnce("A text is not valid UTF-8, so nothing was written.", "json.utf8");
            }
            std::memcpy(out, s.data() + i, length);
            out += length;
            i += length;
            continue;
        }
        // An escape is up to six bytes where the text had one.
        advance(out);
        out = room(6 + (s.size() - i) + 1);
        auto put = [&](std::string_view escape) {
            std::memcpy(out, escape.data(), escape.size());
            out += escape.size();
        };
        switch (c) {
        case '"':
            put("\\\"");
            break;
        case '\\':
            put("\\\\");
            break;
        case '\b':
            put("\\b");
            break;
        case '\f':
            put("\\f");
            break;
        case '\n':
            put("\\n");
            break;
        case '\r':
            put("\\r");
            break;
        case '\t':
            put("\\t");
            break;
        case '/':
            put(m_options.escapeSlashes ? "\\/" : "/");
            break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            put("\\u00");
            *out++ = digits[c >> 4];
            *out++ = digits[c & 0x0F];
        }
        }
        ++i;
    }
    *out++ = '"';
    advance(out);
}

JsonStreamWriter JsonStreamWriter::elementRun(bool followsElements) const {
    JsonStreamWriter run(m_options);
    // Only the depth and whether a comma comes first shape the run's text.
    run.m_levels = m_levels;
    run.m_levels.back().empty = run.m_levels.back().empty && !followsElements;
    return run;
}

void JsonStreamWriter::appendElements(std::span<const JsonStreamWriter> runs) {
    std::size_t total = 0;
    std::vector<std::size_t> offsets;
    offsets.reserve(runs.size());
    for (const auto& run : runs) {
        if (run.m_failure) failOnce(run.m_failure->message, run.m_failure->code);
        if (!run.m_levels.back().empty) m_levels.back().empty = false;
        offsets.push_back(total);
        total += run.m_used;
    }
    char* out = room(total);
    // Copying a large document's runs one after another was a good part of
    // the time left once they were written at once.
    runInRanges(runs.size(), total >= kJoinRunsAtOnceFrom ? runs.size() : 1, 1,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        std::memcpy(out + offsets[i], runs[i].m_out.data(), runs[i].m_used);
                });
    advance(out + total);
}

Result<std::string> JsonStreamWriter::finish() {
    if (m_failure) return std::unexpected(std::move(*m_failure));
    m_out.resize(m_used);
    return std::move(m_out);
}

} // namespace morvex
