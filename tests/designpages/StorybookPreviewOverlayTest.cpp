/*
 * Checks how a Storybook configuration folder is generated in a design root from a project's own
 * configuration. Tests call preparePreview on temporary folders, then inspect the generated
 * main.ts and the links beside it. Two of them go further and let Node.js import the generated
 * file, call its viteFinal and print the resulting settings as JSON. Within one design root,
 * preparePreview must run before such a script, because the script imports a copy of the main.ts
 * it writes.
 */
#include "designpages/StorybookPreviewOverlay.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "storybook/DeveloperPath.h"
#include "storybook/WorkspaceError.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::makeTempFolder;
using test::writeText;

// The default "." makes the repository root itself the folder that holds .storybook; a path such
// as packages/ui picks a package inside it.
WorkspaceConnection connectionTo(const fs::path& repository, const std::string& storybookPath = ".") {
    WorkspaceConnection connection;
    connection.repositoryName = repository.filename().string();
    connection.repositoryRoot = repository.string();
    connection.storybookRelativePath = storybookPath;
    connection.storybookURL = "http://127.0.0.1:6006";
    return connection;
}

std::string readText(const fs::path& file) {
    auto text = readFile(file);
    return text ? *text : std::string();
}

// The value a `const <name> = <literal>;` line of the overlay gives its constant.
std::string constantValue(const std::string& overlay, const std::string& name) {
    // The leading newline ties the match to the start of a line, so the same words inside a longer
    // line are not taken.
    std::string lead = "\nconst " + name + " = ";
    auto start = overlay.find(lead);
    if (start == std::string::npos) return "<missing>";
    start += lead.size();
    // JSON writes a newline inside a string as an escape, so the first semicolon followed by a
    // real newline ends the literal. If there is none, substr stops at the end of the text.
    auto end = overlay.find(";\n", start);
    auto value = parseJson(overlay.substr(start, end - start));
    return value && value->is_string() ? value->get<std::string>() : "<not a string literal>";
}

// `text` as a script string literal.
std::string scriptLiteral(const std::string& text) {
    // A JSON string is also a valid JavaScript string, quotes and backslashes included; a text
    // that cannot be written becomes an empty literal.
    return writeJson(nlohmann::json(text)).value_or("\"\"");
}

