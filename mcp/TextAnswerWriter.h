#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// Writes the JSON-RPC answer of a tool call whose result is one text block
// straight to bytes: the same bytes as writing the answer's value, without
// building it. It keeps the last text and its written form, since agents poll
// for the same state again and again and escaping the text is most of the work.
// Main thread only.
class TextAnswerWriter {
  public:
    // None when the id or the text cannot be written, or when the text does
    // not travel as one text block; the answer is then built as a value.
    std::optional<std::string> write(const nlohmann::json& id, const std::string& text);

  private:
    std::string m_lastText;
    std::optional<std::string> m_lastWritten;
};

} // namespace morvex
