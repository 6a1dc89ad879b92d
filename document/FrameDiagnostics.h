#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// What an HTML frame's markup weighs, measured on the text alone, without
// loading it: for deciding whether to send it whole or point at bounded reads.
struct FrameDiagnostics {
    // Above this many bytes a frame counts as large.
    static constexpr std::uint64_t kLargeBytes = 500'000;

    explicit FrameDiagnostics(std::string_view html);

    // UTF-8 size of the whole markup.
    std::uint64_t bytes = 0;
    // Style blocks and style attributes, less the fonts embedded in them.
    std::uint64_t styleBytes = 0;
    // Data URLs of fonts and of images.
    std::uint64_t embeddedFontBytes = 0;
    std::uint64_t embeddedImageBytes = 0;
    // Distinct http, https and stored-asset addresses the markup refers to.
    std::uint64_t linkedAssets = 0;

    // "<bytes> bytes · styles <styleBytes> · fonts <embeddedFontBytes> ·
    // images <embeddedImageBytes> · <linkedAssets> linked assets". With
    // `groupDigits` the first four numbers are grouped as this computer's
    // number format groups them, for people; without, plain digits.
    std::string summary(bool groupDigits = false) const;

    // "bytes", "styleBytes", "embeddedFontBytes", "embeddedImageBytes",
    // "linkedAssets" and "large".
    nlohmann::json payload() const;
};

// The distinct http, https and "morvex-asset" addresses found in url(...)
// and in quoted src and href values, ascending. Names and schemes are matched
// without regard to case.
std::vector<std::string> referencedAssetURLs(std::string_view html);

// Where one of those addresses stands in the markup, in bytes.
struct AssetReferenceSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};
// Every place an address of referencedAssetURLs() stands, in text order,
// repeats included: what a rewrite replaces, so an address that begins
// another one is never replaced inside it.
std::vector<AssetReferenceSpan> assetReferenceSpans(std::string_view html);
// `html` with the text of each span replaced by what `replacement` answers
// for that text; a span it answers null for stays as it was.
std::string
replaceAssetReferenceSpans(std::string_view html, const std::vector<AssetReferenceSpan>& spans,
                           const std::function<const std::string*(std::string_view)>& replacement);

} // namespace morvex
