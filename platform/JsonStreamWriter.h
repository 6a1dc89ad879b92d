#pragma once

#include "platform/Error.h"
#include "platform/JsonWriter.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// An object key written into the program, checked while compiling to need
// no escaping, so the writer can copy it as it stands.
class JsonLiteralKey {
  public:
    template <std::size_t N> consteval JsonLiteralKey(const char (&text)[N]) : m_text(text, N - 1) {
        for (char c : m_text)
            if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '/' ||
                static_cast<unsigned char>(c) >= 0x80)
                throw "a literal key holds a character that needs escaping";
    }
    std::string_view text() const { return m_text; }

  private:
    std::string_view m_text;
};

// Writes JSON text value by value, with no tree in between: the form
// `writeJson` gives, for records big enough that building a tree first costs
// more than writing. The caller gives object members in the order they should
// appear. A non-finite number or a text that is not UTF-8 fails the whole
// text; the first such failure is the one `finish` reports.
class JsonStreamWriter {
  public:
    explicit JsonStreamWriter(JsonWriteOptions options = {});

    // Room for this many bytes in all, so a text of a known rough size is
    // written without regrowing.
    void reserve(std::size_t bytes);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Starts the next member of the open object; its value comes next.
    void key(std::string_view name);
    void literalKey(JsonLiteralKey name);

    void string(std::string_view text);
    void number(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void boolean(bool value);
    void null();
    // The identifier's 36-character text, without building a string first.
    void uuid(const Uuid& id);

    // A writer for a run of elements of the array open here, to be written
    // on another thread and joined in order with `appendElements`: a large
    // array is written on several processors at once, the text unchanged.
    // `followsElements`: the array holds elements before this run.
    JsonStreamWriter elementRun(bool followsElements) const;
    // Joins the runs' texts in order after what is written here, and the
    // first failure among them.
    void appendElements(std::span<const JsonStreamWriter> runs);

    Result<std::string> finish();

  private:
    struct Level {
        bool isArray;
        bool empty;
    };

    void beforeValue();
    void open(char bracket, bool isArray);
    void close(char bracket);
    // The next `bytes` bytes of the text, to be filled and then kept with
    // `advance`. Writing through a pointer spares the size check and the
    // bookkeeping of one string append per piece, which was most of a save.
    char* room(std::size_t bytes) {
        if (m_out.size() - m_used < bytes) grow(bytes);
        return m_out.data() + m_used;
    }
    void grow(std::size_t bytes);
    char* beforeKey(std::size_t keyBytes);
    void advance(char* end) { m_used = static_cast<std::size_t>(end - m_out.data()); }
    void append(std::string_view bytes);
    char* newline(char* out, std::size_t depth) const;
    void quoted(std::string_view text);
    void failOnce(std::string_view message, std::string_view code);

    JsonWriteOptions m_options;
    // Grown ahead of the text; only the first `m_used` bytes are written.
    std::string m_out;
    std::size_t m_used = 0;
    std::vector<Level> m_levels;
    // A key was just written: its value follows on the same line.
    bool m_afterKey = false;
    std::optional<Error> m_failure;
};

} // namespace morvex
