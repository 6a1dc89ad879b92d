#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "tests/document/RichDocumentFixture.h"
#include "tests/support/SourceTree.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;

namespace {

std::string pinnedText(DocumentLayout layout) {
    auto path = test::sourcePath(layout == DocumentLayout::pretty
                                     ? "tests/document/fixtures/rich-document-pretty.morvex"
                                     : "tests/document/fixtures/rich-document-compact.json");
    auto text = readFile(path);
    EXPECT_TRUE(text) << path;
    return text.value_or("");
}

// The document as the tree reader gives it, or its refusal in the same words.
Result<MorvexDocument> readThroughTree(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed) return std::unexpected(parsed.error());
    return documentFromJson(*parsed);
}

} // namespace

// Files written before keep comparing equal, byte for byte, with what a save
// writes now: key order, indent, escapes, number forms, Base64.
TEST(DocumentFileForm, SavesTheSameBytesAsEver) {
    const auto document = test::richDocument();
    for (auto layout : {DocumentLayout::pretty, DocumentLayout::compact}) {
        SCOPED_TRACE(layout == DocumentLayout::pretty ? "pretty" : "compact");
        auto text = encodeMorvexDocument(document, layout);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, pinnedText(layout));
        // The clipboard, sessions and tools write records through the tree.
        EXPECT_EQ(*text, *writeJson(toJson(document), {.pretty = layout == DocumentLayout::pretty}));
    }
}

// Every value comes back, but for the sign of a zero, "-0" reads as the
// whole number 0, and for the items placed beyond the canvas's reach, which
// are held to it, whichever reader reads them.
TEST(DocumentFileForm, BothReadersGiveBackEveryValue) {
    for (auto layout : {DocumentLayout::pretty, DocumentLayout::compact}) {
        bool pretty = layout == DocumentLayout::pretty;
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        const std::string pinned = pinnedText(layout);
        std::string expected = pinned;
        const struct {
            const char* key;
            const char* written;
            const char* read;
        } changes[] = {{"x", "-0,", "0,"},
                       {"y", "1e+21", "1000000"},
                       {"y", "9007199254740992", "1000000"},
                       {"x", "1152921504606846976,", "1000000,"},
                       {"y", "-123456789012.5", "-1000000"},
                       {"x", "1.7976931348623157e+308,", "1000000,"}};
        for (const auto& change : changes) {
            std::string member = std::string("\"") + change.key + (pretty ? "\" : " : "\":");
            auto at = expected.find(member + change.written);
            ASSERT_NE(at, std::string::npos) << member << change.written;
            expected.replace(at, member.size() + std::strlen(change.written), member + change.read);
        }

        auto fast = decodeMorvexDocument(pinned);
        auto tree = readThroughTree(pinned);
        ASSERT_TRUE(fast) << fast.error().message;
        ASSERT_TRUE(tree) << tree.error().message;
        EXPECT_EQ(*encodeMorvexDocument(*fast, layout), expected);
        EXPECT_EQ(*encodeMorvexDocument(*tree, layout), expected);
    }
}

// The fast reader takes a text exactly when the tree reader does, reads the
// same document from it, and refuses it in the same words.
TEST(DocumentFileForm, ReadersAgreeOnAwkwardTexts) {
    const std::string item =
        R"({"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","title":"S","x":0,"y":0,"width":10,)"
        R"("height":10,"content":{"type":"webpage","url":"u"}})";
    auto file = [&](const std::string& members) {
        return R"({"id":"00000000-0000-0000-0000-0000000000AA","title":"T","items":[)" + item + "]" +
               members + "}";
    };
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    struct Case {
        const char* label;
        std::string text;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"a repeated key counts with its last value", file(R"(,"title":3,"title":"Later")"), true},
        {"null members count as missing",
         file(R"(,"comments":null,"pages":null,"workspace":null,"globals":null,"frameAssets":null)"), true},
        {"escaped key names and texts", file(R"(,"\u0074itle":"\u00e9\ud83d\ude00\u2028\/")"), true},
        {"whole numbers written with a fraction or exponent", file(R"(,"formatVersion":7.0,"x":1E2)"), true},
        {"a repeated map key counts once", file(R"(,"globals":{"a":1,"a":"x","b":"y"})"), true},
        {"the first bad map value in key order is named", file(R"(,"globals":{"b":1,"a":2})"), false},
        {"a version beyond 64 bits", file(R"(,"formatVersion":123456789012345678901234567890)"), false},
        {"a version beyond the signed range", file(R"(,"formatVersion":9223372036854775808)"), false},
        {"a number beyond the double range", file(R"(,"formatVersion":1e400)"), false},
        {"nesting deeper than any reader goes", file(R"(,"unknown":)" + deep), false},
        {"a lone surrogate", file(R"(,"title":"\udc00")"), false},
        {"text that is not UTF-8", file(",\"title\":\"\xff\""), false},
        {"a number where an item belongs", R"({"title":"T","items":[1]})", false},
        {"trailing text", file("") + " x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto fast = decodeMorvexDocument(c.text);
        auto tree = readThroughTree(c.text);
        ASSERT_EQ(bool(fast), c.readable) << (fast ? "" : fast.error().message);
        ASSERT_EQ(bool(tree), c.readable);
        if (c.readable) {
            EXPECT_EQ(*encodeMorvexDocument(*fast, DocumentLayout::compact),
                      *encodeMorvexDocument(*tree, DocumentLayout::compact));
        } else {
            EXPECT_EQ(fast.error().message,
                      "The file isn’t a readable Morvex document: " + tree.error().message);
        }
    }
}

// A large document's items are written in runs on several processors; the
// runs join into the very text of one writer, and a fault in any run fails
// the whole write as it would alone.
TEST(DocumentFileForm, ALargeDocumentWrittenInRunsKeepsItsTextAndItsFaults) {
    auto document = test::richDocument();
    const auto pattern = document.items;
    while (document.items.size() < 4'500)
        for (const auto& item : pattern)
            document.items.push_back(item);
    for (auto layout : {DocumentLayout::pretty, DocumentLayout::compact}) {
        bool pretty = layout == DocumentLayout::pretty;
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        auto text = encodeMorvexDocument(document, layout);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, *writeJson(toJson(document), {.pretty = pretty}));
    }

    struct Fault {
        std::size_t item;
        std::function<void(CanvasNode&)> apply;
    };
    const Fault faults[] = {
        {4'400, [](CanvasNode& item) { item.x = std::numeric_limits<double>::quiet_NaN(); }},
        {2'300, [](CanvasNode& item) { item.title = "\xff broken"; }},
        {0, [](CanvasNode& item) { item.height = std::numeric_limits<double>::infinity(); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.item);
        auto broken = document;
        fault.apply(broken.items[fault.item]);
        auto text = encodeMorvexDocument(broken, DocumentLayout::pretty);
        auto alone = writeJson(toJson(broken), {.pretty = true});
        ASSERT_FALSE(text);
        ASSERT_FALSE(alone);
        EXPECT_EQ(text.error().code, alone.error().code);
    }
}
