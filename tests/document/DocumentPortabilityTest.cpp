/*
 * Checks how a document's workspace connection and items are rewritten for a file that travels
 * between machines, and how they are resolved again on this one. shared makes the repository root
 * relative to the document, swaps a local preview address for the default and points page imports
 * at a project alias. local goes the other way with what remember has stored for the document's
 * path, so remember has to run first for a stored address to come back. portablePage does the
 * import rewriting on text. Folders are created on disk only where a lookup depends on them.
 */
#include "document/DocumentPortability.h"

#include "platform/Defaults.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

CanvasNode storyAt(const std::string& address) {
    return CanvasNode::make("S", 0, 0, 10, 10, StoryArtboardContent{address, "a--b", {}, {}, {}});
}

// Without files the page's member stays unset, which differs from an empty map, so a test of the
// source alone involves no page files.
CanvasNode designPageAt(const std::string& address, std::string source = "", BytesMap files = {}) {
    LiveDesignPageContent page;
    page.slug = "p";
    page.baseURL = address;
    page.source = std::move(source);
    if (!files.empty()) page.files = std::move(files);
    return CanvasNode::make("P", 0, 0, 10, 10, page);
}

MorvexDocument connectedDocument(const std::string& root, const std::string& address) {
    MorvexDocument document;
    document.title = "Board";
    // The dot is the Storybook folder relative to the repository root, so alias paths start at the
    // root itself. The command shows that sharing leaves it alone.
    document.workspace = WorkspaceConnection{"repo", root, {}, ".", address, {"npm", "run", "storybook"}};
    return document;
}

std::string baseURLOf(const CanvasNode& item) {
    // An item has to be a story or a design page; for other content std::get throws and the test
    // fails.
    if (auto* story = std::get_if<StoryArtboardContent>(&item.content)) return story->baseURL;
    return std::get<LiveDesignPageContent>(item.content).baseURL;
}

class DocumentPortabilityTest : public testing::Test {
  protected:
    test::TempHome home;
    fs::path repository = home.root() / "repo";
};

} // namespace

