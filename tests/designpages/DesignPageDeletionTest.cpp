/*
 * Exercises deleting and copying design page artboards through the store while the page files are
 * really written to disk. The fixture connects the model to a project in a temporary home and
 * gives it the real page writer. Each test then puts a page on the canvas, acts on it through the
 * store and checks that canvas items, page folders and harness text agree. Undo history is checked
 * as well, because deletion must be one step and copying must leave none.
 */
#include "designpages/DesignPageMaterializer.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <iterator>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// A tab whose model writes design pages with the real materializer into a
// temporary home, connected to a project.
class DesignPageStoreTest : public StoreTest {
  protected:
    DesignPageStoreTest() {
        project = home.root() / "project";
        fs::create_directories(project / ".git");
        model.setDesignPageWriter(std::make_unique<DesignPageMaterializer>());
        model.connectWorkspace(
            WorkspaceConnection{"project", project.string(), std::nullopt, ".", "http://127.0.0.1:9", {}});
    }

    static LiveDesignPageContent landing() {
        LiveDesignPageContent page;
        page.slug = "landing";
        page.storyID = designPagesHarnessStoryID();
        page.source = "export function Page() { return <main /> }";
        return page;
    }

    // Reads the file anew on each call, so a check sees the state after the latest store action. A
    // file that cannot be opened gives an empty string.
    std::string harness() const {
        std::ifstream in(DesignPageMaterializer::harnessFile(model.designPageRoot()));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Both halves must hold: the module on disk and its key in the harness. The closing quote and
    // colon are part of the search, so "landing-copy" is not mistaken for "landing".
    bool written(const std::string& slug) const {
        return fs::exists(DesignPageMaterializer::pagesFolder(model.designPageRoot()) / slug / "Page.tsx") &&
               harness().find("\"" + slug + "\": ") != std::string::npos;
    }

    TempHome home;
    fs::path project;
};

TEST_F(DesignPageStoreTest, DeletingAPageTakesItsFilesInOneUndoableStep) {
    auto page = landing();
    // Written alone, as a new page is: not yet in the manifest of a full run.
    DesignPageMaterializer materializer;
    // This materializer shares no object with the model's writer; the two meet only in the files
    // below the same root.
    ASSERT_TRUE(materializer.materialize(page, model.designPageRoot(), project));
    auto id = addSelected(CanvasNode::make("Landing", 0, 0, 400, 300, page));
    ASSERT_TRUE(written("landing"));

    store->deleteArtboard(id, true);
    EXPECT_FALSE(written("landing"));
    // A missing harness entry alone would already make written() false, so the folder is checked
    // by itself.
    EXPECT_FALSE(fs::exists(DesignPageMaterializer::pagesFolder(model.designPageRoot()) / "landing"));
    ASSERT_TRUE(store->history().canUndo());

    store->undo();
    EXPECT_TRUE(written("landing")) << "undo brings back the page and its files together";
    // A single undo empties the history, so canvas and files went in one step and adding the item
    // had recorded none.
    EXPECT_FALSE(store->history().canUndo());
    store->redo();
    EXPECT_FALSE(written("landing"));
}

TEST_F(DesignPageStoreTest, ACopiedPageGetsItsOwnFolderAndTheOriginalsEdits) {
    auto page = landing();
    page.files = BytesMap{{"fork/src/Hero.tsx", "export const Hero = () => null"}};
    auto source = CanvasNode::make("Landing", 0, 0, 400, 300, page);
    source.designEdits = R"({"version":1,"nodes":[],"removed":[]})";
    auto id = addSelected(source);
    ASSERT_TRUE(store->canDuplicate(id));
    store->duplicateArtboard(id);

    auto items = model.items();
    ASSERT_EQ(items.size(), 2u);
    const auto& copy = items.back();
    const auto* copied = designPageContent(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copy.title, "Landing Copy");
    EXPECT_EQ(copied->slug, "landing-copy");
    EXPECT_EQ(copy.designEdits, source.designEdits);
    EXPECT_TRUE(written("landing-copy"));
    EXPECT_TRUE(fs::exists(DesignPageMaterializer::pagesFolder(model.designPageRoot()) /
                           "landing-copy/fork/src/Hero.tsx"));
    EXPECT_FALSE(store->canUndo()) << "the files are written: the copy is deleted, not undone";

    auto untouched = landing();
    // Only the source differs from a designed page, so the placeholder text alone decides how the
    // copy is made.
    untouched.source = std::string(kPlaceholderDesignPageSource);
    auto blank = addSelected(CanvasNode::make("Blank", 0, 400, 400, 300, untouched));
    // With nothing selected, the page to copy can come only from the id passed in.
    store->setSelectedItemID(std::nullopt);
    view.select(std::nullopt, false);
    store->duplicateArtboard(blank);
    // Landing and its copy, then Blank and its copy.
    ASSERT_EQ(model.items().size(), 4u);
    EXPECT_TRUE(htmlContent(model.items().back())) << "a page nobody designed copies as a plain frame";
}

} // namespace
} // namespace morvex::test
