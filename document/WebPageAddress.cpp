/*
 * Cleans the text first and reads the scheme from the cleaned copy, so the address that was
 * checked is the very one returned. An empty text, a missing scheme and a scheme other than http
 * or https each get their own sentence, all under one code. Nothing after the scheme is examined
 * here.
 */
#include "document/WebPageAddress.h"

#include <algorithm>
#include <cctype>

namespace morvex {
namespace {

// A scheme is ours to name in a sentence, not to print at any length.
constexpr std::size_t kLongestSchemeNamed = 32;

bool isBlankOrControl(char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // count as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

bool isTabOrLineBreak(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string cleaned(std::string_view text) {
    auto first = std::find_if_not(text.begin(), text.end(), isBlankOrControl);
    // The backward search stops at `first`, so text made of blanks alone gives an empty range.
    auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isBlankOrControl).base();
    std::string address;
    address.reserve(static_cast<std::size_t>(last - first));
    std::copy_if(first, last, std::back_inserter(address), [](char c) { return !isTabOrLineBreak(c); });
    return address;
}

// The scheme in lower case; empty when the address starts with none.
std::string schemeOf(std::string_view address) {
    if (address.empty() || !std::isalpha(static_cast<unsigned char>(address.front()))) return {};
    auto end = std::find_if_not(address.begin(), address.end(), isSchemeCharacter);
    // The first character outside the scheme set must be the colon: "example.com/a:b" stops at the
    // slash and has no scheme, while "localhost:3000" has the scheme "localhost".
    if (end == address.end() || *end != ':') return {};
    std::string scheme(address.begin(), end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

} // namespace

Result<std::string> webPageAddress(std::string_view text) {
    std::string address = cleaned(text);
    if (address.empty())
        return fail("Web pages load only http and https addresses, and this one is empty.",
                    kRefusedAddressCode);
    std::string scheme = schemeOf(address);
    if (scheme == "http" || scheme == "https") return address;
    if (scheme.empty())
        return fail("Web pages load only http and https addresses, and this one names no scheme. Write it in "
                    "full, like https://example.com.",
                    kRefusedAddressCode);
    if (scheme.size() > kLongestSchemeNamed) scheme = scheme.substr(0, kLongestSchemeNamed) + "…";
    return fail("Web pages load only http and https addresses, not “" + scheme + ":” ones.",
                kRefusedAddressCode);
}

} // namespace morvex
