/*
 * Drives the design-page tools through the server and checks a page's whole path: source check,
 * slug and folder, files on disk, index wait, render, and the receipt or error that ends the call.
 * The fixture registers the tools with services that answer from its own fields, so a test steers
 * a step by setting a field before the call and afterwards reads what that step was given. Files
 * are written by the real materializer into a temporary project, which lets tests compare the
 * model with the disk. A second writer holds writes back to test overlapping adds, and the last
 * test checks the preview URL without a server.
 */
#include "mcp/tools/DesignPageTools.h"

#include "designpages/DesignPageMaterializer.h"
#include "designpages/DesignPagePreviewURL.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "platform/AtomicFile.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceError.h"
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace morvex::test {

namespace {

namespace fs = std::filesystem;

// The index has no entries, yet the tools report the page as indexed: a successful answer from
// awaitIndex settles it, not a story found in this text.
const std::string kIndex = R"({"v":5,"entries":{}})";
// Much shorter than the 317-byte default source, so a page still holding the default cannot
// compare equal to it.
const std::string kPageSource = "export function Page() { return <p>Hi</p> }";

// The design-page tools over a connected project, with stand-ins for the
// project's compiler, its Storybook index and the off-screen render. Each
// stand-in answers at once unless a test gives it something else to do.
class DesignPageToolsTest : public CanvasToolsTest {
  protected:
    // The lambdas capture the fixture itself and read its fields when they are called, so a test
    // can set a hook or a failure long after the tools were registered.
    DesignPageToolsTest() : project(makeTempFolder("design-project")) {
        model.setDesignPageWriter(std::make_unique<DesignPageMaterializer>());
        connection = WorkspaceConnection{
            "design-project", project.string(), std::nullopt, ".", "http://127.0.0.1:6006", {}};
        model.connectWorkspace(connection);
        DesignPageToolServices services;
        services.checkSource = [this](std::string source, std::map<std::string, std::string> files,
                                      fs::path root, DesignPageToolServices::SourceCheckDone done) {
            // Recorded before the hook and the failure branch, so a refused source is in the list
            // as well.
            checkedSources.push_back(source);
            checkedFiles = std::move(files);
            EXPECT_EQ(root, storybookRootURL(connection));
            // The tool is waiting for the check at this point, so an edit made by the hook falls
            // between the start of the request and its write.
            if (duringSourceCheck) duringSourceCheck();
            // The source text itself picks the outcome: any source containing these words fails
            // with a compiler-style message, which the tool must hand on unchanged.
            if (source.find("syntax error") != std::string::npos)
                return done(fail("Page.tsx(1,1): error TS1005: ';' expected."));
            done("typescript");
        };
        services.awaitIndex = [this](McpDocument&, const WorkspaceConnection&, const fs::path& designRoot,
                                     double timeout, std::function<void(Result<std::string>)> done) {
            EXPECT_EQ(designRoot, model.designPageRoot());
            EXPECT_EQ(timeout, 8);
            // The error is copied and stays set, so each later wait fails too until the test
            // resets it.
            if (indexFailure) return done(std::unexpected(*indexFailure));
            done(kIndex);
        };
        services.checkRender = [this](McpDocument&, const CanvasNode& item, const std::string& url,
                                      double timeout, std::function<void(Result<void>)> done) {
            // URL and item are noted before the outcome is chosen, so a page whose render fails is
            // still listed as tried.
            renderedURLs.push_back(url);
            renderedItems.push_back(item.id);
            EXPECT_EQ(timeout, 20);
            // Runs before the render is answered, so an edit here makes the page differ from the
            // one being verified.
            if (duringRender) duringRender(item);
            if (renderFailures.contains(item.id)) return done(fail(renderFailures[item.id]));
            done({});
        };
        registerDesignPageTools(endpoint.server.tools(), std::move(services));
    }

    // Takes the final slug, not the title: "Button Local" must be asked for as "button-local".
    fs::path pageFolder(const std::string& slug) const {
        return DesignPageMaterializer::pagesFolder(model.designPageRoot()) / slug;
    }
    // Both lookups are dereferenced unchecked, so the id must belong to an existing design page.
    LiveDesignPageContent pageOf(const Uuid& id) const { return *designPageContent(*item(id)); }
    // If the receipt has no readable itemId, this returns a default Uuid and does not stop the
    // test, so a failed add may first show in a later expectation.
    Uuid addPage(const nlohmann::json& arguments = nlohmann::json::object()) {
        auto receipt = answer("canvas_add_design_page", arguments);
        return Uuid::parse(receipt.value("itemId", "")).value_or(Uuid());
    }

    fs::path project;
    WorkspaceConnection connection;
    // Grows with every check, the adds included, so the latest request is at the back.
    std::vector<std::string> checkedSources;
    // Replaced on each check, so it holds the files of the latest request only.
    std::map<std::string, std::string> checkedFiles;
    std::function<void()> duringSourceCheck;
    std::optional<Error> indexFailure;
    std::function<void(const CanvasNode&)> duringRender;
    // Keyed by item, so one page in a run can fail while its neighbours pass.
    std::map<Uuid, std::string> renderFailures;
    std::vector<std::string> renderedURLs;
    std::vector<Uuid> renderedItems;
};

TEST_F(DesignPageToolsTest, AddWithoutArgumentsWritesTheDefaultPageAndAnswersItsReceipt) {
    auto receipt = answer("canvas_add_design_page");

    auto id = Uuid::parse(receipt.value("itemId", ""));
    ASSERT_TRUE(id);
    auto node = *item(*id);
    EXPECT_EQ(node.title, "Design page");
    // Position and size with no arguments given: x 80, y 80, width 1280, height 900.
    EXPECT_EQ((std::array{node.x, node.y, node.width, node.height}), (std::array{80.0, 80.0, 1280.0, 900.0}));
    auto page = pageOf(*id);
    EXPECT_EQ(page.slug, "design-page");
    EXPECT_EQ(page.storyTitle, "Design pages/Design page");
    EXPECT_EQ(page.storyID, designPagesHarnessStoryID());
    EXPECT_EQ(page.baseURL, "http://127.0.0.1:6006");
    // Pins the default source by its length, so an edit to that text has to change this number
    // too.
    EXPECT_EQ(page.source.size(), 317u);
    // The optional fields stay unset; they are not filled with empty values.
    EXPECT_FALSE(page.kind || page.files || page.globals);

    auto module = pageFolder("design-page") / "Page.tsx";
    EXPECT_EQ(readFile(module).value_or(""), page.source);
    // The receipt is compared as a whole, so an extra key fails as surely as a missing one. It has
    // twelve keys, the count that the update test relies on for canvas_update_html.
    EXPECT_EQ(receipt,
              nlohmann::json({
                  {"itemId", id->toString()},
                  {"documentId", model.documentID().toString()},
                  {"slug", "design-page"},
                  {"modulePath", module.string()},
                  {"storybookRoot", storybookRootURL(connection).string()},
                  {"storyId", designPagesHarnessStoryID()},
                  {"syntaxValidation", "typescript"},
                  {"hasVisualOverrides", false},
                  {"previewIndexed", true},
                  {"previewRendered", true},
                  {"verificationScope",
                   "mounted; use canvas_get_screenshot with waitForSelector to verify intended state"},
                  {"previewUrl", renderedURLs.at(0)},
              }));
    // The URL opens the shared harness story; which page it shows is carried by the args part
    // checked next.
    EXPECT_NE(renderedURLs[0].find("/iframe.html?id=" + designPagesHarnessStoryID()), std::string::npos);
    EXPECT_NE(renderedURLs[0].find("args=page:design-page"), std::string::npos);
    // One mark sets the item pending and one clears it, in that order, so a verified page does not
    // stay pending.
    EXPECT_EQ(document->view.pendingMarks, (std::vector<std::pair<bool, Uuid>>{{true, *id}, {false, *id}}));
}

TEST_F(DesignPageToolsTest, SlugsStayUniqueAcrossEveryCanvasPageAndSizesDefaultPerSide) {
    addPage({{"title", "Button Local"}});
    // A design page of another canvas page writes the same folder: its slug counts too.
    auto first = model.selectedPageID();
    // Selects a new, empty canvas page, so the next add cannot see the first design page among the
    // items shown.
    model.selectPage(model.addPage());
    addPage({{"title", "Button Local"}});
    model.selectPage(first);
    // An explicit slug wins over the title, and it is normalised and numbered the same way.
    // "Button Local" becomes button-local; that and button-local-2 are taken, so this page gets
    // button-local-3 although its title is "Other".
    auto third = addPage({{"slug", "Button Local"}, {"title", "Other"}, {"width", 300}, {"x", 10}});

    EXPECT_EQ(pageOf(third).slug, "button-local-3");
    // Each side falls back by itself: width 300 was given and height stays 900, x 10 was given and
    // y stays 80.
    EXPECT_EQ(item(third)->width, 300);
    EXPECT_EQ(item(third)->height, 900);
    EXPECT_EQ(item(third)->x, 10);
    EXPECT_EQ(item(third)->y, 80);
    for (const char* slug : {"button-local", "button-local-2", "button-local-3"})
        EXPECT_TRUE(fs::exists(pageFolder(slug) / "Page.tsx")) << slug;
}

TEST_F(DesignPageToolsTest, RefusalsNameTheirCauseAndWriteNothing) {
    // A real item of the wrong kind. It must be refused with the same words as an unknown id.
    auto html = document->addFrame("Frame");
    struct Case {
        const char* tool;
        nlohmann::json arguments;
        std::string message;
    };
    // The cases run from a missing id through a malformed, an unknown and a wrong-kind id to a
    // source that fails its check, the last being the one that gets furthest.
    const Case cases[] = {
        {"canvas_update_design_page", nlohmann::json::object(), "Missing itemId"},
        {"canvas_update_design_page", {{"itemId", "not-a-uuid"}}, "No live design page with that itemId"},
        {"canvas_update_design_page",
         {{"itemId", Uuid::random().toString()}},
         "No live design page with that itemId"},
        {"canvas_update_design_page", {{"itemId", html.toString()}}, "No live design page with that itemId"},
        {"canvas_add_design_page",
         {{"source", "syntax error"}},
         "Page.tsx(1,1): error TS1005: ';' expected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(failure(c.tool, c.arguments), c.message);
    }
    // The one item is the frame added above, so the add with the failing source left no node
    // behind.
    EXPECT_EQ(model.items().size(), 1u);
    // Not even the parent folder exists: the source check has to finish before the first write.
    EXPECT_FALSE(fs::exists(DesignPageMaterializer::pagesFolder(model.designPageRoot())));

    model.connectWorkspace(std::nullopt);
    EXPECT_EQ(failure("canvas_add_design_page"),
              "Connect a workspace first so live design pages can import real components.");
}

TEST_F(DesignPageToolsTest, UpdateReplacesSourceFilesAndOverridesAsOneUndoStep) {
    auto id = addPage({{"title", "Checkout"}});
    // Puts a file into the model directly, so the update meets one that its own request does not
    // mention.
    model.updateDesignPageContent(id, [](LiveDesignPageContent& page) {
        page.files = BytesMap{{"fork/Keep.tsx", "export const Keep = 1"}};
    });
    // One edited node gives resetVisualEdits something to clear; without it the reset would pass
    // by doing nothing.
    model.updateDesignEdits(id, R"({"version":1,"nodes":[{"id":"a"}],"removed":[]})");

    // The new source is passed as "html" here and as "source" in other tests; both names must
    // reach the same field.
    auto receipt = answer("canvas_update_design_page", {{"itemId", id.toString()},
                                                        {"html", kPageSource},
                                                        {"files", {{"fork/New.tsx", "export const New = 2"}}},
                                                        {"globals", {{"theme", "dark"}}},
                                                        {"resetVisualEdits", true},
                                                        {"title", "Checkout v2"}});

    EXPECT_EQ(receipt["hasVisualOverrides"], false);
    EXPECT_EQ(checkedSources.back(), kPageSource);
    // The check is given the files named in the request, without the stored fork/Keep.tsx.
    EXPECT_EQ(checkedFiles, (std::map<std::string, std::string>{{"fork/New.tsx", "export const New = 2"}}));
    auto page = pageOf(id);
    EXPECT_EQ(page.source, kPageSource);
    // Files are merged by key: New.tsx is added and Keep.tsx, which the request left out,
    // survives.
    EXPECT_EQ(page.files, (BytesMap{{"fork/Keep.tsx", "export const Keep = 1"},
                                    {"fork/New.tsx", "export const New = 2"}}));
    EXPECT_EQ(page.globals, (StringMap{{"theme", "dark"}}));
    EXPECT_EQ(item(id)->title, "Checkout v2");
    // A reset leaves the edit document in place with an empty node list; the field is not removed.
    EXPECT_EQ(item(id)->designEdits, R"({"version":1,"nodes":[],"removed":[]})");
    // The title is now "Checkout v2" but the folder is still "checkout": renaming a page must not
    // move its files.
    EXPECT_EQ(readFile(pageFolder("checkout") / "fork" / "New.tsx").value_or(""), "export const New = 2");
    EXPECT_EQ(readFile(pageFolder("checkout") / "Page.tsx").value_or(""), kPageSource);
    EXPECT_NE(receipt["previewUrl"].get<std::string>().find("globals=theme:dark"), std::string::npos);

    EXPECT_EQ(document->store().history().undoActionName(), "Update design page");
    // A single undo has to take back title and source together; two steps would leave one of them
    // changed.
    document->store().undo();
    EXPECT_EQ(item(id)->title, "Checkout");
    EXPECT_NE(pageOf(id).source, kPageSource);

    // canvas_update_html on a design page is the same road, with the same receipt.
    auto viaHTML =
        answer("canvas_update_html", {{"itemId", id.toString()}, {"html", "export function Page() {}"}});
    // The twelve keys of a design-page receipt, as spelled out in the first test.
    EXPECT_EQ(viaHTML.size(), 12u);
    EXPECT_EQ(pageOf(id).source, "export function Page() {}");
}

TEST_F(DesignPageToolsTest, HostileFileKeysAreRefusedBeforeAnythingIsWritten) {
    auto id = addPage({{"title", "Safe"}});
    auto before = pageOf(id);
    // The source in this request would pass by itself, so the refusal comes from the file key
    // alone. It turns down the whole update: the good source must reach neither the model nor the
    // disk.
    auto message =
        failure("canvas_update_design_page",
                {{"itemId", id.toString()}, {"source", kPageSource}, {"files", {{"../../escape.tsx", "x"}}}});
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(pageOf(id).source, before.source);
    EXPECT_NE(readFile(pageFolder("safe") / "Page.tsx").value_or(""), kPageSource);
    EXPECT_FALSE(fs::exists(model.designPageRoot() / ".morvex" / "escape.tsx"));
}

TEST_F(DesignPageToolsTest, AnEditDuringTheSourceCheckRefusesTheUpdateRetryably) {
    auto id = addPage({{"title", "Race"}});
    auto written = readFile(pageFolder("race") / "Page.tsx").value_or("");
    // Changes the page while its update waits for the source check. Going on would overwrite this
    // edit, so the tool has to compare the page again once the check is done.
    duringSourceCheck = [&] {
        model.updateDesignPageContent(id, [](auto& page) { page.source = "user edit"; });
    };

    // Uses callError to get the whole error, since the code and the retry flag matter here as much
    // as the message.
    auto error =
        endpoint.callError("canvas_update_design_page", {{"itemId", id.toString()}, {"source", kPageSource}});

    EXPECT_EQ(error["message"], "The page changed during syntax validation; retry the request.");
    EXPECT_EQ(error["code"], "revision_conflict");
    EXPECT_EQ(error["retryable"], true);
    // The file still has the text from the add: the refused source was not written, and the edit
    // above went into the model alone.
    EXPECT_EQ(readFile(pageFolder("race") / "Page.tsx").value_or(""), written);
}

// Writes as the application's writer does, off the main loop; here they wait
// until the test lets them run.
struct HeldDesignPageWriter final : DesignPageWriter {
    std::optional<std::filesystem::path> directory(const fs::path& root,
                                                   std::string_view slug) const override {
        return files.directory(root, slug);
    }
    Result<void> materialize(const LiveDesignPageContent& page, const fs::path& root,
                             const std::optional<fs::path>& componentRoot) override {
        // The direct calls pass straight to the real materializer; materializeLater is the one
        // that is held.
        return files.materialize(page, root, componentRoot);
    }
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>& pages, const fs::path& root,
                                const std::optional<fs::path>& componentRoot) override {
        return files.materializeAll(pages, root, componentRoot);
    }
    Result<void> remove(std::string_view slug, const fs::path& root) override {
        return files.remove(slug, root);
    }
    void materializeLater(const LiveDesignPageContent& page, const fs::path& root,
                          const std::optional<fs::path>& componentRoot, WriteDone done) override {
        // The page and both paths arrive as references that may be gone when the entry runs, so
        // the lambda copies them. The writer is captured as a bare pointer and must outlive the
        // queue's use.
        held->push_back([=, this] { done(files.materialize(page, root, componentRoot)); });
    }

    DesignPageMaterializer files;
    // Owned by the test, not by the writer, and it must be set before the first materializeLater.
    std::vector<std::function<void()>>* held;
};

TEST_F(DesignPageToolsTest, AnAddWhoseFilesAreStillBeingWrittenKeepsItsFolderFromASecondAdd) {
    std::vector<std::function<void()>> held;
    auto writer = std::make_unique<HeldDesignPageWriter>();
    writer->held = &held;
    model.setDesignPageWriter(std::move(writer));
    std::optional<McpHttpResponse> first;
    // Sends the raw request because the reply comes late: the call returns while its write is
    // still held, and the callback fills in the response afterwards.
    endpoint.server.processHttp(
        test::localRequest("POST", "/mcp",
                           nlohmann::json({{"jsonrpc", "2.0"},
                                           {"id", 3},
                                           {"method", "tools/call"},
                                           {"params",
                                            {{"name", "canvas_add_design_page"},
                                             {"arguments", {{"title", "Twin"}, {"source", kPageSource}}}}}})
                               .dump()),
        [&](McpHttpResponse response) { first = std::move(response); });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FALSE(first) << "no answer before the files are written";

    // No file of the first page is on disk yet, so looking at the folders would offer "twin"
    // again. The slug has to count as taken from the moment the first add chose it.
    std::optional<McpHttpResponse> second;
    endpoint.server.processHttp(
        test::localRequest(
            "POST", "/mcp",
            nlohmann::json({{"jsonrpc", "2.0"},
                            {"id", 4},
                            {"method", "tools/call"},
                            {"params",
                             {{"name", "canvas_add_design_page"},
                              {"arguments", {{"title", "Twin"}, {"source", "export function Page() {}"}}}}}})
                .dump()),
        [&](McpHttpResponse response) { second = std::move(response); });
    ASSERT_EQ(held.size(), 2u);
    // Entries run in the order they were queued, and each one writes its files and then calls the
    // tool's continuation.
    for (auto& write : held)
        write();
    ASSERT_TRUE(first && second);
    std::vector<std::string> slugs;
    for (const auto& answer : {*first, *second}) {
        auto result = test::bodyOf(answer)["result"];
        ASSERT_FALSE(result.value("isError", false)) << result.dump();
        slugs.push_back(nlohmann::json::parse(result["content"][0].value("text", "{}")).value("slug", ""));
    }
    // The first request keeps the plain slug even though neither was finished when the second
    // arrived.
    EXPECT_EQ(slugs, (std::vector<std::string>{"twin", "twin-2"}));
    // Each folder holds the source of its own request, so the two writes did not land on one
    // another.
    EXPECT_EQ(readFile(pageFolder("twin") / "Page.tsx").value_or(""), kPageSource);
    EXPECT_EQ(readFile(pageFolder("twin-2") / "Page.tsx").value_or(""), "export function Page() {}");
}

TEST_F(DesignPageToolsTest, AFailedVerificationKeepsThePageAndSaysWhereItIs) {
    // The index step comes after the files are saved, so this failure strikes an add whose page
    // already exists.
    indexFailure = WorkspaceError::designPageNotIndexed("Nothing answered.");
    auto error = endpoint.callError("canvas_add_design_page", {{"title", "Late"}});
    auto message = error.value("message", "");
    // The server must be restarted with the overlay; the request itself was sound.
    EXPECT_EQ(error["retryable"], true);
    EXPECT_TRUE(error.value("recovery", "").starts_with("Restart the Morvex-managed Storybook"))
        << error.dump();

    ASSERT_EQ(model.items().size(), 1u);
    auto id = model.items()[0].id;
    // The message must name the item, the document and the module path, because the caller gets no
    // receipt and needs them to carry on with the saved page.
    auto expectedStart = "Design-page source saved with itemId " + id.toString() + ", documentId " +
                         model.documentID().toString() + ", modulePath " +
                         (pageFolder("late") / "Page.tsx").string() +
                         ", but preview verification failed. Preview URL: http://127.0.0.1:6006/iframe.html?";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind(expectedStart, 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(". Storybook did not index Morvex/Design pages. Nothing answered."))
        << message;
    EXPECT_EQ(document->store().catalogMessage(), message);
    // The last mark is still the pending one: without a passed render nothing clears it.
    EXPECT_EQ(document->view.pendingMarks.back(), std::make_pair(true, id));

    // A page the person edits while it renders is not reported as verified.
    indexFailure.reset();
    // The edit is made after the update has written its source but before the render is answered,
    // so what was rendered is no longer what the page holds.
    duringRender = [&](const CanvasNode& node) {
        model.updateDesignPageContent(node.id, [](auto& page) { page.source = "user edit"; });
    };
    auto changed =
        endpoint.callError("canvas_update_design_page", {{"itemId", id.toString()}, {"source", kPageSource}});
    EXPECT_TRUE(changed["message"].get<std::string>().ends_with(
        "The page changed during render verification; retry the saved itemId."));
    EXPECT_EQ(changed["code"], "revision_conflict");
}

TEST_F(DesignPageToolsTest, PreparationRendersThePagesShownAndStopsAtTheFirstFailure) {
    // With no design pages on the canvas the call succeeds with an empty list, and the index is
    // still awaited and reported.
    EXPECT_EQ(answer("workspace_prepare_design_pages")["renderedItemIds"], nlohmann::json::array());
    EXPECT_EQ(answer("workspace_prepare_design_pages")["indexed"], true);

    auto first = addPage({{"title", "One"}});
    auto second = addPage({{"title", "Two"}});
    auto third = addPage({{"title", "Three"}});
    auto shown = model.selectedPageID();
    model.selectPage(model.addPage());
    addPage({{"title", "Elsewhere"}});
    model.selectPage(shown);
    // Removes the folder of a page that is not on the selected canvas page. If it comes back,
    // writing covers the whole document while rendering covers only the pages shown.
    fs::remove_all(pageFolder("elsewhere"));
    // Forgets the renders and marks of the adds, so the lists below hold those of the preparation
    // alone.
    renderedItems.clear();
    document->view.pendingMarks.clear();

    auto reply = answer("workspace_prepare_design_pages");
    EXPECT_EQ(reply["renderedItemIds"],
              nlohmann::json({first.toString(), second.toString(), third.toString()}));
    EXPECT_EQ(reply["documentId"], model.documentID().toString());
    EXPECT_EQ(reply["verificationTool"], "workspace_prepare_design_pages");
    EXPECT_EQ(renderedItems, (std::vector<Uuid>{first, second, third}));
    EXPECT_TRUE(fs::exists(pageFolder("elsewhere") / "Page.tsx")) << "every page is written again";

    // The middle page fails, which shows both halves of the rule: the page before it is done and
    // the page after it is never started.
    renderFailures[second] = "Page render failed: boom\nPreview diagnostics: []";
    renderedItems.clear();
    document->view.pendingMarks.clear();
    EXPECT_EQ(failure("workspace_prepare_design_pages"),
              "Preview verification failed for itemId " + second.toString() +
                  ": Page render failed: boom\nPreview diagnostics: []");
    EXPECT_EQ(renderedItems, (std::vector<Uuid>{first, second}));
    // Only the first page is cleared. Preparation sets no pending mark of its own, so there is no
    // entry with true.
    EXPECT_EQ(document->view.pendingMarks, (std::vector<std::pair<bool, Uuid>>{{false, first}}));

    // A page edited while it renders is not marked as verified.
    renderFailures.clear();
    duringRender = [&](const CanvasNode& node) {
        model.updateDesignPageContent(node.id, [](auto& page) { page.source = "user edit"; });
    };
    auto changed = endpoint.callError("workspace_prepare_design_pages");
    EXPECT_EQ(changed["message"],
              "The canvas changed during preview verification; retry on the intended document.");
    EXPECT_EQ(changed["retryable"], true);
    duringRender = nullptr;

    indexFailure = Error{"Storybook did not index Morvex/Design pages.", ""};
    renderedItems.clear();
    auto error = endpoint.callError("workspace_prepare_design_pages");
    EXPECT_EQ(error["message"], "Storybook did not index Morvex/Design pages.");
    EXPECT_EQ(error["code"], "tool_failed");
    // A failed index wait ends the run before any page is rendered.
    EXPECT_TRUE(renderedItems.empty());

    model.connectWorkspace(std::nullopt);
    EXPECT_EQ(failure("workspace_prepare_design_pages"), "No workspace is connected");
}

TEST(DesignPagePreviewURLTest, AddressesTheHarnessStoryWithThePageAndItsGlobals) {
    LiveDesignPageContent page;
    page.slug = "landing";
    page.storyID = "morvex-design-pages--preview";
    // The trailing slash must not be doubled in front of iframe.html.
    page.baseURL = "http://127.0.0.1:6006/";
    const std::string story =
        "http://127.0.0.1:6006/iframe.html?id=morvex-design-pages--preview&viewMode=story";
    // With no globals from either side the URL has no globals part at all.
    EXPECT_EQ(designPagePreviewURL(page, {}), story + "&args=page:landing");

    // The page argument is reserved for the slug, so "other" gives way to "landing" while tone is
    // kept.
    page.args = StringMap{{"page", "other"}, {"tone", "calm"}};
    page.globals = StringMap{{"theme", "dark"}};
    // The page's own globals win over those passed in: theme is dark on the page and light in the
    // argument, so dark is used, and locale comes from the argument. Pairs are joined with
    // semicolons, here in name order.
    EXPECT_EQ(designPagePreviewURL(page, {{"theme", "light"}, {"locale", "fr"}}),
              story + "&args=page:landing;tone:calm&globals=locale:fr;theme:dark");

    // A base address that cannot be parsed gives no URL, not a malformed one.
    page.baseURL = "not a url";
    EXPECT_FALSE(designPagePreviewURL(page, {}));
}

} // namespace

} // namespace morvex::test
