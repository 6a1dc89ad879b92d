/*
 * Pins the harness module that maps page folder names to their Page.tsx modules. The names come
 * from a scan of the pages folder, the text is rendered from those names, and a rebuild writes the
 * result below a root. The tests take these stages in turn, down to the rule that unchanged text
 * leaves the file alone.
 */
#include "designpages/DesignPageHarness.h"

#include "designpages/DesignPageMaterializer.h"
#include "tests/designpages/DesignPageTestFolder.h"

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

class DesignPageHarnessTest : public DesignPageFolderTest {};

TEST_F(DesignPageHarnessTest, ListsEveryPageAsAJsonStringLiteral) {
    std::string none = DesignPageHarness::text({});
    EXPECT_TRUE(
        none.starts_with("import * as React from 'react'\n\nconst pagePaths: Record<string, string> = "
                         "{\n\n}\n"));
    EXPECT_NE(none.find("  title: \"Morvex/Design pages\",\n"), std::string::npos);
    EXPECT_NE(none.find("Ask your agent to design this page"), std::string::npos);
    EXPECT_NE(none.find("'morvex:preview-state'"), std::string::npos);
    EXPECT_TRUE(none.ends_with("}"));

    // Quotes, backslashes and line breaks must be escaped in both the key and the path, or one odd
    // folder name would break the whole module. U+2028 is escaped too, since JavaScript before
    // ES2019 treats it as a line end inside a string literal.
    std::string listed = DesignPageHarness::text({"a-page", "b\"q\\s", std::string("line\nbreak\u2028")});
    EXPECT_NE(listed.find("{\n  \"a-page\": \"./a-page/Page.tsx\",\n"
                          "  \"b\\\"q\\\\s\": \"./b\\\"q\\\\s/Page.tsx\",\n"
                          "  \"line\\nbreak\\u2028\": \"./line\\nbreak\\u2028/Page.tsx\",\n}"),
              std::string::npos);
}

TEST_F(DesignPageHarnessTest, OnlyPlainFoldersWithAPageModuleAreListedInOrder) {
    fs::path pages = DesignPageMaterializer::pagesFolder(root);
    write(pages / "b-page/Page.tsx", "");
    // Written after b-page, so the expected order cannot simply be the order of creation.
    write(pages / "a-page/Page.tsx", "");
    write(pages / ".cache/Page.tsx", "");
    write(pages / "no-module/Other.tsx", "");
    write(pages / "file.tsx", "");
    write(root / "elsewhere/Page.tsx", "");
    // The target does hold a Page.tsx, so being a link is the only reason to leave this entry out.
    fs::create_directory_symlink(root / "elsewhere", pages / "linked");
    EXPECT_EQ(DesignPageHarness::pageNames(pages), (std::vector<std::string>{"a-page", "b-page"}));
    EXPECT_TRUE(DesignPageHarness::pageNames(root / "missing").empty());
}

TEST_F(DesignPageHarnessTest, RebuildingWithoutChangesWritesNothing) {
    ASSERT_TRUE(DesignPageHarness::rebuild(root));
    fs::path harness = DesignPageMaterializer::harnessFile(root);
    EXPECT_EQ(read(harness), DesignPageHarness::text({}));
    // An hour-old stamp makes any rewrite visible, even on a file system with coarse timestamps.
    auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(harness, stamp);
    ASSERT_TRUE(DesignPageHarness::rebuild(root));
    EXPECT_EQ(fs::last_write_time(harness), stamp);
}

} // namespace
} // namespace morvex::test
