/*
 * Builds the text of the Storybook main configuration that preparePreview writes into the design
 * root. hostPackage first reads the Storybook folder's package.json; overlayText then joins fixed
 * script blocks with the paths and host values, each passed through scriptLiteral. The order of
 * the blocks matters: the script runs top to bottom, and code that runs at load may use only
 * constants declared above it, since reading a const too early throws.
 */
#include "designpages/StorybookPreviewOverlay.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "storybook/ProjectPaths.h"

#include <nlohmann/json.hpp>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// The manifest is the project's own small file; a bigger one is not a
// package manifest worth reading.
constexpr std::size_t kManifestLimit = 1024 * 1024;

// A JSON string is a valid string literal of the configuration's script
// language, whatever quotes, backslashes or characters a path holds.
std::string scriptLiteral(std::string_view text) {
    // The quotes are part of the result, so callers add none: the path /work/my "ui" comes back as
    // "/work/my \"ui\"".
    if (auto written = writeJson(nlohmann::json(std::string(text)))) return *written;
    // Not UTF-8: no literal can name these bytes, so the value matches nothing.
    return "\"\"";
}

// Puts a backslash before each character with a meaning in a regular expression, so the name
// matches only itself: my.pkg/ui becomes my\.pkg\/ui, and the dot no longer stands for any
// character.
std::string escapedRegexPattern(std::string_view text) {
    std::string pattern;
    for (char character : text) {
        // Working byte by byte is enough for UTF-8: the bytes of a multi-byte character are all
        // above the ASCII range, so none is taken for a special character.
        if (std::string_view("\\^$.|?*+()[]{}/").find(character) != std::string_view::npos) pattern += '\\';
        pattern += character;
    }
    return pattern;
}

} // namespace

StorybookPreviewOverlay::HostPackage StorybookPreviewOverlay::hostPackage(const fs::path& storybookRoot) {
    HostPackage host;
    auto manifest = readFile(storybookRoot / "package.json", kManifestLimit);
    // An unreadable manifest becomes a failed result like one that does not parse, so both skip
    // the block below and leave the name and entry empty. The overlay is still written then,
    // without a host alias.
    auto parsed = manifest ? parseJson(*manifest) : Result<nlohmann::json>(fail(""));
    if (parsed && parsed->is_object()) {
        const auto& object = *parsed;
        if (auto name = object.find("name"); name != object.end() && name->is_string())
            host.name = name->get<std::string>();
        std::string entry;
        // "module" is tried first and wins over "main". A value that is not a string is passed
        // over, but an empty string ends the search and leaves no entry.
        for (const char* key : {"module", "main"}) {
            auto value = object.find(key);
            if (value != object.end() && value->is_string()) {
                entry = value->get<std::string>();
                break;
            }
        }
        // Each condition guards the alias: without a name there is nothing to match, and an empty
        // entry would name the folder itself. Any "exports" key, whatever its value, turns the
        // alias off.
        if (!object.contains("exports") && !host.name.empty() && !entry.empty()) {
            auto path = standardizedPath(storybookRoot / entry);
            std::error_code error;
            // The path must exist exactly as written; no extension is tried, so "lib/index" finds
            // nothing when only lib/index.js is there. With the error code passed in, a failed
            // lookup counts as missing instead of throwing.
            if (fs::exists(path, error)) host.entry = path.string();
        }
    }
    // Set even when no manifest was read, so the pattern is never empty: an empty expression would
    // match every import, while "^$" matches only an empty one.
    host.pattern = "^" + escapedRegexPattern(host.name) + "$";
    return host;
}

std::string StorybookPreviewOverlay::overlayText(const OverlayPaths& paths, const HostPackage& host) {
    const std::string config = scriptLiteral(paths.projectConfig.string());
    std::string text;
    // Must stay the very first text: hasCurrentOverlay compares the start of the file with it and
    // reads no further. Text changed below while this line stays the same still counts as current.
    text += kFirstLine;
    // The leading newline ends the marker line. hasCurrentOverlay requires it there, so a file
    // whose first line goes on, as "revision: 20" would, is not taken for revision 2.
    text += "\nimport projectConfig from " + config + ";\n";
    // In these raw blocks a closing parenthesis directly followed by a double quote ends the C++
    // literal, so the script must not contain that pair.
    text += R"(import { dirname, relative, resolve } from "node:path";
import { existsSync, readFileSync, readdirSync, realpathSync } from "node:fs";
import { createRequire } from "node:module";

)";
    text += "const projectConfigDir = " + scriptLiteral(paths.projectConfig.parent_path().string()) + ";\n";
    text += "const projectRoot = " + scriptLiteral(paths.projectRoot.string()) + ";\n";
    text += "const localRoot = " + scriptLiteral(paths.localRoot.string()) + ";\n";
    text += "const hostPackageName = " + scriptLiteral(host.name) + ";\n";
    text += "const hostPackageEntry = " + scriptLiteral(host.entry) + ";\n";
    // Two levels of escaping meet here: the literal doubles each backslash of the pattern, and the
    // script's own string parsing halves them again before RegExp sees them.
    text += "const hostPackagePattern = new RegExp(" + scriptLiteral(host.pattern) + ");\n";
    // Serves twice: it is added as the last story, and its parent folder is where the script looks
    // for the Page.tsx of each design page.
    text += "const harnessStory = " + scriptLiteral(paths.harnessStory.string()) + ";\n";
    text += R"(
