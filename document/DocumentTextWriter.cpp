/*
 * Turns a document's records into JSON text by walking them top down, each record type having a
 * function that opens an object, emits its members and closes it. All of them append to the one
 * stream writer they are handed, so the order of the calls is the order of the text. Only the
 * items leave that single path: they are written into separate runs in parallel and joined again
 * in their original order. No function here returns an error.
 */
#include "document/DocumentTextWriter.h"

#include "document/RecordRanges.h"
#include "platform/Base64.h"

#include <optional>
#include <variant>
#include <vector>

namespace morvex {

namespace {

// Every member below is written in ascending byte order of its key, the
// order a sorted tree gives ("id" before "itemID", "storyID" before
// "storyTitle"); the test beside this writer holds it to the tree's text.

void writeStringMap(JsonStreamWriter& out, const StringMap& map) {
    // Nothing is sorted here: the keys come out in the order the map iterates, so the ascending
    // order rests on the map type.
    out.beginObject();
    for (const auto& [name, text] : map) {
        out.key(name);
        out.string(text);
    }
    out.endObject();
}

void writeBytesMap(JsonStreamWriter& out, const BytesMap& map) {
    out.beginObject();
    for (const auto& [name, bytes] : map) {
        out.key(name);
        // JSON strings hold text, not raw bytes, so each value goes out in base64 while its name
        // stays readable.
        out.string(base64Encode(bytes));
    }
    out.endObject();
}

void writeMember(JsonStreamWriter& out, JsonLiteralKey key, std::string_view text) {
    out.literalKey(key);
    out.string(text);
}

void writeMember(JsonStreamWriter& out, JsonLiteralKey key, const Uuid& id) {
    out.literalKey(key);
    out.uuid(id);
}

// An integer or a bool passed as the value would also convert to this overload and be written as a
// floating-point number, which is why such members call the stream writer directly.
void writeMember(JsonStreamWriter& out, JsonLiteralKey key, double number) {
    out.literalKey(key);
    out.number(number);
}

// A missing value leaves out the key as well. A present but empty string is still written, so the
// two stay distinct in the text.
void writeOptional(JsonStreamWriter& out, JsonLiteralKey key, const std::optional<std::string>& text) {
    if (text) writeMember(out, key, *text);
}

// Each branch places "type" where its own keys need it: last but for "viewport" in a story, first
// in a web page. A new alternative needs a branch here, since without one it would come out as an
// empty object that lacks even its type.
void writeContent(JsonStreamWriter& out, const CanvasNode::Content& content) {
    auto type = toString(contentKind(content));
    out.beginObject();
    if (const auto* story = std::get_if<StoryArtboardContent>(&content)) {
        out.literalKey("args");
        writeStringMap(out, story->args);
        writeMember(out, "baseURL", story->baseURL);
        out.literalKey("globals");
        writeStringMap(out, story->globals);
        writeMember(out, "storyID", story->storyID);
        writeMember(out, "type", type);
        writeOptional(out, "viewport", story->viewport);
    } else if (const auto* page = std::get_if<WebPageContent>(&content)) {
        writeMember(out, "type", type);
        writeMember(out, "url", page->url);
    } else if (const auto* html = std::get_if<HTMLArtboardContent>(&content)) {
        writeMember(out, "html", html->html);
        writeMember(out, "stylesheetPath", html->stylesheetPath);
        writeMember(out, "type", type);
        out.literalKey("useDesignSystem");
        out.boolean(html->useDesignSystem);
    } else if (const auto* design = std::get_if<LiveDesignPageContent>(&content)) {
        // Unlike a story's args, these may be missing. A missing map leaves out the key, while an
        // empty one is written as an empty object; the same goes for `files` and `globals` below.
        if (design->args) {
            out.literalKey("args");
            writeStringMap(out, *design->args);
        }
        writeMember(out, "baseURL", design->baseURL);
        if (design->kind) writeMember(out, "designKind", toString(*design->kind));
        if (design->files) {
            out.literalKey("files");
            writeBytesMap(out, *design->files);
        }
        if (design->globals) {
            out.literalKey("globals");
            writeStringMap(out, *design->globals);
        }
        writeOptional(out, "originStoryID", design->originStoryID);
        writeMember(out, "slug", design->slug);
        writeMember(out, "source", design->source);
        writeMember(out, "storyID", design->storyID);
        writeMember(out, "storyTitle", design->storyTitle);
        writeMember(out, "type", type);
        writeOptional(out, "viewport", design->viewport);
    }
    out.endObject();
}

// A new member has to go in at its sorted place, not at the end: "canvasKind" comes before
// "content" because 'a' sorts before 'o', and "pageID" falls between "id" and "title".
void writeNode(JsonStreamWriter& out, const CanvasNode& node) {
    out.beginObject();
    if (node.canvasKind) writeMember(out, "canvasKind", toString(*node.canvasKind));
    out.literalKey("content");
    writeContent(out, node.content);
    writeOptional(out, "designEdits", node.designEdits);
    writeMember(out, "height", node.height);
    writeMember(out, "id", node.id);
    if (node.pageID) writeMember(out, "pageID", *node.pageID);
    writeMember(out, "title", node.title);
    writeMember(out, "width", node.width);
    writeMember(out, "x", node.x);
    writeMember(out, "y", node.y);
    out.endObject();
}

void writePage(JsonStreamWriter& out, const CanvasPage& page) {
    out.beginObject();
    writeMember(out, "id", page.id);
    writeMember(out, "title", page.title);
    out.endObject();
}

void writeCommentElement(JsonStreamWriter& out, const CanvasComment::Element& element) {
    out.beginObject();
    writeMember(out, "height", element.height);
    writeOptional(out, "name", element.name);
    writeOptional(out, "role", element.role);
    writeOptional(out, "selector", element.selector);
    writeMember(out, "tag", element.tag);
    writeMember(out, "width", element.width);
    writeMember(out, "x", element.x);
    writeMember(out, "y", element.y);
    out.endObject();
}

void writeReply(JsonStreamWriter& out, const CanvasComment::Reply& reply) {
    out.beginObject();
    writeMember(out, "author", reply.author);
    // Dates go out as plain numbers, the seconds since the reference date, not as formatted text.
    writeMember(out, "createdAt", reply.createdAt.secondsSinceReferenceDate);
    writeMember(out, "id", reply.id);
    writeMember(out, "text", reply.text);
    out.endObject();
}

void writeComment(JsonStreamWriter& out, const CanvasComment& comment) {
    out.beginObject();
    writeMember(out, "createdAt", comment.createdAt.secondsSinceReferenceDate);
    if (comment.element) {
        out.literalKey("element");
        writeCommentElement(out, *comment.element);
    }
    writeMember(out, "id", comment.id);
    writeMember(out, "itemID", comment.itemID);
    writeMember(out, "normalizedX", comment.normalizedX);
    writeMember(out, "normalizedY", comment.normalizedY);
    // The array is written even when there are no replies, whereas a missing element above leaves
    // out its key.
    out.literalKey("replies");
    out.beginArray();
    for (const auto& reply : comment.replies)
        writeReply(out, reply);
    out.endArray();
    writeMember(out, "status", toString(comment.status));
    writeMember(out, "text", comment.text);
    writeMember(out, "x", comment.x);
    writeMember(out, "y", comment.y);
    out.endObject();
}

// Byte order puts capitals by their code too: "repositoryRemote" precedes "repositoryRoot" because
// 'e' sorts before 'o', and "storybookRelativePath" precedes "storybookURL" because 'R' sorts
// before 'U'.
void writeWorkspace(JsonStreamWriter& out, const WorkspaceConnection& connection) {
    out.beginObject();
    writeMember(out, "repositoryName", connection.repositoryName);
    writeOptional(out, "repositoryRemote", connection.repositoryRemote);
    writeMember(out, "repositoryRoot", connection.repositoryRoot);
    // The command stays a list of words, one string each, so a word that contains spaces is not
    // split or joined with its neighbours.
    out.literalKey("startCommand");
    out.beginArray();
    for (const auto& word : connection.startCommand)
        out.string(word);
    out.endArray();
    writeMember(out, "storybookRelativePath", connection.storybookRelativePath);
    writeMember(out, "storybookURL", connection.storybookURL);
    out.endObject();
}

// Roughly what an item takes in the pretty form, to spare most regrowing.
constexpr std::size_t kBytesPerItem = 640;

// A large document's items are written on several processors at once, each
// a contiguous run of them.
void writeNodes(JsonStreamWriter& out, const std::vector<CanvasNode>& items) {
    const auto threads = recordRangeCount();
    std::vector<JsonStreamWriter> runs(threads);
    // The runs only read `out`, which waits for them before it goes on.
    auto used = runInRanges(items.size(), threads, kRecordsPerRange,
                            [&](std::size_t range, std::size_t begin, std::size_t end) {
                                // Each range fills only its own slot, so the threads need no lock
                                // among themselves. The flag is true for every range but the
                                // first, the ones with items before them in the array.
                                auto& run = runs[range] = out.elementRun(range > 0);
                                // A run of 100 items reserves 64,000 bytes. The figure is only a
                                // hint, and larger items simply make the text grow further.
                                run.reserve((end - begin) * kBytesPerItem);
                                for (std::size_t i = begin; i < end; ++i)
                                    writeNode(run, items[i]);
                            });
    // Slots are joined by range number, not by which thread finished first, so the items keep
    // their order. There can be fewer ranges than slots, and the unused slots at the end are left
    // out.
    out.appendElements(std::span(runs).first(used));
}

} // namespace

// The caller supplies the stream writer and takes the text from it afterwards, so a document can
// also be written as a value inside a larger one.
void writeMorvexDocument(JsonStreamWriter& out, const MorvexDocument& document) {
    out.beginObject();
    out.literalKey("comments");
    out.beginArray();
    for (const auto& comment : document.comments)
        writeComment(out, comment);
    out.endArray();
    out.literalKey("formatVersion");
    // A constant of this writer, not a value read from the document.
    out.integer(1);
    out.literalKey("frameAssets");
    writeBytesMap(out, document.frameAssets);
    out.literalKey("globals");
    writeStringMap(out, document.globals);
    writeMember(out, "id", document.id);
    out.literalKey("items");
    out.beginArray();
    writeNodes(out, document.items);
    out.endArray();
    out.literalKey("pages");
    out.beginArray();
    // A document never goes out without a page: readers would invent one anyway.
    if (document.pages.empty()) writePage(out, CanvasPage::initial());
    for (const auto& page : document.pages)
        writePage(out, page);
    out.endArray();
    writeMember(out, "title", document.title);
    if (document.workspace) {
        out.literalKey("workspace");
        writeWorkspace(out, *document.workspace);
    }
    out.endObject();
}

// Gives other files the same content form that items get inside a document, so the two cannot
// drift apart.
void writeCanvasNodeContent(JsonStreamWriter& writer, const CanvasNode::Content& content) {
    writeContent(writer, content);
}

} // namespace morvex
