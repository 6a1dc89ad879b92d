/*
 * Tests writing and removing page folders together with the harness and the manifest, which
 * records the pages of the last full run. A full run compares the old manifest with the new pages
 * to decide which folders to delete; writing or removing one page leaves the manifest alone. Bad
 * names and links must be refused before anything changes, which the tests prove by comparing
 * snapshots of the whole tree. The last test sends the same work through the background calls,
 * whose answers arrive only when the main queue is run.
 */
#include "designpages/DesignPageMaterializer.h"

#include "platform/ManualMainQueue.h"
#include "tests/designpages/DesignPageTestFolder.h"

#include <map>
#include <thread>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The slug is part of the source, so pages differ from one another and a test can compute the
// expected text again by calling this with the same slug.
LiveDesignPageContent storedPage(std::string slug, std::optional<BytesMap> files = std::nullopt) {
    LiveDesignPageContent content;
    content.slug = std::move(slug);
    content.source = "export function Page() { return <main>" + content.slug + "</main> }";
    content.files = std::move(files);
    return content;
}

class DesignPageMaterializerTest : public DesignPageFolderTest {
  protected:
    fs::path pages() const { return DesignPageMaterializer::pagesFolder(root); }

    // Every path below `folder` with its bytes or link target, links not followed.
    static std::map<std::string, std::string> tree(const fs::path& folder) {
        // The sorted map makes two snapshots comparable whatever order the directory is read in.
        // Folders are recorded as "/", so an empty folder left behind also counts as a change.
        std::map<std::string, std::string> found;
        std::error_code error;
        // A missing folder sets the error at once and gives an empty map; a later error ends the
        // walk with what was found so far.
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            const auto& path = it->path();
            // Links are tested first because is_regular_file follows them and would record the
            // target's bytes in place of the link.
            if (it->is_symlink())
                found[path.string()] = "-> " + fs::read_symlink(path).string();
            else
                found[path.string()] = it->is_regular_file() ? read(path) : "/";
        }
        return found;
    }

    DesignPageMaterializer materializer;
};

TEST_F(DesignPageMaterializerTest, AFullRunWritesPagesHarnessAndManifestOnlyWhenTheyChange) {
    // Three kinds of folder meet here: "gone" is in the old manifest but not in the new pages,
    // "manual" is in neither, and checkout and pricing are new. Only the first kind may be
    // deleted.
    write(pages() / "manual/Page.tsx", "written by hand");
    write(pages() / "gone/Page.tsx", "old");
    write(pages() / "manifest.json", "[\"gone\"]");
    ASSERT_TRUE(
        materializer.materializeAll({storedPage("checkout"), storedPage("pricing")}, root, std::nullopt));

    EXPECT_EQ(read(pages() / "manifest.json"), "[\"checkout\",\"pricing\"]");
    EXPECT_EQ(read(pages() / "checkout/Page.tsx"), storedPage("checkout").source);
    EXPECT_FALSE(fs::exists(pages() / "gone")) << "a page that left the document loses its folder";
    EXPECT_TRUE(fs::exists(pages() / "manual/Page.tsx")) << "a folder in neither list stays";
    std::string harness = read(DesignPageMaterializer::harnessFile(root));
    // The harness lists the folders found on disk, not the pages passed in, so the handwritten
    // page appears too.
    for (std::string listed : {"\"checkout\"", "\"manual\"", "\"pricing\""})
        EXPECT_NE(harness.find(listed + ": \"./"), std::string::npos) << listed;
    // The harness has to be built after the deletion, or it would still point at a module that is
    // gone.
    EXPECT_EQ(harness.find("\"gone\""), std::string::npos);

    auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Backdates every file, the harness and manifest included, so that a rewrite by the second,
    // identical run shows up as a newer time.
    for (const auto& [path, content] : tree(pages()))
        if (content != "/") fs::last_write_time(path, stamp);
    ASSERT_TRUE(
        materializer.materializeAll({storedPage("checkout"), storedPage("pricing")}, root, std::nullopt));
    for (const auto& [path, content] : tree(pages()))
        if (content != "/") {
            EXPECT_EQ(fs::last_write_time(path), stamp) << path;
        }
}

