#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentSession.h"
#include "platform/HttpClient.h"
#include "store/AppStore.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/StorybookURLBuilder.h"

#include <nlohmann/json.hpp>

namespace morvex {
namespace {

constexpr std::string_view kForkFolder = "fork/";
// The line of a local component's page that names its copied story file.
constexpr std::string_view kStoriesImport = "import * as originalStories from ";

// Whether `path` ends with `tail` as whole parts: "src/Button.tsx" is a tail
// of "/repo/src/Button.tsx", "on.tsx" is not.
bool endsWithParts(std::string_view path, std::string_view tail) {
    if (tail.empty() || !path.ends_with(tail)) return false;
    return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

// The page's file that the project's file `repositoryFile` was copied into.
std::optional<std::string> copiedFileKey(const BytesMap& files, const std::filesystem::path& repositoryFile) {
    const std::string path = repositoryFile.generic_string();
    for (const auto& [key, bytes] : files)
        if (key.starts_with(kForkFolder) &&
            endsWithParts(path, std::string_view(key).substr(kForkFolder.size())))
            return key;
    return std::nullopt;
}

// The page's file its source imports the copied stories from, as the fork
// wrote that line: a JSON string, then a semicolon.
std::optional<std::string> importedStoriesKey(const LiveDesignPageContent& page) {
    auto marker = page.source.find(kStoriesImport);
    if (marker == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(page.source).substr(marker + kStoriesImport.size());
    rest = rest.substr(0, rest.find('\n'));
    auto first = rest.find_first_not_of("; ");
    if (first == std::string_view::npos) return std::nullopt;
    rest = rest.substr(first, rest.find_last_not_of("; ") - first + 1);
    auto literal = nlohmann::json::parse(rest, nullptr, false);
    if (!literal.is_string()) return std::nullopt;
    auto key = literal.get<std::string>();
    if (key.starts_with("./")) key.erase(0, 2);
    if (!key.starts_with(kForkFolder) || !page.files || !page.files->contains(key)) return std::nullopt;
    return key;
}

} // namespace

void AppStore::openLocalOrigin() {
    auto item = selectedItem();
    const auto* page = item ? designPageContent(*item) : nullptr;
    auto origin = page ? designPageOriginStoryID(*page) : std::nullopt;
    // A document names the address: only a web address goes to the browser.
    if (!origin || !isHttpURL(page->baseURL)) return;
    if (auto address = StorybookURLBuilder::iframeURL(page->baseURL, *origin, {}, {})) openAddress(*address);
}

std::optional<std::filesystem::path> AppStore::localSourceURL(bool component) const {
    auto item = selectedItem();
    if (!item || !isLocalComponent(*item)) return std::nullopt;
    const auto& page = *designPageContent(*item);
    std::optional<std::filesystem::path> repositoryFile;
    auto origin = designPageOriginStoryID(page);
    auto story = origin ? m_catalog->storiesByID.find(*origin) : m_catalog->storiesByID.end();
    auto roots = storySourceRoots();
    if (story != m_catalog->storiesByID.end() && roots) {
        const auto& indexPath = component ? story->second.componentPath : story->second.importPath;
        if (indexPath) repositoryFile = StorySourceResolver::fileURL(*roots, *indexPath);
    }
    std::optional<std::string> key;
    if (page.files && repositoryFile) key = copiedFileKey(*page.files, *repositoryFile);
    if (!key && !component) key = importedStoriesKey(page);
    if (!key) return std::nullopt;
    // Page files are read only under "fork/" and never climb out of it, so the key stays in the folder.
    auto folder = m_model.designPageFolder(page.slug);
    if (!folder) return std::nullopt;
    return *folder / *key;
}

void AppStore::openLocalSource(bool component) {
    if (auto file = localSourceURL(component)) openAddress(fileURLText(*file));
}

std::string AppStore::localComponentIsolationRequest(const Uuid& id) const {
    auto prompt = previewHelpPrompt(id);
    if (prompt.empty()) return {};
    return prompt + "\n" + std::string(kLocalComponentIsolationRequest);
}

void AppStore::copyLocalComponentIsolationRequest(const Uuid& id) {
    auto request = localComponentIsolationRequest(id);
    if (!request.empty() && m_copyText) m_copyText(request);
}

} // namespace morvex
