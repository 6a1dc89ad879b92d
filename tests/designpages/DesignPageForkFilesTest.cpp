/*
 * Checks how imports in page sources and fork files are completed, and how fork files reach the
 * disk. A relative or absolute import is looked up from a folder and gains the suffix of the file
 * found; one that finds nothing keeps its text. Page sources are looked up in the local page
 * folder and then in the project's, while fork files are written below the page folder beside
 * links to the project's packages. The tests build small trees below root and compare exact text,
 * link targets or the absence of files.
 */
#include "designpages/DesignPageForkFiles.h"

#include "tests/designpages/DesignPageTestFolder.h"

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace DesignPageForkFiles;

class DesignPageForkFilesTest : public DesignPageFolderTest {};

TEST_F(DesignPageForkFilesTest, ImportsGetTheSuffixOfTheFirstFileThatResolves) {
    fs::path folder = root / "src";
    // Both Button.tsx and Button/index.ts would answer './Button'; the file is tried before the
    // folder's index, so the result is './Button.tsx'.
    write(folder / "Button.tsx", "");
    write(folder / "Button/index.ts", "");
    write(folder / "ui/index.ts", "");
    write(folder / "theme/index.tsx", "");
    // A folder without an index file resolves to nothing, so './empty' must come back unchanged.
    fs::create_directories(folder / "empty");
    write(root / "lib/util.js", "");
    // Soon.tsx is not on disk. Paths in this set count as existing, which lets files of one batch
    // import each other whatever order they are written in.
    std::set<std::string> known = {(folder / "Soon.tsx").string()};

    struct Case {
        std::string source;
        std::string expected;
    };
    // A found suffix is appended and the rest of the specifier keeps its spelling: '../src/ui'
    // goes up to root and back into src/ui, a folder, and becomes '../src/ui/index.ts'. Specifiers
    // with a query, a fragment or a suffix of their own stay, as do package names. The opening and
    // closing quotes must match, and the keyword must be a whole word, so "reimport" and
    // "transform" do not trigger a rewrite.
    const Case cases[] = {
        {"import { Button } from './Button'", "import { Button } from './Button.tsx'"},
        {"import x from \"../src/ui\"", "import x from \"../src/ui/index.ts\""},
        {"export * from './theme'", "export * from './theme/index.tsx'"},
        {"import './empty'", "import './empty'"},
        {"const m = import( './Soon')", "const m = import( './Soon.tsx')"},
        {"import a from '" + (root / "lib/util").string() + "'",
         "import a from '" + (root / "lib/util.js").string() + "'"},
        {"import s from './styles.css?inline'; import i from './icon#x'; import j from './theme.json'",
         "import s from './styles.css?inline'; import i from './icon#x'; import j from './theme.json'"},
        {"import React from 'react'; import p from '@morvex/project/Button'",
         "import React from 'react'; import p from '@morvex/project/Button'"},
        {"import a from './Button\"", "import a from './Button\""},
        {"reimport './Button'; transform './Button'", "reimport './Button'; transform './Button'"},
        {"import a from './Missing'; import b from './Button'",
         "import a from './Missing'; import b from './Button.tsx'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(resolveSourceImports(c.source, folder, known), c.expected);
    }
}

// The fixed slug has to match the checkout folders that the tests create by hand.
LiveDesignPageContent forkPage(std::string source, std::optional<BytesMap> files = std::nullopt) {
    LiveDesignPageContent content;
    content.slug = "checkout";
    content.source = std::move(source);
    content.files = std::move(files);
    return content;
}

TEST_F(DesignPageForkFilesTest, PageImportsWrittenForTheProjectPointIntoIt) {
    fs::path local = root / "local";
    fs::path project = root / "project";
    write(project / ".morvex/design-pages/checkout/Hero.tsx", "");
    write(project / ".morvex/design-pages/checkout/Shared.tsx", "");
    // Shared exists in both places and the local one must win, so its import stays relative. Hero
    // exists only in the project and Gone in neither.
    write(local / ".morvex/design-pages/checkout/Shared.tsx", "");
    write(project / "src/Button.tsx", "");

    // From the project's checkout folder, '../../../src/Button' climbs past design-pages and
    // .morvex to the project and ends at src/Button.tsx.
    auto content = forkPage("import Hero from './Hero'\nimport Shared from './Shared'\n"
                            "import { Button } from '../../../src/Button'\nimport Gone from './Gone'");
    // Imports found only in the project become absolute, because the same relative path read from
    // the local folder would point elsewhere.
    std::string expected = "import Hero from '" +
                           (project / ".morvex/design-pages/checkout/Hero.tsx").string() +
                           "'\nimport Shared from './Shared.tsx'\nimport { Button } from '" +
                           (project / "src/Button.tsx").string() + "'\nimport Gone from './Gone'";
    EXPECT_EQ(previewSource(content, local, project), expected);
    // Without a project only the local lookup remains, so Hero and Button keep the text they had.
    EXPECT_EQ(previewSource(content, local, std::nullopt),
              "import Hero from './Hero'\nimport Shared from './Shared.tsx'\n"
              "import { Button } from '../../../src/Button'\nimport Gone from './Gone'");
}

TEST_F(DesignPageForkFilesTest, ForkFilesResolveSiblingsAndLinkTheProjectsPackages) {
    fs::path project = root / "project";
    fs::create_directories(project / ".git");
    fs::create_directories(project / "node_modules/react");
    fs::create_directories(project / "packages/app/node_modules");
    fs::path storybook = project / "packages/app";
    fs::path folder = root / "local/.morvex/design-pages/checkout";

    // A imports B from the same batch, and the suffix must be found although neither file existed
    // before the call. The logo holds bytes that are not valid UTF-8, so it shows that contents
    // which are not source text pass through unchanged.
    auto content = forkPage("", BytesMap{{"fork/packages/app/src/A.tsx", "import { B } from './B'"},
                                         {"fork/packages/app/src/B.tsx", "export const B = 1"},
                                         {"fork/packages/app/src/logo.png", std::string("\x89PNG\xFF", 5)}});
    ASSERT_TRUE(materializeFiles(content, folder, storybook));
    EXPECT_EQ(read(folder / "fork/packages/app/src/A.tsx"), "import { B } from './B.tsx'");
    EXPECT_EQ(read(folder / "fork/packages/app/src/logo.png"), std::string("\x89PNG\xFF", 5));
    // The call was given only packages/app, so this link to the upper node_modules depends on
    // finding the project folder above it. The fork mirrors the project's layout, which lets
    // package lookup from a fork file climb through the same levels.
    EXPECT_EQ(fs::read_symlink(folder / "fork/node_modules"), project / "node_modules");
    EXPECT_EQ(fs::read_symlink(folder / "fork/packages/app/node_modules"),
              project / "packages/app/node_modules");

    // symlink_status looks at the link itself; status would follow it and report a directory even
    // if the link had been replaced by a real folder.
    auto before = fs::symlink_status(folder / "fork/node_modules").type();
    ASSERT_TRUE(materializeFiles(content, folder, storybook)) << "an existing correct link stays";
    EXPECT_EQ(fs::symlink_status(folder / "fork/node_modules").type(), before);

    fs::path bare = root / "bare/.morvex/design-pages/checkout";
    ASSERT_TRUE(materializeFiles(forkPage(""), bare, storybook));
    EXPECT_FALSE(fs::exists(bare)) << "a page without files writes and links nothing";
}

TEST_F(DesignPageForkFilesTest, KeysOutsideTheForkOrThroughPackagesWriteNothing) {
    fs::path folder = root / "pages/checkout";
    // Each key breaks a different rule: "src/x.tsx" lacks the fork prefix, "fork/" names no file,
    // and a node_modules key would write through the package link into the project.
    // "fork/../../x.tsx" leaves the fork, then checkout, and would land in pages.
    for (std::string key : {"fork/../../x.tsx", "src/x.tsx", "fork/node_modules/react/index.js", "fork/",
                            "fork/a/../../../escape.tsx"}) {
        SCOPED_TRACE(key);
        // The valid file beside the bad key shows that every key is checked before the first
        // write.
        auto content = forkPage("", BytesMap{{"fork/a.tsx", "ok"}, {key, "bad"}});
        auto written = materializeFiles(content, folder, std::nullopt);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, "Invalid design source path: " + key);
        EXPECT_FALSE(fs::exists(root / "pages")) << "nothing of the page is written";
        EXPECT_FALSE(fs::exists(root / "escape.tsx"));
    }
}

} // namespace
} // namespace morvex::test
