/*
 * Writes how a document's content differs from an earlier state as JSON, and applies such a change
 * again. takeContentDelta compares `recorded` with the current content, writes what differs and
 * brings `recorded` up to date, so each delta continues from the one before and they must be
 * applied in the same order. applyContentDelta reads and checks the whole delta before it touches
 * the document. Both directions use applyByID, so a list changed by id comes out the same either
 * way.
 */
#include "document/ContentDelta.h"

#include "document/DocumentCoding.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace morvex {

namespace {

using nlohmann::json;

// How one list of records with ids changed. `changed` keeps the list's shape
// (the same ids at the same places) and names places; the other form names
// records by id; a list whose ids repeat travels whole.
struct ListChange {
    enum class Form { changed, byID, whole };
    Form form = Form::changed;
    // Places in the new list of the records written whole.
    std::vector<std::size_t> put;
    // Only the byID form fills this and `reordered`.
    std::vector<Uuid> removed;
    bool reordered = false;

    // The other two forms are chosen only after the ids of the two lists were found to differ, so
    // they stand for a real change even with nothing in `put`, as when a record was only removed.
    bool empty() const { return form == Form::changed && put.empty(); }
};

// Fills `places` with the index of each id and stops at the first repeat, after which the map is
// incomplete and not for use.
template <typename Record>
bool uniqueIDs(const std::vector<Record>& records, std::unordered_map<Uuid, std::size_t>& places) {
    places.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!places.emplace(records[i].id, i).second) return false;
    return true;
}

// Tries the smallest form first: lists with the same ids at the same places need only the places
// whose records differ, even when ids repeat. [A, B, C] to [A, C, D] fails that at place 1 and
// goes by id: B is removed, D is put, and `reordered` stays false.
template <typename Record>
ListChange listChange(const std::vector<Record>& before, const std::vector<Record>& now) {
    ListChange change;
    if (before.size() == now.size()) {
        std::size_t i = 0;
        for (; i < now.size() && before[i].id == now[i].id; ++i)
            if (!(before[i] == now[i])) change.put.push_back(i);
        if (i == now.size()) return change;
        // The places gathered before the mismatch are dropped, because the pass by id compares
        // every record again and would add them twice.
        change.put.clear();
    }
    std::unordered_map<Uuid, std::size_t> earlier, present;
    if (!uniqueIDs(before, earlier) || !uniqueIDs(now, present)) {
        change.form = ListChange::Form::whole;
        return change;
    }
    change.form = ListChange::Form::byID;
    // `expected` is the list applyByID builds when it gets no order: the kept records in their
    // earlier order, then the new ones at the end. Only when that differs from `now` must the
    // order be written. From [A, B] to [C, A, B] it is [A, B, C], so `reordered` becomes true.
    std::vector<Uuid> expected;
    expected.reserve(now.size());
    for (const auto& record : before) {
        if (present.contains(record.id))
            expected.push_back(record.id);
        else
            change.removed.push_back(record.id);
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        auto found = earlier.find(now[i].id);
        if (found == earlier.end()) expected.push_back(now[i].id);
        if (found == earlier.end() || !(before[found->second] == now[i])) change.put.push_back(i);
    }
    // `expected` has exactly now.size() entries here, since the ids are unique and each id of
    // `now` is either kept or new.
    for (std::size_t i = 0; i < now.size() && !change.reordered; ++i)
        change.reordered = expected[i] != now[i].id;
    return change;
}

