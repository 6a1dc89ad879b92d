/*
 * Tests how fingerprints tell whether components, design pages and the catalog have changed since
 * a baseline. File digests are hashed into component fingerprints, and FreshnessInputs carries
 * these with the catalog and the pages to the tracker. Seeding fills in missing baselines,
 * evaluate compares the inputs with them, and accepting moves them to the current state. The
 * fixture works on real files in a temporary home; its inputs are a snapshot, so they must be
 * built again after a file or page changes. The last tests check when SourceFileDigests reads a
 * file again and which files it refuses.
 */
#include "storybook/ComponentFreshness.h"

#include "platform/Sha256.h"
#include "storybook/StoryIndexParser.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

using namespace morvex;
using namespace morvex::test;

namespace {

// A parse failure is reported with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function
// that returns a value; the empty catalog then lets the caller go on.
StoryCatalog catalogOf(const std::vector<IndexEntry>& entries) {
    auto catalog = StoryIndexParser::catalog(indexJson(entries));
    EXPECT_TRUE(catalog.has_value());
    return catalog.value_or(StoryCatalog{});
}

const IndexEntry kPrimary{"button--primary",          "Forms/Button",    "Primary", {"autodocs"}, "story",
                          "./src/Button.stories.tsx", "./src/Button.tsx"};
// Leaves out the component path, which the catalog fingerprint must render as an empty last field.
const IndexEntry kCard{"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"};

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a caller reads the file or sets its times. Truncating rewrites the existing file in place,
    // which keeps its inode.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A Storybook root holding the sources of the two components above, and a
// canvas showing the button's story and one design page.
class FreshnessTrackerTest : public testing::Test {
  protected:
    FreshnessTrackerTest() {
        write(root / "src/Button.stories.tsx", "stories v1");
        write(root / "src/Button.tsx", "button v1");
        write(root / "src/Card.stories.tsx", "card v1");
    }
    // What the store hands the tracker: with a Storybook folder, every
    // catalog component's current fingerprint, its files read afresh.
    FreshnessInputs inputs(bool withRoot = true) const {
        // Fingerprints are taken for the whole catalog, the off-canvas card included; picking the
        // ones that matter is left to the tracker. Without a root the map stays empty and
        // sourceRoots has no value.
        std::map<std::string, std::string> fingerprints;
        if (withRoot)
            for (const auto& section : catalog.sections)
                for (const auto& group : section.components)
                    fingerprints[group.title] = fingerprintOf(group);
        return {.catalog = catalog,
                .catalogIndexFingerprint = std::nullopt,
                .sourceRoots = withRoot ? std::optional(roots) : std::nullopt,
                .onCanvasStoryIDs = onCanvas,
                .designPages = {{pageID, page}},
                .componentFingerprints = std::move(fingerprints)};
    }
    std::string fingerprintOf(const ComponentGroup& group) const {
        // Starting with an empty digest cache means the files are read on every call, whatever an
        // earlier call saw.
        SourceFileDigests digests;
        return ComponentFreshnessTracker::componentFingerprint(ComponentFreshnessTracker::sourcesOf(group),
                                                               roots, digests);
    }
    // The reference points into catalog, so it holds as long as the catalog is not replaced. An
    // unknown title throws, which fails the test instead of handing back a made-up group.
    const ComponentGroup& component(const std::string& title) const {
        for (const auto& section : catalog.sections)
            for (const auto& group : section.components)
                if (group.title == title) return group;
        throw std::runtime_error("no component " + title);
    }

    // Comes first because root, and then roots, are initialised from it in declaration order.
    test::TempHome home;
    std::filesystem::path root = home.root() / "storybook";
    StorySourceRoots roots{root, root};
    StoryCatalog catalog = catalogOf({kPrimary, kCard});
    // The card is in the catalog but not here, which lets the tests tell on-canvas components from
    // the rest.
    std::set<std::string> onCanvas{"button--primary"};
    Uuid pageID = Uuid::random();
    LiveDesignPageContent page = [] {
        LiveDesignPageContent content;
        content.slug = "welcome";
        content.source = "<h1>Hi</h1>";
        return content;
    }();
};

} // namespace