// lstat describes the link itself and not its target, so the number can tell whether the link was
// kept or replaced. A path that cannot be read gives 0.
ino_t inode(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// What a Node.js module script at `script` prints, parsed as JSON; fails the
// test when Node.js is missing or the script fails.
std::optional<nlohmann::json> nodeOutput(const fs::path& script) {
    auto node = DeveloperPath::resolveExecutable("node", DeveloperPath::resolvedBlocking(), std::nullopt);
    if (!node) {
        ADD_FAILURE() << "Node.js is not installed";
        return std::nullopt;
    }
    ProcessRequest request;
    request.executable = *node;
    request.arguments = {script.string()};
    auto output = ProcessRunner::runBlocking(request);
    // Two failures meet here: the process could not be run, which leaves an error message, or it
    // ran and failed, which leaves its standard error.
    if (!output || !output->succeeded()) {
        ADD_FAILURE() << (output ? output->standardError : output.error().message);
        return std::nullopt;
    }
    auto parsed = parseJson(output->standardOutput);
    if (!parsed) ADD_FAILURE() << output->standardOutput;
    return parsed ? std::optional(*parsed) : std::nullopt;
}

class StorybookPreviewOverlayTest : public testing::Test {
  protected:
    void SetUp() override {
        project = makeTempFolder("project");
        // Previews/DOC is named but not created, so a test can tell from the missing folder that
        // nothing was written.
        designRoot = makeTempFolder("design-root") / "Previews" / "DOC";
        writeText(project / ".storybook/main.js", "export default {};\n");
        writeText(project / ".storybook/preview.js", "export default {};\n");
        writeText(project / ".storybook/.env", "A=1\n");
        writeText(project / ".storybook/main.ts.bak", "old\n");
        fs::create_directories(project / ".storybook/assets");
        fs::create_directories(project / "node_modules");
    }

    Result<fs::path> prepare() { return overlay.preparePreview(connectionTo(project), designRoot); }

    StorybookPreviewOverlay overlay;
    fs::path project;
    fs::path designRoot;
};

TEST_F(StorybookPreviewOverlayTest, WritesTheOverlayAndMirrorsAllButTheMainFiles) {
    writeText(project / ".storybook/main.ts", "export default {};\n");
    EXPECT_FALSE(overlay.hasCurrentOverlay(designRoot));
    auto folder = prepare();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, designRoot / ".storybook");
    EXPECT_TRUE(overlay.hasCurrentOverlay(designRoot));

    auto text = readText(designRoot / ".storybook/main.ts");
    EXPECT_TRUE(text.starts_with("// Morvex preview overlay revision: 2\n")) << text;
    // The "ts" main file wins over the "js" one.
    EXPECT_NE(text.find("import projectConfig from \"" + (project / ".storybook/main.ts").string() + "\";"),
              std::string::npos)
        << text;
    EXPECT_EQ(constantValue(text, "projectRoot"), project.string());
    EXPECT_EQ(constantValue(text, "localRoot"), designRoot.string());
    EXPECT_EQ(constantValue(text, "harnessStory"),
              (designRoot / ".morvex/design-pages/MorvexDesignPages.stories.tsx").string());

    for (const char* name : {"preview.js", ".env", "assets"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(designRoot / ".storybook" / name));
        EXPECT_EQ(fs::read_symlink(designRoot / ".storybook" / name), project / ".storybook" / name);
    }
    // symlink_status does not follow links, so even a dangling link would count as present.
    // main.js stays out although main.ts was the one chosen.
    for (const char* name : {"main.js", "main.ts.bak"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(designRoot / ".storybook" / name))) << name;
    EXPECT_EQ(fs::read_symlink(designRoot / "node_modules"), project / "node_modules");

    // A second run keeps every link and writes the overlay again.
    auto previewLink = inode(designRoot / ".storybook/preview.js");
    auto packagesLink = inode(designRoot / "node_modules");
    // Revision 0 makes the overlay stale; the next prepare must bring back exactly the first text,
    // which also shows that equal input gives equal output.
    writeText(designRoot / ".storybook/main.ts", "// Morvex preview overlay revision: 0\n");
    EXPECT_FALSE(overlay.hasCurrentOverlay(designRoot));
    ASSERT_TRUE(prepare());
    EXPECT_EQ(inode(designRoot / ".storybook/preview.js"), previewLink);
    EXPECT_EQ(inode(designRoot / "node_modules"), packagesLink);
    EXPECT_EQ(readText(designRoot / ".storybook/main.ts"), text);

    // The project's own configuration is only read.
    EXPECT_EQ(readText(project / ".storybook/main.ts"), "export default {};\n");
}

TEST_F(StorybookPreviewOverlayTest, ARevisionIsCurrentOnlyWithItsExactFirstLine) {
    struct Case {
        std::string text;
        bool current;
    };
    // The first line must match as a whole: 20 begins with the right digit but is another
    // revision, while a file that ends right after the 2 without a newline still counts.
    const Case cases[] = {
        {"// Morvex preview overlay revision: 2\nexport default {};\n", true},
        {"// Morvex preview overlay revision: 2", true},
        {"// Morvex preview overlay revision: 1\n", false},
        {"// Morvex preview overlay revision: 20\n", false},
        {"export default {};\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(designRoot / ".storybook/main.ts", c.text);
        EXPECT_EQ(overlay.hasCurrentOverlay(designRoot), c.current);
    }
    fs::remove(designRoot / ".storybook/main.ts");
    EXPECT_FALSE(overlay.hasCurrentOverlay(designRoot));
}

TEST_F(StorybookPreviewOverlayTest, WithoutAMainConfigNothingIsWritten) {
    fs::remove(project / ".storybook/main.js");
    auto folder = prepare();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, WorkspaceError::code(WorkspaceErrorCase::missingStorybook));
    // The missing design root shows that the main file is looked for before any folder is created.
    EXPECT_FALSE(fs::exists(designRoot));

    fs::remove_all(project / ".storybook");
    writeText(project / ".storybook/main.cjs", "module.exports = {};\n");
    ASSERT_TRUE(prepare());
    EXPECT_NE(readText(designRoot / ".storybook/main.ts").find("main.cjs\";"), std::string::npos);
}