const absolute = (path) => resolve(projectConfigDir, path);

const framework =
  typeof projectConfig.framework === "string"
    ? { name: projectConfig.framework, options: {} }
    : projectConfig.framework;
const frameworkName = typeof framework?.name === "string" ? framework.name : "";

)";
    // Resolves packages as the project's main configuration would, not from the overlay's folder.
    // The next block calls it while loading, so this line has to come before it.
    text += "const projectRequire = createRequire(" + config + ");\n";
    // Both bundler hooks run the project's own hook first and add to its result, or to the
    // configuration passed in when the hook returns nothing. Order decides between Vite aliases,
    // where the first match wins: the overlay's own two come before the project's, and the host
    // package comes last so that a project alias for that name prevails. The webpack hook reaches
    // the same end by checking for an existing alias. The allow list holds real paths beside the
    // given ones, since Vite may see a linked folder under its resolved name.
    text += R"(// Strict package managers may expose the React renderer only through the
// framework's own dependencies, while saved local copies still import its
// public interface by name.
let reactRenderer;
try {
  reactRenderer = projectRequire.resolve("@storybook/react");
} catch {
  if (frameworkName) {
    try {
      reactRenderer = createRequire(projectRequire.resolve(frameworkName)).resolve("@storybook/react");
    } catch {
      reactRenderer = undefined;
    }
  }
}

// Storybook looks for the Vite configuration beside its configuration
// folder, and this overlay lives outside the project: name the project's own.
const coreBuilder = projectConfig.core?.builder;
const coreBuilderName = typeof coreBuilder === "string" ? coreBuilder : coreBuilder?.name ?? "";
const builderOptions =
  framework?.options?.builder ??
  (coreBuilder && typeof coreBuilder === "object" ? coreBuilder.options ?? {} : {});
const viteConfigPath = builderOptions.viteConfigPath
  ? resolve(projectRoot, builderOptions.viteConfigPath)
  : ["js", "mjs", "ts", "cjs", "mts", "cts"]
      .map((extension) => resolve(projectRoot, `vite.config.${extension}`))
      .find((path) => existsSync(path));
const usesVite = frameworkName.includes("vite") || String(coreBuilderName).includes("vite");

const storyPath = (entry) => (typeof entry === "string" ? entry : entry?.directory ?? "");
// Forked story modules are dependencies of design pages, not catalog
// entries: indexing them would duplicate the project's story ids.
const overlayStories = (entries) => [
  ...(entries ?? [])
    .filter((entry) => !String(storyPath(entry)).includes(".morvex/"))
    .map((entry) =>
      typeof entry === "string"
        ? absolute(entry)
        : { ...entry, directory: entry?.directory ? absolute(entry.directory) : entry?.directory },
    ),
  harnessStory,
];

// Design pages load only when an artboard asks for one, so Vite's dependency
// optimizer, which crawls the stories when the server starts, never sees
// what a page imports. A package found only while a page loads makes Vite
// replace its pre-bundles: the page's imports of the old ones fail and Vite
// reloads every preview. The pages already written are crawled as stories
// are, and the React entry points every compiled page imports are bundled
// from the start, so a page written later rarely needs anything new.
const escapeGlob = (path) => path.replace(/[\\*?[\]{}()!@+|]/g, "\\$&");
// One page that does not compile would stop the whole crawl, and with it the
// bundling of every story's packages: only the pages that compile are
// crawled, each named as a pattern from Vite's root.
const designPageEntries = async (root) => {
  let transform;
  try {
    transform = (await import("vite")).transformWithEsbuild;
  } catch {
    return [];
  }
  if (typeof transform !== "function") return [];
  const pagesFolder = dirname(harnessStory);
  let folders;
  try {
    folders = readdirSync(pagesFolder, { withFileTypes: true });
  } catch {
    return [];
  }
  const entries = [];
  // A link is not a page folder: what it points at may lie anywhere.
  for (const folder of folders.filter((entry) => entry.isDirectory())) {
    const page = resolve(pagesFolder, folder.name, "Page.tsx");
    try {
      await transform(readFileSync(page, "utf8"), page);
      entries.push(escapeGlob(relative(root, page)));
    } catch {
      // Missing or not compiling: its artboard reports it when shown.
    }
  }
  return entries;
};
const pageRuntimeModules = ["react", "react/jsx-runtime", "react/jsx-dev-runtime"].filter((name) => {
  try {
    projectRequire.resolve(name);
    return true;
  } catch {
    return false;
  }
});