TEST_F(DesignPageMaterializerTest, AnUnreadableManifestDeletesNothingAndIsReplaced) {
    // The three texts are JSON of the wrong type, no JSON at all, and a list whose entry is not a
    // name. Each must count as owning no folders, since a wrong guess here would delete someone's
    // work.
    for (std::string manifest : {"{}", "not json", "[1]"}) {
        SCOPED_TRACE(manifest);
        write(pages() / "kept/Page.tsx", "");
        write(pages() / "manifest.json", manifest);
        ASSERT_TRUE(materializer.materializeAll({}, root, std::nullopt));
        EXPECT_TRUE(fs::exists(pages() / "kept/Page.tsx"));
        EXPECT_EQ(read(pages() / "manifest.json"), "[]");
    }
}

TEST_F(DesignPageMaterializerTest, OnePageReplacesItsOldStoryFileAndLeavesTheManifest) {
    // The manifest describes a full run, so writing one page must not touch it. Until the next
    // full run includes it, checkout belongs to neither list and would survive that run's cleanup.
    write(pages() / "manifest.json", "[\"other\"]");
    write(pages() / "checkout/Page.stories.tsx", "old");
    ASSERT_TRUE(materializer.materialize(storedPage("checkout"), root, std::nullopt));
    EXPECT_FALSE(fs::exists(pages() / "checkout/Page.stories.tsx"));
    EXPECT_EQ(read(pages() / "manifest.json"), "[\"other\"]");
    EXPECT_NE(read(DesignPageMaterializer::harnessFile(root)).find("\"checkout\""), std::string::npos);

    ASSERT_TRUE(materializer.remove("checkout", root));
    EXPECT_FALSE(fs::exists(pages() / "checkout"));
    EXPECT_EQ(read(DesignPageMaterializer::harnessFile(root)).find("\"checkout\""), std::string::npos);
    EXPECT_TRUE(materializer.remove("never-written", root)) << "a missing folder is no failure";
}

TEST_F(DesignPageMaterializerTest, HostileDocumentsWriteNothingAndSayWhy) {
    fs::path outside = root / "outside";
    fs::path local = root / "local";
    fs::create_directories(outside);
    struct Case {
        const char* name;
        // The page at fault must be last, because the single-page check below takes pages.back().
        // A good page before it shows that the whole list is checked before the first write.
        std::vector<LiveDesignPageContent> pages;
        // Runs after both folders have been made anew and before the snapshot, so the links it
        // plants are part of the expected state.
        std::function<void()> prepare;
        std::string says;
    };
    // Names fail on their text alone, while links fail on what is on disk. A link is tried at each
    // level in turn: the root, the pages folder, the page folder and the module file, since a
    // write through any of them would land in "outside".
    const std::vector<Case> cases = {
        {"slug leaving the folder",
         {storedPage("fine"), storedPage("../x")},
         [] {},
         "Invalid design source path: ../x"},
        {"slug with a separator", {storedPage("a/b")}, [] {}, "Invalid design source path: a/b"},
        {"slug of the parent", {storedPage("..")}, [] {}, "Invalid design source path: .."},
        {"file outside the fork",
         {storedPage("fine"), storedPage("evil", BytesMap{{"src/x.tsx", "x"}})},
         [] {},
         "Invalid design source path: src/x.tsx"},
        {"file climbing out of the fork",
         {storedPage("evil", BytesMap{{"fork/../../../../x.tsx", "x"}})},
         [] {},
         "Invalid design source path: fork/../../../../x.tsx"},
        {"root linked outside",
         {storedPage("fine")},
         [&] {
             // The loop has just created local as an empty folder, which must go before a link can
             // take its name.
             fs::remove(local);
             fs::create_directory_symlink(outside, local);
         },
         "is a link"},
        {"pages folder linked outside",
         {storedPage("fine")},
         [&] {
             fs::create_directories(local / ".morvex");
             fs::create_directory_symlink(outside, local / ".morvex/design-pages");
         },
         "is a link"},
        {"page folder linked outside",
         {storedPage("fine")},
         [&] {
             fs::create_directories(local / ".morvex/design-pages");
             fs::create_directory_symlink(outside, local / ".morvex/design-pages/fine");
         },
         "is a link"},
        {"page module linked outside",
         {storedPage("fine")},
         [&] {
             // The target needs contents of its own, so that writing through the link would change
             // the snapshot.
             write(outside / "target.tsx", "precious");
             fs::create_directories(local / ".morvex/design-pages/fine");
             fs::create_symlink(outside / "target.tsx", local / ".morvex/design-pages/fine/Page.tsx");
         },
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not its target, so clearing local does not reach
        // through a link planted by the case before.
        fs::remove_all(local);
        fs::remove_all(outside);
        fs::create_directories(outside);
        fs::create_directories(local);
        c.prepare();
        // Taken from root, which holds both local and outside, so a stray write on either side is
        // noticed.
        auto before = tree(root);
        auto written = materializer.materializeAll(c.pages, local, std::nullopt);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find(c.says), std::string::npos) << written.error().message;
        // Bad names and links share one code; only the message tells them apart.
        EXPECT_EQ(written.error().code, kInvalidDesignSourcePath);
        EXPECT_EQ(tree(root), before);
        // The single-page call must apply the same checks by itself, as it does not go through
        // materializeAll.
        EXPECT_FALSE(materializer.materialize(c.pages.back(), local, std::nullopt));
        EXPECT_EQ(tree(root), before);
    }
}

