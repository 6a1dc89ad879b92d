#pragma once

#include "platform/JsonFields.h"

#include <simdjson.h>

namespace morvex {

// The fast reader's values: a parsed text lives in its parser, and its
// elements are small handles into it, valid until the parser's next parse.
template <> struct JsonNodeAccess<simdjson::dom::element> {
    using Node = simdjson::dom::element;
    using Found = std::optional<Node>;

    // The members of one object, gathered in one walk: a record looks up
    // each of its keys, and walking the parsed text again for every lookup
    // cost a tenth of a document's reading. Held in a vector so that the
    // fields of a record move as cheaply as they are passed around; the
    // vectors are kept for the next object read on the thread, since one
    // allocation per object cost as much as the walk.
    class Held {
      public:
        Held();
        ~Held();
        Held(Held&&) noexcept = default;
        Held& operator=(Held&&) noexcept = default;
        Held(const Held&) = default;
        Held& operator=(const Held&) = default;

        // A repeated key counts with its last value, as in a tree.
        Found last(std::string_view key) const {
            // Most keys differ in length or first letter: telling those
            // apart inline spares a library comparison per member.
            for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
                if (it->key.size() == key.size() && (key.empty() || it->key.front() == key.front()) &&
                    it->key == key)
                    return it->value;
            return std::nullopt;
        }
        void add(std::string_view key, Node value) { m_members.push_back(Member{key, value}); }

        struct Member {
            std::string_view key;
            Node value;
        };

      private:
        std::vector<Member> m_members;
    };

    static Held hold(const Node& object);
    static bool isObject(const Node& value) { return value.type() == simdjson::dom::element_type::OBJECT; }
    static bool isArray(const Node& value) { return value.type() == simdjson::dom::element_type::ARRAY; }
    static Found member(const Held& object, std::string_view key);
    static std::optional<std::string_view> text(const Node& value);
    static std::optional<double> number(const Node& value);
    static std::optional<std::int64_t> exactInteger(const Node& value);
    static bool isIntegerBeyondInt64(const Node& value);
    static std::optional<bool> boolean(const Node& value);
    static std::vector<Found> elements(const Node& array);
    // Each key once with its last value, in ascending key order, as a tree
    // would hold them, until `visit` returns false.
    template <typename Visit> static void forEachMember(const Node& object, Visit visit) {
        simdjson::dom::object fields = object.get_object().value_unsafe();
        // Our own files hold their maps sorted, each key once: those are
        // visited as they stand, the rest through a sorted copy.
        if (keysAscend(fields)) {
            for (auto field : fields)
                if (!visit(field.key, field.value)) return;
            return;
        }
        std::map<std::string_view, Node> members;
        for (auto field : fields)
            members.insert_or_assign(field.key, field.value);
        for (const auto& [name, value] : members)
            if (!visit(name, value)) return;
    }
    static bool keysAscend(simdjson::dom::object fields);
};

extern template class BasicJsonFields<simdjson::dom::element>;
using JsonElementFields = BasicJsonFields<simdjson::dom::element>;

// Parses `text` into `parser`, refusing nesting deeper than `kMaxJsonDepth`.
// Stricter than `parseJson` in a few corners (integers beyond 64 bits,
// numbers out of the double range, lone surrogates): a caller that must
// accept exactly what `parseJson` accepts reads a refused text through it.
Result<simdjson::dom::element> parseJsonElements(simdjson::dom::parser& parser, std::string_view text);
// The same for a string, read in place when its capacity leaves
// `simdjson::SIMDJSON_PADDING` bytes spare after the text (as `readFile`'s do).
Result<simdjson::dom::element> parseJsonElements(simdjson::dom::parser& parser, const std::string& text);
// A part of a larger text, read where it stands: `simdjson::SIMDJSON_PADDING`
// bytes after it must be readable. Refuses nesting deeper than `maxDepth`.
Result<simdjson::dom::element> parseJsonElementsInPlace(simdjson::dom::parser& parser, std::string_view text,
                                                        int maxDepth);

} // namespace morvex
