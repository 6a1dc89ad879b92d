/*
 * Checks that freshness baselines live in one JSON file per pair of document path and repository
 * root, read back as saved, and come back empty when the file is damaged. The file name is a hash
 * of the pair, so save and load meet only when given the same two values. Each test creates its
 * TempHome before it asks for a folder or touches the store.
 */
#include "storybook/FreshnessBaselineStore.h"

#include "platform/AppPaths.h"
#include "platform/Sha256.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace morvex;

TEST(FreshnessBaselineStoreTest, OneFilePerDocumentAndRepository) {
    test::TempHome home;
    auto folder = AppPaths::applicationSupport() / "freshness";
    struct Case {
        std::optional<std::string> documentPath;
        std::optional<std::string> repositoryRoot;
        std::optional<std::filesystem::path> expected;
    };
    // A missing part becomes empty text but the separator stays, so a document alone and a
    // repository alone hash different strings. Where nothing but separators would be left to hash,
    // there is no file.
    const Case cases[] = {
        {"/docs/a.morvex", "/repo", folder / (sha256Hex("/docs/a.morvex|/repo") + ".json")},
        {"/docs/a.morvex", std::nullopt, folder / (sha256Hex("/docs/a.morvex|") + ".json")},
        {std::nullopt, "/repo", folder / (sha256Hex("|/repo") + ".json")},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", "", std::nullopt},
        {"|", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documentPath.value_or("-") + " " + c.repositoryRoot.value_or("-"));
        EXPECT_EQ(FreshnessBaselineStore::fileURL(c.documentPath, c.repositoryRoot), c.expected);
    }

    FreshnessBaselines baselines;
    baselines.componentFingerprints["Forms/Button"] = sha256Hex("button");
    // The baselines hold an entry, so it is the missing pair, not missing content, that prevents
    // the write.
    FreshnessBaselineStore::save(baselines, std::nullopt, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "a document known nowhere writes nothing";
}

TEST(FreshnessBaselineStoreTest, SavedBaselinesReadBack) {
    test::TempHome home;
    FreshnessBaselines withoutCatalog;
    withoutCatalog.componentFingerprints["Forms/Button"] = sha256Hex("button");
    withoutCatalog.designPageFingerprints[Uuid::random().toString()] = sha256Hex("page");
    FreshnessBaselines withCatalog = withoutCatalog;
    withCatalog.catalogFingerprint = sha256Hex("index");

    // All rounds write the same file, so the last one also proves that saving empty baselines
    // replaces the earlier entries instead of merging with them.
    for (const auto& baselines : {withoutCatalog, withCatalog, FreshnessBaselines::empty()}) {
        FreshnessBaselineStore::save(baselines, "/docs/a.morvex", "/repo");
        EXPECT_EQ(FreshnessBaselineStore::load("/docs/a.morvex", "/repo"), baselines);
    }
    auto json = FreshnessBaselineStore::encode(withoutCatalog);
    ASSERT_TRUE(json.has_value());
    // An unset catalog fingerprint is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(json->contains("catalogFingerprint"));
    EXPECT_EQ(FreshnessBaselineStore::load("/docs/b.morvex", "/repo"), FreshnessBaselines::empty());
}

TEST(FreshnessBaselineStoreTest, DamagedFilesGiveEmptyBaselines) {
    test::TempHome home;
    auto file = FreshnessBaselineStore::fileURL("/docs/a.morvex", "/repo");
    ASSERT_TRUE(file.has_value());
    // The store has saved nothing yet, and ofstream does not create missing folders.
    std::filesystem::create_directories(file->parent_path());
    // After the text that is no JSON come a missing componentFingerprints, a list where an object
    // belongs, a number where a fingerprint string belongs, and a top level that is no object. One
    // bad part empties the whole result.
    const char* damaged[] = {
        "not json",
        R"({"catalogFingerprint":"x","designPageFingerprints":{}})",
        R"({"componentFingerprints":{},"designPageFingerprints":[]})",
        R"({"componentFingerprints":{"a":1},"designPageFingerprints":{}})",
        R"([])",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before load reads it.
        std::ofstream(*file, std::ios::trunc) << text;
        EXPECT_EQ(FreshnessBaselineStore::load("/docs/a.morvex", "/repo"), FreshnessBaselines::empty());
    }
    // An unknown key is ignored and a missing catalogFingerprint is accepted, so neither counts as
    // damage.
    std::ofstream(*file, std::ios::trunc)
        << R"({"componentFingerprints":{"a":"b"},"designPageFingerprints":{},"extra":1})";
    EXPECT_EQ(FreshnessBaselineStore::load("/docs/a.morvex", "/repo").componentFingerprints.at("a"), "b");
}
