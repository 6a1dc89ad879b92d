/*
 * Splits a URL into its parts and decodes query strings, refusing malformed text instead of
 * repairing it. split checks the characters and escapes of the whole text, then cuts off scheme,
 * fragment, query and authority in turn; what remains is the path. Its parts stay percent-encoded,
 * and queryItems decodes names and values later. split refuses blanks, so text that may have them
 * around it must go through trim first.
 */
#include "cloud/account/CloudURL.h"

#include "document/UnicodeBlanks.h"

#include <cctype>

namespace morvex::cloudurl {

namespace {

// The cast keeps bytes above 0x7F from reaching isxdigit as negative values, which is undefined.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isURLCharacter(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    static constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=%";
    return marks.find(c) != std::string_view::npos;
}

// "%2F" is stepped over as a unit, while "%4" at the end or "%G1" is refused.
bool escapesAreWellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
        i += 2;
    }
    return true;
}

// Repeats the escape check, since a query need not have come from split; it also means stoi sees
// two hex digits and cannot throw. "%41" becomes "A", and "+" stays a plus sign.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

} // namespace

std::string_view trim(std::string_view text) {
    return trimmedBlanks(text);
}

std::optional<Parts> split(std::string_view text) {
    for (char c : text)
        if (!isURLCharacter(c)) return std::nullopt;
    if (!escapesAreWellFormed(text)) return std::nullopt;

    Parts parts;
    // The first colon ends the scheme, so "localhost:80" reads as scheme "localhost" with path
    // "80".
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    parts.scheme = std::string(text.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(parts.scheme.front()))) return std::nullopt;
    for (char c : parts.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes before the query because it may contain "?": "a#b?c" has the fragment
    // "b?c" and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        parts.hasAuthority = true;
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" counts: "a@b@host" gives the user part "a@b" and the host "host".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            parts.userinfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::string_view hostPort = authority;
        std::size_t portColon = std::string_view::npos;
        // Colons inside brackets belong to the address. "[::1]:8080" gives the host "[::1]",
        // brackets kept, and the port "8080".
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != ':') return std::nullopt;
                portColon = close + 1;
            }
        } else {
            // A second colon ends up in the port text, where the digit check refuses it:
            // "host:1:2" has the port "1:2".
            portColon = authority.find(':');
        }
        if (portColon != std::string_view::npos) {
            hostPort = authority.substr(0, portColon);
            auto port = authority.substr(portColon + 1);
            for (char c : port)
                if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            parts.port = std::string(port);
        }
        if (hostPort.find_first_of("[]") != std::string_view::npos &&
            !(hostPort.starts_with('[') && hostPort.ends_with(']')))
            return std::nullopt;
        parts.host = std::string(hostPort);
    }
    parts.path = std::string(rest);
    // Query and fragment were cut off earlier, so brackets are still accepted there.
    if (parts.path.find_first_of("[]") != std::string::npos) return std::nullopt;
    return parts;
}

std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>>
queryItems(std::string_view query) {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    // "<=" lets a trailing "&" count: "a=1&" yields "a" with value "1", then an empty name without
    // a value.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        auto pair = query.substr(start, end - start);
        auto equals = pair.find('=');
        auto name = percentDecode(pair.substr(0, equals));
        if (!name) return std::nullopt;
        // "a" gives no value and "a=" an empty one. Only the first "=" splits, so "a=b=c" has the
        // value "b=c".
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            value = percentDecode(pair.substr(equals + 1));
            if (!value) return std::nullopt;
        }
        items.emplace_back(std::move(*name), std::move(value));
        start = end + 1;
    }
    return items;
}

} // namespace morvex::cloudurl
