/*
 * Works out what a live artboard loads for a canvas item, and the key that tells when that content
 * has changed. Stories and design pages become Storybook addresses, HTML frames a rendered
 * document, and what remains a web address. The typed args and globals are computed separately and
 * passed into planPreviewContent, which appends their JSON to the base key. Where string maps
 * meet, the more specific one is laid over the general one.
 */
#include "preview/PreviewContent.h"

#include "document/CanvasNodeAccessors.h"
#include "document/WebPageAddress.h"
#include "platform/JsonWriter.h"
#include "preview/HTMLFrameDocument.h"
#include "storybook/StoryControlValue.h"
#include "storybook/StorybookURLBuilder.h"

#include <glib.h>

namespace morvex {
namespace {

// The typed argument that tells the design-pages story which page to show.
StringMap designPageArgument(const LiveDesignPageContent& page) {
    // The slug travels as JSON behind the typed prefix, so home is followed through with its
    // quotes, as "home". A slug that cannot be written as JSON becomes an empty JSON string.
    auto json = writeJson(nlohmann::json(page.slug));
    return {{"page", std::string(StoryControlValue::kTypedPrefix) + (json ? *json : "\"\"")}};
}

// Entries of top win and the rest of base stays: {a:1, b:2} under {b:3} gives {a:1, b:3}. base is
// a copy, so the caller's map does not change.
StringMap overlaid(StringMap base, const StringMap& top) {
    for (const auto& [key, value] : top)
        base[key] = value;
    return base;
}

std::string storybookKey(const std::string& baseURL, const std::string& storyID, const StringMap& args,
                         const StringMap& globals) {
    // When no iframe address can be built, the bare base URL stands in for it.
    return StorybookURLBuilder::iframeURL(baseURL, storyID, args, globals).value_or(baseURL);
}

// The stylesheet's text is part of the key, so an edit to the CSS file changes the key even though
// its path stays the same. A missing stylesheet and an empty one give the same key.
std::string htmlKey(const HTMLArtboardContent& html, const std::optional<std::string>& stylesheet) {
    std::string key = "html:";
    key += html.useDesignSystem ? '1' : '0';
    key += '|';
    key += html.stylesheetPath;
    key += '|';
    key += html.html;
    key += '|';
    if (stylesheet) key += *stylesheet;
    return key;
}

} // namespace

TypedValues typedPreviewArgs(const CanvasNode& item) {
    if (const auto* story = storyContent(item)) return StoryControlValue::typed(story->args);
    const auto* page = designPageContent(item);
    if (!page) return {};
    // The page argument is laid on last, so a stored arg named "page" cannot replace the slug.
    return StoryControlValue::typed(overlaid(page->args.value_or(StringMap{}), designPageArgument(*page)));
}

TypedValues typedPreviewGlobals(const CanvasNode& item, const StringMap& canvasGlobals) {
    if (const auto* story = storyContent(item))
        return StoryControlValue::typed(mergedGlobals(*story, canvasGlobals));
    const auto* page = designPageContent(item);
    // Canvas globals go to HTML frames and web pages as well; a design page's own globals win over
    // them.
    return StoryControlValue::typed(page && page->globals ? overlaid(canvasGlobals, *page->globals)
                                                          : canvasGlobals);
}

PreviewContentPlan planPreviewContent(const CanvasNode& item, const StringMap& canvasGlobals,
                                      const std::optional<std::filesystem::path>& designSystemBaseURL,
                                      const TypedValues& typedArgs, const TypedValues& typedGlobals) {
    PreviewContentPlan plan;
    if (const auto* story = storyContent(item)) {
        plan.baseKey =
            storybookKey(story->baseURL, story->storyID, story->args, mergedGlobals(*story, canvasGlobals));
        plan.storyKey = storybookKey(story->baseURL, story->storyID, {}, {});
    } else if (const auto* page = designPageContent(item)) {
        StringMap args = overlaid(page->args.value_or(StringMap{}), {{"page", page->slug}});
        StringMap globals = page->globals ? overlaid(canvasGlobals, *page->globals) : canvasGlobals;
        plan.baseKey = storybookKey(page->baseURL, page->storyID, args, globals);
    } else if (const auto* html = htmlContent(item)) {
        std::optional<std::string> stylesheet;
        // The stylesheet is read once and used for both the key and the document, so the two
        // describe the same text.
        if (html->useDesignSystem && designSystemBaseURL)
            stylesheet = readDesignSystemStylesheet(*designSystemBaseURL, html->stylesheetPath);
        plan.loader = PreviewContentPlan::Loader::html;
        plan.baseKey = htmlKey(*html, stylesheet);
        plan.document = renderHTMLFrameDocument(*html, stylesheet);
        if (designSystemBaseURL) plan.documentBaseURL = folderURL(*designSystemBaseURL);
    } else {
        // std::get throws when the item holds another kind, so a new kind of content needs its own
        // branch above.
        auto address = webPageAddress(std::get<WebPageContent>(item.content).url);
        if (!address) {
            plan.refusedAddress = std::move(address).error().message;
            return plan;
        }
        plan.baseKey = std::move(*address);
    }
    plan.contentKey = plan.baseKey + typedValuesJson(typedArgs) + typedValuesJson(typedGlobals);
    return plan;
}

std::string typedValuesJson(const TypedValues& values) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values)
        object[key] = value;
    auto json = writeJson(object);
    return json ? *json : std::string();
}

std::string folderURL(const std::filesystem::path& folder) {
    std::filesystem::path absolute = folder.is_absolute() ? folder : std::filesystem::absolute(folder);
    char* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, nullptr);
    if (!uri) return {};
    std::string out = uri;
    g_free(uri);
    if (!out.ends_with('/')) out += '/';
    return out;
}

bool isLoadableURL(const std::string& text) {
    return !text.empty() && g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

} // namespace morvex