TEST(ComponentFreshnessTest, TheCatalogFingerprintCoversWhatAStoryRendersFromAndNothingElse) {
    auto base = ComponentFreshnessTracker::catalogFingerprint(catalogOf({kPrimary, kCard}));
    // A SHA-256 hash is 32 bytes, written as two hexadecimal digits each.
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({kCard, kPrimary})))
        << "the index's order takes no part";

    // One line per story in id order, tab-separated, absent paths empty.
    EXPECT_EQ(base,
              sha256Hex("button--primary\tForms/Button\tPrimary\t./src/Button.stories.tsx\t./src/Button.tsx\n"
                        "card--basic\tLayout/Card\tBasic\t./src/Card.stories.tsx\t"));

    // Tags are not among the five hashed fields, so new ones leave the fingerprint alone, while
    // the new component path further down changes it.
    auto retagged = kPrimary;
    retagged.tags = {"new", "beta"};
    EXPECT_EQ(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({retagged, kCard})));

    auto moved = kPrimary;
    moved.componentPath = "./src/forms/Button.tsx";
    EXPECT_NE(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({moved, kCard})));

    // No stories means no lines, so the result is the hash of empty text and not an empty string.
    EXPECT_EQ(ComponentFreshnessTracker::catalogFingerprint(StoryCatalog{}), sha256Hex(""));
}

TEST_F(FreshnessTrackerTest, TheComponentFingerprintFollowsItsReadableSourceFiles) {
    auto button = component("Forms/Button");
    auto base = fingerprintOf(button);
    // The hashed text holds the normalised path, so the ./ in the index's paths leaves no trace in
    // it.
    auto storyFile = (root / "src/Button.stories.tsx").lexically_normal().string();
    auto componentFile = (root / "src/Button.tsx").lexically_normal().string();
    EXPECT_EQ(base, sha256Hex(storyFile + "=" + sha256Hex("stories v1") + "\n" + componentFile + "=" +
                              sha256Hex("button v1")))
        << "one line per file, sorted by path";

    // The copied story names its story file as its component too, which gives four references to
    // two files.
    auto twice = button;
    twice.stories.push_back(twice.stories.front());
    twice.stories.back().componentPath = twice.stories.back().importPath;
    EXPECT_EQ(fingerprintOf(twice), base) << "a file counts once";

    write(root / "src/Button.tsx", "button v2");
    EXPECT_NE(fingerprintOf(button), base);
    // A file that cannot be read drops out of the text along with its line break, and the
    // fingerprint is made from what remains. With both files gone, that is the hash of empty text.
    std::filesystem::remove(root / "src/Button.tsx");
    auto withoutComponent = fingerprintOf(button);
    EXPECT_EQ(withoutComponent, sha256Hex(storyFile + "=" + sha256Hex("stories v1")));

    std::filesystem::remove(root / "src/Button.stories.tsx");
    EXPECT_EQ(fingerprintOf(button), sha256Hex(""));
    // A page is hashed as its slug, a line break and its source, so a change to either one shows.
    EXPECT_EQ(ComponentFreshnessTracker::designPageFingerprint(page), sha256Hex("welcome\n<h1>Hi</h1>"));
}

