/*
 * Decodes a story index into entries in up to two passes. A fast simdjson pass handles the
 * well-formed case and gives nothing as soon as it meets something it does not accept. The whole
 * text is then read again by an event reader on nlohmann's SAX parser, which either produces the
 * entries or words the refusal. Both passes map member names through the same function and apply
 * the same rules on required, null and repeated members, so a rule changed in one has to change in
 * the other, or the result depends on which pass answered.
 */
#include "storybook/StorybookIndexFile.h"

#include "platform/JsonElementFields.h"

#include <nlohmann/json.hpp>

namespace morvex {

namespace {

using json = nlohmann::json;

// The kind is enough for most values, since only text content is ever stored; text travels beside
// it as a pointer.
enum class ValueKind { null, boolean, number, text, object, array };

enum class EntryField { type, id, name, title, importPath, componentPath, tags, other };

// Matches names exactly, including case. Names that map to "other" are ignored by both readers,
// whatever their value holds.
EntryField entryField(std::string_view key) {
    if (key == "type") return EntryField::type;
    if (key == "id") return EntryField::id;
    if (key == "name") return EntryField::name;
    if (key == "title") return EntryField::title;
    if (key == "importPath") return EntryField::importPath;
    if (key == "componentPath") return EntryField::componentPath;
    if (key == "tags") return EntryField::tags;
    return EntryField::other;
}

// Indexes of big projects run to tens of thousands of entries, most of whose
// members the catalog never reads, so the document is read as a stream of
// events straight into entries instead of through a whole JSON tree.
class IndexReader {
  public:
    // Grows as each entry object closes, so after a refusal it can still hold the entries read
    // before it; use it only when parsing succeeded.
    std::vector<StorybookIndexFile::Entry> entries;
    // Tells an empty "entries" object, which is valid, from one that is missing or null.
    bool hasEntries = false;
    std::string failure;

    // The SAX parser calls these handlers in document order and stops at the first one that
    // returns false.
    bool null() { return value(ValueKind::null, nullptr); }
    bool boolean(bool) { return value(ValueKind::boolean, nullptr); }
    bool number_integer(json::number_integer_t) { return value(ValueKind::number, nullptr); }
    bool number_unsigned(json::number_unsigned_t) { return value(ValueKind::number, nullptr); }
    bool number_float(json::number_float_t, const json::string_t&) {
        return value(ValueKind::number, nullptr);
    }
    // The parser hands over its string as mutable, so the text can be moved into an entry instead
    // of copied.
    bool string(json::string_t& text) { return value(ValueKind::text, &text); }
    bool binary(json::binary_t&) { return reject("the document holds binary data"); }
    bool start_object(std::size_t) { return value(ValueKind::object, nullptr); }
    bool start_array(std::size_t) { return value(ValueKind::array, nullptr); }
    bool end_object() { return endContainer(); }
    bool end_array() { return endContainer(); }

    // Entry keys and member keys are stored apart because a refusal names the entry after its
    // members' keys have been read.
    bool key(json::string_t& key) {
        if (m_skipDepth > 0) return true;
        if (m_levels.back() == Level::entries)
            m_entryKey = std::move(key);
        else
            m_key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // A reason already recorded is kept over the parser's own.
        if (failure.empty()) failure = error.what();
        return false;
    }

  private:
    enum class Level { top, entries, entry, tags };

    // Fields stay optional until the object closes, since members come in any order and a later
    // null can clear an earlier value.
    struct PartialEntry {
        std::optional<std::string> type, id, name, title, importPath, componentPath;
        std::optional<std::vector<std::string>> tags;
    };

    bool reject(std::string reason) {
        failure = std::move(reason);
        return false;
    }

    std::string entryLabel() const { return "entry \"" + m_entryKey + "\""; }

    // Starts ignoring a value. A scalar is already over; a container is counted until its end. For
    // {"a":[1]} the depth goes 1, 2 at the list, back to 1, then 0.
    bool skip(ValueKind kind) {
        if (kind == ValueKind::object || kind == ValueKind::array) m_skipDepth = 1;
        return true;
    }

