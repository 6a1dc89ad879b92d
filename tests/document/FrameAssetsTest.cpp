/*
 * Checks the store that keeps frame images as files named by the SHA-256 of their bytes, and the
 * code that carries those images along with a document. Some tests cover writing, reading and
 * restoring single assets; others collect references from canvas items, build manifests from them,
 * or swap inline base64 data for references. The handler is called through static methods, so its
 * storage folder is the state that links one call to the next. Two tests plant files in that
 * folder by hand instead of calling store.
 */
#include "document/FrameAssets.h"

#include "platform/AtomicFile.h"
#include "platform/Sha256.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

std::string reference(const std::string& name) {
    return std::string(FrameAssetHandler::kStoredPrefix) + name;
}

// The markup is the one part that varies; geometry and stylesheet path are fixed, so no reference
// can slip in through them.
CanvasNode assetFrame(const std::string& markup) {
    return CanvasNode::make("Frame", 0, 0, 10, 10, HTMLArtboardContent{markup, false, "src/styles.css"});
}

class FrameAssetsTest : public testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so this member exists before the test
    // body runs and is destroyed after it.
    test::TempHome home;
};

} // namespace

TEST_F(FrameAssetsTest, SameBytesAreStoredOnceUnderOneName) {
    auto upper = FrameAssetHandler::store("image", "PNG");
    // ASSERT ends the test on failure, which matters because the next lines dereference the
    // result; EXPECT would carry on into an empty one.
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, sha256Hex("image") + ".png");
    // The file is dated back by an hour so that a second write would show as a fresh time, however
    // quickly the two calls follow each other.
    auto stamp = fs::last_write_time(FrameAssetHandler::storage() / *upper);
    fs::last_write_time(FrameAssetHandler::storage() / *upper, stamp - std::chrono::hours(1));
    auto lower = FrameAssetHandler::store("image", "png");
    EXPECT_EQ(lower.value_or(""), *upper);
    EXPECT_EQ(fs::last_write_time(FrameAssetHandler::storage() / *upper), stamp - std::chrono::hours(1))
        << "not written again";
}

TEST_F(FrameAssetsTest, StoredNamesHaveOneForm) {
    auto digest = sha256Hex("x");
    struct Case {
        std::string name;
        bool valid;
    };
    // A valid name is 64 lower-case hex digits, alone or followed by a dot and 1 to 12 characters.
    // The rows with 12 and 13 letters mark that upper limit, and a lone dot marks the lower one.
    // Anything in front of the digest, such as a parent path, is refused.
    const Case cases[] = {
        {digest, true},
        {digest + ".png", true},
        {digest + ".abcdefghijkl", true},
        {digest + ".abcdefghijklm", false},
        {digest + ".", false},
        {digest + ".PNG", false},
        {digest + ".svg+xml", false},
        {digest.substr(1), false},
        {"A" + digest.substr(1), false},
        {"../" + digest, false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameAssetHandler::isValidStoredName(c.name), c.valid);
    }
    // A bare digest is a valid name, yet store refuses an empty extension. Upper case is folded,
    // as "PNG" shows above, but a whole MIME type or 13 letters is an error.
    for (const char* extension : {"", "image/png", "abcdefghijklm"}) {
        SCOPED_TRACE(extension);
        auto stored = FrameAssetHandler::store("x", extension);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().message, "This asset has an unsupported file type.");
    }
}

