/*
 * Pins the tool catalogue as data: its size and order, the JSON shape of its records, selected
 * argument schemas and description texts, and the mapping from tool names to groups. Tests reach
 * single records through two helpers: record looks them up in a cached map of key-sorted copies,
 * while propertyNames walks the catalogue itself so that declaration order survives. The last two
 * tests check grouping, first on single names and then as totals over the catalogue.
 */
#include "mcp/ToolCatalog.h"

#include "mcp/ToolGroups.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace morvex {
namespace {

// Returns a reference into a map that is built on the first call and kept until the program ends,
// so callers may hold it. The name must be in the catalogue, since the lookup result is
// dereferenced directly.
const nlohmann::json& record(std::string_view name) {
    static const std::map<std::string, nlohmann::json, std::less<>> records = [] {
        std::map<std::string, nlohmann::json, std::less<>> byName;
        // Converting to nlohmann::json sorts the object keys, so later comparisons do not depend
        // on the order in which the catalogue wrote them.
        for (const auto& entry : toolCatalog())
            byName[entry["name"].get<std::string>()] = nlohmann::json(entry);
        return byName;
    }();
    return records.find(name)->second;
}

// Lists a tool's properties in the order the catalogue declares them; a copy from record would
// give them alphabetically, with documentId before title. The tool must exist in the catalogue.
std::vector<std::string> propertyNames(std::string_view tool) {
    std::vector<std::string> names;
    const auto& catalogRecord =
        *std::ranges::find_if(toolCatalog(), [&](const auto& entry) { return entry["name"] == tool; });
    for (const auto& [name, _] : catalogRecord["inputSchema"]["properties"].items())
        names.push_back(name);
    return names;
}

TEST(ToolCatalogTest, HoldsFiftyTwoUniqueToolsInCatalogueOrder) {
    // Fatal, because the loop below uses positions from toolCatalog to index toolNames, and a
    // shorter name list would be read out of range.
    ASSERT_EQ(toolCatalog().size(), 52u);
    ASSERT_EQ(toolNames().size(), 52u);
    std::set<std::string> unique;
    for (std::size_t i = 0; i < toolCatalog().size(); ++i) {
        EXPECT_EQ(toolCatalog()[i]["name"], toolNames()[i]);
        unique.insert(toolCatalog()[i]["name"].get<std::string>());
    }
    EXPECT_EQ(unique.size(), 52u);
    // Absolute positions are checked too, because the loop above would still pass if both lists
    // were reordered together.
    EXPECT_EQ(toolNames().front(), "canvas_publish_web");
    EXPECT_EQ(toolNames()[1], "agent_bootstrap");
    EXPECT_EQ(toolNames()[35], "canvas_resolve_reference");
    EXPECT_EQ(toolNames().back(), "storybook_open_source");
}

TEST(ToolCatalogTest, EveryRecordHasTheSameShape) {
    // The key comparison below is exact, so it also fails if a tool outside this set gains
    // annotations.
    const std::set<std::string> readOnly = {"agent_bootstrap", "agent_discover_tools", "documents_list"};
    for (const auto& entry : toolCatalog()) {
        auto tool = nlohmann::json(entry);
        auto name = tool["name"].get<std::string>();
        SCOPED_TRACE(name);
        std::set<std::string> keys;
        for (const auto& [key, _] : tool.items())
            keys.insert(key);
        std::set<std::string> expected = {"name", "description", "inputSchema"};
        if (readOnly.contains(name)) expected.insert("annotations");
        EXPECT_EQ(keys, expected);
        if (readOnly.contains(name)) {
            EXPECT_EQ(tool["annotations"], (nlohmann::json{{"readOnlyHint", true}}));
        }
        EXPECT_FALSE(tool["description"].get<std::string>().empty());

        const auto& schema = tool["inputSchema"];
        // Leaves room for type, properties and required alone; a top-level anyOf in a schema would
        // fail here.
        EXPECT_EQ(schema.size(), 3u);
        EXPECT_EQ(schema["type"], "object");
        EXPECT_EQ(schema["properties"]["documentId"],
                  (nlohmann::json{
                      {"type", "string"},
                      {"description", "Target document ID; omitted uses the pinned session document."}}));
        ASSERT_TRUE(schema["required"].is_array());
        for (const auto& required : schema["required"]) {
            // Every tool declares documentId but none may require it, because leaving it out
            // selects the pinned session document. The next check catches a required name that has
            // no matching property.
            EXPECT_NE(required, "documentId");
            EXPECT_TRUE(schema["properties"].contains(required.get<std::string>())) << required;
        }
    }
}

TEST(ToolCatalogTest, RequiredArgumentsFollowTheProperties) {
    struct Case {
        std::string tool;
        std::vector<std::string> required;
    };
    const Case cases[] = {
        {"canvas_clear", {}},
        {"canvas_add_design_page", {}},
        {"canvas_get_node", {"itemId", "nodeId"}},
        {"canvas_add_story", {"baseUrl", "storyId"}},
        {"canvas_edit_node", {"itemId", "operation"}},
        {"canvas_edit_nodes", {"itemId", "updates"}},
        {"canvas_export_html", {"itemId", "path"}},
        {"canvas_reparent_node", {"frameId", "nodeId"}},
        {"canvas_publish_web", {"publish"}},
        {"comments_reply", {"commentId", "text"}},
        {"workspace_connect", {"rootPath"}},
        {"storybook_open_source", {"storyId"}},
    };
    // JSON arrays compare by position, so the order of the required names counts as well. An empty
    // vector becomes [], which means that canvas_clear must hold an empty array rather than omit
    // the field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(record(c.tool)["inputSchema"]["required"], nlohmann::json(c.required));
    }
}