// Puts `put` in by id (in place when the id is there, else at the end), after
// taking `removed` out, then orders the list by `order` when there is one.
template <typename Record>
void applyByID(std::vector<Record>& list, const std::vector<Uuid>& removed, std::vector<Record> put,
               const std::optional<std::vector<Uuid>>& order) {
    if (!removed.empty()) {
        std::unordered_set<Uuid> gone(removed.begin(), removed.end());
        std::erase_if(list, [&](const Record& record) { return gone.contains(record.id); });
    }
    // Built after the removal, which shifts the places of the records behind it.
    std::unordered_map<Uuid, std::size_t> places;
    places.reserve(list.size() + put.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        places.emplace(list[i].id, i);
    for (auto& record : put) {
        if (auto found = places.find(record.id); found != places.end()) {
            list[found->second] = std::move(record);
        } else {
            // list.size() is the place the record is about to take, so this has to come before
            // push_back.
            places.emplace(record.id, list.size());
            list.push_back(std::move(record));
        }
    }
    if (!order) return;
    // With an order, the list keeps only what the order names, and an id that the list lacks is
    // passed over.
    std::vector<Record> ordered;
    ordered.reserve(list.size());
    for (const auto& id : *order)
        if (auto found = places.find(id); found != places.end())
            ordered.push_back(std::move(list[found->second]));
    list = std::move(ordered);
}

json idsOf(const std::vector<Uuid>& ids) {
    json array = json::array();
    for (const auto& id : ids)
        array.push_back(id.toString());
    return array;
}

template <typename Record> json idsOf(const std::vector<Record>& records) {
    json array = json::array();
    for (const auto& record : records)
        array.push_back(record.id.toString());
    return array;
}

// Writes `change` and brings `recorded` up to `now` by it.
template <typename Record>
json takeListChange(std::vector<Record>& recorded, const std::vector<Record>& now, const ListChange& change) {
    json out = json::object();
    switch (change.form) {
    case ListChange::Form::changed: {
        json changed = json::array();
        // Each record travels whole beside its place, so that `fits` can compare its id with the
        // one found there.
        for (auto i : change.put) {
            changed.push_back({{"at", i}, {"record", toJson(now[i])}});
            recorded[i] = now[i];
        }
        out["changed"] = std::move(changed);
        break;
    }
    case ListChange::Form::byID: {
        json put = json::array();
        std::vector<Record> copies;
        copies.reserve(change.put.size());
        for (auto i : change.put) {
            put.push_back(toJson(now[i]));
            copies.push_back(now[i]);
        }
        out["put"] = std::move(put);
        out["removed"] = idsOf(change.removed);
        // The ids written as "order" are also the ones given to applyByID, so `recorded` ends in
        // the same order that applying the delta produces.
        std::optional<std::vector<Uuid>> order;
        if (change.reordered) {
            out["order"] = idsOf(now);
            order.emplace();
            order->reserve(now.size());
            for (const auto& record : now)
                order->push_back(record.id);
        }
        applyByID(recorded, change.removed, std::move(copies), order);
        break;
    }
    case ListChange::Form::whole: {
        json whole = json::array();
        for (const auto& record : now)
            whole.push_back(toJson(record));
        out["whole"] = std::move(whole);
        recorded = now;
        break;
    }
    }
    return out;
}

Result<std::vector<Uuid>> readIDs(const json& value, const std::string& path) {
    if (!value.is_array()) return fail(path + " is not a list of ids.");
    std::vector<Uuid> ids;
    ids.reserve(value.size());
    for (const auto& element : value) {
        auto id = element.is_string() ? Uuid::parse(element.get<std::string>()) : std::nullopt;
        if (!id) return fail(path + " holds something other than an id.");
        ids.push_back(*id);
    }
    return ids;
}

// `read` gets the path of each element, such as "items.put[2]", for use in its errors. One record
// that cannot be read fails the whole list.
template <typename Record, typename Read>
Result<std::vector<Record>> readRecords(const json& value, const std::string& path, Read read) {
    if (!value.is_array()) return fail(path + " is not a list.");
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        records.push_back(TRY(read(value[i], path + "[" + std::to_string(i) + "]")));
    return records;
}

// A list's change read whole before any of it is applied.
template <typename Record> struct ReadListChange {
    std::vector<std::pair<std::size_t, Record>> changed;
    std::vector<Uuid> removed;
    std::vector<Record> put;
    std::optional<std::vector<Uuid>> order;
    std::optional<std::vector<Record>> whole;
};

// The forms are told apart by their keys: "whole" first, then "changed", and otherwise "put" and
// "removed", which must both be there even when empty. `size` is the length of the document's list
// before the change. A place at or beyond it is refused here, so `fits` and applyListChange can
// index the list without checking again.
template <typename Record, typename Read>
Result<ReadListChange<Record>> readListChange(const json& value, const std::string& path, std::size_t size,
                                              Read read) {
    if (!value.is_object()) return fail(path + " is not a change of a list.");
    ReadListChange<Record> change;
    if (auto whole = value.find("whole"); whole != value.end()) {
        change.whole = TRY(readRecords<Record>(*whole, path + ".whole", read));
        return change;
    }
    if (auto changed = value.find("changed"); changed != value.end()) {
        if (!changed->is_array()) return fail(path + ".changed is not a list.");
        for (const auto& entry : *changed) {
            auto at = entry.find("at");
            auto record = entry.find("record");
            if (at == entry.end() || !at->is_number_unsigned() || record == entry.end() ||
                at->get<std::size_t>() >= size)
                return fail(path + ".changed names no place of the list.");
            change.changed.emplace_back(at->get<std::size_t>(), TRY(read(*record, path + ".changed")));
        }
        return change;
    }
    auto put = value.find("put");
    auto removed = value.find("removed");
    if (put == value.end() || removed == value.end())
        return fail(path + " says neither what changed nor where.");
    change.put = TRY(readRecords<Record>(*put, path + ".put", read));
    change.removed = TRY(readIDs(*removed, path + ".removed"));
    // A missing "order" leaves the records as applyByID places them. An empty one is different: it
    // would leave no records at all.
    if (auto order = value.find("order"); order != value.end())
        change.order = TRY(readIDs(*order, path + ".order"));
    return change;
}

// A change by place fits only a list of the shape it was told from.
template <typename Record> bool fits(const std::vector<Record>& list, const ReadListChange<Record>& change) {
    return std::all_of(change.changed.begin(), change.changed.end(),
                       [&](const auto& entry) { return list[entry.first].id == entry.second.id; });
}

template <typename Record> void applyListChange(std::vector<Record>& list, ReadListChange<Record> change) {
    if (change.whole) {
        list = std::move(*change.whole);
        return;
    }
    for (auto& [at, record] : change.changed)
        list[at] = std::move(record);
    // An empty "changed" list also comes here, and with nothing to remove, put or order it changes
    // nothing.
    if (change.changed.empty()) applyByID(list, change.removed, std::move(change.put), change.order);
}

Result<StringMap> readStringMap(const json& value, const std::string& path) {
    if (!value.is_object()) return fail(path + " is not an object of texts.");
    StringMap map;
    for (const auto& [key, text] : value.items()) {
        if (!text.is_string()) return fail(path + "." + key + " is not a text.");
        map.emplace(key, text.get<std::string>());
    }
    return map;
}

} // namespace

