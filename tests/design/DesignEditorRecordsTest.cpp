/*
 * Checks the conversion between JSON and the design editor's records in both directions, and two
 * questions asked of the results: whether an edits text holds overrides, and which layers are
 * ancestors of the selection. The JSON builders give complete valid objects, and with changes one
 * member at a time, so a rejected case has a single cause. Decoders answer with an optional that
 * is empty for bad input. Required members must be present with the right type, while optional
 * ones may be null or missing and are left out again by encode.
 */
#include "design/DesignEditorRecords.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex {
namespace {

// A row without a parent carries parentID as an explicit null, not as a missing member. The values
// of locked and effectiveLocked differ on purpose here, so a decoder that mixed them up would fail
// the snapshot test.
nlohmann::json layerJSON(const std::string& id, const nlohmann::json& parentID = nullptr) {
    return {{"id", id},
            {"name", "Layer " + id},
            {"tag", "div"},
            {"depth", 1},
            {"hidden", false},
            {"locked", false},
            {"parentID", parentID},
            {"effectiveLocked", true},
            {"hasChildren", false}};
}

// nlohmann reads a braced list as an object when every element is a pair led by a string, and as
// an array otherwise. So styles and rootStyles become objects, while selectedIDs becomes an array
// with one string.
nlohmann::json snapshotJSON() {
    return {{"layers", {layerJSON("n-1"), layerJSON("n-2", "n-1")}},
            {"selection",
             {{"id", "n-2"},
              {"name", "Title"},
              {"tag", "h1"},
              {"text", "Hello"},
              {"textSizing", "auto-width"},
              {"imageSource", nullptr},
              {"styles", {{"color", "rgba(0, 0, 0, 1)"}, {"opacity", "Mixed"}}}}},
            {"selectedIDs", {"n-2"}},
            {"ancestors", {layerJSON("n-1")}},
            {"tool", "move"},
            {"editingText", false},
            {"canUndo", true},
            {"canRedo", false},
            {"rootStyles", {{"display", "block"}}},
            {"selectionRevision", 4},
            {"looseTextSize", {120.5, 24}}};
}

// Whole numbers and the fraction 20.5 stand side by side because the coordinates need not be
// integers. The member sourceEdits is null, which makes the base object cover an absent optional.
nlohmann::json transferJSON() {
    return {{"id", "n-3"},
            {"name", "Card"},
            {"kind", "shape"},
            {"html", "<div data-morvex-node=\"n-3\"></div>"},
            {"styles", ".a{}"},
            {"sourceHTML", "<!DOCTYPE html>\n<html></html>"},
            {"sourceEdits", nullptr},
            {"sourceX", 4},
            {"sourceY", 5},
            {"x", 10},
            {"y", 20.5},
            {"width", 30},
            {"height", 40},
            {"clientX", 0},
            {"clientY", 0}};
}

// The JSON with one member set to a value (a discarded value removes it).
nlohmann::json with(nlohmann::json object, const nlohmann::json::json_pointer& at,
                    const nlohmann::json& value) {
    // Null is itself a value under test, so removal needs a different marker. For a pointer such
    // as /layers/1/id the parent is the object /layers/1, from which the key id is erased. An
    // assignment through a pointer also creates a member that did not exist, which the unknown
    // member case relies on.
    if (value.is_discarded())
        object[at.parent_pointer()].erase(at.back());
    else
        object[at] = value;
    // The object came in by value, so the caller's JSON keeps its member and can serve the next
    // case.
    return object;
}

// A discarded value differs from null and from every ordinary JSON value, so it cannot collide
// with a value that a case wants to set.
const nlohmann::json kRemoved = nlohmann::json(nlohmann::json::value_t::discarded);

TEST(DesignEditorRecordsTest, ASnapshotDecodesEveryFieldAndEncodesBackToTheSameRecord) {
    auto snapshot = decodeDesignEditorSnapshot(snapshotJSON());
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->layers.size(), 2u);
    // Row 0 has a null parent and row 1 has n-1, so both forms of the optional are checked.
    EXPECT_FALSE(snapshot->layers[0].parentID) << "null parent is absent";
    EXPECT_EQ(snapshot->layers[1].parentID, "n-1");
    EXPECT_EQ(snapshot->layers[1].depth, 1);
    EXPECT_TRUE(snapshot->layers[1].effectiveLocked);
    ASSERT_TRUE(snapshot->selection);
    EXPECT_EQ(snapshot->selection->text, "Hello");
    EXPECT_FALSE(snapshot->selection->imageSource);
    // Style values stay text, including one like Mixed that is not a CSS value.
    EXPECT_EQ(snapshot->selection->styles.at("opacity"), "Mixed");
    EXPECT_EQ(snapshot->selectionRevision, 4);
    EXPECT_EQ(snapshot->looseTextSize, (std::vector<double>{120.5, 24}));
    EXPECT_EQ(snapshot->rootStyles, (StringMap{{"display", "block"}}));

