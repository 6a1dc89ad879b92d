#include "document/DocumentCoding.h"

#include "document/CanvasGeometry.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentTextWriter.h"
#include "document/ItemsTextLayout.h"
#include "document/RecordRanges.h"
#include "document/RepeatedIds.h"
#include "platform/Base64.h"
#include "platform/JsonElementFields.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"
#include "platform/OutsidePaths.h"

#include <algorithm>
#include <atomic>

namespace morvex {

namespace {

using nlohmann::json;

Error unreadable(const Error& cause) {
    return Error{"The file isn’t a readable Morvex document: " + cause.message, "document.unreadable"};
}

json bytesMapToJson(const BytesMap& map) {
    json object = json::object();
    for (const auto& [name, bytes] : map)
        object[name] = base64Encode(bytes);
    return object;
}

// A page file's name: a relative path below "fork/" that never climbs out.
bool isSafeForkFilePath(std::string_view name) {
    constexpr std::string_view kFolder = "fork/";
    if (!name.starts_with(kFolder) || name.size() == kFolder.size()) return false;
    if (holdsControlCharacter(name)) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        auto component = name.substr(start, slash - start);
        if (component == "..") return false;
        start = slash + 1;
    }
    return true;
}

// A path a document names reaches the system as a C string, which ends at a
// NUL: such a file is refused rather than read as naming another path.
template <typename Fields>
Result<std::string> checkedPath(const Fields& fields, std::string_view key, std::string path) {
    if (holdsControlCharacter(path)) return std::unexpected(fields.invalid(key, "holds a control character"));
    return path;
}

void putOptional(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// Each enumeration reads its text and refuses anything outside its list.
template <typename Enum, typename Fields, typename Parse>
Result<std::optional<Enum>> optionalEnum(const Fields& fields, std::string_view key, Parse parse) {
    auto text = TRY(fields.optionalString(key));
    if (!text) return std::nullopt;
    auto value = parse(*text);
    if (!value) return std::unexpected(fields.invalid(key, "has the unknown value “" + *text + "”"));
    return value;
}

// The record readers serve both the tree and the fast reader's elements, so
// a record reads, and fails, the same way whichever parsed it. They read
// into the record's own place: moving each record on after reading it was a
// good part of opening a large document.
template <typename Fields, typename Node>
Result<void> readContentInto(CanvasNode::Content& content, const Node& value, const Fields& item) {
    auto fields = TRY(Fields::ofMember(value, item, "content"));
    auto kind = TRY(optionalEnum<CanvasNode::ContentKind>(fields, "type", contentKindFromString));
    if (!kind) return std::unexpected(fields.invalid("type", "is missing"));

    switch (*kind) {
    case CanvasNode::ContentKind::story: {
        auto& story = content.emplace<StoryArtboardContent>();
        story.baseURL = TRY(fields.string("baseURL"));
        story.storyID = TRY(fields.string("storyID"));
        story.args = TRY(fields.optionalStringMap("args")).value_or(StringMap{});
        story.globals = TRY(fields.optionalStringMap("globals")).value_or(StringMap{});
        story.viewport = TRY(fields.optionalString("viewport"));
        return {};
    }
    case CanvasNode::ContentKind::webpage:
        content.emplace<WebPageContent>(TRY(fields.string("url")));
        return {};
    case CanvasNode::ContentKind::html: {
        auto& html = content.emplace<HTMLArtboardContent>();
        html.html = TRY(fields.string("html"));
        html.useDesignSystem = TRY(fields.optionalBool("useDesignSystem")).value_or(false);
        html.stylesheetPath =
            TRY(checkedPath(fields, "stylesheetPath",
                            TRY(fields.optionalString("stylesheetPath")).value_or("src/styles.css")));
        return {};
    }
    case CanvasNode::ContentKind::designPage: {
        auto& page = content.emplace<LiveDesignPageContent>();
        page.slug = TRY(fields.string("slug"));
        // The slug and the file names become paths inside the user's repository.
        if (!isSafeDesignPageSlug(page.slug))
            return std::unexpected(fields.invalid("slug", "is not a plain folder name"));
        page.storyTitle = TRY(fields.string("storyTitle"));
        // Every design page renders through the one harness story, whatever id the file held.
        page.storyID = designPagesHarnessStoryID();
        page.baseURL = TRY(fields.string("baseURL"));
        page.source = TRY(fields.string("source"));
        page.kind =
            TRY(optionalEnum<LiveDesignPageContent::Kind>(fields, "designKind", designKindFromString));
        page.args = TRY(fields.optionalStringMap("args"));
        page.viewport = TRY(fields.optionalString("viewport"));
        page.originStoryID = TRY(fields.optionalString("originStoryID"));
        page.files = TRY(fields.optionalBytesMap("files"));
        if (page.files)
            for (const auto& [name, bytes] : *page.files)
                if (!isSafeForkFilePath(name))
                    return std::unexpected(
                        fields.invalid("files", "holds “" + name + "”, which is not a path under “fork/”"));
        page.globals = TRY(fields.optionalStringMap("globals"));
        return {};
    }
    }
    return std::unexpected(fields.invalid("type", "is not a known item type"));
}

template <typename Fields, typename Node>
Result<CanvasComment::Element> readElement(const Node& value, const Fields& comment) {
    auto fields = TRY(Fields::ofMember(value, comment, "element"));
    CanvasComment::Element element;
    element.tag = TRY(fields.string("tag"));
    element.role = TRY(fields.optionalString("role"));
    element.name = TRY(fields.optionalString("name"));
    element.selector = TRY(fields.optionalString("selector"));
    element.x = TRY(fields.number("x"));
    element.y = TRY(fields.number("y"));
    element.width = TRY(fields.number("width"));
    element.height = TRY(fields.number("height"));
    return element;
}

template <typename Fields, typename Node>
Result<CanvasComment::Reply> readReply(const Node& value, const std::string& path) {
    auto fields = TRY(Fields::of(value, path));
    CanvasComment::Reply reply;
    reply.id = TRY(fields.uuid("id"));
    reply.text = TRY(fields.string("text"));
    reply.author = TRY(fields.string("author"));
    reply.createdAt = TRY(fields.date("createdAt"));
    return reply;
}

json elementToJson(const CanvasComment::Element& element) {
    json object = {{"tag", element.tag},
                   {"x", element.x},
                   {"y", element.y},
                   {"width", element.width},
                   {"height", element.height}};
    putOptional(object, "role", element.role);
    putOptional(object, "name", element.name);
    putOptional(object, "selector", element.selector);
    return object;
}

json replyToJson(const CanvasComment::Reply& reply) {
    return {{"id", reply.id.toString()},
            {"text", reply.text},
            {"author", reply.author},
            {"createdAt", dateToJson(reply.createdAt)}};
}

} // namespace

json toJson(const CanvasNode::Content& content) {
    json object = {{"type", std::string(toString(contentKind(content)))}};
    if (const auto* story = std::get_if<StoryArtboardContent>(&content)) {
        object["baseURL"] = story->baseURL;
        object["storyID"] = story->storyID;
        object["args"] = story->args;
        object["globals"] = story->globals;
        putOptional(object, "viewport", story->viewport);
    } else if (const auto* page = std::get_if<WebPageContent>(&content)) {
        object["url"] = page->url;
    } else if (const auto* html = std::get_if<HTMLArtboardContent>(&content)) {
        object["html"] = html->html;
        object["useDesignSystem"] = html->useDesignSystem;
        object["stylesheetPath"] = html->stylesheetPath;
    } else if (const auto* design = std::get_if<LiveDesignPageContent>(&content)) {
        object["slug"] = design->slug;
        object["storyTitle"] = design->storyTitle;
        object["storyID"] = design->storyID;
        object["baseURL"] = design->baseURL;
        object["source"] = design->source;
        if (design->kind) object["designKind"] = std::string(toString(*design->kind));
        if (design->args) object["args"] = *design->args;
        putOptional(object, "viewport", design->viewport);
        putOptional(object, "originStoryID", design->originStoryID);
        if (design->files) object["files"] = bytesMapToJson(*design->files);
        if (design->globals) object["globals"] = *design->globals;
    }
    return object;
}

json toJson(const CanvasNode& node) {
    json object = {{"id", node.id.toString()},
                   {"title", node.title},
                   {"x", node.x},
                   {"y", node.y},
                   {"width", node.width},
                   {"height", node.height},
                   {"content", toJson(node.content)}};
    putOptional(object, "designEdits", node.designEdits);
    if (node.canvasKind) object["canvasKind"] = std::string(toString(*node.canvasKind));
    if (node.pageID) object["pageID"] = node.pageID->toString();
    return object;
}

json toJson(const CanvasPage& page) {
    return {{"id", page.id.toString()}, {"title", page.title}};
}

json toJson(const CanvasComment& comment) {
    json replies = json::array();
    for (const auto& reply : comment.replies)
        replies.push_back(replyToJson(reply));
    json object = {{"id", comment.id.toString()},
                   {"itemID", comment.itemID.toString()},
                   {"x", comment.x},
                   {"y", comment.y},
                   {"normalizedX", comment.normalizedX},
                   {"normalizedY", comment.normalizedY},
                   {"text", comment.text},
                   {"createdAt", dateToJson(comment.createdAt)},
                   {"status", std::string(toString(comment.status))},
                   {"replies", std::move(replies)}};
    if (comment.element) object["element"] = elementToJson(*comment.element);
    return object;
}

json toJson(const WorkspaceConnection& connection) {
    json object = {{"repositoryName", connection.repositoryName},
                   {"repositoryRoot", connection.repositoryRoot},
                   {"storybookRelativePath", connection.storybookRelativePath},
                   {"storybookURL", connection.storybookURL},
                   {"startCommand", connection.startCommand}};
    putOptional(object, "repositoryRemote", connection.repositoryRemote);
    return object;
}

json toJson(const MorvexDocument& document) {
    json items = json::array();
    for (const auto& item : document.items)
        items.push_back(toJson(item));
    json comments = json::array();
    for (const auto& comment : document.comments)
        comments.push_back(toJson(comment));
    json pages = json::array();
    for (const auto& page : document.pages)
        pages.push_back(toJson(page));
    // A document never goes out without a page: readers would invent one anyway.
    if (pages.empty()) pages.push_back(toJson(CanvasPage::initial()));

    json object = {{"formatVersion", 1},
                   {"id", document.id.toString()},
                   {"title", document.title},
                   {"items", std::move(items)},
                   {"comments", std::move(comments)},
                   {"globals", document.globals},
                   {"frameAssets", bytesMapToJson(document.frameAssets)},
                   {"pages", std::move(pages)}};
    if (document.workspace) object["workspace"] = toJson(*document.workspace);
    return object;
}

namespace {

template <typename Fields> Result<void> readNodeInto(CanvasNode& node, Result<Fields> read) {
    auto fields = TRY(std::move(read));
    node.id = TRY(fields.uuid("id"));
    node.title = TRY(fields.string("title"));
    // A frame no view could show is held to where the canvas can draw it,
    // rather than refusing a document that is otherwise whole.
    node.x = drawableCoordinate(TRY(fields.number("x")));
    node.y = drawableCoordinate(TRY(fields.number("y")));
    node.width = boundedItemSide(TRY(fields.number("width")));
    node.height = boundedItemSide(TRY(fields.number("height")));
    auto content = fields.find("content");
    if (!content) return std::unexpected(fields.invalid("content", "is missing"));
    TRY_VOID(readContentInto<Fields>(node.content, *content, fields));
    node.designEdits = TRY(fields.optionalString("designEdits"));
    node.canvasKind = TRY(optionalEnum<HTMLCanvasKind>(fields, "canvasKind", htmlCanvasKindFromString));
    node.pageID = TRY(fields.optionalUuid("pageID"));
    return {};
}

template <typename Fields, typename Node>
Result<CanvasNode> readNode(const Node& value, const std::string& path) {
    CanvasNode node;
    TRY_VOID(readNodeInto<Fields>(node, Fields::of(value, path)));
    return node;
}

template <typename Fields, typename Node>
Result<CanvasPage> readPage(const Node& value, const std::string& path) {
    auto fields = TRY(Fields::of(value, path));
    CanvasPage page;
    page.id = TRY(fields.uuid("id"));
    page.title = TRY(fields.string("title"));
    return page;
}

template <typename Fields> Result<void> readCommentInto(CanvasComment& comment, Result<Fields> read) {
    auto fields = TRY(std::move(read));
    comment.id = TRY(fields.uuid("id"));
    comment.itemID = TRY(fields.uuid("itemID"));
    comment.x = TRY(fields.number("x"));
    comment.y = TRY(fields.number("y"));
    comment.normalizedX = TRY(fields.number("normalizedX"));
    comment.normalizedY = TRY(fields.number("normalizedY"));
    comment.text = TRY(fields.string("text"));
    if (auto element = fields.find("element")) comment.element = TRY(readElement<Fields>(*element, fields));
    comment.createdAt = TRY(fields.date("createdAt"));
    auto status = TRY(optionalEnum<CanvasComment::Status>(fields, "status", commentStatusFromString));
    if (!status) return std::unexpected(fields.invalid("status", "is missing"));
    comment.status = *status;
    for (const auto& [reply, replyPath] : TRY(fields.array("replies")))
        comment.replies.push_back(TRY(readReply<Fields>(*reply, replyPath)));
    return {};
}

template <typename Fields, typename Node>
Result<CanvasComment> readComment(const Node& value, const std::string& path) {
    CanvasComment comment;
    TRY_VOID(readCommentInto<Fields>(comment, Fields::of(value, path)));
    return comment;
}

template <typename Fields, typename Node>
Result<WorkspaceConnection> readWorkspace(const Node& value, const std::string& path) {
    auto fields = TRY(Fields::of(value, path));
    WorkspaceConnection connection;
    connection.repositoryName = TRY(fields.string("repositoryName"));
    connection.repositoryRoot =
        TRY(checkedPath(fields, "repositoryRoot", TRY(fields.string("repositoryRoot"))));
    connection.repositoryRemote = TRY(fields.optionalString("repositoryRemote"));
    connection.storybookRelativePath =
        TRY(checkedPath(fields, "storybookRelativePath", TRY(fields.string("storybookRelativePath"))));
    connection.storybookURL = TRY(fields.string("storybookURL"));
    connection.startCommand = TRY(fields.stringArray("startCommand"));
    return connection;
}

// A large document's records are read on several processors at once, each
// thread a contiguous run of them straight into its place. Fails as reading the records one after another
// would: with the error of the first record that breaks the format.
template <typename Record, typename Fields, typename ReadInto>
Result<void> readRecordsInto(std::vector<Record>& records,
                             const std::vector<typename Fields::Found>& elements, const Fields& fields,
                             std::string_view key, ReadInto readInto) {
    records.resize(elements.size());
    const auto threads = recordRangeCount();
    // One per range: ranges ascend, so the first failure found is the lowest.
    std::vector<std::optional<Error>> failures(threads);
    runInRanges(elements.size(), threads, kRecordsPerRange,
                [&](std::size_t range, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i) {
                        auto read = readInto(records[i], Fields::ofElement(*elements[i], fields, key, i));
                        if (!read) {
                            failures[range] = std::move(read.error());
                            return;
                        }
                    }
                });
    for (auto& failure : failures)
        if (failure) return std::unexpected(std::move(*failure));
    return {};
}

template <typename Fields>
Result<void> readItemsInPlace(const Fields& fields, std::vector<CanvasNode>& items) {
    auto elements = TRY(fields.optionalElements("items"));
    if (!elements) return std::unexpected(fields.invalid("items", "is missing"));
    return readRecordsInto(items, *elements, fields, "items", [](CanvasNode& node, Result<Fields> read) {
        return readNodeInto(node, std::move(read));
    });
}

// `readItems(fields, items)` reads the items: where they stand, or from
// pieces of the text read apart.
template <typename Fields, typename Node, typename ReadItems>
Result<MorvexDocument> readDocument(const Node& value, ReadItems readItems) {
    auto fields = TRY(Fields::of(value, ""));
    MorvexDocument document;
    // Kept as stored, so a file of a newer format is never written over; the
    // writer always stores the version this build writes.
    document.formatVersion = TRY(fields.optionalInteger("formatVersion")).value_or(kDocumentFormatVersion);
    if (auto id = TRY(fields.optionalUuid("id"))) {
        document.id = *id;
    } else {
        document.id = Uuid::random();
        document.hadPersistentID = false;
    }
    document.title = TRY(fields.string("title"));
    TRY_VOID(readItems(fields, document.items));
    if (auto comments = TRY(fields.optionalElements("comments")))
        TRY_VOID(readRecordsInto(document.comments, *comments, fields, "comments",
                                 [](CanvasComment& comment, Result<Fields> read) {
                                     return readCommentInto(comment, std::move(read));
                                 }));
    if (auto workspace = fields.find("workspace"))
        document.workspace = TRY(readWorkspace<Fields>(*workspace, "workspace"));
    document.globals = TRY(fields.optionalStringMap("globals")).value_or(StringMap{});
    if (auto pages = TRY(fields.optionalArray("pages")))
        for (const auto& [page, pagePath] : *pages)
            document.pages.push_back(TRY(readPage<Fields>(*page, pagePath)));
    if (document.pages.empty()) document.pages.push_back(CanvasPage::initial());
    document.frameAssets = TRY(fields.optionalBytesMap("frameAssets")).value_or(BytesMap{});
    return document;
}

// Whatever the text held, a document read in has one record to each id.
MorvexDocument withUniqueIds(MorvexDocument document) {
    RepeatedIds repeated = giveRepeatedIdsFreshOnes(document);
    if (repeated.any())
        logFault("document-file", "Document " + document.id.toString() + " repeated ids (items " +
                                      std::to_string(repeated.items) + ", pages " +
                                      std::to_string(repeated.pages) + ", comments " +
                                      std::to_string(repeated.comments) +
                                      "): each repeat was given a fresh id, the first keeping its own.");
    return document;
}

} // namespace