TEST_F(StorybookPreviewOverlayTest, PackagesComeFromTheNearestFolderThatHasThem) {
    auto monorepo = makeTempFolder("monorepo");
    fs::create_directories(monorepo / "node_modules");
    auto package = monorepo / "packages/ui";
    writeText(package / ".storybook/main.js", "export default {};\n");
    // packages/ui has no node_modules, so the search climbs to monorepo and links the folder found
    // there, while projectRoot stays the package.
    auto folder = overlay.preparePreview(connectionTo(monorepo, "packages/ui"), designRoot);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(fs::read_symlink(designRoot / "node_modules"), monorepo / "node_modules");
    EXPECT_EQ(constantValue(readText(designRoot / ".storybook/main.ts"), "projectRoot"), package.string());
}

TEST_F(StorybookPreviewOverlayTest, HostPackageFactsFollowTheManifest) {
    writeText(project / "src/index.js", "");
    writeText(project / "dist/index.js", "");
    struct Case {
        std::string manifest;
        std::string name;
        std::string entry;
        std::string pattern;
    };
    const std::string source = (project / "src/index.js").string();
    const std::string built = (project / "dist/index.js").string();
    // A string module whose file exists comes before main, so the first case gives src/index.js.
    // The second has the number 3 as module and falls back to dist/index.js. An exports field
    // leaves the entry empty although src/index.js exists, and so does a main file that is
    // missing. The pattern is the name anchored at both ends, with / and . escaped; without a
    // usable name, name and entry are empty and the pattern ^$ matches only empty text.
    const Case cases[] = {
        {R"({"name":"@acme/ui","module":"./src/index.js","main":"dist/index.js"})", "@acme/ui", source,
         R"(^@acme\/ui$)"},
        {R"({"name":"ui.kit","module":3,"main":"dist/index.js"})", "ui.kit", built, R"(^ui\.kit$)"},
        {R"({"name":"ui","module":"src/index.js","exports":{".":"./src/index.js"}})", "ui", "", "^ui$"},
        {R"({"name":"ui","main":"missing.js"})", "ui", "", "^ui$"},
        {R"({"main":"dist/index.js"})", "", "", "^$"},
        {R"(["not an object"])", "", "", "^$"},
        {"not json", "", "", "^$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        writeText(project / "package.json", c.manifest);
        auto host = StorybookPreviewOverlay::hostPackage(project);
        EXPECT_EQ(host.name, c.name);
        EXPECT_EQ(host.entry, c.entry);
        EXPECT_EQ(host.pattern, c.pattern);
    }
}

TEST_F(StorybookPreviewOverlayTest, AnyPathOrNameIsAValidLiteral) {
    // Quotes, a backslash, a space and non-ASCII letters all land in the generated source.
    // constantValue parses the literal as JSON, so a missing escape gives a marker text instead of
    // the path.
    auto odd = makeTempFolder("quote\"back\\slash ünï") / "project";
    writeText(odd / ".storybook/main.js", "export default {};\n");
    writeText(odd / "package.json", R"({"name":"we\"ird\\name"})");
    auto folder = overlay.preparePreview(connectionTo(odd), designRoot);
    ASSERT_TRUE(folder) << folder.error().message;
    auto text = readText(designRoot / ".storybook/main.ts");
    EXPECT_EQ(constantValue(text, "projectRoot"), odd.string());
    EXPECT_EQ(constantValue(text, "hostPackageName"), "we\"ird\\name");
}

