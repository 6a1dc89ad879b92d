/*
 * Converts the page editor's records between JSON and C++ types. The read functions wrap a value
 * in JsonFields and stop at the first bad member through TRY; the public decoders then reduce the
 * error to none, so callers learn only that decoding failed. The encode overloads go the other way
 * and leave out absent optional members. Besides these, selectedAncestorIDs walks the parent links
 * in a snapshot, and hasVisualOverrides answers a question about edits text without building a
 * record.
 */
#include "design/DesignEditorRecords.h"

#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"

#include <map>

namespace morvex {
namespace {

// JsonFields reads what every record shares; these add the required forms
// it leaves to the caller.
Result<bool> requiredEditorBool(const JsonFields& fields, std::string_view key) {
    // Missing is told apart from false: an absent key is an error, false is a value.
    auto value = TRY(fields.optionalBool(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

Result<std::int64_t> requiredEditorInteger(const JsonFields& fields, std::string_view key) {
    // Zero is a valid value; the test below is for absence only.
    auto value = TRY(fields.optionalInteger(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

Result<StringMap> requiredEditorStringMap(const JsonFields& fields, std::string_view key) {
    auto value = TRY(fields.optionalStringMap(key));
    // An empty map is accepted; only an absent one fails here.
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return std::move(*value);
}

Result<std::optional<std::vector<double>>> optionalEditorNumbers(const JsonFields& fields,
                                                                 std::string_view key) {
    auto elements = TRY(fields.optionalArray(key));
    // An absent key gives none, while an empty array gives an empty list, so callers can tell the
    // two apart.
    if (!elements) return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(elements->size());
    for (const auto& [element, path] : *elements) {
        // One element of another type fails the whole list, and the error names the array's key
        // and not the element.
        if (!element->is_number()) return std::unexpected(fields.invalid(key, "must hold only numbers"));
        numbers.push_back(element->get<double>());
    }
    return numbers;
}

// parentID is the only member a row may lack; without it the row ends the climb in
// selectedAncestorIDs.
Result<DesignEditorLayer> readEditorLayer(const nlohmann::json& value, std::string path) {
    auto fields = TRY(JsonFields::of(value, std::move(path)));
    DesignEditorLayer layer;
    layer.id = TRY(fields.string("id"));
    layer.name = TRY(fields.string("name"));
    layer.tag = TRY(fields.string("tag"));
    layer.depth = TRY(requiredEditorInteger(fields, "depth"));
    layer.hidden = TRY(requiredEditorBool(fields, "hidden"));
    layer.locked = TRY(requiredEditorBool(fields, "locked"));
    layer.effectiveLocked = TRY(requiredEditorBool(fields, "effectiveLocked"));
    layer.parentID = TRY(fields.optionalString("parentID"));
    layer.hasChildren = TRY(requiredEditorBool(fields, "hasChildren"));
    return layer;
}

Result<std::vector<DesignEditorLayer>> readEditorLayers(const JsonFields& fields, std::string_view key) {
    auto elements = TRY(fields.array(key));
    std::vector<DesignEditorLayer> layers;
    layers.reserve(elements.size());
    // Each element comes with its own path, which is handed on for error reports. A single bad row
    // fails the whole list.
    for (const auto& [element, path] : elements)
        layers.push_back(TRY(readEditorLayer(*element, path)));
    return layers;
}

// The text and image members may be absent, but styles must be present, even if empty.
Result<DesignEditorSelection> readEditorSelection(const nlohmann::json& value, std::string path) {
    auto fields = TRY(JsonFields::of(value, std::move(path)));
    DesignEditorSelection selection;
    selection.id = TRY(fields.string("id"));
    selection.name = TRY(fields.string("name"));
    selection.tag = TRY(fields.string("tag"));
    selection.text = TRY(fields.optionalString("text"));
    selection.textSizing = TRY(fields.optionalString("textSizing"));
    selection.imageSource = TRY(fields.optionalString("imageSource"));
    selection.imageAlt = TRY(fields.optionalString("imageAlt"));
    selection.styles = TRY(requiredEditorStringMap(fields, "styles"));
    return selection;
}

Result<DesignEditorSnapshot> readEditorSnapshot(const nlohmann::json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    DesignEditorSnapshot snapshot;
    // This flag has to be read before the layers, as it decides whether they are needed. An absent
    // flag counts as false.
    snapshot.layersUnchanged = TRY(fields.optionalBool("layersUnchanged")).value_or(false);
    // With the flag set, a layers member is not even read and the list stays empty; a caller that
    // needs the rows must keep the earlier ones.
    if (!snapshot.layersUnchanged) snapshot.layers = TRY(readEditorLayers(fields, "layers"));
    // A snapshot without a selection is valid, but a selection that is present and malformed fails
    // the whole snapshot.
    if (const auto* selection = fields.find("selection"))
        snapshot.selection = TRY(readEditorSelection(*selection, fields.pathOf("selection")));
    snapshot.selectedIDs = TRY(fields.stringArray("selectedIDs"));
    // Ancestors are read whether or not the layers are unchanged, so the key cannot be left out
    // along with them.
    snapshot.ancestors = TRY(readEditorLayers(fields, "ancestors"));
    snapshot.tool = TRY(fields.string("tool"));
    snapshot.editingText = TRY(requiredEditorBool(fields, "editingText"));
    snapshot.canUndo = TRY(requiredEditorBool(fields, "canUndo"));
    snapshot.canRedo = TRY(requiredEditorBool(fields, "canRedo"));
    snapshot.rootStyles = TRY(fields.optionalStringMap("rootStyles"));
    snapshot.selectionRevision = TRY(fields.optionalInteger("selectionRevision"));
    // Any count of numbers is accepted, so check the size before indexing.
    snapshot.looseTextSize = TRY(optionalEditorNumbers(fields, "looseTextSize"));
    return snapshot;
}

// ids is the only member not read as optional, so a state may carry no html, no edits and no scope
// at once; test each before use.
Result<DesignHistoryState> readHistoryState(const nlohmann::json& value, std::string path) {
    auto fields = TRY(JsonFields::of(value, std::move(path)));
    DesignHistoryState state;
    state.html = TRY(fields.optionalString("html"));
    state.documentHTML = TRY(fields.optionalString("documentHTML"));
    state.rootStyle = TRY(fields.optionalString("rootStyle"));
    state.edits = TRY(fields.optionalString("edits"));
    state.ids = TRY(fields.stringArray("ids"));
    state.scope = TRY(fields.optionalString("scope"));
    return state;
}

Result<DesignHistoryTransaction> readHistoryTransaction(const nlohmann::json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    // Both states are looked up before either is read, so a missing "after" is reported ahead of a
    // fault inside "before".
    const auto* before = fields.find("before");
    const auto* after = fields.find("after");
    if (!before) return std::unexpected(fields.invalid("before", "is missing"));
    if (!after) return std::unexpected(fields.invalid("after", "is missing"));
    DesignHistoryTransaction transaction;
    // The key is passed as the path so that an error inside one state can be told from the same
    // error in the other.
    transaction.before = TRY(readHistoryState(*before, "before"));
    transaction.after = TRY(readHistoryState(*after, "after"));
    transaction.name = TRY(fields.string("name"));
    return transaction;
}

Result<HTMLLayerTransfer> readLayerTransfer(const nlohmann::json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    HTMLLayerTransfer transfer;
    transfer.id = TRY(fields.string("id"));
    transfer.name = TRY(fields.string("name"));
    // The kind must be one that htmlCanvasKindFromString knows; other text fails the transfer
    // instead of falling back to a default.
    auto kind = htmlCanvasKindFromString(TRY(fields.string("kind")));
    if (!kind) return std::unexpected(fields.invalid("kind", "is not a kind of canvas layer"));
    transfer.kind = *kind;
    transfer.html = TRY(fields.string("html"));
    transfer.styles = TRY(fields.string("styles"));
    transfer.sourceHTML = TRY(fields.string("sourceHTML"));
    transfer.sourceEdits = TRY(fields.optionalString("sourceEdits"));
    // The source members are optional one by one: sourceX may be present without sourceY.
    transfer.sourceX = TRY(fields.optionalNumber("sourceX"));
    transfer.sourceY = TRY(fields.optionalNumber("sourceY"));
    transfer.x = TRY(fields.number("x"));
    transfer.y = TRY(fields.number("y"));
    transfer.width = TRY(fields.number("width"));
    transfer.height = TRY(fields.number("height"));
    transfer.clientX = TRY(fields.number("clientX"));
    transfer.clientY = TRY(fields.number("clientY"));
    return transfer;
}

// Only html is required; an import may come back without edits or a selected id.
Result<HTMLLayerImport> readLayerImport(const nlohmann::json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    HTMLLayerImport result;
    result.html = TRY(fields.string("html"));
    result.edits = TRY(fields.optionalString("edits"));
    result.selectedID = TRY(fields.optionalString("selectedID"));
    return result;
}

// Takes the result by value so that the record can be moved out instead of copied.
template <typename T> std::optional<T> decodedOrNone(Result<T> result) {
    if (!result) return std::nullopt;
    return std::move(*result);
}

template <typename T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    // An absent value leaves no key at all rather than a null. Text that is present but empty is
    // still written.
    if (value) object[key] = *value;
}

nlohmann::json encodeEditorLayers(const std::vector<DesignEditorLayer>& layers) {
    // Starting from an array makes an empty list encode as [] and not null.
    auto array = nlohmann::json::array();
    for (const auto& layer : layers)
        array.push_back(encode(layer));
    return array;
}

bool isNonEmptyArrayMember(const nlohmann::json& object, const char* key) {
    auto member = object.find(key);
    return member != object.end() && member->is_array() && !member->empty();
}

} // namespace

// Follows parent links upward from each selected row and gathers the ids it passes. With rows a, b
// under a, and c under b, selecting c gives a and b. A selected row is itself included only when
// it lies above another selected one, so selecting b and c also gives a and b. With no layers, as
// after decoding an unchanged snapshot, the result is empty.
std::set<std::string> DesignEditorSnapshot::selectedAncestorIDs() const {
    // A row without a parent maps to none; ids without a row are not in the map.
    std::map<std::string, std::optional<std::string>> parentOf;
    // try_emplace keeps the first row when an id occurs twice.
    for (const auto& layer : layers)
        parentOf.try_emplace(layer.id, layer.parentID);
    std::set<std::string> ancestors;
    for (const auto& selected : selectedIDs) {
        // Fresh for each selected row and seeded with it, so a loop in the links ends the walk: if
        // a and b name each other as parent, selecting a gives only b.
        std::set<std::string> visited{selected};
        auto row = parentOf.find(selected);
        if (row == parentOf.end() || !row->second) continue;
        std::string parent = *row->second;
        // insert reports false for an id already seen, which stops the climb.
        while (visited.insert(parent).second) {
            // The parent counts even when it has no row of its own; the lookup below then ends the
            // walk.
            ancestors.insert(parent);
            row = parentOf.find(parent);
            if (row == parentOf.end() || !row->second) break;
            parent = *row->second;
        }
    }
    return ancestors;
}

std::optional<DesignEditorLayer> decodeDesignEditorLayer(const nlohmann::json& value) {
    return decodedOrNone(readEditorLayer(value, ""));
}

std::optional<DesignEditorSelection> decodeDesignEditorSelection(const nlohmann::json& value) {
    return decodedOrNone(readEditorSelection(value, ""));
}

std::optional<DesignEditorSnapshot> decodeDesignEditorSnapshot(const nlohmann::json& value) {
    return decodedOrNone(readEditorSnapshot(value));
}

std::optional<DesignHistoryState> decodeDesignHistoryState(const nlohmann::json& value) {
    return decodedOrNone(readHistoryState(value, ""));
}

std::optional<DesignHistoryTransaction> decodeDesignHistoryTransaction(const nlohmann::json& value) {
    return decodedOrNone(readHistoryTransaction(value));
}

std::optional<HTMLLayerTransfer> decodeHTMLLayerTransfer(const nlohmann::json& value) {
    return decodedOrNone(readLayerTransfer(value));
}

std::optional<HTMLLayerImport> decodeHTMLLayerImport(const nlohmann::json& value) {
    return decodedOrNone(readLayerImport(value));
}

// Depth and hasChildren are written as stored, not worked out from other rows, so whoever changes
// the tree must keep them in step.
nlohmann::json encode(const DesignEditorLayer& layer) {
    nlohmann::json object = {
        {"id", layer.id},
        {"name", layer.name},
        {"tag", layer.tag},
        {"depth", layer.depth},
        {"hidden", layer.hidden},
        {"locked", layer.locked},
        {"effectiveLocked", layer.effectiveLocked},
        {"hasChildren", layer.hasChildren},
    };
    putIfPresent(object, "parentID", layer.parentID);
    return object;
}

nlohmann::json encode(const DesignEditorSelection& selection) {
    nlohmann::json object = {
        {"id", selection.id},
        {"name", selection.name},
        {"tag", selection.tag},
        {"styles", selection.styles},
    };
    putIfPresent(object, "text", selection.text);
    putIfPresent(object, "textSizing", selection.textSizing);
    putIfPresent(object, "imageSource", selection.imageSource);
    putIfPresent(object, "imageAlt", selection.imageAlt);
    return object;
}

nlohmann::json encode(const DesignEditorSnapshot& snapshot) {
    // Layers are written even when the list is empty, since the reader requires the key unless
    // layersUnchanged is set.
    nlohmann::json object = {
        {"layers", encodeEditorLayers(snapshot.layers)},
        {"selectedIDs", snapshot.selectedIDs},
        {"ancestors", encodeEditorLayers(snapshot.ancestors)},
        {"tool", snapshot.tool},
        {"editingText", snapshot.editingText},
        {"canUndo", snapshot.canUndo},
        {"canRedo", snapshot.canRedo},
    };
    // The selection has its own test because it must go through encode, while putIfPresent assigns
    // the value directly.
    if (snapshot.selection) object["selection"] = encode(*snapshot.selection);
    putIfPresent(object, "rootStyles", snapshot.rootStyles);
    putIfPresent(object, "selectionRevision", snapshot.selectionRevision);
    putIfPresent(object, "looseTextSize", snapshot.looseTextSize);
    return object;
}

nlohmann::json encode(const DesignHistoryState& state) {
    // The double braces matter: a pair inside an outer list gives an object with the key ids,
    // while single braces would give a two-element array.
    nlohmann::json object = {{"ids", state.ids}};
    putIfPresent(object, "html", state.html);
    putIfPresent(object, "documentHTML", state.documentHTML);
    putIfPresent(object, "rootStyle", state.rootStyle);
    putIfPresent(object, "edits", state.edits);
    putIfPresent(object, "scope", state.scope);
    return object;
}

nlohmann::json encode(const DesignHistoryTransaction& transaction) {
    return {{"before", encode(transaction.before)},
            {"after", encode(transaction.after)},
            {"name", transaction.name}};
}

nlohmann::json encode(const HTMLLayerTransfer& transfer) {
    nlohmann::json object = {
        {"id", transfer.id},
        {"name", transfer.name},
        {"kind", std::string(toString(transfer.kind))},
        {"html", transfer.html},
        {"styles", transfer.styles},
        {"sourceHTML", transfer.sourceHTML},
        {"x", transfer.x},
        {"y", transfer.y},
        {"width", transfer.width},
        {"height", transfer.height},
        {"clientX", transfer.clientX},
        {"clientY", transfer.clientY},
    };
    putIfPresent(object, "sourceEdits", transfer.sourceEdits);
    putIfPresent(object, "sourceX", transfer.sourceX);
    putIfPresent(object, "sourceY", transfer.sourceY);
    return object;
}

nlohmann::json encode(const HTMLLayerImport& result) {
    nlohmann::json object = {{"html", result.html}};
    putIfPresent(object, "edits", result.edits);
    putIfPresent(object, "selectedID", result.selectedID);
    return object;
}

// Text that is empty, malformed or not an object counts as having no overrides.
// {"nodes":[],"removed":["a"]} gives true, while {"nodes":{"a":1}} gives false, because only a
// non-empty array counts.
bool hasVisualOverrides(std::string_view editsJSON) {
    if (editsJSON.empty()) return false;
    auto parsed = parseJson(editsJSON);
    if (!parsed || !parsed->is_object()) return false;
    return isNonEmptyArrayMember(*parsed, "nodes") || isNonEmptyArrayMember(*parsed, "removed");
}

} // namespace morvex