Result<CanvasNode> canvasNodeFromJson(const json& value, const std::string& path) {
    return readNode<JsonFields>(value, path);
}

Result<CanvasPage> canvasPageFromJson(const json& value, const std::string& path) {
    return readPage<JsonFields>(value, path);
}

Result<CanvasComment> canvasCommentFromJson(const json& value, const std::string& path) {
    return readComment<JsonFields>(value, path);
}

Result<WorkspaceConnection> workspaceConnectionFromJson(const json& value, const std::string& path) {
    return readWorkspace<JsonFields>(value, path);
}

Result<MorvexDocument> documentFromJson(const json& value) {
    return withUniqueIds(TRY(readDocument<JsonFields>(value, readItemsInPlace<JsonFields>)));
}

namespace {

// Below this, a document is parsed whole: handing pieces to threads costs
// more than it saves.
constexpr std::size_t kPieceReadingMinimum = std::size_t{1} << 20;
// A run of items is parsed as one array standing in for the items array,
// one level nearer the top: it must not nest deeper than it could within
// the whole.
constexpr int kRunDepth = kMaxJsonDepth - 1;

// A parser's buffers and a run's text held on for the next read of the
// same thread, unless they grew past what a document read whole needs: the
// threads that read a large page's runs live on, and would hold its text
// and parsed form (some 40 MB each for 100,000 items) long after it went.
class ReadingBuffersKept {
  public:
    ReadingBuffersKept(simdjson::dom::parser& parser, std::string* text = nullptr)
        : m_parser(parser), m_text(text) {}
    ~ReadingBuffersKept() {
        if (m_parser.capacity() > kPieceReadingMinimum) m_parser = simdjson::dom::parser();
        if (m_text && m_text->capacity() > kPieceReadingMinimum) std::string().swap(*m_text);
    }
    ReadingBuffersKept(const ReadingBuffersKept&) = delete;
    ReadingBuffersKept& operator=(const ReadingBuffersKept&) = delete;