const realOrSame = (path) => {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
};

const config = { ...projectConfig };
if (framework) config.framework = framework;
if (usesVite && viteConfigPath) {
  const withViteConfig = { ...builderOptions, viteConfigPath };
  if (framework) {
    config.framework = { ...framework, options: { ...(framework.options ?? {}), builder: withViteConfig } };
  }
  if (coreBuilder) {
    const builder = typeof coreBuilder === "string" ? { name: coreBuilder } : coreBuilder;
    config.core = { ...projectConfig.core, builder: { ...builder, options: withViteConfig } };
  }
}
config.stories =
  typeof projectConfig.stories === "function"
    ? async (...args) => overlayStories(await projectConfig.stories(...args))
    : overlayStories(projectConfig.stories);
config.staticDirs = (projectConfig.staticDirs ?? []).map((entry) =>
  typeof entry === "string" ? absolute(entry) : { ...entry, from: absolute(entry.from) },
);

config.webpackFinal = async (webpackConfig, options) => {
  const result = (projectConfig.webpackFinal ? await projectConfig.webpackFinal(webpackConfig, options) : null) ??
    webpackConfig;
  result.resolve = result.resolve ?? {};
  const alias = (result.resolve.alias = result.resolve.alias ?? {});
  alias["@morvex/project"] = projectRoot;
  if (reactRenderer) alias["@storybook/react$"] = reactRenderer;
  if (hostPackageEntry && !(hostPackageName in alias) && !(`${hostPackageName}$` in alias)) {
    alias[`${hostPackageName}$`] = hostPackageEntry;
  }
  result.resolve.modules = [resolve(localRoot, "node_modules"), ...(result.resolve.modules ?? ["node_modules"])];
  return result;
};

config.viteFinal = async (viteConfig, options) => {
  viteConfig.root = projectRoot;
  const result = (projectConfig.viteFinal ? await projectConfig.viteFinal(viteConfig, options) : null) ??
    viteConfig;
  const existing = result.resolve?.alias ?? [];
  const existingAliases = Array.isArray(existing)
    ? existing
    : Object.entries(existing).map(([find, replacement]) => ({ find, replacement }));
  const alias = [{ find: "@morvex/project", replacement: projectRoot }];
  if (reactRenderer) alias.push({ find: /^@storybook\/react$/, replacement: reactRenderer });
  alias.push(...existingAliases);
  if (hostPackageEntry) alias.push({ find: hostPackagePattern, replacement: hostPackageEntry });

  const server = result.server ?? {};
  // Vite would broadcast a transform error to every connected artboard; a
  // page's own error boundary reports its failure instead.
  const hmr = server.hmr === false ? false : { ...(typeof server.hmr === "object" ? server.hmr : {}), overlay: false };
  // Canvas autosaves are document changes, not sources: left watched, each
  // would reload every preview frame.
  const ignored = server.watch?.ignored;
  const watchIgnored = [...(ignored === undefined ? [] : Array.isArray(ignored) ? ignored : [ignored]), "**/*.morvex"];
  const allow = [
    ...(server.fs?.allow ?? []),
    projectRoot,
    localRoot,
    realOrSame(projectRoot),
    realOrSame(localRoot),
  ];
  const optimizeDeps = result.optimizeDeps ?? {};
  const entries = optimizeDeps.entries === undefined ? [] : [optimizeDeps.entries].flat();
  const include = optimizeDeps.include ?? [];
  return {
    ...result,
    resolve: { ...(result.resolve ?? {}), alias },
    optimizeDeps: {
      ...optimizeDeps,
      entries: [...entries, ...(await designPageEntries(result.root ?? projectRoot))],
      include: [...include, ...pageRuntimeModules.filter((name) => !include.includes(name))],
    },
    server: {
      ...server,
      hmr,
      watch: { ...(server.watch ?? {}), ignored: watchIgnored },
      fs: { ...(server.fs ?? {}), allow },
    },
  };
};

export default config;
)";
    return text;
}

} // namespace morvex