    // Decides what a starting value means from the innermost open container. For
    // {"entries":{"a":{"tags":["x"]}}} the stack grows to top, entries, entry, tags before "x"
    // arrives.
    bool value(ValueKind kind, json::string_t* text) {
        if (m_skipDepth > 0) {
            if (kind == ValueKind::object || kind == ValueKind::array) ++m_skipDepth;
            return true;
        }
        // No open container means this is the root value.
        if (m_levels.empty()) {
            if (kind != ValueKind::object) return reject("the index is not a JSON object");
            m_levels.push_back(Level::top);
            return true;
        }
        switch (m_levels.back()) {
        case Level::top:
            return topMember(kind);
        case Level::entries:
            if (kind != ValueKind::object) return reject(entryLabel() + " is not an object");
            // Starts blank so that no field of the previous entry carries over.
            m_entry = PartialEntry{};
            m_levels.push_back(Level::entry);
            return true;
        case Level::entry:
            return entryMember(kind, text);
        case Level::tags:
            if (kind != ValueKind::text) return reject(entryLabel() + " has a tag that is not text");
            m_entry.tags->push_back(std::move(*text));
            return true;
        }
        return true;
    }

    bool topMember(ValueKind kind) {
        if (m_key != "entries") return skip(kind);
        // A repeated member replaces the earlier one, as JSON readers agree.
        entries.clear();
        hasEntries = false;
        // Null leaves hasEntries false, so decode refuses the index unless a later "entries"
        // member supplies an object.
        if (kind == ValueKind::null) return true;
        if (kind != ValueKind::object) return reject("\"entries\" is not an object");
        hasEntries = true;
        m_levels.push_back(Level::entries);
        return true;
    }

    // Text members only pick their slot in the switch and share the null and type checks below it;
    // tags and ignored members return from inside it.
    bool entryMember(ValueKind kind, json::string_t* text) {
        std::optional<std::string>* slot = nullptr;
        switch (entryField(m_key)) {
        case EntryField::type:
            slot = &m_entry.type;
            break;
        case EntryField::id:
            slot = &m_entry.id;
            break;
        case EntryField::name:
            slot = &m_entry.name;
            break;
        case EntryField::title:
            slot = &m_entry.title;
            break;
        case EntryField::importPath:
            slot = &m_entry.importPath;
            break;
        case EntryField::componentPath:
            slot = &m_entry.componentPath;
            break;
        case EntryField::tags:
            if (kind == ValueKind::null) {
                m_entry.tags.reset();
                return true;
            }
            if (kind != ValueKind::array) return reject(entryLabel() + " has \"tags\" that are not a list");
            // Creates the list before its first tag arrives, so an empty list stays distinct from
            // absent tags.
            m_entry.tags.emplace();
            m_levels.push_back(Level::tags);
            return true;
        case EntryField::other:
            return skip(kind);
        }
        // Null counts as absent, which is fine for the two paths but makes finishEntry refuse the
        // entry for a required field.
        if (kind == ValueKind::null) {
            slot->reset();
            return true;
        }
        if (kind != ValueKind::text) return reject(entryLabel() + " has \"" + m_key + "\" that is not text");
        *slot = std::move(*text);
        return true;
    }

    bool endContainer() {
        // Skipped containers were never pushed onto m_levels, so their ends must not pop it.
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        Level level = m_levels.back();
        m_levels.pop_back();
        return level == Level::entry ? finishEntry() : true;
    }

    // One entry without a required field refuses the whole index. The first gap in the order type,
    // id, name, title is the one reported.
    bool finishEntry() {
        for (auto [slot, key] : {std::pair{&m_entry.type, "type"}, std::pair{&m_entry.id, "id"},
                                 std::pair{&m_entry.name, "name"}, std::pair{&m_entry.title, "title"}}) {
            if (!*slot) return reject(entryLabel() + " has no \"" + key + "\"");
        }
        entries.push_back(StorybookIndexFile::Entry{
            std::move(*m_entry.type), std::move(*m_entry.id), std::move(*m_entry.name),
            std::move(*m_entry.title), std::move(m_entry.importPath), std::move(m_entry.componentPath),
            std::move(m_entry.tags)});
        return true;
    }

