#include "inspector/design/DesignSourceSection.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/FrameDiagnostics.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "storybook/WorkspaceService.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <fstream>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The order of the fields matters, since C++ builds them from top to bottom: the project path
// needs the temporary home, and the store is made from the model, the canvas and the queue. Its
// callbacks write to the alerts, the panel count and the export place, which are therefore
// declared before it.
class DesignSourceSectionTest : public KitWindowTest {
  protected:
    // The section is a widget, so it is made here, once the base class is set up, and not as a
    // field initialiser. The store it works on already exists by then.
    void SetUp() override {
        KitWindowTest::SetUp();
        section = std::make_unique<DesignSourceSection>(*store);
        show(*section, 320, 700);
    }
    void TearDown() override {
        // Workers report to this test's queue, which goes with the test.
        if (section) {
            // Waits with the main loop running, because a blocked thread would never take in the
            // reports. EXPECT instead of ASSERT lets the teardown go on to the two steps below
            // even when the wait fails.
            EXPECT_TRUE(runMainLoopUntil([&] { return !section->isCheckingFiles(); }));
        }
        // Without this reset the section would live until the fixture is destroyed, which is after
        // the base teardown.
        section.reset();
        KitWindowTest::TearDown();
    }

    // Adds a node, selects it and shows it, as most tests need all three. The slash in the name is
    // deliberate test data: the suggested export file name has to come out as "Home - Hero.html".
    Uuid addSelected(CanvasNode::Content content) {
        auto id = model.add(CanvasNode::make("Home / Hero", 0, 0, 400, 300, std::move(content)), false);
        EXPECT_TRUE(id);
        canvas.select(*id, false);
        showStored(*id);
        return *id;
    }
    // Returns a copy, so a test has to fetch the item again to see a later change. An unknown id
    // fails the test but still returns an empty node, so the caller runs on.
    CanvasNode item(const Uuid& id) const {
        for (const auto& item : model.items())
            if (item.id == id) return item;
        ADD_FAILURE() << "no such item";
        return {};
    }
    // What the inspector does on every redraw of the store.
    void showStored(const Uuid& id) { section->show(item(id)); }
    // The last argument of get_text includes hidden characters, so comparisons cover the whole
    // buffer.
    std::string editorText() {
        auto buffer = section->sourceEditor().get_buffer();
        return buffer->get_text(buffer->begin(), buffer->end(), true);
    }
    // Writes the stylesheet to disk before connecting, so the path "src/styles.css" given to the
    // HTML frames leads to a real file. Callers follow up with showStored or with a new node to
    // let the section see the project.
    void connectProject() {
        fs::create_directories(project / "src");
        std::ofstream(project / "src/styles.css") << "body{color:red}";
        WorkspaceConnection connection;
        connection.repositoryName = "project";
        connection.repositoryRoot = project.string();
        connection.storybookURL = "http://127.0.0.1:9";
        model.connectWorkspace(connection);
    }

    TempHome home;
    fs::path project = home.root() / "project";
    GLibMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::vector<std::string> alerts;
    // The answer the fake save panel gives. While it is empty the panel behaves as if the user had
    // cancelled.
    std::optional<fs::path> exportPlace;
    // Tells an export that failed before asking for a place (count unchanged) from one that was
    // cancelled in the panel (count one higher).
    int panelsShown = 0;
    std::shared_ptr<AppStore> store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
        .presentError = [this](const Error& error) { alerts.push_back(error.message); },
        .chooseHTMLExportLocation =
            [this](const std::string& name, std::function<void(std::optional<fs::path>)> done) {
                ++panelsShown;
                EXPECT_EQ(name, "Home - Hero.html");
                // Answers inside the call itself, so no real dialog is needed and the export goes
                // straight on with the chosen place.
                done(exportPlace);
            },
    });
    std::unique_ptr<DesignSourceSection> section;
};

