/*
 * Builds the one Storybook story module that can show any design page, and keeps it in step with
 * the page folders on disk. The rebuild step lists the folders, turns their names into a table of
 * module paths, and wraps that table in two fixed pieces of TSX with the story title between them.
 * Nothing is cached: the folders found at that moment decide the table, so a caller must finish
 * adding or deleting page folders first. Sorted names and a write that happens only on change keep
 * the file still when the set of pages is the same.
 */
#include "designpages/DesignPageHarness.h"

#include "designpages/DesignPageFileWrites.h"
#include "designpages/DesignPageMaterializer.h"
#include "document/DesignPageSupport.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"

#include <algorithm>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// The page modules stay out of the harness's import graph: Vite resolves a
// page's imports only when an artboard shows that page.
constexpr std::string_view kHarnessBody = R"TSX(
}

// Keep page modules out of the harness dependency graph. Vite must only
// resolve a page's imports when that artboard actually requests it.
function report(state: string, message = '') {
  window.dispatchEvent(new CustomEvent('morvex:preview-state', { detail: { state, message } }))
}

function ReadyPage({ component: Component, args }: { component: React.ComponentType<{ args: Record<string, unknown> }>; args: Record<string, unknown> }) {
  React.useEffect(() => {
    report('ready')
  }, [])
  return <Component args={args} />
}

const pages: Record<string, React.LazyExoticComponent<React.ComponentType<{ args: Record<string, unknown> }>>> = Object.fromEntries(
  Object.entries(pagePaths).map(([slug, path]) => [
    slug,
    React.lazy(() =>
      import(/* @vite-ignore */ new URL(path, import.meta.url).href).then((module) => ({
        default: (props: { args: Record<string, unknown> }) => <ReadyPage component={module.Page} args={props.args} />,
      })),
    ),
  ]),
)

class PageErrorBoundary extends React.Component<{ children: React.ReactNode }, { error: unknown }> {
  state: { error: unknown } = { error: null }

  static getDerivedStateFromError(error: unknown) {
    return { error }
  }

  componentDidCatch(error: unknown) {
    const message = error instanceof Error && error.message ? error.message : String(error)
    report('failed', message)
  }

  render() {
    const { error } = this.state
    if (error === null) return this.props.children
    const message = error instanceof Error && error.message ? error.message : String(error)
    return (
      <main role="alert" style={{ minHeight: '100vh', boxSizing: 'border-box', padding: 24, fontFamily: 'system-ui, sans-serif', fontSize: 14, lineHeight: 1.5, background: 'Canvas', color: 'CanvasText' }}>
        <h1>This page needs a fix</h1>
        <p>The preview could not load. Your design is still saved, and you can keep working on other artboards.</p>
        <p>Ask your agent to fix this page. A component it uses may be missing or available only on another branch. After the fix, reload the preview.</p>
        <button type="button" onClick={() => window.location.reload()}>Reload preview</button>
        <details>
          <summary>Technical details for your agent</summary>
          <pre style={{ whiteSpace: 'pre-wrap', overflow: 'auto', maxHeight: 180, fontSize: 12 }}>{message}</pre>
        </details>
      </main>
    )
  }
}

const meta = {
  title: )TSX";

// Continues straight after the title's string literal, hence the leading comma. The `page` arg
// picks the entry in `pages`; an empty or unlisted name gets the placeholder text. Keying the
// boundary by page gives each page a fresh one, so an error caught for one does not stay up when
// another is shown.
constexpr std::string_view kHarnessTail = R"TSX(,
  parameters: { layout: 'fullscreen' },
  tags: ['design-page'],
  argTypes: { page: { control: false } },
}

export default meta

export const Preview = {
  args: { page: '' },
  render: ({ page, ...args }: { page: string } & Record<string, unknown>) => {
    ;(window as any).__MORVEX_DESIGN_PAGE__ = true
    const Page = pages[page]
    if (!Page) {
      return (
        <main style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center', fontFamily: 'system-ui, sans-serif' }}>
          <p>Ask your agent to design this page</p>
        </main>
      )
    }
    return (
      <React.Suspense fallback={<p role="status">Loading design page…</p>}>
        <PageErrorBoundary key={page}>
          <Page args={args} />
        </PageErrorBoundary>
      </React.Suspense>
    )
  },
})TSX";

// A JSON string is a valid script string literal: quotes, backslashes, line
// breaks and the two line separators script literals may not hold are escaped.
std::string scriptStringLiteral(std::string_view text) {
    // If the text cannot be written as JSON, an empty literal stands in, so the module around it
    // still parses.
    auto json = writeJson(nlohmann::json(std::string(text)));
    std::string out = json ? *json : "\"\"";
    for (std::string_view separator : {"\u2028", "\u2029"}) {
        std::string escape = separator == "\u2028" ? "\\u2028" : "\\u2029";
        // Searching again from the same place ends, because the escape just put there is plain
        // ASCII and cannot match the separator.
        for (std::size_t at = out.find(separator); at != std::string::npos; at = out.find(separator, at))
            out.replace(at, separator.size(), escape);
    }
    return out;
}

} // namespace

namespace DesignPageHarness {

// For the name "login" the table gets the line "login": "./login/Page.tsx", with both sides quoted
// as literals. Each entry ends in a comma and the fixed body begins with a line break and the
// closing brace, so an empty list still gives a valid, empty table.
std::string text(const std::vector<std::string>& pageNames) {
    std::string out = "import * as React from 'react'\n\nconst pagePaths: Record<string, string> = {\n";
    for (std::size_t i = 0; i < pageNames.size(); ++i) {
        if (i > 0) out += '\n';
        const auto& name = pageNames[i];
        out += "  " + scriptStringLiteral(name) + ": " +
               scriptStringLiteral("./" + name + "/" + std::string(kDesignPageModuleName)) + ",";
    }
    out += kHarnessBody;
    out += scriptStringLiteral(kDesignPagesHarnessTitle);
    out += kHarnessTail;
    return out;
}

std::vector<std::string> pageNames(const fs::path& pagesFolder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(pagesFolder, error);
    // A pages folder that does not exist yet also ends here, which yields a harness with no pages.
    if (error) return names;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.starts_with('.')) continue;
        std::error_code statusError;
        // A link is not a page folder: what it points at may lie anywhere.
        if (!entry.is_directory(statusError) || entry.is_symlink(statusError) || statusError) continue;
        // The status is taken without following links, so a "Page.tsx" that is itself a link
        // counts even when its target is gone.
        if (!fs::exists(fs::symlink_status(entry.path() / kDesignPageModuleName, statusError))) continue;
        names.push_back(std::move(name));
    }
    // Directory iteration has no fixed order; without the sort the same folders could give
    // different bytes and cause a needless rewrite.
    std::sort(names.begin(), names.end());
    return names;
}

// The path is checked before the folder is created, so a refused path leaves nothing behind. The
// names are read only after the folder exists.
Result<void> rebuild(const fs::path& root) {
    fs::path folder = DesignPageMaterializer::pagesFolder(root);
    TRY_VOID(requirePlainPathBelow(root, folder / kDesignPagesHarnessName));
    TRY_VOID(ensureDirectory(folder));
    return writeFileIfChanged(folder / kDesignPagesHarnessName, text(pageNames(folder)));
}

} // namespace DesignPageHarness

} // namespace morvex