    // The open containers being read, outermost first; empty before the root object starts and
    // after it ends.
    std::vector<Level> m_levels;
    // Depth inside a member nobody reads; 0 when not inside one.
    std::size_t m_skipDepth = 0;
    std::string m_key;
    std::string m_entryKey;
    PartialEntry m_entry;
};

// The common case, a well-formed index, read through the fast parser. Gives
// nothing, rather than an error, for any text it does not take as it is: the
// event reader above then decides, and words the refusal.
std::optional<std::vector<StorybookIndexFile::Entry>> entriesReadFast(std::string_view bytes) {
    using simdjson::dom::element;
    using simdjson::dom::element_type;
    // One parser per thread: its buffers stay ready for the next index
    // instead of being faulted in anew.
    thread_local simdjson::dom::parser parser;
    // The elements read below refer to this parser's buffers and last only until its next parse.
    auto root = parseJsonElements(parser, bytes);
    if (!root || root->type() != element_type::OBJECT) return std::nullopt;

    auto readEntry = [](element value) -> std::optional<StorybookIndexFile::Entry> {
        simdjson::dom::object members;
        // simdjson's get returns an error code, so a true result means the value has another type.
        if (value.get(members)) return std::nullopt;
        std::optional<std::string_view> type, id, name, title, importPath, componentPath;
        std::optional<std::vector<std::string>> tags;
        for (auto member : members) {
            EntryField field = entryField(member.key);
            if (field == EntryField::other) continue;
            bool isNull = member.value.is_null();
            if (field == EntryField::tags) {
                // Cleared before the new value is looked at, so a repeated member replaces the
                // earlier one even when it is null.
                tags.reset();
                if (isNull) continue;
                simdjson::dom::array list;
                if (member.value.get(list)) return std::nullopt;
                tags.emplace();
                tags->reserve(list.size());
                for (auto tag : list) {
                    std::string_view text;
                    if (tag.get(text)) return std::nullopt;
                    tags->emplace_back(text);
                }
                continue;
            }
            auto& slot = field == EntryField::type         ? type
                         : field == EntryField::id         ? id
                         : field == EntryField::name       ? name
                         : field == EntryField::title      ? title
                         : field == EntryField::importPath ? importPath
                                                           : componentPath;
            slot.reset();
            if (isNull) continue;
            std::string_view text;
            if (member.value.get(text)) return std::nullopt;
            slot = text;
        }
        if (!type || !id || !name || !title) return std::nullopt;
        // Copies the text out, because the views do not outlive the parser's current document.
        auto owned = [](const std::optional<std::string_view>& text) {
            return text ? std::optional<std::string>(*text) : std::nullopt;
        };
        return StorybookIndexFile::Entry{std::string(*type),  std::string(*id),  std::string(*name),
                                         std::string(*title), owned(importPath), owned(componentPath),
                                         std::move(tags)};
    };

    std::optional<std::vector<StorybookIndexFile::Entry>> entries;
    // Needs no error check, as the root was found to be an object above.
    simdjson::dom::object top = root->get_object().value_unsafe();
    for (auto member : top) {
        if (member.key != "entries") continue;
        // A repeated member replaces the earlier one, as JSON readers agree.
        entries.reset();
        // Leaves the result empty, which sends the text to the event reader for its refusal.
        if (member.value.is_null()) continue;
        simdjson::dom::object list;
        if (member.value.get(list)) return std::nullopt;
        entries.emplace();
        entries->reserve(list.size());
        // Entries are appended in document order and not compared by key, so two under the same
        // key are both kept, as in the event reader.
        for (auto entry : list) {
            auto read = readEntry(entry.value);
            if (!read) return std::nullopt;
            entries->push_back(std::move(*read));
        }
    }
    return entries;
}

// Every refusal carries the same code; the reason is set inside a sentence, so it is passed
// without a closing full stop.
Error unreadable(std::string_view reason) {
    return Error{"The story index cannot be read: " + std::string(reason) + ".",
                 std::string(kStoryIndexUnreadable)};
}

} // namespace

Result<StorybookIndexFile> StorybookIndexFile::decode(std::string_view bytes) {
    if (auto entries = entriesReadFast(bytes)) return StorybookIndexFile{std::move(*entries)};
    IndexReader reader;
    bool parsed = false;
    try {
        // The two flags make text after the root value an error and leave comments disallowed.
        parsed =
            json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true, false);
    } catch (const json::exception& error) {
        return std::unexpected(unreadable(error.what()));
    }
    // Checked before hasEntries, so a broken document is reported by its own fault and not as
    // lacking entries.
    if (!parsed) return std::unexpected(unreadable(reader.failure.empty() ? "not JSON" : reader.failure));
    if (!reader.hasEntries) return std::unexpected(unreadable("it has no \"entries\" object"));
    return StorybookIndexFile{std::move(reader.entries)};
}

} // namespace morvex
