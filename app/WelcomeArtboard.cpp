/*
 * Builds the welcome pages as complete HTML documents held in strings. pages() pairs each title
 * with its markup; a builder per page writes the body and passes it to document(), which adds the
 * head and the styles the page asks for. Styles are written inline and icons are data URLs, so a
 * page needs no stylesheet or image from elsewhere. The connection prompt is the one part that
 * varies between calls, and it is escaped before it enters the markup.
 */
#include "app/WelcomeArtboard.h"

#include "document/CanvasGeometry.h"
#include "document/HTMLFrameContent.h"

namespace morvex::WelcomeArtboard {
namespace {

// The look every page shares: a quiet grey sheet, large light headings and
// ruled, two-column rows.
constexpr std::string_view kBaseStyle = R"css(
* { box-sizing: border-box; }
html, body { margin: 0; }
body { background: #eeeef0; color: #29292c; font: 15px/1.55 system-ui, -apple-system, "Segoe UI", Cantarell, sans-serif; }
main.onboarding { padding: 34px 38px; min-height: 100vh; }
h1 { font-size: 46px; font-weight: 400; letter-spacing: -0.03em; line-height: 1.05; margin: 0 0 14px; }
.lead { font-size: 18px; margin: 0 0 26px; }
.lead a { color: inherit; }
section { border-top: 1px solid #bcbcc2; padding: 18px 0; }
.label { font: 11px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; text-transform: uppercase; letter-spacing: 0.06em; color: #7a7a80; margin: 0 0 10px; }
.small { font-size: 12px; color: #6a6a70; }
.row { display: grid; grid-template-columns: 170px 1fr; gap: 16px; }
.row .name { font-weight: 600; }
.row .scope, .row .detail { font: 11px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; color: #7a7a80; text-transform: uppercase; }
.row .detail { text-transform: none; font-size: 12px; margin-top: 6px; }
.row .detail.plain { font: inherit; font-size: 13px; color: #6a6a70; }
.row .icon { width: 48px; height: 48px; display: block; margin-bottom: 8px; }
.prompt { font: 13px/1.5 ui-monospace, "DejaVu Sans Mono", monospace; background: #fff; border: 1px solid #bcbcc2; border-radius: 6px; padding: 12px 14px; margin: 0 0 14px; white-space: pre-wrap; word-break: break-word; }
.button { display: inline-block; background: #29292c; color: #fff; text-decoration: none; border-radius: 6px; padding: 8px 14px; font-size: 14px; }
blockquote { margin: 8px 0 10px; padding: 10px 14px; background: #fff; border-left: 3px solid #29292c; }
.closing { margin-top: 8px; }
)css";

// Pages that explain frames wear the classes a design page uses, so they
// read like the frames they describe.
constexpr std::string_view kDesignPageStyle = R"css(
.design-page { display: block; }
.design-page__header { display: flex; align-items: baseline; justify-content: space-between; }
.design-page__hero { margin-bottom: 8px; }
)css";

// Added only to a page that asks for it through playHint, as connectAgentPage does. The class
// names have to match the markup written there.
constexpr std::string_view kPlayHintStyle = R"css(
.play-hint { border-radius: 8px; overflow: hidden; border: 1px solid #bcbcc2; background: #fff; }
.play-hint__strip { display: flex; align-items: center; gap: 8px; background: #1f1f22; color: #e8e8ea; font-size: 12px; padding: 6px 10px; }
.play-hint__strip svg { width: 14px; height: 14px; flex: none; }
.play-hint__name { flex: 1; }
.play-hint__text { white-space: pre-wrap; margin: 0; padding: 12px 14px; }
)css";

// Adjacent string literals join into one, so the pieces form a single data URL with no gaps. It
// goes into a quoted src attribute unescaped, which works because it contains no quotes or
// ampersands.
constexpr std::string_view kComponentIcon =
    "data:image/"
    "png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAYAAABXAvmHAAAAv0lEQVR42u2Zyw2AMAxDMxezsTIzwIkbAkqaj40jcUR5VpvUTc0U5LEu"
    "2w4Nf37Q8HAiruBhRNzBtxfxBr6tiBH4diK+wLcR4YEvFzEDnkKEauA3Xegp6Sz4EHEjyb3w01fIA+"
    "H9r8yYZYm2DtshpOCzCjKka2W1xJA8WYdSSJ4sWxCSJ8uYheaBXgGKGqDoQhTnAMVJTOGFKNwoxX2A4kamyZwmc5rMaTKnyZxeaOjfyF"
    "KMWaUIQwto+FJjhhQHzNRykuym3KcAAAAASUVORK5CYII=";
constexpr std::string_view kLocalComponentIcon =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAYAAABXAvmHAAAAuklEQVR42u2ZQQ6AIAwEeZdv88u+QU/"
    "eiBHoth3STbxpOpOgltJapVKR5jyuGw3/Xmh4nEQPHiPRA8ZIfIGml/gDmFZiBCydxAxQGokVkHAJC4AwCcvC7hKKgm4SykJyidkCo/"
    "dKJFbgV54xkbCAD5OwhHeXUMC7SSjh5RIe8FtIoJcR+"
    "kVGf0rRPzN0O4Fv6LZvqdGbGvS2Er2xR49W0MMt9HgRPeBFj9jxhxzbHDM1WtDwM91opRKQB3Rz60hvOeNRAAAAAElFTkSuQmCC";
constexpr std::string_view kFrameIcon =
    "data:image/"
    "png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAYAAABXAvmHAAAAU0lEQVR42u3XsQkAMAgAQdcRsv96CSG4QCqRe7AVrrAwQtJXmWvf6bIH"
    "AAAAAABgBqAWdp7ZADcAAAAAAAAAAAAA4CPzkfnIHDEAAAAAAMBggPQ6UH7QaBMTJiYAAAAASUVORK5CYII=";

// Wraps a body in the shared page frame. The title is escaped here but the body is inserted as
// markup, so a builder must escape any plain text it puts in. Bodies must not close the body or
// html element themselves, since that happens here.
std::string document(std::string_view title, bool designPage, bool playHint, std::string_view body) {
    // The charset line matters because the bodies contain characters such as "↗" and curly quotes
    // as raw UTF-8, which could be misread without it.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    html += HTMLFrameContent::escapeHTML(title);
    html += "</title>\n<style>";
    html += kBaseStyle;
    // The extra styles follow the base ones, so at equal specificity their rules win. For example,
    // designPage without playHint gives the base sheet followed by the design-page rules.
    if (designPage) html += kDesignPageStyle;
    if (playHint) html += kPlayHintStyle;
    html += "</style>\n</head>\n<body>\n";
    html += body;
    html += "</body>\n</html>\n";
    return html;
}

// The body is assembled in three pieces so that the prompt can be escaped on its own between two
// fixed stretches of markup.
std::string connectAgentPage(std::string_view prompt) {
    std::string body = R"html(<main class="onboarding design-page">
<header class="design-page__header design-page__hero">
<h1>Connect your agent</h1>
</header>
<p class="lead">Use Morvex with Codex, Claude Code,<br>or another coding agent.</p>
<section>
<p class="label">Interactive Mode</p>
<div class="play-hint">
<div class="play-hint__strip">
<svg viewBox="0 0 14 14" aria-hidden="true"><rect x="1.5" y="1.5" width="11" height="11" rx="2" fill="none" stroke="currentColor"/><path d="M1.5 5h11" stroke="currentColor"/></svg>
<span class="play-hint__name">Connect your agent</span>
<svg viewBox="0 0 14 14" aria-hidden="true"><path d="M6 8l2-2M5 6.5L3.5 8a2 2 0 0 0 2.8 2.8L7.5 9.5M9 7.5l1.5-1.5a2 2 0 0 0-2.8-2.8L6.5 4.5" fill="none" stroke="currentColor" stroke-linecap="round"/></svg>
<svg viewBox="0 0 14 14" aria-hidden="true"><path d="M4 2.5v9l7.5-4.5z" fill="currentColor"/></svg>
</div>
<p class="play-hint__text">Select this frame then click <strong>▶ Play</strong> to enter interactive mode. Then click <strong>Copy prompt</strong>.</p>
</div>
</section>
<section>
<p class="label">Connection prompt</p>
<div class="prompt">)html";
    // Escaping makes a "<" or "&" in the prompt show as typed. The prompt's line breaks survive
    // because .prompt uses pre-wrap, which is also why the literal above ends directly after the
    // opening tag: a line break there would show as a blank first line.
    body += HTMLFrameContent::escapeHTML(prompt);
    // The page has no script, so the button is just a link with the morvex scheme, and copying
    // depends on the application handling that address.
    body += R"html(</div>
<a class="button" id="copy-prompt" href="morvex://copy-connection">Copy prompt ↗</a>
</section>
</main>
)html";
    return document("Connect your agent", true, true, body);
}

// The text is fixed and goes in as markup, so links and line breaks work as written. It asks for
// the design-page styles its header uses, but not the play hint's.
std::string componentsPage() {
    return document("Use your components", true, false, R"html(<main class="onboarding design-page">
<header class="design-page__header design-page__hero">
<h1>Use your<br>components</h1>
</header>
<p class="lead">Morvex works best with <a href="https://storybook.js.org/">Storybook components ↗</a></p>
<p>Storybook runs examples of your project’s components. Morvex brings those examples onto the canvas so you can interact with them and compare variations.</p>
<section>
<p class="label">If your components aren’t in Storybook yet</p>
<p>Tell your agent:</p>
<blockquote>“Add Storybook stories for my components so I can use them in Morvex.”</blockquote>
<p class="small">Once connected, find your stories in the sidebar and add them to the canvas.</p>
</section>
</main>
)html");
}

// Builds one row for each entry in a small table, so adding a kind means adding an entry rather
// than more markup. Rows appear in table order.
std::string itemKindsPage() {
    struct Kind {
        std::string_view icon, name, scope, description;
    };
    // The entries hold string views, which stay valid because they point at string literals and
    // the constants above.
    const Kind kinds[] = {
        {kComponentIcon, "Component", "Project source",
         "A live Storybook example of a component from your project. Use the inspector to try its options. "
         "Editing its source changes the project component."},
        {kLocalComponentIcon, "Local component", "Private copy",
         "An independent copy you can change with your agent. Choose “Create local component” from a frame’s "
         "menu to experiment without changing the original."},
        {kFrameIcon, "Frame", "Screen or layout",
         "A composition created with your agent, using your components and custom content. Use it to build "
         "and "
         "refine a complete screen or layout."},
    };
    // The heading's inline 38px outranks the shared 46px rule, for this page alone.
    std::string body = R"html(<main class="onboarding design-page">
<header class="design-page__header design-page__hero">
<h1 style="font-size: 38px">Components, local copies,<br>and frames</h1>
</header>
<p class="lead">Choose what you need for the change you want to make.</p>
)html";
    // A .row is a two-column grid, so each section must have exactly two direct children: the div
    // with icon, name and scope goes into the 170px column and the paragraph into the rest. A
    // third child would wrap onto a new grid line.
    for (const auto& kind : kinds) {
        body +=
            "<section class=\"row\">\n<div><img class=\"icon\" alt=\"\" width=\"48\" height=\"48\" src=\"";
        body += kind.icon;
        body += "\"><div class=\"name\">";
        body += kind.name;
        body += "</div><div class=\"scope\">";
        body += kind.scope;
        body += "</div></div>\n<p>";
        // The table's text is appended without escaping, which suits it only while it contains no
        // "<" or "&"; text from outside the program would have to go through escapeHTML first.
        body += kind.description;
        body += "</p>\n</section>\n";
    }
    // This closes the main element opened before the loop, so it has to come after the last row.
    body +=
        "<p class=\"closing\">Select a frame to interact with it. Drag its title to move it.</p>\n</main>\n";
    return document("Components, local components, and frames", true, false, body);
}

// Uses neither extra style: its main element has no design-page class, and the rows come from the
// base sheet. In the last row, "detail plain" returns to the page's normal font, because the
// two-class rule outranks the monospace one for .detail.
std::string savingPage() {
    return document("Save and share Morvex files", false, false, R"html(<main class="onboarding">
<h1>Save and share<br>Morvex files</h1>
<p class="lead">Keep files on this computer, in Git, or in a shared workspace.</p>
<section class="row">
<div class="name">Save locally</div>
<div><p>Save a <strong>.morvex</strong> file anywhere on this computer. Open it in Morvex and keep working offline.</p>
<div class="detail">Documents / checkout.morvex</div></div>
</section>
<section class="row">
<div class="name">Save in your repo</div>
<div><p>Keep designs beside your code. Commit and push the canvas and its <strong>.designs</strong> folder when present.</p>
<div class="detail">your-repo / designs / checkout.morvex</div></div>
</section>
<section class="row">
<div class="name">Collaborate<br>in Cloudflare</div>
<div><p>Use a workspace in your own Cloudflare account to share canvases and edit together live.</p>
<div class="detail plain">Connect a workspace in Settings, then use Share.</div></div>
</section>
<p class="closing">Local files work without a workspace. Cloudflare bills you directly for hosting and storage.</p>
</main>
)html");
}

} // namespace

// The prompt is copied into the first page's markup during the call, so the view need not outlive
// it. A changed prompt shows up only in pages built by a new call.
std::vector<Page> pages(std::string_view connectionPrompt) {
    // Each title is written here and again in its builder, where it becomes the HTML title, so a
    // renamed page needs both changed. The order here is the order the caller receives.
    return {
        {"Connect your agent", connectAgentPage(connectionPrompt)},
        {"Use your components", componentsPage()},
        {"Components, local components, and frames", itemKindsPage()},
        {"Save and share Morvex files", savingPage()},
    };
}

} // namespace morvex::WelcomeArtboard