  private:
    simdjson::dom::parser& m_parser;
    std::string* m_text;
};

// Items [begin, end) of `layout`, parsed as one array and read into their
// places. False if anything fails, or the run holds another number of values
// than the layout found.
bool readItemRun(const ItemsTextLayout& layout, std::size_t begin, std::size_t end,
                 std::vector<CanvasNode>& items) {
    thread_local simdjson::dom::parser parser;
    thread_local std::string run;
    ReadingBuffersKept kept(parser, &run);
    const auto first = layout.items[begin];
    const auto last = layout.items[end - 1];
    const std::string_view text(first.data(),
                                static_cast<std::size_t>(last.data() + last.size() - first.data()));
    run.clear();
    run.reserve(text.size() + 2 + simdjson::SIMDJSON_PADDING);
    run.append("[").append(text).append("]");
    auto root = parseJsonElementsInPlace(parser, run, kRunDepth);
    simdjson::dom::array values;
    if (!root || root->get_array().get(values) || values.size() != end - begin) return false;
    std::size_t index = begin;
    for (auto value : values) {
        if (!readNodeInto(items[index], JsonElementFields::of(value, "items[" + std::to_string(index) + "]")))
            return false;
        ++index;
    }
    return true;
}

// Parsing a large document whole held every other processor idle for close
// to half of its opening. Its items are parsed and read instead in runs, on
// several processors, each run from its own piece of the text, while the
// rest is read as an outline with one sentinel item in their place (see
// `textWithSentinelItem` for why that is sound). None whenever any of it
// fails: the whole text is then read as ever, and refused in its own words.
std::optional<MorvexDocument> decodeItemsApart(std::string_view text) {
    if (text.size() < kPieceReadingMinimum) return std::nullopt;
    auto layout = findItemsTextLayout(text, 2 * kRecordsPerRange);
    if (!layout) return std::nullopt;
    const std::string sentinel = Uuid::random().toString();
    const std::string outline = textWithSentinelItem(text, *layout, sentinel, simdjson::SIMDJSON_PADDING);

    const std::size_t count = layout->items.size();
    // One processor reads the outline; as many as the records use read the runs.
    const std::size_t runs =
        std::min(recordRangeCount(), std::max<std::size_t>(1, usableProcessorCount() - 1));
    std::vector<CanvasNode> items(count);
    std::optional<Result<MorvexDocument>> rest;
    std::atomic<bool> whole{true};
    // The outline is one task and each run another, all at once.
    runInRanges(runs + 1, runs + 1, 1, [&](std::size_t task, std::size_t, std::size_t) {
        if (task == runs) {
            thread_local simdjson::dom::parser parser;
            ReadingBuffersKept kept(parser);
            auto root = parseJsonElements(parser, outline);
            if (!root) {
                rest.emplace(std::unexpected(root.error()));
                return;
            }
            auto onlySentinel = [&](const JsonElementFields& fields,
                                    std::vector<CanvasNode>&) -> Result<void> {
                auto elements = TRY(fields.optionalElements("items"));
                std::string_view only;
                if (!elements || elements->size() != 1 || (*elements)[0]->get_string().get(only) ||
                    only != sentinel)
                    return fail("The items are not where the layout put them.", "document.layout");
                return {};
            };
            rest.emplace(readDocument<JsonElementFields>(*root, onlySentinel));
            return;
        }
        const std::size_t begin = count * task / runs, end = count * (task + 1) / runs;
        if (begin < end && !readItemRun(*layout, begin, end, items)) whole = false;
    });
    if (!whole || !rest || !*rest) return std::nullopt;
    MorvexDocument document = std::move(**rest);
    document.items = std::move(items);
    return document;
}

template <typename Text> Result<MorvexDocument> decodeDocumentText(const Text& bytes) {
    if (auto apart = decodeItemsApart(bytes)) return withUniqueIds(std::move(*apart));
    // One parser per thread: its buffers stay ready for the next document
    // (as large as the largest read so far) instead of being faulted in anew.
    thread_local simdjson::dom::parser parser;
    ReadingBuffersKept kept(parser);
    auto root = parseJsonElements(parser, bytes);
    if (!root) {
        // The tree reader accepts a few texts the fast one refuses (integers
        // beyond 64 bits, 1e400) and words every refusal the one known way.
        auto parsed = parseJson(bytes);
        if (!parsed) return std::unexpected(unreadable(parsed.error()));
        auto document = documentFromJson(*parsed);
        if (!document) return std::unexpected(unreadable(document.error()));
        return document;
    }
    auto document = readDocument<JsonElementFields>(*root, readItemsInPlace<JsonElementFields>);
    if (!document) return std::unexpected(unreadable(document.error()));
    return withUniqueIds(std::move(*document));
}

} // namespace

Result<MorvexDocument> decodeMorvexDocument(std::string_view bytes) {
    return decodeDocumentText(bytes);
}

Result<MorvexDocument> decodeMorvexDocument(const std::string& bytes) {
    return decodeDocumentText(bytes);
}

Result<std::string> encodeMorvexDocument(const MorvexDocument& document, DocumentLayout layout) {
    JsonStreamWriter writer(JsonWriteOptions{.pretty = layout == DocumentLayout::pretty});
    // Roughly what an item takes in the pretty form, to spare most regrowing.
    writer.reserve(4096 + document.items.size() * 640);
    writeMorvexDocument(writer, document);
    auto text = writer.finish();
    if (!text) return fail("The document couldn’t be written: " + text.error().message, text.error().code);
    return text;
}

} // namespace morvex
