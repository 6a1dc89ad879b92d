/*
 * Turns a JSON tree into text and text back into a tree. Writing walks the tree depth first and
 * hands each value to a JsonStreamWriter, which places the commas, line breaks and escapes and
 * holds the text until the walk ends. Parsing scans the brackets first, so text nested too deeply
 * is turned away before a tree is built.
 */
#include "platform/JsonWriter.h"

#include "platform/JsonStreamWriter.h"

#include <cstdint>

namespace morvex {

namespace {

template <typename Json> class TreeWriter {
  public:
    explicit TreeWriter(JsonWriteOptions options) : m_stream(options) {}

    Result<std::string> run(const Json& value) {
        // Only a value of an unsupported type stops the walk here. A non-finite number or
        // malformed UTF-8 is noted in the stream, the walk goes on, and `finish` returns that
        // error.
        TRY_VOID(write(value));
        return m_stream.finish();
    }

  private:
    Result<void> write(const Json& value) {
        using T = nlohmann::json::value_t;
        switch (value.type()) {
        case T::null:
            m_stream.null();
            return {};
        case T::boolean:
            m_stream.boolean(value.template get<bool>());
            return {};
        case T::number_integer:
            m_stream.integer(value.template get<std::int64_t>());
            return {};
        case T::number_unsigned:
            m_stream.unsignedInteger(value.template get<std::uint64_t>());
            return {};
        case T::number_float:
            m_stream.number(value.template get<double>());
            return {};
        case T::string:
            m_stream.string(value.template get_ref<const std::string&>());
            return {};
        case T::array:
            m_stream.beginArray();
            for (const auto& element : value)
                TRY_VOID(write(element));
            m_stream.endArray();
            return {};
        case T::object:
            m_stream.beginObject();
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The key must come right before its value: it makes the stream skip the comma and
                // line break it would otherwise put before the value.
                m_stream.key(it.key());
                TRY_VOID(write(it.value()));
            }
            m_stream.endObject();
            return {};
        case T::binary:
        case T::discarded:
            break;
        }
        return fail("This value cannot be written as JSON.", "json.unsupported");
    }

    JsonStreamWriter m_stream;
};

} // namespace

Result<std::string> writeJson(const nlohmann::json& value, JsonWriteOptions options) {
    return TreeWriter<nlohmann::json>(options).run(value);
}

Result<std::string> writeJson(const nlohmann::ordered_json& value, JsonWriteOptions options) {
    return TreeWriter<nlohmann::ordered_json>(options).run(value);
}

// Bracket kinds are not matched, as syntax is left to the parser. With a limit of 2, "[{}]" passes
// and "[[[" returns true at its third bracket.
bool jsonNestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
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
