#include "platform/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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

template <typename Json> class Writer {
  public:
    explicit Writer(JsonWriteOptions options) : m_options(options) {}

    Result<std::string> run(const Json& value) {
        TRY_VOID(write(value, 0));
        return std::move(m_out);
    }

  private:
    Result<void> write(const Json& value, int depth) {
        using T = nlohmann::json::value_t;
        switch (value.type()) {
        case T::null:
            m_out += "null";
            return {};
        case T::boolean:
            m_out += value.template get<bool>() ? "true" : "false";
            return {};
        case T::number_integer:
            m_out += std::to_string(value.template get<std::int64_t>());
            return {};
        case T::number_unsigned:
            m_out += std::to_string(value.template get<std::uint64_t>());
            return {};
        case T::number_float:
            return writeDouble(value.template get<double>());
        case T::string:
            return writeString(value.template get_ref<const std::string&>());
        case T::array:
            return writeArray(value, depth);
        case T::object:
            return writeObject(value, depth);
        case T::binary:
        case T::discarded:
            break;
        }
        return fail("This value cannot be written as JSON.", "json.unsupported");
    }

    Result<void> writeDouble(double d) {
        if (!std::isfinite(d))
            return fail("A number is not finite, so nothing was written.", "json.nonFinite");
        // Whole values in the exactly representable integer range read best
        // without a fraction ("80", not "80.0").
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            if (d == 0 && std::signbit(d))
                m_out += "-0";
            else
                m_out += std::to_string(static_cast<std::int64_t>(d));
            return {};
        }
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        if (ec != std::errc()) return fail("A number could not be written.", "json.number");
        m_out.append(buffer, end);
        return {};
    }

    // Printable ASCII that is written as it is.
    bool isPlain(unsigned char c) const {
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && (c != '/' || !m_options.escapeSlashes);
    }

    Result<void> writeString(std::string_view s) {
        m_out.push_back('"');
        for (std::size_t i = 0; i < s.size();) {
            // Plain characters go out a run at a time: most of a text is plain,
            // and one append per run is far cheaper than one per character.
            std::size_t run = i;
            while (run < s.size() && isPlain(static_cast<unsigned char>(s[run])))
                ++run;
            if (run > i) {
                m_out.append(s.substr(i, run - i));
                i = run;
                continue;
            }
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                std::size_t length = utf8SequenceLength(s, i);
                if (length == 0)
                    return fail("A text is not valid UTF-8, so nothing was written.", "json.utf8");
                m_out.append(s.substr(i, length));
                i += length;
                continue;
            }
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            case '/':
                m_out += m_options.escapeSlashes ? "\\/" : "/";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char digits[] = "0123456789abcdef";
                    m_out += "\\u00";
                    m_out.push_back(digits[c >> 4]);
                    m_out.push_back(digits[c & 0x0F]);
                } else {
                    m_out.push_back(static_cast<char>(c));
                }
            }
            ++i;
        }
        m_out.push_back('"');
        return {};
    }

    Result<void> writeArray(const Json& value, int depth) {
        if (value.empty()) {
            m_out += "[]";
            return {};
        }
        m_out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) m_out.push_back(',');
            first = false;
            newline(depth + 1);
            TRY_VOID(write(element, depth + 1));
        }
        newline(depth);
        m_out.push_back(']');
        return {};
    }

    Result<void> writeObject(const Json& value, int depth) {
        if (value.empty()) {
            m_out += "{}";
            return {};
        }
        m_out.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) m_out.push_back(',');
            first = false;
            newline(depth + 1);
            TRY_VOID(writeString(it.key()));
            m_out += m_options.pretty ? " : " : ":";
            TRY_VOID(write(it.value(), depth + 1));
        }
        newline(depth);
        m_out.push_back('}');
        return {};
    }

    void newline(int depth) {
        if (!m_options.pretty) return;
        m_out.push_back('\n');
        m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    JsonWriteOptions m_options;
    std::string m_out;
};

} // namespace

Result<std::string> writeJson(const nlohmann::json& value, JsonWriteOptions options) {
    return Writer<nlohmann::json>(options).run(value);
}

Result<std::string> writeJson(const nlohmann::ordered_json& value, JsonWriteOptions options) {
    return Writer<nlohmann::ordered_json>(options).run(value);
}

bool jsonNestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

Result<nlohmann::json> parseJson(std::string_view text) {
    if (jsonNestsDeeperThan(text, kMaxJsonDepth)) return fail("The text is not valid JSON.", "json.depth");
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("The text is not valid JSON.", "json.syntax");
    return parsed;
}

} // namespace morvex