    auto encoded = encode(*snapshot);
    EXPECT_FALSE(encoded["selection"].contains("imageSource")) << "absent optionals are left out";
    EXPECT_FALSE(encoded["layers"][0].contains("parentID"));
    // Compares records, not JSON: the input held null for parentID and imageSource, and the
    // encoded form omits them, so the two JSON objects differ while the records are the same.
    EXPECT_EQ(decodeDesignEditorSnapshot(encoded), snapshot);
}

TEST(DesignEditorRecordsTest, ASnapshotMissingOrMistypingARequiredMemberDoesNotDecode) {
    using Pointer = nlohmann::json::json_pointer;
    // Each case applies one change to the valid snapshot: at says where, value is what to put
    // there or kRemoved, and decodes is whether a record should still come out.
    struct Case {
        std::string name;
        Pointer at;
        nlohmann::json value;
        bool decodes;
    };
    // Null is accepted only where a member may be absent: a null tool fails, a null selection
    // passes. A depth of 1.5 is refused, not cut to 1, and text such as "12" is not converted to a
    // number. One bad layer, ancestor or style makes the whole snapshot fail instead of being
    // skipped. Unknown members are ignored.
    const Case cases[] = {
        {"no layers", Pointer("/layers"), kRemoved, false},
        {"no selectedIDs", Pointer("/selectedIDs"), kRemoved, false},
        {"no ancestors", Pointer("/ancestors"), kRemoved, false},
        {"no tool", Pointer("/tool"), kRemoved, false},
        {"tool null", Pointer("/tool"), nullptr, false},
        {"editingText as text", Pointer("/editingText"), "false", false},
        {"canRedo missing", Pointer("/canRedo"), kRemoved, false},
        {"a layer without its id", Pointer("/layers/1/id"), kRemoved, false},
        {"a layer with a fractional depth", Pointer("/layers/0/depth"), 1.5, false},
        {"an ancestor without hasChildren", Pointer("/ancestors/0/hasChildren"), kRemoved, false},
        {"a selection without styles", Pointer("/selection/styles"), kRemoved, false},
        {"a style that is not text", Pointer("/selection/styles/opacity"), 1, false},
        {"looseTextSize with text", Pointer("/looseTextSize/0"), "12", false},
        {"selection null", Pointer("/selection"), nullptr, true},
        {"selection missing", Pointer("/selection"), kRemoved, true},
        {"rootStyles null", Pointer("/rootStyles"), nullptr, true},
        {"selectionRevision missing", Pointer("/selectionRevision"), kRemoved, true},
        {"looseTextSize null", Pointer("/looseTextSize"), nullptr, true},
        {"a layer's parent missing", Pointer("/layers/1/parentID"), kRemoved, true},
        {"an unknown member", Pointer("/somethingNew"), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDesignEditorSnapshot(with(snapshotJSON(), c.at, c.value)).has_value(), c.decodes);
    }
    // JSON that is not an object gives an empty result, not an exception.
    EXPECT_FALSE(decodeDesignEditorSnapshot(nlohmann::json::array()));
    EXPECT_FALSE(decodeDesignEditorSnapshot("snapshot"));
}

TEST(DesignEditorRecordsTest, SnapshotsDifferingInAnyFieldAreNotEqual) {
    // Dereferencing without a check relies on the builder's JSON being valid, which the first test
    // establishes.
    auto base = *decodeDesignEditorSnapshot(snapshotJSON());
    EXPECT_EQ(base, *decodeDesignEditorSnapshot(snapshotJSON()));
    auto revision = base;
    revision.selectionRevision = 5;
    // Changes one entry in a map inside the optional selection, so equality has to look all the
    // way down.
    auto style = base;
    style.selection->styles["opacity"] = "0.5";
    auto order = base;
    order.selectedIDs = {"n-1", "n-2"};
    // Holds the same two ids as order, the other way round, so the order of selection counts in
    // the comparison.
    auto reordered = order;
    reordered.selectedIDs = {"n-2", "n-1"};
    EXPECT_NE(base, revision);
    EXPECT_NE(base, style);
    EXPECT_NE(order, reordered);
}

