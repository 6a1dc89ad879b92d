/*
 * Confines a relative path to a base folder by resolving both on disk and then comparing them as
 * text. The hidden-name check expects a path already resolved this way, because it works lexically
 * from the resolved base.
 */
#include "preview/ContainedPath.h"

#include <system_error>

namespace morvex {

std::optional<std::filesystem::path> containedPath(const std::filesystem::path& base,
                                                   std::string_view relative) {
    if (base.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code error;
    std::filesystem::path canonicalBase = std::filesystem::weakly_canonical(base, error);
    if (error) return std::nullopt;
    // Joining an absolute path would discard the base, so "/a.png" is cut to "a.png" first.
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    std::filesystem::path candidate = std::filesystem::weakly_canonical(canonicalBase / relative, error);
    if (error) return std::nullopt;
    std::string prefix = canonicalBase.string();
    // The closing slash keeps a base "/srv/app" from matching its sibling "/srv/app-old/x".
    if (!prefix.ends_with('/')) prefix += '/';
    const std::string& text = candidate.string();
    if (text.size() <= prefix.size() || !text.starts_with(prefix)) return std::nullopt;
    return candidate;
}

bool passesThroughHiddenName(const std::filesystem::path& base, const std::filesystem::path& contained) {
    std::error_code error;
    std::filesystem::path canonicalBase = std::filesystem::weakly_canonical(base, error);
    // A base that cannot be resolved counts as hidden, so callers refuse the path.
    if (error) return true;
    for (const auto& part : contained.lexically_relative(canonicalBase))
        if (part.string().starts_with('.')) return true;
    return false;
}

} // namespace morvex
