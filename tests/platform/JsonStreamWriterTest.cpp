/*
 * These tests compare JsonStreamWriter's text, byte for byte, with text obtained another way: a
 * spelled-out escape, the tree writer writeJson, or nlohmann's own dump(). A writer is fed by
 * calls in document order and hands over its result once, through finish(), which also reports an
 * error such as bad UTF-8. The short tests slide one special character through a fixed text, and
 * the last one builds a large document.
 */
#include "platform/JsonStreamWriter.h"

#include <gtest/gtest.h>
#include <map>

using namespace morvex;

namespace {

// One character's escape, the plain way, to check the writer's quicker scan.
std::string escapedByte(char c, bool escapeSlashes) {
    // Knows only the characters the test below puts in; any other comes back unchanged, which is
    // right for '~'.
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\x01':
        return "\\u0001";
    case '/':
        return escapeSlashes ? "\\/" : "/";
    default:
        return std::string(1, c);
    }
}

Result<std::string> written(std::string_view text, bool escapeSlashes) {
    JsonStreamWriter writer({.escapeSlashes = escapeSlashes});
    writer.string(text);
    return writer.finish();
}

} // namespace

// Texts go out several bytes at a time; a character that needs care must be
// caught wherever it falls in such a stretch, and nowhere else.
TEST(JsonStreamWriter, EscapesACharacterWhereverItFallsInALongText) {
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    // '~' needs no escape, and '/' needs one only when escapeSlashes is set, so these cases catch
    // a writer that escapes too much.
    for (bool escapeSlashes : {false, true})
        for (char special : {'"', '\\', '\n', '\x01', '/', '~'})
            for (std::size_t at = 0; at < plain.size(); ++at) {
                SCOPED_TRACE(testing::Message()
                             << int(special) << " at " << at << " slashes " << escapeSlashes);
                std::string text = plain;
                text[at] = special;
                std::string expected = "\"";
                expected += plain.substr(0, at);
                // An escape is longer than the byte it replaces: a newline at 2 turns abcdef...
                // into ab\ndef..., with the rest shifted by one.
                expected += escapedByte(special, escapeSlashes);
                expected += plain.substr(at + 1);
                expected += '"';
                EXPECT_EQ(*written(text, escapeSlashes), expected);
            }
}

TEST(JsonStreamWriter, ChecksUtf8WhereverItFallsInALongText) {
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    // Stops at 22 in the 24-letter text, so the two-byte character always replaces two letters and
    // the length stays 24.
    for (std::size_t at = 0; at + 2 <= plain.size(); ++at) {
        SCOPED_TRACE(at);
        std::string accented = plain;
        accented.replace(at, 2, "\xC3\xA9");
        EXPECT_EQ(*written(accented, false), '"' + accented + '"');
        std::string broken = plain;
        // 0xFF occurs nowhere in valid UTF-8, so it must be refused at whatever position it
        // stands.
        broken[at] = '\xFF';
        auto refused = written(broken, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "json.utf8");
    }
}

TEST(JsonStreamWriter, WritesNestedValuesAsTheTreeWriterDoes) {
    for (bool pretty : {false, true}) {
        SCOPED_TRACE(pretty);
        JsonStreamWriter writer({.pretty = pretty});
        writer.beginObject();
        writer.key("a");
        writer.beginArray();
        writer.integer(1);
        writer.beginObject();
        writer.endObject();
        writer.beginArray();
        writer.endArray();
        writer.null();
        writer.endArray();
        writer.key("b");
        writer.boolean(false);
        writer.endObject();
        // The stream writer emits keys in call order while nlohmann::json sorts them, so the calls
        // above must give "a" before "b".
        nlohmann::json tree = {{"a", {1, nlohmann::json::object(), nlohmann::json::array(), nullptr}},
                               {"b", false}};
        EXPECT_EQ(*writer.finish(), *writeJson(tree, {.pretty = pretty}));
    }
}

// The text grows from nothing through many regrowths, with escapes in keys
// and values on either side of each; every byte must land where an
// independent writer puts it.
TEST(JsonStreamWriter, LongOutputMatchesAnIndependentWriter) {
    // A std::map, because its sorted order is also the order in which nlohmann::json dumps its
    // keys.
    std::map<std::string, std::string> members;
    for (int i = 0; i < 2000; ++i) {
        std::string key = "k" + std::to_string(i) + (i % 7 == 0 ? "\"\\\n" : "");
        // The cycles of 7, 97 and 13 share no factor, so escapes keep falling at new offsets.
        std::string text(static_cast<std::size_t>(i % 97), 'x');
        text += "\xC3\xA9\t/\x01";
        text += std::string(static_cast<std::size_t>(i % 13), '"');
        members.emplace(std::move(key), std::move(text));
    }
    JsonStreamWriter writer;
    nlohmann::json tree = nlohmann::json::object();
    writer.beginObject();
    int count = 0;
    for (const auto& [key, text] : members) {
        writer.key(key);
        writer.beginArray();
        writer.string(text);
        writer.integer(++count);
        writer.endArray();
        // Must follow the integer() call above, which increments count; both sides then hold the
        // same number.
        tree[key] = {text, count};
    }
    writer.endObject();
    EXPECT_EQ(*writer.finish(), tree.dump());
}