TEST_F(DesignSourceSectionTest, SavingTheSourceIsOneStepAndAStoredChangeReplacesTheDraft) {
    auto id = addSelected(HTMLArtboardContent{"<main>Hi</main>", false, "src/styles.css"});
    EXPECT_EQ(editorText(), "<main>Hi</main>");

    // Replaces the text in the buffer only; the model still holds "Hi" until the save button is
    // pressed.
    section->sourceEditor().get_buffer()->set_text("<main>Bye</main>");
    showStored(id);
    EXPECT_EQ(editorText(), "<main>Bye</main>") << "a redraw with the same stored source keeps the draft";
    ASSERT_TRUE(press(section->saveButton()));
    EXPECT_EQ(htmlContent(item(id))->html, "<main>Bye</main>");
    // One press makes exactly one undo step, and the undo below brings back the markup from before
    // the save, not some state of the typing.
    EXPECT_EQ(store->history().undoCount(), 1u);
    EXPECT_EQ(store->history().undoActionName(), AppStore::kEditHTMLUndoName);
    store->undo();
    EXPECT_EQ(htmlContent(item(id))->html, "<main>Hi</main>");

    // A visual edit that stores new markup wins over unsaved typing.
    section->sourceEditor().get_buffer()->set_text("<main>draft</main>");
    // The stored markup goes from "Hi" to "Edited" underneath the unsaved draft, so the next
    // redraw has a new source to load and drops the draft.
    model.updateHTMLContent(id, [](HTMLArtboardContent& content) { content.html = "<main>Edited</main>"; });
    showStored(id);
    EXPECT_EQ(editorText(), "<main>Edited</main>");
}

// A catalog font or an embedded picture puts hundreds of kilobytes without a
// space on one line; wrapping it held the main thread for tens of seconds.
TEST_F(DesignSourceSectionTest, ALineOfEmbeddedDataIsShownWholeWithoutWrapping) {
    // A first line of just over 300,000 characters, followed by a short one: a single long line is
    // enough to turn wrapping off for the whole editor.
    std::string font = "<style>@font-face { src: url(data:font/woff2;base64," + std::string(300'000, 'A') +
                       "); }</style>\n<p>Hello</p>";
    // The 4,000 character word still wraps, so length without spaces is tolerated up to some point
    // between that and the font. The short frame comes last to show that wrapping is turned on
    // again after a frame that switched it off.
    const struct {
        std::string html;
        Gtk::WrapMode wrap;
    } cases[] = {
        {"<main>\n<p>" + std::string(4000, 'x') + "</p>\n</main>", Gtk::WrapMode::WORD_CHAR},
        {font, Gtk::WrapMode::NONE},
        {"<main>Hi</main>", Gtk::WrapMode::WORD_CHAR},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters name the case, which keeps the embedded data out of the
        // trace.
        SCOPED_TRACE(c.html.substr(0, 40));
        addSelected(HTMLArtboardContent{c.html, false, ""});
        settle();
        EXPECT_EQ(section->sourceEditor().get_wrap_mode(), c.wrap);
        EXPECT_EQ(editorText(), c.html);
    }
}

TEST_F(DesignSourceSectionTest, StatusSummaryAndMissingAssetsFollowTheStoredMarkup) {
    std::string html =
        "<img src=\"morvex-asset://project/img/logo.png\"><img src=\"http://127.0.0.1:9/x.png\">";
    auto id = addSelected(HTMLArtboardContent{html, false, "src/styles.css"});
    EXPECT_EQ(section->statusLabel().get_text(), "Frame size");
    // The expected text is computed by FrameDiagnostics from the same markup, so this pins where
    // the summary comes from and not how it is worded.
    EXPECT_EQ(std::string(section->summaryLabel().get_text()), FrameDiagnostics(html).summary(true));
    // Without a project the project file is missing; the web image never counts.
    ASSERT_TRUE(runMainLoopUntil([&] { return section->missingAssetsLabel().get_visible(); }));
    // The markup links two images, yet the count is 1.
    EXPECT_EQ(section->missingAssetsLabel().get_text(),
              "1 linked assets missing. Reconnect the project or restore the files.");

    connectProject();
    fs::create_directories(project / "img");
    std::ofstream(project / "img/logo.png") << "logo";
    // The asset address "project/img/logo.png" now leads to the file just written under the
    // project root. The redraw gives the section the occasion to look again, and the label goes
    // once that check has reported.
    showStored(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->missingAssetsLabel().get_visible(); }));

    // Tests both sides of the limit: exactly 500,000 characters is still a normal frame, and one
    // more makes it large.
    for (auto [size, status] :
         {std::pair<std::size_t, const char*>{500'000, "Frame size"}, {500'001, "Large frame"}}) {
        model.updateHTMLContent(
            id, [size](HTMLArtboardContent& content) { content.html = std::string(size, 'a'); });
        showStored(id);
        EXPECT_EQ(section->statusLabel().get_text(), status);
    }
}