// A tool drops out of this list as soon as it gains a second property. Matches are collected in
// catalogue order, which the expected list has to follow.
TEST(ToolCatalogTest, TenToolsTakeOnlyADocument) {
    std::vector<std::string> bare;
    for (auto name : toolNames())
        if (propertyNames(name) == std::vector<std::string>{"documentId"}) bare.emplace_back(name);
    EXPECT_EQ(bare,
              (std::vector<std::string>{"canvas_clear", "canvas_fit_all", "canvas_get_selection",
                                        "workspace_disconnect", "workspace_status", "workspace_outdated",
                                        "workspace_diff", "workspace_start_storybook",
                                        "workspace_stop_storybook", "workspace_prepare_design_pages"}));
}

TEST(ToolCatalogTest, ToolsThatPlaceAnItemTakeThePlacementFirst) {
    struct Case {
        std::string tool;
        std::vector<std::string> properties;
    };
    // Title and the four placement fields open each list and documentId closes it, with the tool's
    // own arguments between them. The check is positional and relies on propertyNames keeping the
    // declared order.
    const Case cases[] = {
        {"canvas_add_webpage", {"title", "x", "y", "width", "height", "url", "documentId"}},
        {"canvas_add_html",
         {"title", "x", "y", "width", "height", "html", "includeOutline", "screenshot", "useDesignSystem",
          "stylesheetPath", "documentId"}},
        {"canvas_add_story",
         {"title", "x", "y", "width", "height", "baseUrl", "storyId", "args", "globals", "viewport",
          "documentId"}},
        {"canvas_add_design_page",
         {"title", "x", "y", "width", "height", "source", "slug", "globals", "documentId"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(propertyNames(c.tool), c.properties);
        for (auto placed : {"x", "y", "width", "height"})
            EXPECT_EQ(record(c.tool)["inputSchema"]["properties"][placed],
                      (nlohmann::json{{"type", "number"}}));
    }
}

TEST(ToolCatalogTest, EditBatchesNameEachTargetByIdOrSelector) {
    const auto& updates = record("canvas_edit_nodes")["inputSchema"]["properties"]["updates"];
    EXPECT_EQ(updates["type"], "array");
    EXPECT_EQ(updates["minItems"], 1);
    EXPECT_EQ(updates["maxItems"], 100);
    const auto& update = updates["items"];
    EXPECT_EQ(update["required"], (nlohmann::json{"operation"}));
    // Under this anyOf an update may carry nodeId, selector or both, but not neither.
    EXPECT_EQ(update["anyOf"],
              (nlohmann::json::parse(R"([{"required":["nodeId"]},{"required":["selector"]}])")));
    // The batch index has no lower bound, unlike the one of canvas_edit_node below, which sets a
    // minimum of 0.
    EXPECT_EQ(update["properties"]["index"], (nlohmann::json{{"type", "integer"}}));
    EXPECT_EQ(update["properties"]["styles"],
              (nlohmann::json::parse(R"({"type":"object","additionalProperties":{"type":"string"}})")));
    // Both edit tools are compared with this one list, so a new operation has to reach the batch
    // and the single schema together. The line break inside the raw string is plain JSON
    // whitespace.
    auto operations =
        nlohmann::json::parse(R"(["replace","insert-before","insert-after","insert-children","text",
        "styles","delete","duplicate","move","rename","select","image"])");
    EXPECT_EQ(update["properties"]["operation"]["enum"], operations);

    const auto& single = record("canvas_edit_node")["inputSchema"];
    EXPECT_EQ(single["properties"]["operation"]["enum"], operations);
    EXPECT_EQ(single["properties"]["index"], (nlohmann::json{{"type", "integer"}, {"minimum", 0}}));
    EXPECT_FALSE(single.contains("anyOf"));
}

TEST(ToolCatalogTest, BoundsAreWholeNumbers) {
    struct Case {
        std::string tool;
        std::string property;
        nlohmann::json schema;
    };
    const Case cases[] = {
        {"agent_bootstrap", "offset", {{"type", "integer"}, {"minimum", 0}}},
        {"agent_bootstrap", "limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 20}}},
        {"canvas_performance", "steps", {{"type", "integer"}, {"minimum", 6}, {"maximum", 1200}}},
        {"storybook_list_stories", "limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 200}}},
        {"canvas_get_outline", "limit", {{"type", "number"}}},
        {"canvas_layout", "columns", {{"type", "integer"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + "." + c.property);
        const auto& schema = record(c.tool)["inputSchema"]["properties"][c.property];
        EXPECT_EQ(schema, c.schema);
        // Equality alone is not enough: nlohmann treats 20 and 20.0 as equal, so a bound stored as
        // floating point would pass the comparison above. The contains test comes first because
        // reading an absent key of a const object is not allowed.
        for (auto bound : {"minimum", "maximum"})
            if (schema.contains(bound)) {
                EXPECT_TRUE(schema[bound].is_number_integer());
            }
    }
    // The enum must match toolGroupNames in content and order, so a change to the groups has to
    // show up in the schema.
    EXPECT_EQ(record("agent_discover_tools")["inputSchema"]["properties"]["group"]["enum"],
              nlohmann::json(toolGroupNames()));
}

TEST(ToolCatalogTest, DescriptionsKeepTheirTypography) {
    struct Case {
        std::string tool;
        std::string part;
    };
    const Case cases[] = {
        {"canvas_import_image",
         "Import a local image file into Morvex\u2019s content-addressed asset store."},
        {"workspace_disconnect", "stopping only this canvas\u2019s Morvex-managed server."},
        {"canvas_publish_web", "to the document's workspace."},
        {"canvas_get_screenshot",
         "(timeoutSeconds 0.1\u201330, default 10); waitMilliseconds adds 0\u201310000 ms."},
        {"canvas_edit_nodes", "Atomically apply 1\u2013100 edits with one Undo step."},
        {"canvas_get_state", "Return {documentId, items} geometry;"},
        {"canvas_clear", "Remove every item from the current canvas."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_NE(record(c.tool)["description"].get<std::string>().find(c.part), std::string::npos);
    }
    EXPECT_EQ(record("canvas_add_story")["description"], "Add a live Storybook story artboard.");
}

TEST(ToolGroupsTest, GroupsByTheFirstMatchingRule) {
    struct Case {
        std::string tool;
        std::string group;
    };
    // Grouping works on the name alone, and even the empty string gets a group. The canvas_ prefix
    // does not decide it, as such names spread over core, react, inspection and html. Case
    // matters: canvas_get_state is inspection, while Canvas_get_state lands in html.
    const Case cases[] = {
        {"canvas_update_frame", "core"},
        {"agent_anything", "core"},
        {"documents_list", "core"},
        {"workspace_prepare_design_pages", "workspace"},
        {"storybook_list_stories", "storybook"},
        {"canvas_add_design_page", "react"},
        {"canvas_update_story", "react"},
        {"canvas_set_globals", "react"},
        {"canvas_get_state", "inspection"},
        {"canvas_performance", "inspection"},
        {"canvas_resolve_reference", "inspection"},
        {"canvas_publish_web", "html"},
        {"canvas_add_node", "html"},
        {"Canvas_get_state", "html"},
        {"comments_list", "comments"},
        {"", "html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(toolGroup(c.tool), c.group);
    }
}

TEST(ToolGroupsTest, SummariesCountTheCatalogue) {
    auto summaries = toolGroupSummaries();
    std::vector<std::pair<std::string, int>> counts;
    for (const auto& summary : summaries) {
        EXPECT_EQ(summary.size(), 3u);
        EXPECT_FALSE(summary["summary"].get<std::string>().empty());
        counts.emplace_back(summary["name"], summary["count"]);
    }
    // The counts add up to the catalogue size, 12 + 9 + 10 + 5 + 5 + 8 + 3 = 52, and the vector
    // also fixes the order of the groups.
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, int>>{{"core", 12},
                                                                {"inspection", 9},
                                                                {"html", 10},
                                                                {"react", 5},
                                                                {"comments", 5},
                                                                {"workspace", 8},
                                                                {"storybook", 3}}));
    EXPECT_EQ(summaries[1]["summary"], "Selection, screenshots and DOM reads");
    EXPECT_EQ(toolGroupGuidance("comments"),
              "Read comments, implement requested feedback, then resolve completed threads.");
    // A name that matches no group gives an empty result; the capital C is enough to miss
    // comments.
    EXPECT_FALSE(toolGroupGuidance("Comments"));
}

} // namespace
} // namespace morvex