TEST_F(DocumentPortabilityTest, SharedRootIsRelativeToTheDocument) {
    struct Case {
        const char* label;
        fs::path document;
        const char* root;
    };
    // The root is written as the way up from the document's folder: design/boards is two levels
    // down and gives "../..". A document outside gets an empty root. The folder named repository
    // begins with the same letters as repo, so the paths have to be compared part by part and not
    // as text.
    const Case cases[] = {
        {"in the root folder", repository / "Board.morvex", "."},
        {"two folders below", repository / "design/boards/Board.morvex", "../.."},
        {"outside", home.root() / "Board.morvex", ""},
        {"beside, with a longer name", home.root() / "repository/Board.morvex", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto shared = DocumentPortability::shared(
            connectedDocument(repository.string(), "https://sb.example"), c.document);
        EXPECT_EQ(shared.workspace->repositoryRoot, c.root);
        EXPECT_EQ(shared.workspace->startCommand, (std::vector<std::string>{"npm", "run", "storybook"}));
    }
}

TEST_F(DocumentPortabilityTest, LocalAddressesTravelAsTheDefaultAndComeBackFromThisMachine) {
    auto file = repository / "Board.morvex";
    // The capitals show two things: a host counts as local whatever its letter case, and the
    // remembered address comes back exactly as it was written.
    auto document = connectedDocument(repository.string(), "http://LOCALHOST:6010");
    document.items = {storyAt("http://LOCALHOST:6010"), designPageAt("http://LOCALHOST:6010"),
                      storyAt("http://localhost:6011")};
    auto shared = DocumentPortability::shared(document, file);
    EXPECT_EQ(shared.workspace->storybookURL, "http://127.0.0.1:6006");
    EXPECT_EQ(baseURLOf(shared.items[0]), "http://127.0.0.1:6006");
    EXPECT_EQ(baseURLOf(shared.items[1]), "http://127.0.0.1:6006");
    EXPECT_EQ(baseURLOf(shared.items[2]), "http://localhost:6011")
        << "only items of the connection's address";

    auto elsewhere = DocumentPortability::local(shared, file);
    EXPECT_EQ(elsewhere.workspace->storybookURL, "http://127.0.0.1:6006") << "nothing remembered here";

    // From here on the settings hold the original connection for this file. The same shared
    // document is then resolved again, so the different result comes from the settings alone.
    DocumentPortability::remember(document.workspace, file);
    auto here = DocumentPortability::local(shared, file);
    EXPECT_EQ(here.workspace->storybookURL, "http://LOCALHOST:6010");
    EXPECT_EQ(baseURLOf(here.items[0]), "http://LOCALHOST:6010");
    EXPECT_EQ(baseURLOf(here.items[1]), "http://LOCALHOST:6010");
}

TEST_F(DocumentPortabilityTest, RemoteAddressesAreNeverReplaced) {
    auto file = repository / "Board.morvex";
    auto document = connectedDocument(repository.string(), "https://storybook.team.example");
    document.items = {storyAt("https://storybook.team.example")};
    // A local address is remembered for the same file first. It may replace only a local address,
    // so the remote one has to survive both directions.
    DocumentPortability::remember(connectedDocument(repository.string(), "http://localhost:7000").workspace,
                                  file);
    for (const auto& round :
         {DocumentPortability::shared(document, file), DocumentPortability::local(document, file)}) {
        EXPECT_EQ(round.workspace->storybookURL, "https://storybook.team.example");
        EXPECT_EQ(baseURLOf(round.items[0]), "https://storybook.team.example");
    }
}

TEST_F(DocumentPortabilityTest, LocalAddressRecognition) {
    struct Case {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"http://localhost:6006", true},
        {"http://LocalHost", true},
        {"http://127.0.0.1:6006/", true},
        {"http://[::1]:6006", true},
        {"http://user@localhost:1/x", true},
        {"https://sb.example", false},
        {"http://localhost.example", false},
        {"localhost:6006", false},
        {"", false},
        {"http://127.0.0.2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(DocumentPortability::isLocalPreview(c.address), c.local);
    }
}

TEST_F(DocumentPortabilityTest, RepositoryRootOfThisMachine) {
    auto file = repository / "design/boards/Board.morvex";
    fs::create_directories(file.parent_path());
    auto remembered = home.root() / "checkout";
    fs::create_directories(remembered);

    struct Case {
        const char* label;
        std::string stored;
        std::optional<fs::path> remembered;
        bool enclosed;
        std::string expected;
    };
    // A relative root in the document comes before the remembered folder, and that comes before
    // the repository around the file. From repo/design/boards, "../.." leads to repo although
    // another checkout is remembered. A remembered folder counts only if it exists, and
    // /elsewhere/repo gives way to the enclosing repository. With no source left the root is
    // empty.
    const Case cases[] = {
        {"relative wins over remembered", "../..", remembered, false, repository.string()},
        {"remembered folder", "", remembered, true, remembered.string()},
        {"remembered folder gone", "", home.root() / "gone", true, repository.string()},
        {"repository around the file", "/elsewhere/repo", std::nullopt, true, repository.string()},
        {"nothing known", "", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        // The cases share one home, so the .git folder and the settings left by the case before
        // are removed first. The settings key is the prefix followed by the document's path.
        fs::remove_all(repository / ".git", ignored);
        if (c.enclosed) fs::create_directories(repository / ".git");
        Defaults::shared().remove(std::string(DocumentPortability::kSettingsKeyPrefix) + file.string());
        if (c.remembered)
            DocumentPortability::remember(
                connectedDocument(c.remembered->string(), "http://127.0.0.1:6006").workspace, file);
        auto local = DocumentPortability::local(connectedDocument(c.stored, "http://127.0.0.1:6006"), file);
        EXPECT_EQ(local.workspace->repositoryRoot, c.expected);
    }
}

TEST_F(DocumentPortabilityTest, DocumentsKeepSeparateSettings) {
    auto first = repository / "A.morvex";
    auto second = repository / "B.morvex";
    DocumentPortability::remember(connectedDocument("/one", "http://localhost:1").workspace, first);
    DocumentPortability::remember(connectedDocument("/two", "http://localhost:2").workspace, second);
    auto shared = connectedDocument(".", "http://127.0.0.1:6006");
    EXPECT_EQ(DocumentPortability::local(shared, first).workspace->storybookURL, "http://localhost:1");
    EXPECT_EQ(DocumentPortability::local(shared, second).workspace->storybookURL, "http://localhost:2");
}

TEST_F(DocumentPortabilityTest, DocumentsWithoutAConnectionPassUnchanged) {
    MorvexDocument document;
    // The address is local, but without a connection there is none it could belong to, so neither
    // direction replaces it.
    document.items = {storyAt("http://localhost:6010")};
    EXPECT_EQ(baseURLOf(DocumentPortability::shared(document, repository / "B.morvex").items[0]),
              "http://localhost:6010");
    EXPECT_EQ(baseURLOf(DocumentPortability::local(document, repository / "B.morvex").items[0]),
              "http://localhost:6010");
}

TEST_F(DocumentPortabilityTest, PageImportsIntoTheRepositoryUseTheProjectAlias) {
    // The alias stands for the Storybook folder /repo/packages/ui and not for the repository root.
    // Files elsewhere are reached by climbing out of it: /repo/shared/x.ts becomes
    // @morvex/project/../../shared/x.ts, one step up each for ui and packages.
    WorkspaceConnection connection{"repo", "/repo", {}, "packages/ui", "http://127.0.0.1:6006", {}};
    struct Case {
        const char* label;
        std::string source;
        std::string expected;
    };
    // The first four cases are rewritten, with their quotes, spacing, query and fragment kept. The
    // others come back unchanged: /repo/../etc/a.ts begins with the root but resolves to
    // /etc/a.ts, text in comments, strings and templates only looks like an import, and a path
    // needs the same quote at both ends.
    const Case cases[] = {
        {"inside the Storybook folder, with a query", "import B from '/repo/packages/ui/src/Button.tsx?raw'",
         "import B from '@morvex/project/src/Button.tsx?raw'"},
        {"elsewhere in the repository", "import x from \"/repo/shared/x.ts\"",
         "import x from \"@morvex/project/../../shared/x.ts\""},
        {"dynamic import and require", "await import( '/repo/a.ts'); require ( \"/repo/b.js\")",
         "await import( '@morvex/project/../../a.ts'); require ( \"@morvex/project/../../b.js\")"},
        {"style imports", "@import '/repo/packages/ui/t.css'; a { background: url(\"/repo/i.png#f\") }",
         "@import '@morvex/project/t.css'; a { background: url(\"@morvex/project/../../i.png#f\") }"},
        {"outside the repository", "import a from '/repository/a.ts'", "import a from '/repository/a.ts'"},
        {"climbing out", "import a from '/repo/../etc/a.ts'", "import a from '/repo/../etc/a.ts'"},
        {"relative and package", "import a from './a'; import r from 'react'",
         "import a from './a'; import r from 'react'"},
        {"in comments", "// import a from '/repo/a.ts'\n/* from '/repo/b.ts' */",
         "// import a from '/repo/a.ts'\n/* from '/repo/b.ts' */"},
        {"in a string", "const s = \"import a from '/repo/a.ts'\"",
         "const s = \"import a from '/repo/a.ts'\""},
        {"in a template", "const s = `${x} from '/repo/a.ts'`", "const s = `${x} from '/repo/a.ts'`"},
        {"keyword inside a word", "xfrom '/repo/a.ts'", "xfrom '/repo/a.ts'"},
        {"mismatched quotes", "import a from '/repo/a.ts\"", "import a from '/repo/a.ts\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto page = std::get<LiveDesignPageContent>(designPageAt("x", c.source).content);
        EXPECT_EQ(DocumentPortability::portablePage(page, connection).source, c.expected);
    }
}

TEST_F(DocumentPortabilityTest, ALargeDocumentIsMadePortableItemByItemAsASmallOneIs) {
    // Large enough to be worked on several processors at once, with pages
    // at the start, at the ends of the runs and at the very end.
    auto document = connectedDocument(repository.string(), "http://localhost:6010");
    const auto import = "import { Button } from '" + (repository / "src/Button.tsx").string() + "'\n";
    // 4320 leaves 1 when divided by 7, so without the extra condition the last item would be a
    // story. With it there are 619 pages: 618 multiples of 7 and the last item.
    for (int i = 0; i < 4321; ++i)
        document.items.push_back(i % 7 == 0 || i == 4320 ? designPageAt("http://localhost:6010", import)
                                                         : storyAt("http://localhost:6010"));
    auto shared = DocumentPortability::shared(document, repository / "Board.morvex");

    ASSERT_EQ(shared.items.size(), document.items.size());
    for (std::size_t i = 0; i < shared.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(baseURLOf(shared.items[i]), "http://127.0.0.1:6006");
        // The kind is taken from the input item, so an item of the other kind in its place would
        // make std::get throw.
        if (auto* page = std::get_if<LiveDesignPageContent>(&document.items[i].content)) {
            EXPECT_EQ(std::get<LiveDesignPageContent>(shared.items[i].content).source,
                      DocumentPortability::portablePage(*page, document.workspace).source);
        }
    }
    // The loop compares two results of the same rewriting, so the expected text is also given once
    // as a literal.
    EXPECT_EQ(std::get<LiveDesignPageContent>(shared.items.back().content).source,
              "import { Button } from '@morvex/project/src/Button.tsx'\n");
}

TEST_F(DocumentPortabilityTest, PageFilesAreRewrittenByTheirKind) {
    WorkspaceConnection connection{"repo", "/repo", {}, ".", "http://127.0.0.1:6006", {}};
    // A complete import of 26 bytes is followed by one byte that is not valid UTF-8. The import
    // alone would be rewritten, so the unchanged result shows that the whole file is judged.
    std::string binary("import a from '/repo/a.ts'\xff", 27);
    auto page =
        std::get<LiveDesignPageContent>(designPageAt("x", "",
                                                     {
                                                         {"fork/a.TSX", "import a from '/repo/a.ts'"},
                                                         {"fork/s.css", "// x\n@import '/repo/t.css';"},
                                                         {"fork/s.scss", "// @import '/repo/t.css';"},
                                                         {"fork/bad.ts", binary},
                                                         {"fork/notes.md", "from '/repo/a.ts'"},
                                                     })
                                            .content);
    auto files = *DocumentPortability::portablePage(page, connection).files;
    EXPECT_EQ(files["fork/a.TSX"], "import a from '@morvex/project/a.ts'");
    EXPECT_EQ(files["fork/s.css"], "// x\n@import '@morvex/project/t.css';") << "// starts no comment in CSS";
    // In SCSS two slashes do start a comment, so the import behind them is left alone.
    EXPECT_EQ(files["fork/s.scss"], "// @import '/repo/t.css';");
    EXPECT_EQ(files["fork/bad.ts"], binary) << "bytes that are not UTF-8 stay as they are";
    EXPECT_EQ(files["fork/notes.md"], "from '/repo/a.ts'");

    WorkspaceConnection unresolved = connection;
    // A root that is still relative gives no absolute folder to compare the import paths with, so
    // nothing is rewritten. Having no connection ends the same way.
    unresolved.repositoryRoot = "..";
    EXPECT_EQ(DocumentPortability::portablePage(page, unresolved).files, page.files);
    EXPECT_EQ(DocumentPortability::portablePage(page, std::nullopt).files, page.files);
}

TEST_F(DocumentPortabilityTest, EnclosingRepositoryIsTheNearestFolderWithGit) {
    fs::create_directories(repository / "a/b");
    EXPECT_FALSE(DocumentPortability::enclosingRepository(repository / "a/b/Board.morvex"));
    fs::create_directories(repository / ".git");
    EXPECT_EQ(DocumentPortability::enclosingRepository(repository / "a/b/Board.morvex"), repository);
    // In a linked Git worktree .git is a text file and not a folder. It has to count as well, and
    // being nearer it wins over the one in repo. The temporary stream closes at the end of this
    // statement, so the file is complete before the lookup.
    std::ofstream(repository / "a/.git") << "gitdir: ../.git/worktrees/a\n";
    EXPECT_EQ(DocumentPortability::enclosingRepository(repository / "a/b/Board.morvex"), repository / "a");
}
