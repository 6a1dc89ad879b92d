/*
 * Builds a Storybook project on disk, puts it in a Git repository, runs its dev server and asks
 * that server which stories it serves. Both start functions take the same path: the peer's
 * configuration and a link to its packages come first, then the story sources, then a commit and
 * the server start. They differ only in the sources, which are either generated from the tables
 * below or copied from the peer with moving stories added. The story list is read over HTTP from
 * the index whose first answer ends the wait for the server, so it is asked for after a start has
 * succeeded.
 */
#include "bench/LibraryProject.h"

#include "bench/ApplicationCensus.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"

#include <array>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace morvex::bench {

namespace fs = std::filesystem;

namespace {

// Also the length of kTones, which is indexed by story number. Raising it without adding tones
// would leave null pointers at the end of that array, and writeComponent appends those entries to
// a string.
constexpr int kStoriesPerComponent = 10;
// Limits only the wait for the index, not the copying and committing before it.
constexpr auto kLongestStorybookStart = std::chrono::seconds(240);

// The kinds of component a product's library holds, each as the body of a
// React component of `tone` and `size` props; light and dark variants as
// Tailwind writes them.
struct ComponentKind {
    // Used with a number behind it as a JavaScript function name and a file name, so it has to be
    // a valid identifier, with a capital first letter for JSX to take it as a component.
    const char* name;
    // Pasted unchanged between the parentheses of a `return`, so it has to be a single JSX
    // element. The `${size}` and `${tone}` in it are JavaScript template expressions, evaluated in
    // the browser and not here.
    const char* body;
};

// The order decides which kind a component index gets, because writeComponent walks the table
// round and round.
const std::array<ComponentKind, 7> kKinds = {{
    {"Button",
     R"(<button className={`inline-flex items-center gap-2 rounded-md border border-gray-300 bg-white px-${size} py-2 text-sm font-medium text-gray-900 shadow-sm hover:bg-gray-50 dark:border-gray-700 dark:bg-gray-950 dark:text-gray-50 ${tone}`}>
      <svg width="16" height="16" viewBox="0 0 16 16"><circle cx="8" cy="8" r="6" fill="currentColor" /></svg>
      {label}
    </button>)"},
    {"Card",
     R"(<div className="w-80 rounded-xl border border-gray-200 bg-white p-6 shadow dark:border-gray-800 dark:bg-gray-900">
      <h3 className="text-lg font-semibold text-gray-900 dark:text-white">{label}</h3>
      <p className="mt-2 text-sm text-gray-600 dark:text-gray-400">A card with a heading, a paragraph of supporting text and two actions below it.</p>
      <div className="mt-4 flex gap-2"><button className={`rounded-md px-${size} py-1.5 text-sm text-white ${tone}`}>Confirm</button><button className="rounded-md border px-3 py-1.5 text-sm">Cancel</button></div>
    </div>)"},
    {"Alert",
     R"(<div role="alert" className={`flex w-96 gap-3 rounded-lg border p-${size} text-sm ${tone} bg-opacity-10 dark:bg-gray-900`}>
      <svg width="20" height="20" viewBox="0 0 20 20"><path d="M10 2 L18 17 H2 Z" fill="currentColor" /></svg>
      <div><p className="font-medium">{label}</p><p className="text-gray-600 dark:text-gray-300">Something needs your attention before you go on.</p></div>
    </div>)"},
    {"Table", R"(<table className="w-96 divide-y divide-gray-200 text-left text-sm dark:divide-gray-700">
      <thead className="bg-gray-50 dark:bg-gray-800"><tr><th className={`px-${size} py-2`}>{label}</th><th className="px-3 py-2">Status</th><th className="px-3 py-2">Amount</th></tr></thead>
      <tbody className="divide-y divide-gray-100 bg-white dark:bg-gray-950">{[1, 2, 3, 4, 5].map((row) => (
        <tr key={row}><td className="px-3 py-2">Invoice {row}</td><td className="px-3 py-2"><span className={`rounded-full px-2 text-xs text-white ${tone}`}>Paid</span></td><td className="px-3 py-2">${row * 120}.00</td></tr>))}</tbody>
    </table>)"},
    {"BarChart", R"(<figure className="w-96 rounded-lg border p-4 dark:border-gray-700">
      <figcaption className="mb-2 text-sm font-medium">{label}</figcaption>
      <svg width="352" height="160" viewBox="0 0 352 160">
        {[0, 40, 80, 120].map((y) => <line key={y} x1="0" x2="352" y1={y} y2={y} stroke="#e5e7eb" />)}
        {[62, 110, 45, 130, 88, 97, 140, 70].map((h, i) => <rect key={i} x={i * 44 + 8} y={160 - h} width={28 + size} height={h} rx="3" className={tone.replace('bg-', 'fill-')} />)}
      </svg>
      <div className="mt-2 flex gap-4 text-xs text-gray-500"><span>Revenue</span><span>Costs</span></div>
    </figure>)"},
    {"FormField", R"(<label className="block w-80 text-sm">
      <span className="font-medium text-gray-700 dark:text-gray-200">{label}</span>
      <input className={`mt-1 block w-full rounded-md border border-gray-300 px-${size} py-2 shadow-sm focus:ring-2 dark:border-gray-600 dark:bg-gray-900`} placeholder="you@example.com" />
      <span className={`mt-1 block text-xs ${tone.replace('bg-', 'text-')}`}>We never share your address.</span>
    </label>)"},
    {"Tabs", R"(<div className="w-96">
      <div className="flex border-b border-gray-200 dark:border-gray-700">{['Overview', 'Activity', 'Settings'].map((tab, i) => (
        <button key={tab} className={`px-${size} py-2 text-sm ${i === 0 ? 'border-b-2 font-semibold ' + tone.replace('bg-', 'border-') : 'text-gray-500'}`}>{tab}</button>))}</div>
      <p className="p-4 text-sm text-gray-600 dark:text-gray-300">{label}: the panel of the first tab.</p>
    </div>)"},
}};

// Every entry starts with `bg-` because some bodies swap that prefix for another: the bar chart
// turns `bg-blue-600` into `fill-blue-600`, the form field into `text-blue-600` and the tabs into
// `border-blue-600`.
const std::array<const char*, kStoriesPerComponent> kTones = {
    "bg-blue-600",  "bg-emerald-600", "bg-rose-600", "bg-amber-500", "bg-violet-600",
    "bg-slate-700", "bg-cyan-600",    "bg-lime-600", "bg-pink-600",  "bg-indigo-600"};

// Writes one component and its stories file. The index is part of the name, so kinds that come
// round again do not overwrite each other: index 2 gives Alert2, and index 9 gives Alert9, since 9
// % 7 is 2.
void writeComponent(const fs::path& folder, int index) {
    const auto& kind = kKinds[static_cast<std::size_t>(index) % kKinds.size()];
    auto name = std::string(kind.name) + std::to_string(index);
    // The parameter names here are the ones the bodies read and the story args below set; the
    // three places have to change together.
    test::writeText(folder / (name + ".jsx"), "export function " + name +
                                                  "({ label, tone, size }) {\n  return (\n    " + kind.body +
                                                  "\n  );\n}\n");
    // The title carries the numbered name because Storybook derives story ids from the title and
    // the export name, and Variant0 to Variant9 occur in every generated file.
    std::string stories = "import { " + name + " } from './" + name +
                          "';\n\nexport default { title: 'Library/" + kind.name + "/" + name +
                          "', component: " + name + " };\n\n";
    // Tone follows the story number and size runs through 2, 3, 4 and 5: story 7 gets
    // `bg-lime-600` and 2 + 7 % 4 = 5. The size is written without quotes so that it stays a
    // number; the bar chart adds it to 28, and a string would be joined on instead, making 282 out
    // of 28 and '2'.
    for (int story = 0; story < kStoriesPerComponent; ++story)
        stories += "export const Variant" + std::to_string(story) + " = { args: { label: '" + kind.name +
                   " " + std::to_string(story) + "', tone: '" + kTones[static_cast<std::size_t>(story)] +
                   "', size: " + std::to_string(2 + story % 4) + " } };\n";
    test::writeText(folder / (name + ".stories.jsx"), stories);
}

// Components that never stop moving on their own, as a real library's do:
// Tailwind's spinner and skeleton animations, a chart whose bars grow frame
// by frame once mounted, a clock that sets its state every second, and one
// that sets its state again after every render.
constexpr const char* kMotionComponents = R"(import { useEffect, useState } from 'react';

export function Spinner({ label }) {
  return (
    <div className="flex items-center gap-2 p-4 text-sm">
      <span className="inline-block h-5 w-5 animate-spin rounded-full border-2 border-blue-600 border-t-transparent" />
      {label}
    </div>
  );
}

export function Skeleton({ label }) {
  return (
    <div className="w-80 animate-pulse space-y-3 p-4" aria-label={label}>
      <div className="h-4 w-3/4 rounded bg-gray-300" />
      <div className="h-4 rounded bg-gray-300" />
      <div className="h-4 w-5/6 rounded bg-gray-300" />
    </div>
  );
}

export function GrowingChart({ label }) {
  const [step, setStep] = useState(0);
  useEffect(() => {
    let frame = requestAnimationFrame(function grow() {
      setStep((value) => (value + 1) % 240);
      frame = requestAnimationFrame(grow);
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  const bars = [62, 110, 45, 130, 88, 97, 140, 70];
  return (
    <figure className="w-96 p-4">
      <figcaption className="mb-2 text-sm font-medium">{label}</figcaption>
      <svg width="352" height="160">
        {bars.map((h, i) => {
          const height = (h * Math.min(step, 60)) / 60;
          return <rect key={i} x={i * 44 + 8} y={160 - height} width="28" height={height} className="fill-blue-600" />;
        })}
      </svg>
    </figure>
  );
}

export function Clock({ label }) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <p className="p-4 font-mono text-sm">{label}: {now.toISOString()}</p>;
}

export function Restless({ label }) {
  const [renders, setRenders] = useState(0);
  useEffect(() => {
    setRenders((value) => value + 1);
  });
  return <p className="p-4 text-sm">{label} rendered {renders} times</p>;
}
)";

// The import path has to match the Motion.jsx that startPeerStorybook writes beside this file. The
// default export names no component, so each story brings its own render function to pass the args
// on.
constexpr const char* kMotionStories =
    R"(import { Spinner, Skeleton, GrowingChart, Clock, Restless } from './Motion';

export default { title: 'Fixtures/Motion' };

export const Spinning = { render: (args) => <Spinner {...args} />, args: { label: 'Loading' } };
export const Pulsing = { render: (args) => <Skeleton {...args} />, args: { label: 'Loading' } };
export const Chart = { render: (args) => <GrowingChart {...args} />, args: { label: 'Revenue' } };
export const Ticking = { render: (args) => <Clock {...args} />, args: { label: 'Now' } };
export const RendersForever = { render: (args) => <Restless {...args} />, args: { label: 'Restless' } };
)";

// None while nothing listens on the port yet.
std::optional<std::string> httpGet(int port, const std::string& path) {
    std::string bytes;
    try {
        // Asks for the connection to be closed after the one response, as no second request is
        // sent over it.
        bytes = test::exchangeBytes(static_cast<std::uint16_t>(port),
                                    {.pieces = {"GET " + path +
                                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                "Connection: close\r\n\r\n"}});
    } catch (const std::exception&) {
        // A refused connection is normal while the server is starting, so a failed exchange counts
        // as no answer yet and the caller can ask again.
        return std::nullopt;
    }
    auto response = test::parseResponse(bytes);
    // Any status other than 200 also counts as no answer, so a server that listens but cannot give
    // its index yet keeps commitAndStart waiting.
    if (!response || response->status != 200) return std::nullopt;
    return response->body;
}

// The peer's configuration and packages at `project`, with an empty source folder; false when
// the peer is not installed.
bool copyPeerSetup(const fs::path& peer, const fs::path& project) {
    if (!fs::exists(peer / "node_modules/.bin/storybook")) {
        std::fprintf(stderr, "%s is not installed: run tests/peers/install.sh\n", peer.c_str());
        return false;
    }
    // Creates `project` too, which the copies below need as their target folder.
    fs::create_directories(project / "src");
    // Copies without an overwrite option, so a `project` that already holds these files makes
    // fs::copy throw instead of returning false. Callers need to pass a fresh folder.
    for (const char* entry : {"package.json", ".storybook", "postcss.config.mjs"})
        fs::copy(peer / entry, project / entry, fs::copy_options::recursive);
    // A link spares copying the packages, but whatever the running Storybook writes under
    // node_modules lands in the peer's own folder.
    fs::create_directory_symlink(peer / "node_modules", project / "node_modules");
    return true;
}

// Commits what `project` holds and starts its Storybook on `port`, waiting until it lists its index.
std::optional<test::ProcessGroup> commitAndStart(const fs::path& project, int port) {
    // Written before `add`, and without a slash at the end: node_modules is a symbolic link here,
    // and Git matches `node_modules/` against real directories only, so the link would be
    // committed.
    test::writeText(project / ".gitignore", "node_modules\n");
    test::git(project, {"init", "-q", "-b", "main"});
    test::git(project, {"add", "."});
    test::git(project, {"commit", "-q", "-m", "Component library"});

    // `exec` replaces the shell with Storybook, so the process started below is the server itself
    // and not a shell waiting for it. `--ci` and `--no-open` keep it from asking questions or
    // opening a browser.
    auto command = "cd '" + project.string() +
                   "' && exec node_modules/.bin/storybook dev --ci --no-open -p " + std::to_string(port) +
                   " --host 127.0.0.1";
    // Hands on this process's own variables, PATH among them; `environ` ends with a null pointer.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    auto storybook = test::ProcessGroup::start({"sh", "-c", command}, environment, true);
    if (!storybook.isRunning()) return std::nullopt;
    // The condition also holds once the process has ended, so a failed start does not use up the
    // whole time limit. That is why isRunning is asked again afterwards: the wait alone does not
    // tell an answered index from a dead server.
    if (!waitFor([&] { return !storybook.isRunning() || httpGet(port, "/index.json").has_value(); },
                 kLongestStorybookStart) ||
        !storybook.isRunning())
        return std::nullopt;
    return storybook;
}

} // namespace

std::optional<test::ProcessGroup> startLibraryStorybook(const fs::path& project, int stories, int port) {
    auto peer = test::sourcePath("tests/peers/storybook-tailwind");
    if (!copyPeerSetup(peer, project)) return std::nullopt;
    // Only the stylesheet is taken from the peer's sources, so its own stories do not add to the
    // requested number.
    fs::copy(peer / "src/tailwind.css", project / "src/tailwind.css");
    // Rounds up to whole components: 350 stories give components 0 to 34, and 341 give the same 35
    // components and so 350 stories. Zero or less writes none.
    for (int component = 0; component * kStoriesPerComponent < stories; ++component)
        writeComponent(project / "src", component);
    return commitAndStart(project, port);
}

std::optional<test::ProcessGroup> startPeerStorybook(const fs::path& project, int port) {
    auto peer = test::sourcePath("tests/peers/storybook-tailwind");
    if (!copyPeerSetup(peer, project)) return std::nullopt;
    // The target folder already exists from copyPeerSetup, so the peer's files are merged into it.
    // The motion files come after this copy and before the commit, which has to include them.
    fs::copy(peer / "src", project / "src",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::writeText(project / "src/Motion.jsx", kMotionComponents);
    test::writeText(project / "src/Motion.stories.jsx", kMotionStories);
    return commitAndStart(project, port);
}

// Returns an empty list for an unreachable server, unreadable JSON and an index without stories
// alike; both benches take empty as a failed start.
std::vector<std::string> libraryStoryIDs(int port) {
    std::vector<std::string> ids;
    auto index = httpGet(port, "/index.json");
    if (!index) return ids;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // is caught by the next check. That check also protects `value`, which throws on anything but
    // an object.
    auto parsed = nlohmann::json::parse(*index, nullptr, false);
    if (!parsed.is_object()) return ids;
    // Kept in a variable because `items()` only refers to the object it walks; a temporary would
    // be gone during the loop.
    auto entries = parsed.value("entries", nlohmann::json::object());
    // The index lists documentation pages as well, which have another type and are left out.
    // nlohmann::json keeps object keys sorted, so the ids come out in key order.
    for (const auto& [id, entry] : entries.items())
        if (entry.value("type", "") == "story") ids.push_back(id);
    return ids;
}

} // namespace morvex::bench