// Returns nullopt when nothing differs. Items and comments are written as list changes, while
// pages, globals, workspace and title are written whole when they differ at all. `recorded` moves
// on with each part, so a returned delta has to be kept: the next one will not repeat it.
std::optional<json> takeContentDelta(MorvexDocument& recorded, const ContentView& now) {
    json delta = json::object();
    if (auto items = listChange(recorded.items, now.items); !items.empty())
        delta["items"] = takeListChange(recorded.items, now.items, items);
    if (auto comments = listChange(recorded.comments, now.comments); !comments.empty())
        delta["comments"] = takeListChange(recorded.comments, now.comments, comments);
    if (recorded.pages != now.pages) {
        json pages = json::array();
        for (const auto& page : now.pages)
            pages.push_back(toJson(page));
        delta["pages"] = std::move(pages);
        recorded.pages = now.pages;
    }
    if (recorded.globals != now.globals) {
        delta["globals"] = now.globals;
        recorded.globals = now.globals;
    }
    if (recorded.workspace != now.workspace) {
        // A null says that the connection was removed, while a missing "workspace" key says that
        // it is unchanged.
        delta["workspace"] = now.workspace ? toJson(*now.workspace) : json(nullptr);
        recorded.workspace = now.workspace;
    }
    if (recorded.title != now.title) {
        delta["title"] = now.title;
        recorded.title = now.title;
    }
    if (delta.empty()) return std::nullopt;
    return delta;
}

// A failed read or check returns with the document as it was, which recoverJournal relies on to
// keep the deltas applied before.
Result<void> applyContentDelta(MorvexDocument& document, const json& delta) {
    if (!delta.is_object()) return fail("A journalled change is not an object.");
    std::optional<ReadListChange<CanvasNode>> items;
    std::optional<ReadListChange<CanvasComment>> comments;
    std::optional<std::vector<CanvasPage>> pages;
    std::optional<StringMap> globals;
    // The outer optional says whether the delta mentions the workspace, the inner one whether
    // there is a connection. A single optional could not tell a removal from no change.
    std::optional<std::optional<WorkspaceConnection>> workspace;
    std::optional<std::string> title;
    if (auto found = delta.find("items"); found != delta.end())
        items = TRY(readListChange<CanvasNode>(
            *found, "items", document.items.size(),
            [](const json& value, const std::string& path) { return canvasNodeFromJson(value, path); }));
    if (auto found = delta.find("comments"); found != delta.end())
        comments = TRY(readListChange<CanvasComment>(
            *found, "comments", document.comments.size(),
            [](const json& value, const std::string& path) { return canvasCommentFromJson(value, path); }));
    if (auto found = delta.find("pages"); found != delta.end())
        pages = TRY(readRecords<CanvasPage>(*found, "pages", [](const json& value, const std::string& path) {
            return canvasPageFromJson(value, path);
        }));
    if (auto found = delta.find("globals"); found != delta.end())
        globals = TRY(readStringMap(*found, "globals"));
    if (auto found = delta.find("workspace"); found != delta.end()) {
        if (found->is_null())
            workspace.emplace(std::nullopt);
        else
            workspace.emplace(TRY(workspaceConnectionFromJson(*found, "workspace")));
    }
    if (auto found = delta.find("title"); found != delta.end()) {
        if (!found->is_string()) return fail("A journalled title is not a text.");
        title = found->get<std::string>();
    }

    // Everything read: the document changes only now, and only when every place still fits.
    if ((items && !fits(document.items, *items)) || (comments && !fits(document.comments, *comments)))
        return fail("A journalled change names another record than the one in its place.");
    if (items) applyListChange(document.items, std::move(*items));
    if (comments) applyListChange(document.comments, std::move(*comments));
    if (pages) document.pages = std::move(*pages);
    if (globals) document.globals = std::move(*globals);
    if (workspace) document.workspace = std::move(*workspace);
    if (title) document.title = std::move(*title);
    return {};
}

} // namespace morvex