TEST_F(DesignSourceSectionTest, TheProjectStylesSwitchNeedsAProjectToTurnOn) {
    auto id = addSelected(HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
    auto& toggle = section->projectStylesSwitch();
    EXPECT_FALSE(toggle.get_active());
    EXPECT_FALSE(toggle.get_sensitive()) << "no project, nothing to apply";

    // On without a project: it stays enabled so it can be turned off, and says why nothing applies.
    model.updateHTMLContent(id, [](HTMLArtboardContent& content) { content.useDesignSystem = true; });
    showStored(id);
    EXPECT_TRUE(toggle.get_sensitive());
    // The warning is awaited, not read directly, because it may appear only after the redraw has
    // returned.
    ASSERT_TRUE(runMainLoopUntil([&] { return section->projectStylesWarningLabel().get_visible(); }));

    connectProject();
    showStored(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->projectStylesWarningLabel().get_visible(); }));
    EXPECT_TRUE(toggle.activate());
    // The switch takes its new state once its slide has run.
    ASSERT_TRUE(runMainLoopUntil([&] { return !htmlContent(item(id))->useDesignSystem; }));
    EXPECT_EQ(store->history().undoActionName(), AppStore::kDesignSystemUndoName);
    // The direct model edit above left no undo step, so the one counted here belongs to the
    // switch.
    EXPECT_EQ(store->history().undoCount(), 1u);
}

// Writes nothing; remembers the sources it was asked to write, or refuses.
class RecordingPageWriter final : public DesignPageWriter {
  public:
    // The model takes ownership of the writer, so the test reads the results through its own
    // vector, which the writer only refers to.
    explicit RecordingPageWriter(std::vector<std::string>& written) : m_written(written) {}
    // Names a folder for the page without creating it.
    std::optional<fs::path> directory(const fs::path& root, std::string_view slug) const override {
        return root / slug;
    }
    Result<void> materialize(const LiveDesignPageContent& page, const fs::path&,
                             const std::optional<fs::path>&) override {
        // The word "refuse" in a source makes the write fail. It returns before the push, so a
        // refused source never appears in the list.
        if (page.source.find("refuse") != std::string::npos) return fail("The page could not be written.");
        m_written.push_back(page.source);
        return {};
    }
    // Succeeds without recording anything, so the list holds only pages written one at a time
    // through materialize.
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>&, const fs::path&,
                                const std::optional<fs::path>&) override {
        return {};
    }
    Result<void> remove(std::string_view, const fs::path&) override { return {}; }

  private:
    std::vector<std::string>& m_written;
};