TEST_F(DesignPageMaterializerTest, RemovingNeverReachesOutsideTheRoot) {
    fs::path outside = root / "outside";
    write(outside / "x/Page.tsx", "precious");
    fs::path local = root / "local";
    fs::create_directories(local / ".morvex");
    fs::create_directory_symlink(outside, local / ".morvex/design-pages");
    // Through the link, "x" names a folder that really exists outside, so following it would
    // delete the file checked below.
    EXPECT_FALSE(materializer.remove("x", local));
    // Here ".." would mean .morvex itself, the parent of the pages folder.
    EXPECT_FALSE(materializer.remove("..", root));
    EXPECT_EQ(read(outside / "x/Page.tsx"), "precious");
    // The slug is checked before a path is built. A plain slug gets its path even though the pages
    // folder is a link, so a path from directory() says nothing about links.
    EXPECT_EQ(materializer.directory(local, "../x"), std::nullopt);
    EXPECT_EQ(materializer.directory(local, "x"), local / ".morvex/design-pages/x");
}

// Made with a main queue, writes leave the calling thread, run in the order
// asked and answer on the queue; a refusal is an answer too.
TEST_F(DesignPageMaterializerTest, LaterWritesRunOffTheCallingThreadInOrderAndAnswerOnTheQueue) {
    // Declared before the materializer that keeps a pointer to it, so it is destroyed after it.
    ManualMainQueue queue;
    DesignPageMaterializer background(&queue);
    std::vector<std::string> answers;
    auto first = storedPage("checkout");
    auto second = storedPage("checkout");
    // Both writes go to the same folder, and the removal follows them; run out of order, a write
    // could bring the folder back.
    second.source = "export function Page() { return <main>second</main> }";
    auto hostile = storedPage("../outside");
    background.materializeLater(first, root, std::nullopt, [&](Result<void> written) {
        answers.push_back(written ? "first" : "!first");
    });
    background.materializeAllLater({second}, root, std::nullopt, [&](Result<void> written) {
        answers.push_back(written ? "second" : "!second");
    });
    background.materializeLater(hostile, root, std::nullopt, [&](Result<void> written) {
        answers.push_back(written ? "hostile written" : written.error().code);
    });
    background.removeLater(
        "checkout", root, [&](Result<void> removed) { answers.push_back(removed ? "removed" : "!removed"); });
    EXPECT_TRUE(answers.empty()) << "nothing answers inside the call";
    // Polls for up to 500 turns of 10 ms, about five seconds. If an answer is still missing the
    // loop ends and the comparison below fails, so the test cannot hang.
    for (int turn = 0; answers.size() < 4 && turn < 500; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.runPending();
    }
    // The refused write answers in its own turn with its error code and does not stop the removal
    // queued behind it.
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", std::string(kInvalidDesignSourcePath),
                                                 "removed"}));
    EXPECT_FALSE(fs::exists(pages() / "checkout")) << "the removal came after both writes";
    // From the pages folder, "../outside" would have landed here.
    EXPECT_FALSE(fs::exists(root / ".morvex/outside"));
}

} // namespace
} // namespace morvex::test