TEST_F(FrameAssetsTest, ReadingChecksTheBytesAgainstTheName) {
    auto name = *FrameAssetHandler::store("original", "png");
    auto missing = sha256Hex("never stored") + ".png";
    auto shouting = name;
    // Just the digest is changed, so the name fails on its letter case and not on its extension,
    // although its bytes were stored a moment ago.
    std::transform(shouting.begin(), shouting.begin() + 64, shouting.begin(), ::toupper);
    // The name is well formed but promises the hash of "a" while the file holds "b", so the damage
    // can be found only by hashing what was read.
    std::ofstream(FrameAssetHandler::storage() / (sha256Hex("a") + ".gif")) << "b";

    struct Case {
        std::string name;
        std::string message;
    };
    // The three failures need distinct messages: a malformed name, a missing file and a hash
    // mismatch. The last two quote the first 12 digits of the digest so that the asset can be
    // identified.
    const Case cases[] = {
        {shouting, "Invalid image asset reference."},
        {missing, "An image asset is missing (" + missing.substr(0, 12) +
                      "). Reconnect to the workspace and retry before saving a local copy."},
        {sha256Hex("a") + ".gif", "An image asset is damaged (" + sha256Hex("a").substr(0, 12) +
                                      "). Reconnect to the workspace to restore it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = FrameAssetHandler::storedData(c.name);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, c.message);
    }
    EXPECT_EQ(FrameAssetHandler::storedData(name).value_or(""), "original");
}

TEST_F(FrameAssetsTest, ReferencesAreFoundInEveryValueButNotInKeys) {
    auto a = sha256Hex("a") + ".png";
    auto b = sha256Hex("b");
    auto c = sha256Hex("c") + ".jpg";
    // This digest appears only in places that must not count: a key of the story, a path and the
    // bytes of a design file, and behind an upper-case scheme. If any of them were scanned, it
    // would turn up in the result.
    auto d = sha256Hex("d");
    auto edited = assetFrame("<p>no image</p>");
    // The reference ends at the fragment: "#crop" is not part of the stored name that is expected.
    edited.designEdits = "{\"nodes\":[{\"src\":\"" + reference(c) + "#crop\"}]}";
    auto story = CanvasNode::make(
        "S", 0, 0, 1, 1,
        StoryArtboardContent{
            "http://127.0.0.1:6006", "a--b", {{"image", reference(b)}}, {{reference(d), "key only"}}, {}});
    auto e = sha256Hex("e");
    auto f = sha256Hex("f") + ".svg";
    auto g = sha256Hex("g");
    LiveDesignPageContent design;
    design.slug = "page";
    design.source = "export const logo = '" + reference(e) + "'";
    design.globals = StringMap{{"backdrop", reference(f)}};
    design.files = BytesMap{{"fork/" + reference(d), reference(d)}};
    // The reference sits in the node's title, which shows that the scan covers the node's own text
    // as well as its content.
    auto page = CanvasNode::make("Titled " + reference(g), 0, 0, 1, 1, design);
    auto items = std::vector<CanvasNode>{
        assetFrame("<img src=\"" + reference(a) + "\"><img src=\"" + reference(a) + "\">"), story, edited,
        assetFrame("morvex-asset://stored/not-a-digest and MORVEX-ASSET://stored/" + d),    page,
    };
    // Each name is expected once, though the first frame uses a twice, and in ascending order, not
    // in the order of the items.
    auto expected = std::vector<std::string>{a, b, c, e, f, g};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FrameAssetHandler::storedNames(items), expected);
}

TEST_F(FrameAssetsTest, ManifestsDifferOnlyInHowTheyTreatFailures) {
    auto present = *FrameAssetHandler::store("here", "png");
    auto missing = sha256Hex("gone") + ".png";
    auto items = std::vector<CanvasNode>{assetFrame(reference(present) + " " + reference(missing))};

    // The lenient manifest leaves out the asset it cannot read and still returns the rest; the
    // validated one fails as a whole and names the asset.
    EXPECT_EQ(FrameAssetHandler::manifest(items), (BytesMap{{present, "here"}}));
    auto validated = FrameAssetHandler::validatedManifest(items);
    ASSERT_FALSE(validated);
    EXPECT_EQ(validated.error().code, "asset.missing");
    EXPECT_NE(validated.error().message.find(missing.substr(0, 12)), std::string::npos);

    // The text hashes to the name it is saved under, so the hand-written file passes the check and
    // the same items now validate.
    std::ofstream(FrameAssetHandler::storage() / missing) << "gone";
    EXPECT_EQ(FrameAssetHandler::validatedManifest(items).value_or(BytesMap{}),
              (BytesMap{{present, "here"}, {missing, "gone"}}));
}

