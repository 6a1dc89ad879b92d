#include "platform/JsonElementFields.h"

#include "platform/AtomicFile.h"
#include "platform/JsonFieldsDefinitions.h"
#include "platform/JsonWriter.h"

namespace morvex {

using ElementAccess = JsonNodeAccess<simdjson::dom::element>;
using simdjson::dom::element_type;

namespace {

// Emptied member lists ready for the next object; a few suffice, as only
// the objects being read inside one another are held at once.
constexpr std::size_t kSpareLists = 32;
constexpr std::size_t kSpareListCapacity = 64;
thread_local std::vector<std::vector<ElementAccess::Held::Member>> spareMemberLists;

} // namespace

ElementAccess::Held::Held() {
    if (spareMemberLists.empty()) {
        m_members.reserve(16);
        return;
    }
    m_members = std::move(spareMemberLists.back());
    spareMemberLists.pop_back();
}

ElementAccess::Held::~Held() {
    if (m_members.capacity() == 0 || m_members.capacity() > kSpareListCapacity ||
        spareMemberLists.size() >= kSpareLists)
        return;
    m_members.clear();
    spareMemberLists.push_back(std::move(m_members));
}

ElementAccess::Held ElementAccess::hold(const Node& object) {
    Held held;
    simdjson::dom::object fields = object.get_object().value_unsafe();
    for (auto field : fields)
        held.add(field.key, field.value);
    return held;
}

bool ElementAccess::keysAscend(simdjson::dom::object fields) {
    std::optional<std::string_view> previous;
    for (auto field : fields) {
        if (previous && !(*previous < field.key)) return false;
        previous = field.key;
    }
    return true;
}

ElementAccess::Found ElementAccess::member(const Held& object, std::string_view key) {
    auto found = object.last(key);
    if (found && found->is_null()) return std::nullopt;
    return found;
}

std::optional<std::string_view> ElementAccess::text(const Node& value) {
    if (value.type() != element_type::STRING) return std::nullopt;
    return value.get_string().value_unsafe();
}

std::optional<double> ElementAccess::number(const Node& value) {
    switch (value.type()) {
    case element_type::INT64:
        return static_cast<double>(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return value.get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> ElementAccess::exactInteger(const Node& value) {
    if (value.type() != element_type::INT64) return std::nullopt;
    return value.get_int64().value_unsafe();
}

bool ElementAccess::isIntegerBeyondInt64(const Node& value) {
    // Integers that fit the signed range are kept signed.
    return value.type() == element_type::UINT64;
}

std::optional<bool> ElementAccess::boolean(const Node& value) {
    if (value.type() != element_type::BOOL) return std::nullopt;
    return value.get_bool().value_unsafe();
}

std::vector<ElementAccess::Found> ElementAccess::elements(const Node& array) {
    simdjson::dom::array items = array.get_array().value_unsafe();
    std::vector<Found> found;
    found.reserve(items.size());
    for (auto element : items)
        found.emplace_back(element);
    return found;
}

template class BasicJsonFields<simdjson::dom::element>;

namespace {

Result<simdjson::dom::element> parseElements(simdjson::dom::parser& parser, const char* text,
                                             std::size_t size, bool copyWithPadding,
                                             int maxDepth = kMaxJsonDepth) {
    // Once set, the depth stays, and the parser's buffers only ever grow
    // (when a text is larger than any before it), so a parser kept for the
    // next text does not allocate again.
    if (parser.max_depth() != static_cast<std::size_t>(maxDepth) &&
        parser.allocate(size, static_cast<std::size_t>(maxDepth)) != simdjson::SUCCESS)
        return fail("The text is too large to read.", "json.size");
    simdjson::dom::element root;
    auto error = parser.parse(text, size, copyWithPadding).get(root);
    if (error == simdjson::DEPTH_ERROR) return fail("The text is not valid JSON.", "json.depth");
    if (error) return fail("The text is not valid JSON.", "json.syntax");
    return root;
}

} // namespace

Result<simdjson::dom::element> parseJsonElements(simdjson::dom::parser& parser, std::string_view text) {
    return parseElements(parser, text.data(), text.size(), /*copyWithPadding=*/true);
}

Result<simdjson::dom::element> parseJsonElementsInPlace(simdjson::dom::parser& parser, std::string_view text,
                                                        int maxDepth) {
    return parseElements(parser, text.data(), text.size(), /*copyWithPadding=*/false, maxDepth);
}

static_assert(kReadFileSpareBytes >= simdjson::SIMDJSON_PADDING, "files read whole are parsed in place");

Result<simdjson::dom::element> parseJsonElements(simdjson::dom::parser& parser, const std::string& text) {
    // The parser reads a little past the text's end; a string with that much
    // room to spare is read where it stands rather than copied whole first.
    return parseElements(parser, text.data(), text.size(),
                         /*copyWithPadding=*/text.capacity() - text.size() < simdjson::SIMDJSON_PADDING);
}

} // namespace morvex