TEST_F(FreshnessTrackerTest, BaselinesAreSeededOnSightThenReportChangesUntilAccepted) {
    using namespace ComponentFreshnessTracker;
    // Starting from empty baselines, seeding records the current state of the catalog, the
    // on-canvas button and the page. The evaluation right after it compares equal values and so
    // reports nothing.
    auto seeded = seedingMissingBaselines(inputs(), FreshnessBaselines::empty());
    EXPECT_EQ(seeded.catalogFingerprint, catalogFingerprint(catalog));
    EXPECT_EQ(seeded.componentFingerprints, (std::map<std::string, std::string>{
                                                {"Forms/Button", fingerprintOf(component("Forms/Button"))}}))
        << "only components on the canvas are seeded";
    EXPECT_EQ(seeded.designPageFingerprints.size(), 1u);
    EXPECT_TRUE(seeded.designPageFingerprints.contains(pageID.toString()));
    EXPECT_EQ(evaluate(inputs(), seeded, true), FreshnessEvaluation{}) << "first sight is never stale";

    write(root / "src/Button.stories.tsx", "stories v2");
    page.source = "<h1>Hello</h1>";
    // Entries for the button and the page exist already, so seeding leaves them at the old values.
    // If it moved them, the two changes made just above would vanish without being reported.
    EXPECT_EQ(seedingMissingBaselines(inputs(), seeded), seeded) << "seeding never moves a baseline";
    auto changed = evaluate(inputs(), seeded, true);
    EXPECT_EQ(changed.staleComponentIDs, std::set<std::string>{"Forms/Button"});
    EXPECT_EQ(changed.staleDesignPageIDs, std::set<Uuid>{pageID});

    // Refreshing one component touches neither the design pages nor the catalog.
    auto buttonAccepted = acceptingCurrentAsBaseline(inputs(), std::vector{component("Forms/Button")},
                                                     std::set<Uuid>{}, seeded, false);
    // The empty set of pages accepted none and the false flag left the catalog alone, so the page
    // stays stale while the button is settled.
    auto afterButton = evaluate(inputs(), buttonAccepted, true);
    EXPECT_TRUE(afterButton.staleComponentIDs.empty());
    EXPECT_EQ(afterButton.staleDesignPageIDs, std::set<Uuid>{pageID});
    EXPECT_EQ(buttonAccepted.catalogFingerprint, seeded.catalogFingerprint);

    // No value for the components and the pages means all of them, in contrast to the empty set
    // used above. The true flag takes in the catalog as well.
    auto all = acceptingCurrentAsBaseline(inputs(), std::nullopt, std::nullopt, buttonAccepted, true);
    EXPECT_EQ(evaluate(inputs(), all, true), FreshnessEvaluation{});
    EXPECT_TRUE(all.componentFingerprints.contains("Layout/Card"))
        << "accepting all takes off-canvas components";
}

