/*
 * Checks how text posted by the page is decoded into a DesignEditorMessage, and which text yields
 * an empty result instead. Small helpers build valid payloads with the production encode
 * functions, and posted() adds the nonce and turns the message into text. Two tables then drive
 * decodeDesignEditorMessage with the same expected nonce: one holds accepted messages, each with a
 * check of the decoded variant, the other holds rejected text. A last test covers the size limit.
 */
#include "design/DesignEditorMessage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvex {
namespace {

using Json = nlohmann::json;
// Serves both as the nonce posted() adds by default and as the one the decoder is told to expect,
// so a message differs in its nonce just where a case asks for it.
constexpr const char* kNonce = "page-nonce";

// Goes through the real encoder, so the accepted cases also show that what encode writes can be
// decoded again.
Json snapshotJson() {
    DesignEditorSnapshot snapshot;
    snapshot.tool = "move";
    snapshot.selectedIDs = {"n-0"};
    return encode(snapshot);
}

// Sets an id, html and a 40 by 20 size. The layer drop case reads the id and html back.
Json transferJson() {
    HTMLLayerTransfer transfer;
    transfer.id = "n-0-1";
    transfer.html = "<p>Hi</p>";
    transfer.width = 40;
    transfer.height = 20;
    return encode(transfer);
}

// The before and after html differ on purpose: a decoder that swapped the two would fail the check
// for "<p>b</p>".
Json transactionJson() {
    DesignHistoryTransaction transaction;
    transaction.before.html = "<p>a</p>";
    transaction.after.html = "<p>b</p>";
    transaction.name = "Edit layer";
    return encode(transaction);
}

// The text the runtime posts: the message with its nonce.
std::string posted(Json message, std::optional<std::string> nonce = kNonce) {
    // Passing std::nullopt leaves the member out, which differs from a wrong nonce. The parameter
    // holds text, so the case with a number as nonce builds its JSON without this helper.
    if (nonce) message["nonce"] = *nonce;
    return message.dump();
}

// Covers two kinds of leniency besides the plain cases: some missing or mistyped members fall back
// to a default, and a kind that isn't text is treated as if no kind were given.
TEST(DesignEditorMessageTest, EachKindDecodesWithItsMembersAndFallbacks) {
    struct Case {
        const char* name;
        Json message;
        // Checks the decoded message.
        std::function<void(const DesignEditorMessage&)> check;
    };
    // In the braces, a list of pairs that each start with a string becomes a JSON object. std::get
    // throws when the variant holds another alternative, so each check also proves the decoded
    // type.
    const Case cases[] = {
        {"snapshot with html",
         {{"snapshot", snapshotJson()}, {"html", "<!DOCTYPE html>\n<html></html>"}, {"edits", nullptr}},
         [](const DesignEditorMessage& message) {
             // A member that is null, here edits, decodes like one that is absent.
             auto& snapshot = std::get<DesignEditorSnapshotMessage>(message);
             EXPECT_EQ(snapshot.snapshot.selectedIDs, std::vector<std::string>{"n-0"});
             EXPECT_EQ(snapshot.html, "<!DOCTYPE html>\n<html></html>");
             EXPECT_FALSE(snapshot.edits);
         }},
        {"kind that is a number reads as a snapshot message",
         {{"kind", 3}, {"snapshot", snapshotJson()}, {"edits", "{}"}},
         [](const DesignEditorMessage& message) {
             // The edits member stays the raw text "{}" and isn't parsed into an object. The html
             // member was never posted, so it is empty.
             auto& snapshot = std::get<DesignEditorSnapshotMessage>(message);
             EXPECT_EQ(snapshot.edits, "{}");
             EXPECT_FALSE(snapshot.html);
         }},
        {"hover with an id",
         {{"kind", "hover"}, {"id", "n-0-2"}},
         [](const DesignEditorMessage& message) {
             EXPECT_EQ(std::get<DesignEditorEvent::Hover>(message).id, "n-0-2");
         }},
        {"hover with a number id is no layer",
         {{"kind", "hover"}, {"id", 4}},
         [](const DesignEditorMessage& message) {
             // The event still arrives, but without an id: a mistyped id means the pointer is over
             // no layer and doesn't drop the message.
             EXPECT_FALSE(std::get<DesignEditorEvent::Hover>(message).id);
         }},
        {"pan without numbers",
         {{"kind", "pan"}, {"dx", "3"}},
         [](const DesignEditorMessage& message) {
             // The two members fail in different ways, dx being the text "3" and dy missing, and
             // both become 0. Text isn't converted to a number.
             auto& pan = std::get<DesignEditorEvent::Pan>(message);
             EXPECT_EQ(pan.dx, 0);
             EXPECT_EQ(pan.dy, 0);
         }},
        {"pan",
         {{"kind", "pan"}, {"dx", -2.5}, {"dy", 7}},
         [](const DesignEditorMessage& message) {
             auto& pan = std::get<DesignEditorEvent::Pan>(message);
             EXPECT_EQ(pan.dx, -2.5);
             EXPECT_EQ(pan.dy, 7);
         }},
        {"canvas command",
         {{"kind", "canvasCommand"}, {"command", "cut"}},
         [](const DesignEditorMessage& message) {
             EXPECT_EQ(std::get<DesignEditorEvent::CanvasCommand>(message).command, "cut");
         }},
        {"history request",
         {{"kind", "historyRequest"}, {"action", "redo"}},
         [](const DesignEditorMessage& message) {
             EXPECT_EQ(std::get<DesignEditorEvent::HistoryRequest>(message).action, "redo");
         }},
        {"history transaction",
         {{"kind", "historyTransaction"}, {"transaction", transactionJson()}},
         [](const DesignEditorMessage& message) {
             auto& event = std::get<DesignEditorEvent::HistoryTransaction>(message);
             EXPECT_EQ(event.transaction.name, "Edit layer");
             EXPECT_EQ(event.transaction.after.html, "<p>b</p>");
         }},
        {"copy without text copies empty text",
         {{"kind", "copy"}, {"html", "<p>a</p>"}},
         [](const DesignEditorMessage& message) {
             // Missing text is tolerated, but missing html is not: the second table has a copy
             // with text and no html, which is dropped.
             auto& copy = std::get<DesignEditorEvent::Copy>(message);
             EXPECT_EQ(copy.html, "<p>a</p>");
             EXPECT_EQ(copy.text, "");
         }},
        {"drag preview start",
         {{"kind", "layerDragPreviewStart"}, {"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}},
         [](const DesignEditorMessage& message) {
             // Four distinct values show that x, y, width and height each land in their own place
             // of the rect.
             EXPECT_EQ(std::get<DesignEditorEvent::LayerDragPreviewStart>(message).rect,
                       (CanvasRect{1, 2, 3, 4}));
         }},
        {"drag preview update",
         {{"kind", "layerDragPreviewUpdate"},
          {"x", 1},
          {"y", 2},
          {"width", 3},
          {"height", 4},
          {"clientX", 5},
          {"clientY", 6.5}},
         [](const DesignEditorMessage& message) {
             auto& update = std::get<DesignEditorEvent::LayerDragPreviewUpdate>(message);
             EXPECT_EQ(update.rect, (CanvasRect{1, 2, 3, 4}));
             // The pointer comes from clientX and clientY, apart from the rect's x and y. The 6.5
             // shows that fractions survive.
             EXPECT_EQ(update.pointer, (CanvasPoint{5, 6.5}));
         }},
        {"layer drop",
         {{"kind", "layerDrop"}, {"payload", transferJson()}},
         [](const DesignEditorMessage& message) {
             auto& drop = std::get<DesignEditorEvent::LayerDrop>(message);
             EXPECT_EQ(drop.payload.id, "n-0-1");
             EXPECT_EQ(drop.payload.html, "<p>Hi</p>");
         }},
        {"transfer error without a message",
         {{"kind", "transferError"}},
         [](const DesignEditorMessage& message) {
             EXPECT_EQ(std::get<DesignEditorEvent::TransferError>(message).message,
                       "Could not move this layer");
         }},
        {"transfer error",
         {{"kind", "transferError"}, {"message", "No"}},
         [](const DesignEditorMessage& message) {
             EXPECT_EQ(std::get<DesignEditorEvent::TransferError>(message).message, "No");
         }},
        {"activate",
         {{"kind", "activate"}},
         [](const DesignEditorMessage& message) {
             // This event is checked by its type alone, as the message carries nothing but its
             // kind.
             EXPECT_TRUE(std::holds_alternative<DesignEditorEvent::Activate>(message));
         }},
        {"paste",
         {{"kind", "paste"}},
         [](const DesignEditorMessage& message) {
             EXPECT_TRUE(std::holds_alternative<DesignEditorEvent::Paste>(message));
         }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto decoded = decodeDesignEditorMessage(posted(item.message), kNonce);
        // Must stop here on failure, because the next line dereferences the optional. The trace
        // above names the case that ended the loop.
        ASSERT_TRUE(decoded);
        item.check(*decoded);
    }
}

// Entries built by posted() with its default carry the right nonce, so their rejection comes from
// the content. Unlike hover or pan, the drag previews have no fallback: one missing or textual
// coordinate drops the message.
TEST(DesignEditorMessageTest, TextThatIsNotTheEditorsIsDropped) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The 200 opening brackets are matched by 200 closing ones, so this is well-formed JSON and
    // not a syntax error.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    const Case cases[] = {
        {"snapshot without the nonce", posted({{"snapshot", snapshotJson()}}, std::nullopt)},
        {"snapshot with another nonce", posted({{"snapshot", snapshotJson()}}, "guess")},
        {"nonce that is a number", Json{{"snapshot", snapshotJson()}, {"nonce", 1}}.dump()},
        {"not JSON", "{\"snapshot\":"},
        {"not an object", "\"page-nonce\""},
        {"nested too deep", deep},
        {"snapshot message without a snapshot", posted({{"html", "<p></p>"}})},
        {"snapshot that does not decode", posted({{"snapshot", {{"layers", "none"}}}})},
        {"number kind without a snapshot", posted({{"kind", 1}})},
        {"unknown kind", posted({{"kind", "explode"}})},
        {"canvas command paste", posted({{"kind", "canvasCommand"}, {"command", "paste"}})},
        {"history request other than undo or redo",
         posted({{"kind", "historyRequest"}, {"action", "clear"}})},
        {"history transaction missing", posted({{"kind", "historyTransaction"}})},
        {"history transaction that does not decode",
         posted({{"kind", "historyTransaction"}, {"transaction", {{"name", "x"}}}})},
        {"drag preview update missing clientY", posted({{"kind", "layerDragPreviewUpdate"},
                                                        {"x", 1},
                                                        {"y", 2},
                                                        {"width", 3},
                                                        {"height", 4},
                                                        {"clientX", 5}})},
        {"drag preview start with a text coordinate",
         posted({{"kind", "layerDragPreviewStart"}, {"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}})},
        {"layer drop without a payload", posted({{"kind", "layerDrop"}})},
        {"layer drop whose payload does not decode",
         posted({{"kind", "layerDrop"}, {"payload", {{"html", 1}}}})},
        {"copy with text but no html", posted({{"kind", "copy"}, {"text", "a"}})},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_FALSE(decodeDesignEditorMessage(item.text, kNonce));
    }
}

TEST(DesignEditorMessageTest, AnOverlongMessageIsDroppedUnread) {
    // The html alone fills kMaximumBytes, at one byte per letter, so the surrounding JSON pushes
    // the text over the limit. Snapshot and nonce are valid, which leaves the length as the reason
    // for the drop.
    Json message = {{"snapshot", snapshotJson()},
                    {"html", std::string(DesignEditorMessageLimits::kMaximumBytes, 'a')}};
    EXPECT_FALSE(decodeDesignEditorMessage(posted(message), kNonce));
}

} // namespace
} // namespace morvex
