#pragma once

#include "platform/Error.h"
#include "platform/JsonWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Writes JSON text value by value, with no tree in between: the form
// `writeJson` gives, for records big enough that building a tree first costs
// more than writing. The caller gives object members in the order they should
// appear. A non-finite number or a text that is not UTF-8 fails the whole
// text; the first such failure is the one `finish` reports.
class JsonStreamWriter {
  public:
    explicit JsonStreamWriter(JsonWriteOptions options = {});

    void reserve(std::size_t bytes) { m_out.reserve(bytes); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Starts the next member of the open object; its value comes next.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void boolean(bool value);
    void null();

    Result<std::string> finish();

  private:
    struct Level {
        bool isArray;
        bool empty;
    };

    void beforeValue();
    void open(char bracket, bool isArray);
    void close(char bracket);
    void newline(std::size_t depth);
    void quoted(std::string_view text);
    void failOnce(std::string_view message, std::string_view code);

    JsonWriteOptions m_options;
    std::string m_out;
    std::vector<Level> m_levels;
    // A key was just written: its value follows on the same line.
    bool m_afterKey = false;
    std::optional<Error> m_failure;
};

} // namespace morvex