TEST(DesignEditorRecordsTest, HistoryStatesNeedOnlyTheirIdsAndCompareThemInOrder) {
    auto onlyIDs = decodeDesignHistoryState({{"ids", {"a", "b"}}});
    ASSERT_TRUE(onlyIDs);
    EXPECT_EQ(*onlyIDs, (DesignHistoryState{.ids = {"a", "b"}}));
    // The members that were never set do not appear as nulls; the output has ids alone.
    EXPECT_EQ(encode(*onlyIDs), (nlohmann::json{{"ids", {"a", "b"}}}));
    EXPECT_NE(*onlyIDs, (DesignHistoryState{.ids = {"b", "a"}}));

    struct Case {
        std::string name;
        nlohmann::json value;
        std::optional<DesignHistoryState> expected;
    };
    // An empty ids list is valid, but a null or missing one is not, and a single number among the
    // ids spoils the state. The last expected value is filled by position, so it depends on the
    // member order html, documentHTML, rootStyle, edits, ids, scope.
    const Case cases[] = {
        {"no ids", {{"html", "<p></p>"}}, std::nullopt},
        {"ids null", {{"ids", nullptr}}, std::nullopt},
        {"ids not all text", {{"ids", {"a", 1}}}, std::nullopt},
        {"nulls are absent",
         {{"ids", nlohmann::json::array()}, {"html", nullptr}, {"edits", nullptr}, {"scope", "s"}},
         DesignHistoryState{.scope = "s"}},
        {"every field",
         {{"ids", {"x"}},
          {"html", "<p></p>"},
          {"documentHTML", "<!DOCTYPE html>"},
          {"rootStyle", "color: red"},
          {"edits", "{}"},
          {"scope", "n-0"}},
         DesignHistoryState{"<p></p>", "<!DOCTYPE html>", "color: red", "{}", {"x"}, "n-0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeDesignHistoryState(c.value);
        EXPECT_EQ(decoded, c.expected);
        // The rejected cases have no record to encode, so the round trip is tried only for the
        // others.
        if (decoded) {
            EXPECT_EQ(decodeDesignHistoryState(encode(*decoded)), decoded);
        }
    }
}

TEST(DesignEditorRecordsTest, ATransactionNeedsBothStatesAndItsName) {
    nlohmann::json transaction = {
        {"before", {{"ids", {"a"}}}}, {"after", {{"ids", {"b"}}}}, {"name", "Move"}};
    auto decoded = decodeDesignHistoryTransaction(transaction);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, "Move");
    EXPECT_EQ(decoded->after.ids, std::vector<std::string>{"b"});
    // The JSON itself can be compared here, because the input has no nulls or unknown members that
    // encoding would drop.
    EXPECT_EQ(encode(*decoded), transaction);

    using Pointer = nlohmann::json::json_pointer;
    // The last pointer reaches into a nested state: a state that does not decode makes its
    // transaction fail too.
    for (const auto* at : {"/before", "/after", "/name", "/before/ids"}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(decodeDesignHistoryTransaction(with(transaction, Pointer(at), kRemoved)));
    }
    EXPECT_FALSE(decodeDesignHistoryTransaction(with(transaction, Pointer("/after"), nullptr)));
}

TEST(DesignEditorRecordsTest, TransfersDecodeOnlyKnownKindsAndTakeNullAsAbsent) {
    auto transfer = decodeHTMLLayerTransfer(transferJSON());
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->kind, HTMLCanvasKind::shape);
    EXPECT_EQ(transfer->sourceX, 4);
    EXPECT_FALSE(transfer->sourceEdits);
    EXPECT_EQ(transfer->y, 20.5);
    // The round trip goes through records because the input's null sourceEdits is not written out
    // again.
    EXPECT_EQ(decodeHTMLLayerTransfer(encode(*transfer)), transfer);
    EXPECT_EQ(encode(*transfer)["kind"], "shape");

    using Pointer = nlohmann::json::json_pointer;
    struct Case {
        std::string name;
        Pointer at;
        nlohmann::json value;
        bool decodes;
    };
    // Kinds match by exact lower-case name, so Frame is refused. An empty id passes, since only
    // its presence and type are checked. Of the coordinates in this table, sourceX and sourceY may
    // be absent, while width and clientY may not be missing or text.
    const Case cases[] = {
        {"kind button", Pointer("/kind"), "button", false},
        {"kind upper-case", Pointer("/kind"), "Frame", false},
        {"kind missing", Pointer("/kind"), kRemoved, false},
        {"no sourceHTML", Pointer("/sourceHTML"), kRemoved, false},
        {"no clientY", Pointer("/clientY"), kRemoved, false},
        {"width as text", Pointer("/width"), "30", false},
        {"id empty", Pointer("/id"), "", true},
        {"sourceX null", Pointer("/sourceX"), nullptr, true},
        {"sourceY missing", Pointer("/sourceY"), kRemoved, true},
        {"kind frame", Pointer("/kind"), "frame", true},
        {"kind component", Pointer("/kind"), "component", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeHTMLLayerTransfer(with(transferJSON(), c.at, c.value));
        EXPECT_EQ(decoded.has_value(), c.decodes);
        // Decoding alone would not show whether null became an absent value or 0, so this case
        // looks at the field.
        if (decoded && c.name == "sourceX null") {
            EXPECT_FALSE(decoded->sourceX);
        }
    }
}

TEST(DesignEditorRecordsTest, ImportsNeedTheirDocumentAndTakeNullEditsAsAbsent) {
    auto placed =
        decodeHTMLLayerImport({{"html", "<!DOCTYPE html>\n"}, {"edits", nullptr}, {"selectedID", "n-9"}});
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->edits);
    EXPECT_EQ(placed->selectedID, "n-9");
    // The null edits are gone from the output, while html keeps its trailing line break unchanged.
    EXPECT_EQ(encode(*placed), (nlohmann::json{{"html", "<!DOCTYPE html>\n"}, {"selectedID", "n-9"}}));
    EXPECT_FALSE(decodeHTMLLayerImport({{"edits", "{}"}}));
    EXPECT_FALSE(decodeHTMLLayerImport({{"html", 3}}));
}