TEST_F(DesignSourceSectionTest, ADesignPageShowsOnlyItsSourceAndIsWrittenBeforeItIsKept) {
    LiveDesignPageContent page;
    page.slug = "landing";
    page.source = "export default function Page() { return null; }";
    auto id = addSelected(page);
    EXPECT_EQ(editorText(), page.source);
    // These rows concern HTML frames. GTK's is_visible also looks at the parents, so a row passes
    // whether it is hidden itself or sits in a hidden container.
    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{
             &section->statusLabel(), &section->summaryLabel(), &section->exportButton(),
             &section->projectStylesSwitch(), &section->missingAssetsLabel()})
        EXPECT_FALSE(row->is_visible());
    EXPECT_TRUE(section->saveButton().is_visible());
    // Without a project the page cannot be written, so nothing changes.
    section->sourceEditor().get_buffer()->set_text("export default 1;");
    ASSERT_TRUE(press(section->saveButton()));
    EXPECT_EQ(designPageContent(item(id))->source, page.source);
    EXPECT_EQ(store->history().undoCount(), 0u);

    std::vector<std::string> written;
    // With a writer installed and a project connected, a save now gets as far as the write, and
    // the source alone decides whether it succeeds.
    model.setDesignPageWriter(std::make_unique<RecordingPageWriter>(written));
    connectProject();
    section->sourceEditor().get_buffer()->set_text("export default 'refuse';");
    ASSERT_TRUE(press(section->saveButton()));
    EXPECT_EQ(designPageContent(item(id))->source, page.source)
        << "a page that was not written keeps its source";
    // A refused write is reported through the store's catalog message, and the history stays empty
    // because the model was never changed.
    EXPECT_EQ(store->catalogMessage(), "The page could not be written.");
    EXPECT_EQ(store->history().undoCount(), 0u);

    section->sourceEditor().get_buffer()->set_text("export default 2;");
    ASSERT_TRUE(press(section->saveButton()));
    // Comparing the whole list proves two things: the refused source left no entry, and one press
    // wrote the page once.
    EXPECT_EQ(written, std::vector<std::string>{"export default 2;"});
    EXPECT_EQ(designPageContent(item(id))->source, "export default 2;");
    EXPECT_EQ(store->history().undoActionName(), AppStore::kEditReactSourceUndoName);
    EXPECT_EQ(store->history().undoCount(), 1u);
}

TEST_F(DesignSourceSectionTest, AnExportEndsWithTheButtonBackHoweverItEnds) {
    auto& button = section->exportButton();
    EXPECT_EQ(button.get_label(), "Export portable HTML…");

    // A project file while no project is connected: the alert tells, no panel opens.
    addSelected(HTMLArtboardContent{"<img src=\"morvex-asset://project/a.png\">", false, "src/styles.css"});
    // The press has to mark the export as running before it returns; otherwise the wait below
    // would end at once and check nothing.
    ASSERT_TRUE(press(button));
    // The busy label and the disabled button are checked before the wait, since both are undone
    // when the export ends.
    EXPECT_EQ(button.get_label(), "Preparing snapshot…");
    EXPECT_FALSE(button.get_sensitive());
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->isExporting(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("A linked frame asset is missing"), std::string::npos) << alerts[0];
    EXPECT_EQ(panelsShown, 0);

    // Cancelled: nothing written, nothing said.
    addSelected(HTMLArtboardContent{"<p>Plain</p>", false, "src/styles.css"});
    // The export place is still empty here, so the panel opens and answers with no path.
    ASSERT_TRUE(press(button));
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->isExporting(); }));
    EXPECT_EQ(panelsShown, 1);
    // Still the one alert from the failed export above: cancelling adds none.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(button.get_label(), "Export portable HTML…");
    EXPECT_TRUE(button.get_sensitive());

    // Written as stored, byte for byte, when nothing is linked.
    exportPlace = home.root() / "Home - Hero.html";
    // Exports the same node a second time, which also shows that a cancelled export leaves the
    // button usable.
    ASSERT_TRUE(press(button));
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->isExporting(); }));
    auto written = readFile(*exportPlace);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "<p>Plain</p>");
    EXPECT_EQ(alerts.size(), 1u);
}

} // namespace
} // namespace morvex::test
