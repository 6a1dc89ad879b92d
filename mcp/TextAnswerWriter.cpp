/*
 * Joins fixed JSON pieces around the written id and text, reusing the written text while the same
 * text comes again.
 */
#include "mcp/TextAnswerWriter.h"

#include "mcp/McpToolResult.h"
#include "platform/JsonWriter.h"

namespace morvex {

std::optional<std::string> TextAnswerWriter::write(const nlohmann::json& id, const std::string& text) {
    if (!answersAsOneTextBlock(text)) return std::nullopt;
    // m_lastText starts out empty, so without the first test an empty first text would count as
    // already written and m_lastWritten would be read while unset.
    if (!m_lastWritten || text != m_lastText) {
        auto written = writeJson(nlohmann::json(text));
        if (!written) return std::nullopt;
        m_lastText = text;
        m_lastWritten = std::move(*written);
    }
    auto writtenID = writeJson(id);
    if (!writtenID) return std::nullopt;
    constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";
    constexpr std::string_view kResult = R"(,"result":{"content":[{"type":"text","text":)";
    constexpr std::string_view kTail = "}]}}";
    std::string answer;
    answer.reserve(kHead.size() + writtenID->size() + kResult.size() + m_lastWritten->size() + kTail.size());
    answer += kHead;
    answer += *writtenID;
    answer += kResult;
    answer += *m_lastWritten;
    answer += kTail;
    return answer;
}

} // namespace morvex
