/*
 * Turns plain values into the texts, symbols, sizes and enabled states that the workspace views
 * show. The functions share no changing state and can be called in any order; each result depends
 * on the arguments and fixed constants alone. The blank-text test, built on a small UTF-8 reader,
 * underlies both the join and the save rule.
 */
#include "workspace/views/WorkspaceViewRules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace morvex {

namespace {

// Unicode's white space and line breaks: the separators (Zs, Zl, Zp), the
// ASCII tab to carriage return, and NEXT LINE.
bool isSpaceOrLineBreak(std::uint32_t c) {
    // The range from 0x2000 ends at 0x200A, so the zero-width space 0x200B counts as text.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point starting at `text[index]`, advancing `index`; none for bytes
// that are not UTF-8.
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t& index) {
    // The caller must ensure that `index` is within the text, as this byte is read unchecked.
    auto lead = static_cast<unsigned char>(text[index]);
    // The lead byte's top bits give the length of the sequence: 110 means two bytes, 1110 three
    // and 11110 four. A continuation byte (10...) cannot start a character and gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || index + length > text.size()) return std::nullopt;
    // The shift leaves just the lead byte's payload: mask 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes E3 80 80 start with 3, and two steps of six bits make 0x3000, the
    // ideographic space.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[index + i]);
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte & 0x3F);
    }
    // Moved only on success; after a failure `index` still points at the offending lead byte.
    index += length;
    return code;
}

} // namespace

// Looks for the first character that is not white space instead of trimming, which gives the same
// answer. Empty text is blank.
bool isBlankText(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        // Bytes that are not text are something typed, not white space.
        auto code = nextCodePoint(text, index);
        if (!code || !isSpaceOrLineBreak(*code)) return false;
    }
    return true;
}

bool isOwnerRole(std::string_view role) {
    return role == "owner";
}

std::string roleLabel(std::string_view role) {
    return isOwnerRole(role) ? "Owner" : "Member";
}

// The order matters for a link that contains both markers: recovery wins over setup.
std::string joinButtonTitle(bool busy, std::string_view link) {
    if (busy) return "Connecting…";
    if (link.find("://recover") != std::string_view::npos) return "Restore owner access";
    if (link.find("://setup") != std::string_view::npos) return "Create my workspace";
    return "Join workspace";
}

bool canJoin(bool busy, std::string_view link, std::string_view name) {
    return !busy && !link.empty() && !isBlankText(name);
}

namespace {

// The path must bring its own leading slash, since the origin ends without one.
std::string productPageAddress(std::string_view path) {
    std::string address(kProductWebOrigin);
    address.append(path);
    return address;
}

} // namespace

std::string setupInstructionsAddress() {
    return productPageAddress("/cloudflare-setup.md");
}

std::string cloudflareGuideAddress() {
    return productPageAddress("/cloudflare.html");
}

std::string setupPrompt() {
    return "Set up my Morvex workspace on Cloudflare. Follow " + setupInstructionsAddress() +
           " and handle the setup for me.";
}

std::string ownerRecoveryPrompt() {
    return "Recover owner access to my Morvex workspace. Follow " + setupInstructionsAddress() +
           " and preserve my workspace files and members.";
}

// Presence decides, not content: a message that is present but empty still comes before the later
// ones.
std::optional<std::string> filesSheetFailure(const std::optional<std::string>& sheetError,
                                             const std::optional<std::string>& controllerError,
                                             const std::optional<std::string>& assetError) {
    if (sheetError) return sheetError;
    if (controllerError) return controllerError;
    return assetError;
}

bool canSaveToWorkspace(bool busy, std::string_view title) {
    return !busy && !isBlankText(title);
}

// The person count matters only in the live case: no failure, not busy, connected and 3 persons
// give "Live · 3".
WorkspaceStatusLabel workspaceStatusLabel(bool hasFailure, bool busy, bool connected,
                                          std::size_t personCount) {
    if (hasFailure) return {"Needs attention", "exclamationmark.cloud", true};
    if (busy) return {"Saving…", "cloud", false};
    if (connected) return {"Live · " + std::to_string(personCount), "cloud", false};
    return {"Reconnecting…", "cloud", false};
}

// For branch counts {0, 2} the lines are 1 + 2 = 3 and the height is 28 * 2 + 18 * 3 = 110. Six
// persons with one branch each need 276; a seventh would make 322 and is cut to 280.
int peopleListHeight(const std::vector<std::size_t>& branchCounts) {
    std::size_t lines = 0;
    for (auto count : branchCounts)
        lines += std::max<std::size_t>(1, count);
    auto height = 28 * branchCounts.size() + 18 * lines;
    // The limit is applied before the cast, so the value always fits an int.
    return static_cast<int>(std::min<std::size_t>(280, height));
}

namespace {

// Keeps what a query value may hold as it is (letters, digits, "-._~" and
// ":/?@!$'()*,;"), and percent-encodes the rest, "&", "=", "+" and "#" included.
std::string encodeQueryValue(std::string_view value) {
    static constexpr std::string_view kKept = "-._~:/?@!$'()*,;";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Taking the bytes as unsigned keeps the table index below within 0 to 15 for bytes from 0x80
    // up. Text outside ASCII is encoded byte by byte, so "é" becomes "%C3%A9", and "%" itself
    // becomes "%25".
    for (unsigned char c : value) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    kKept.find(static_cast<char>(c)) != std::string_view::npos;
        if (kept) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0xF]);
        }
    }
    return encoded;
}

} // namespace

// Only the origin is encoded; its colons and slashes stay readable, while an "&" in it cannot be
// taken for the start of the file parameter.
std::optional<std::string> workspaceFileLink(const WorkspaceReference& reference) {
    if (reference.origin.empty()) return std::nullopt;
    return "morvex-workspace://open?server=" + encodeQueryValue(reference.origin) +
           "&file=" + reference.id.toString();
}

std::string workspaceSymbolIcon(std::string_view symbol) {
    // The size is written out and must match the entries: one too many does not compile, and one
    // too few leaves an empty pair that would match an empty symbol name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kIcons = {{
        {"cloud", "weather-overcast-symbolic"},
        {"exclamationmark.cloud", "network-error-symbolic"},
        {"arrow.up.right", "go-next-symbolic"},
        {"person.circle", "avatar-default-symbolic"},
        {"location", "find-location-symbolic"},
        {"eye", "view-reveal-symbolic"},
        {"pause.fill", "media-playback-pause-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"ellipsis.circle", "view-more-symbolic"},
        {"person.2", "system-users-symbolic"},
    }};
    for (const auto& [name, icon] : kIcons)
        if (name == symbol) return std::string(icon);
    // Names are matched whole and case-sensitively; any other name gets this icon, so the result
    // is never empty.
    return "image-missing-symbolic";
}

} // namespace morvex