TEST_F(FreshnessTrackerTest, CatalogStalenessAndOrphansNeedAReadIndex) {
    using namespace ComponentFreshnessTracker;
    // On the canvas but in no catalog entry, so it counts as an orphan once the catalog is
    // available.
    onCanvas.insert("gone--story");
    FreshnessBaselines older;
    older.catalogFingerprint = sha256Hex("an older index");
    struct Case {
        const char* name;
        std::optional<std::string> indexFingerprint;
        bool catalogAvailable;
        bool catalogIsStale;
        std::set<std::string> orphans;
    };
    // While the catalog is unavailable, neither staleness nor orphans are reported. The second
    // case passes no index fingerprint, so the catalog's own is compared and differs from the
    // older one. In the third, the given fingerprint equals the baseline and takes precedence, so
    // the catalog is not stale although its own fingerprint differs. Orphans go by story ids and
    // appear in both.
    const Case cases[] = {
        {"no index read yet", std::nullopt, false, false, {}},
        {"index read", std::nullopt, true, true, {"gone--story"}},
        {"index read, same fingerprint", older.catalogFingerprint, true, false, {"gone--story"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto given = inputs();
        given.catalogIndexFingerprint = c.indexFingerprint;
        auto result = evaluate(given, older, c.catalogAvailable);
        EXPECT_EQ(result.catalogIsStale, c.catalogIsStale);
        EXPECT_EQ(result.orphanedStoryIDs, c.orphans);
    }
    EXPECT_FALSE(evaluate(inputs(), FreshnessBaselines::empty(), true).catalogIsStale)
        << "without a catalog baseline nothing is stale";
}

TEST_F(FreshnessTrackerTest, WithoutAStorybookRootOnlyTheCatalogIsFollowed) {
    using namespace ComponentFreshnessTracker;
    // Without source roots, seeding skips the design pages as well as the components, even though
    // a page's fingerprint needs no file from the root.
    auto seeded = seedingMissingBaselines(inputs(false), FreshnessBaselines::empty());
    EXPECT_TRUE(seeded.catalogFingerprint.has_value());
    EXPECT_TRUE(seeded.componentFingerprints.empty());
    EXPECT_TRUE(seeded.designPageFingerprints.empty());

    // These baselines do hold a component and a page, and both change next. Evaluating without a
    // root must stay silent about them, and accepting must leave their entries as they are.
    auto withRoot = seedingMissingBaselines(inputs(), FreshnessBaselines::empty());
    write(root / "src/Button.tsx", "button v2");
    page.slug = "renamed";
    auto result = evaluate(inputs(false), withRoot, true);
    EXPECT_TRUE(result.staleComponentIDs.empty());
    EXPECT_TRUE(result.staleDesignPageIDs.empty());
    EXPECT_EQ(acceptingCurrentAsBaseline(inputs(false), std::nullopt, std::nullopt, withRoot, false),
              withRoot);
}

namespace {

// Times are given from one moment, so two calls name the same time even
// when a second passes between them.
void setModified(const std::filesystem::path& file, std::time_t when) {
    // The first entry is the access time and the second the modification time. With zero
    // nanoseconds, two calls given the same second set exactly equal times.
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

} // namespace

// A large project's check reads only what changed: a file is read again
// once the system tells it is another file or was written again.
TEST(SourceFileDigestsTest, AFileIsReadAgainOnlyOnceItChanged) {
    test::TempHome home;
    auto file = home.root() / "Button.tsx";
    // Far enough back for the file to count as left alone, so its digest may be kept.
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    write(file, "button v1");
    setModified(file, hourAgo);
    SourceFileDigests digests;
    EXPECT_EQ(digests.digest(file), sha256Hex("button v1"));

    // The new text is nine bytes long like the old one, and truncating keeps the inode, so once
    // the time is set back nothing the cache compares has changed.
    write(file, "button v2");
    setModified(file, hourAgo);
    EXPECT_EQ(digests.digest(file), sha256Hex("button v1")) << "same inode, size and time: not read again";
    // Half an hour ago is still well in the past but differs from the remembered time, and that is
    // enough to cause a new read.
    setModified(file, hourAgo + 1800);
    EXPECT_EQ(digests.digest(file), sha256Hex("button v2"));

    // Written within the file system's time stamp steps, a file may change
    // again unseen: it is read each time until it has been left alone.
    write(file, "button v3");
    EXPECT_EQ(digests.digest(file), sha256Hex("button v3"));
    // Taking the exact time stamp, nanoseconds included, and putting it back after the rewrite
    // makes v4 look just like v3. The digest still comes out right because so recent a file is
    // read again each time.
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    write(file, "button v4");
    timespec same[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
    EXPECT_EQ(digests.digest(file), sha256Hex("button v4"));
}

TEST(SourceFileDigestsTest, OnlyPlainFilesUpToTheLimitAreRead) {
    test::TempHome home;
    auto largest = home.root() / "largest.tsx";
    auto larger = home.root() / "larger.tsx";
    write(largest, "");
    write(larger, "");
    // Resizing an empty file fills it with zero bytes, so the expected hash is that of
    // kLargestSourceFile zeros. That size is accepted and one byte more is refused.
    std::filesystem::resize_file(largest, SourceFileDigests::kLargestSourceFile);
    std::filesystem::resize_file(larger, SourceFileDigests::kLargestSourceFile + 1);
    auto fifo = home.root() / "pipe.tsx";
    // A plain blocking open of a pipe that has no writer would wait without end, so the digest has
    // to turn it away without one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(home.root() / "folder.tsx");

    SourceFileDigests digests;
    EXPECT_EQ(digests.digest(largest), sha256Hex(std::string(SourceFileDigests::kLargestSourceFile, '\0')));
    // A refused file gives no digest, which differs from the digest of empty text. The folder and
    // the pipe show that a source file's name is not enough to be read.
    for (const auto& refused : {larger, fifo, home.root() / "folder.tsx", home.root() / "missing.tsx"})
        EXPECT_FALSE(digests.digest(refused)) << refused;
}