// A link planted in the design root must not carry the overlay out of it.
TEST_F(StorybookPreviewOverlayTest, ALinkLeadingOutOfTheDesignRootIsRefused) {
    auto elsewhere = makeTempFolder("elsewhere");
    fs::create_directories(designRoot);
    // The second target does not exist, so its link dangles; a check that resolves only existing
    // paths would miss it. If the link were followed, not-yet would appear in elsewhere and the
    // emptiness check would fail.
    for (const auto& target : {elsewhere, elsewhere / "not-yet"}) {
        SCOPED_TRACE(target);
        // remove deletes the link and not its target; in the first round there is nothing to
        // delete, which is no error.
        fs::remove(designRoot / ".storybook");
        fs::create_directory_symlink(target, designRoot / ".storybook");
        auto folder = prepare();
        ASSERT_FALSE(folder);
        EXPECT_NE(folder.error().message.find("outside"), std::string::npos) << folder.error().message;
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// The overlay run by Node.js over a project configuration, as Storybook
// loads it: every project setting kept, with the overlay's own on top.
TEST_F(StorybookPreviewOverlayTest, TheOverlayKeepsTheProjectsSettings) {
    auto node = DeveloperPath::resolveExecutable("node", DeveloperPath::resolvedBlocking(), std::nullopt);
    // The skip must happen here, because nodeOutput turns a missing Node.js into a failure.
    if (!node) GTEST_SKIP() << "Node.js is not installed";
    writeText(project / "vite.config.mjs", "export default {};\n");
    // A React without its development runtime.
    writeText(project / "node_modules/react/package.json", R"({"name": "react", "main": "index.js"})");
    writeText(project / "node_modules/react/index.js", "module.exports = {};\n");
    writeText(project / "node_modules/react/jsx-runtime.js", "module.exports = {};\n");
    fs::remove(project / ".storybook/main.js");
    // Many settings here are in a form the overlay must convert: relative paths, a framework given
    // as a bare string, an alias object, and single strings for entries and ignored. The two
    // stories entries under .morvex must disappear from the result.
    writeText(project / ".storybook/main.mjs", R"(export default {
  stories: ["../src/**/*.stories.jsx", { directory: "../.morvex/forks" }, "../.morvex/x.stories.tsx",
            { directory: "../docs", files: "*.mdx" }],
  staticDirs: ["../public", { from: "../assets", to: "/a" }],
  framework: "@storybook/react-vite",
  addons: ["@storybook/addon-docs"],
  viteFinal: (config) => ({ ...config, resolve: { alias: { "~": "/src" } },
                            optimizeDeps: { entries: "src/main.jsx", include: ["react", "lodash"] },
                            server: { hmr: { port: 1 }, watch: { ignored: "**/tmp/**" } } }),
};
)");
    ASSERT_TRUE(prepare());
    // Node.js imports the overlay as the ES module it is.
    fs::copy_file(designRoot / ".storybook/main.ts", designRoot / ".storybook/overlay.mjs");
    auto script = designRoot / "print.mjs";
    // viteFinal gets a root of /elsewhere to show that the overlay replaces it. String(a.find) is
    // needed because an alias may hold a regular expression, which JSON.stringify would write as
    // {}.
    writeText(script, R"(import config from "./.storybook/overlay.mjs";
const vite = await config.viteFinal({ root: "/elsewhere", server: {} }, {});
console.log(JSON.stringify({
  stories: config.stories, staticDirs: config.staticDirs, framework: config.framework, addons: config.addons,
  root: vite.root, alias: vite.resolve.alias.map((a) => [String(a.find), a.replacement]), hmr: vite.server.hmr,
  ignored: vite.server.watch.ignored, allow: vite.server.fs.allow, optimizeDeps: vite.optimizeDeps,
}));
)");
    auto config = nodeOutput(script);
    ASSERT_TRUE(config);

    const auto harness = (designRoot / ".morvex/design-pages/MorvexDesignPages.stories.tsx").string();
    // Relative paths start at the .storybook folder, so ../src becomes src under the project. Of
    // the four entries two remain, and the harness story is added last.
    nlohmann::json stories = nlohmann::json::array();
    stories.push_back((project / "src/**/*.stories.jsx").string());
    stories.push_back({{"directory", (project / "docs").string()}, {"files", "*.mdx"}});
    stories.push_back(harness);
    EXPECT_EQ(config->at("stories"), stories);
    EXPECT_EQ(config->at("staticDirs"),
              nlohmann::json::array(
                  {(project / "public").string(), {{"from", (project / "assets").string()}, {"to", "/a"}}}));
    EXPECT_EQ(config->at("addons"), nlohmann::json::array({"@storybook/addon-docs"}));
    EXPECT_EQ(config->at("framework").at("name"), "@storybook/react-vite");
    EXPECT_EQ(config->at("framework").at("options").at("builder").at("viteConfigPath"),
              (project / "vite.config.mjs").string());
    EXPECT_EQ(config->at("root"), project.string());
    const auto& alias = config->at("alias");
    // The size check protects front() from an empty list. The project's alias object has become a
    // list, with the overlay's own alias at its head.
    ASSERT_GE(alias.size(), 2u);
    EXPECT_EQ(alias.front(), nlohmann::json::array({"@morvex/project", project.string()}));
    EXPECT_NE(std::find(alias.begin(), alias.end(), nlohmann::json::array({"~", "/src"})), alias.end());
    EXPECT_EQ(config->at("hmr"), nlohmann::json({{"port", 1}, {"overlay", false}}));
    EXPECT_EQ(config->at("ignored"), nlohmann::json::array({"**/tmp/**", "**/*.morvex"}));
    const auto& allow = config->at("allow");
    for (const auto& folder : {project.string(), designRoot.string()})
        EXPECT_NE(std::find(allow.begin(), allow.end(), folder), allow.end()) << folder;
    // The project's own entries and pre-bundles come first; of React's entry
    // points, only those the project has are added.
    const auto& optimizeDeps = config->at("optimizeDeps");
    // No design page exists in this test, so the project's single entry is all there is, now as a
    // list.
    EXPECT_EQ(optimizeDeps.at("entries"), nlohmann::json::array({"src/main.jsx"}));
    EXPECT_EQ(optimizeDeps.at("include"), nlohmann::json::array({"react", "lodash", "react/jsx-runtime"}));
}

// Vite crawls the design pages written so far for their packages: the
// patterns the overlay adds find them with Vite's own file search, wherever
// the design root lies and whatever characters its path holds. A page that
// does not compile, which would stop the whole crawl, is left out.
TEST_F(StorybookPreviewOverlayTest, TheDependencyCrawlFindsTheWrittenDesignPagesThatCompile) {
    const auto packages = test::sourcePath("tests/peers/storybook-tailwind/node_modules");
    const auto globber = packages / "tinyglobby";
    if (!fs::exists(globber)) GTEST_SKIP() << "run tests/peers/install.sh for Vite and its file search";
    // SetUp made node_modules a real folder, and a link cannot be created over it.
    fs::remove(project / "node_modules");
    fs::create_directory_symlink(packages, project / "node_modules");
    // A folder outside the project, one inside it, and one whose name is full of glob characters
    // that must be matched literally.
    const fs::path roots[] = {
        designRoot,
        project / "Pages.designs",
        makeTempFolder("design-root") / "Odd (1) [a] {b,c} *?!+@ name" / "DOC",
    };
    for (const auto& root : roots) {
        SCOPED_TRACE(root.string());
        // The overlay is prepared before any page is written, so pages must be looked up when the
        // generated file is used and not when it is generated.
        ASSERT_TRUE(overlay.preparePreview(connectionTo(project), root));
        const auto page = root / ".morvex/design-pages/welcome/Page.tsx";
        // Of these four files only welcome/Page.tsx may be found: Card.tsx is not the page's entry
        // file, broken/Page.tsx has an unclosed parameter list, and the stories file is not a
        // page.
        writeText(page, "export function Page() { return null }\n");
        writeText(root / ".morvex/design-pages/welcome/fork/Card.tsx", "export {}\n");
        writeText(root / ".morvex/design-pages/broken/Page.tsx", "export function Page( {\n");
        writeText(root / ".morvex/design-pages/MorvexDesignPages.stories.tsx", "export default {}\n");
        fs::copy_file(root / ".storybook/main.ts", root / ".storybook/overlay.mjs",
                      fs::copy_options::overwrite_existing);
        auto script = root / "print.mjs";
        // createRequire loads the search library by its absolute path. The patterns run with
        // vite.root as the working folder, and absolute: true makes the results comparable with
        // page.string().
        writeText(script, R"(import { createRequire } from "node:module";
import config from "./.storybook/overlay.mjs";
const { glob } = createRequire(import.meta.url)()" +
                              scriptLiteral(globber.string()) + R"();
const vite = await config.viteFinal({ root: )" +
                              scriptLiteral(project.string()) + R"(, server: {} }, {});
const found = await glob(vite.optimizeDeps.entries, { cwd: vite.root, absolute: true, ignore: ["**/node_modules/**"] });
console.log(JSON.stringify(found));
)");
        auto found = nodeOutput(script);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, nlohmann::json::array({page.string()}));
    }
}

} // namespace
} // namespace morvex