TEST(DesignEditorRecordsTest, VisualOverridesNeedANodeOrARemoval) {
    struct Case {
        std::string edits;
        bool overrides;
    };
    // Text that is empty, malformed or not an object counts as having no overrides. Both members
    // must be arrays: a filled object for nodes or a plain string for removed does not count. The
    // entries themselves are not examined, so a nodes list holding just null is enough, and
    // version may be missing.
    const Case cases[] = {
        {"", false},
        {"not json", false},
        {"[1]", false},
        {R"({"version":1,"nodes":[],"removed":[]})", false},
        {R"({"version":1})", false},
        {R"({"version":1,"nodes":{"a":1},"removed":"n-0"})", false},
        {R"({"version":1,"nodes":[],"removed":["n-0"]})", true},
        {R"({"version":1,"nodes":[{"id":"n-1","tag":"div"}],"removed":[]})", true},
        {R"({"nodes":[null]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits);
        EXPECT_EQ(hasVisualOverrides(c.edits), c.overrides);
    }
}

TEST(DesignEditorRecordsTest, AncestorsOfTheSelectionFollowParentsUpToTheRoot) {
    // Sets just the two members that matter for walking up the parents; the rest keep their
    // defaults.
    auto row = [](std::string id, std::optional<std::string> parent) {
        return DesignEditorLayer{.id = std::move(id), .parentID = std::move(parent)};
    };
    struct Case {
        std::string name;
        std::vector<DesignEditorLayer> layers;
        std::vector<std::string> selected;
        std::set<std::string> ancestors;
    };
    // In the chain, c leads to b, a and root; root is included because a names it, and the walk
    // ends there as it has no row. In the first cycle, a leads to b and c and stops on returning
    // to a, which is not its own ancestor. From x the walk adds a and b, then meets a again and
    // stops. A selected layer appears in the result only when another selected layer lies below
    // it.
    const Case cases[] = {
        {"nothing selected", {row("a", "root")}, {}, {}},
        {"a chain to a root without a row",
         {row("a", "root"), row("b", "a"), row("c", "b")},
         {"c"},
         {"b", "a", "root"}},
        {"two selections share ancestors",
         {row("a", std::nullopt), row("b", "a"), row("c", "a")},
         {"b", "c"},
         {"a"}},
        {"a selected ancestor of another is included",
         {row("a", std::nullopt), row("b", "a"), row("c", "b")},
         {"b", "c"},
         {"a", "b"}},
        {"a selected id without a row", {row("a", std::nullopt)}, {"gone"}, {}},
        {"a cycle stops where it began", {row("a", "b"), row("b", "c"), row("c", "a")}, {"a"}, {"b", "c"}},
        {"a cycle above the selection", {row("x", "a"), row("a", "b"), row("b", "a")}, {"x"}, {"a", "b"}},
        {"a row that is its own parent", {row("a", "a")}, {"a"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignEditorSnapshot snapshot;
        snapshot.layers = c.layers;
        snapshot.selectedIDs = c.selected;
        EXPECT_EQ(snapshot.selectedAncestorIDs(), c.ancestors);
    }
}

} // namespace
} // namespace morvex