TEST_F(FrameAssetsTest, RestoreKeepsOnlyEntriesThatCheckOut) {
    auto good = sha256Hex("good") + ".png";
    auto lying = sha256Hex("claimed") + ".png";
    // The digest does match the bytes here, so the upper-case extension alone must cause the
    // refusal.
    auto badName = sha256Hex("bad name") + ".PNG";
    FrameAssetHandler::restore(
        {{good, "good"}, {lying, "other bytes"}, {badName, "bad name"}, {"../escape", "x"}});
    EXPECT_EQ(FrameAssetHandler::storedData(good).value_or(""), "good");
    EXPECT_FALSE(fs::exists(FrameAssetHandler::storage() / lying));
    EXPECT_FALSE(fs::exists(FrameAssetHandler::storage() / badName));
    // Joined to the storage folder, "../escape" would land in its parent, so that is where a stray
    // file would appear.
    EXPECT_FALSE(fs::exists(FrameAssetHandler::storage().parent_path() / "escape"));
}

TEST_F(FrameAssetsTest, ExternalizeMovesInlineDataIntoTheStore) {
    const std::string png = "png bytes";
    const std::string other = "other bytes";
    struct Case {
        std::string text;
        std::string expected;
    };
    // The extension comes from the declared type, with "bin" for a type that is not known. The
    // second row holds two data URLs, so replacing must go on after the first match.
    const Case cases[] = {
        {"<img src=\"data:image/png;base64,cG5nIGJ5dGVz\">",
         "<img src=\"" + reference(sha256Hex(png) + ".png") + "\">"},
        {"url(data:application/x-unknown;base64,b3RoZXIgYnl0ZXM=) url(data:image/png;base64,cG5nIGJ5dGVz)",
         "url(" + reference(sha256Hex(other) + ".bin") + ") url(" + reference(sha256Hex(png) + ".png") + ")"},
        // Payloads that do not decode, or decode to nothing, stay as they are.
        {"data:image/png;base64,%%%", "data:image/png;base64,%%%"},
        {"data:image/png;base64,abc", "data:image/png;base64,abc"},
        {"data:image/png;base64,====", "data:image/png;base64,===="},
        {"data:text/plain,hello", "data:text/plain,hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrameAssetHandler::externalize(c.text), c.expected);
    }
    EXPECT_EQ(FrameAssetHandler::storedData(sha256Hex(png) + ".png"), png);
}

TEST_F(FrameAssetsTest, ExternalizedDocumentsTravelWithoutEmbeddedImages) {
    const std::string embedded = "embedded";
    const auto embeddedName = sha256Hex(embedded) + ".png";
    MorvexDocument document;
    document.items.push_back(
        assetFrame("<img src=\"data:image/gif;base64,Z2lm\"><img src=\"" + reference(embeddedName) + "\">"));
    document.items.back().designEdits = "{\"src\":\"data:image/png;base64,ZWRpdA==\"}";
    // The bytes travel inside the document and are not in the local store yet; externalizing has
    // to put them there before it drops the embedded copy.
    document.frameAssets[embeddedName] = embedded;

    auto travelling = FrameAssetHandler::externalized(document, false);
    ASSERT_TRUE(travelling);
    EXPECT_TRUE(travelling->frameAssets.empty());
    EXPECT_EQ(std::get<HTMLArtboardContent>(travelling->items[0].content).html,
              "<img src=\"" + reference(sha256Hex("gif") + ".gif") + "\"><img src=\"" +
                  reference(embeddedName) + "\">");
    EXPECT_EQ(travelling->items[0].designEdits,
              "{\"src\":\"" + reference(sha256Hex("edit") + ".png") + "\"}");
    EXPECT_EQ(FrameAssetHandler::storedData(embeddedName), embedded);

    auto withManifest = FrameAssetHandler::externalized(document, true);
    ASSERT_TRUE(withManifest);
    // Three entries: the GIF from the markup, the PNG from the design edits and the image that was
    // embedded from the start.
    EXPECT_EQ(withManifest->frameAssets.size(), 3u);

    // With the flag on, a referenced image this machine lacks fails the whole document.
    document.items.push_back(assetFrame("<img src=\"" + reference(sha256Hex("absent") + ".png") + "\">"));
    EXPECT_FALSE(FrameAssetHandler::externalized(document, true));
    EXPECT_TRUE(FrameAssetHandler::externalized(document, false));
}
