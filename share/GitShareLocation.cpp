/*
 * Finds out where a file lives in its Git repository: the branch or commit, the path inside, and a
 * web link when the remote is on GitHub or GitLab. GitShareLocation::read asks git through askGit,
 * which blocks, and then hands the origin address to remoteFileURL, which works on text alone.
 * Without a branch or commit there is no location at all, whereas a missing or unsupported remote
 * only leaves the link empty.
 */
#include "share/GitShareLocation.h"

#include "platform/ProcessRunner.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <vector>

namespace morvex {

namespace {

namespace fs = std::filesystem;

// git is asked by its fixed place; the person's search path is not consulted.
const fs::path kGitExecutable = "/usr/bin/git";
// A branch name, a commit identifier or an address: anything longer is not an answer.
constexpr std::size_t kMaximumAnswer = 64 * 1024;
// These commands read local files only; a git that hangs must not hold a worker forever.
constexpr std::chrono::seconds kGitTimeout{30};

std::string trimmed(std::string_view text) {
    // isspace is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// git's trimmed standard output when it exits with status 0 and prints something.
std::optional<std::string> askGit(const fs::path& repository, std::vector<std::string> question) {
    // With -C git works as if started in the repository, so the worker's own directory does not
    // matter.
    std::vector<std::string> arguments{"-C", repository.string()};
    arguments.insert(arguments.end(), question.begin(), question.end());
    ProcessRequest request;
    request.executable = kGitExecutable;
    request.arguments = std::move(arguments);
    request.timeout = kGitTimeout;
    auto output = ProcessRunner::runBlocking(std::move(request));
    // A git that could not run, failed or printed more than 65536 bytes is treated the same: no
    // answer.
    if (!output || !output->succeeded() || output->standardOutput.size() > kMaximumAnswer)
        return std::nullopt;
    auto& bytes = output->standardOutput;
    // Branch names may hold arbitrary bytes; invalid ones are replaced so that the text can be
    // shown and copied. The result is a new allocation, freed once trimmed has made its copy.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    auto text = trimmed(valid);
    g_free(valid);
    if (text.empty()) return std::nullopt;
    return text;
}

// RFC 3986's characters of a path segment: unreserved, sub-delimiters, ":" and "@".
bool isSegmentCharacter(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte, so a space (0x20) becomes "%20" from its high and low half. A slash is
// encoded too, so paths must go through encodedSegments.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (isSegmentCharacter(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

// The parts between "/" characters, empty ones dropped, each encoded and
// joined with "/".
std::string encodedSegments(std::string_view path) {
    std::string joined;
    std::size_t start = 0;
    // Stepping past the end of each part stops the loop: "/owner//repo/" gives "owner/repo", since
    // the empty parts have end equal to start.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!joined.empty()) joined += '/';
            joined += percentEncoded(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return joined;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<std::string> GitShareLocation::remoteFileURL(const std::optional<std::string>& remote,
                                                           std::string_view revision, std::string_view path) {
    if (!remote) return std::nullopt;
    std::string address = *remote;
    // The short SSH form is not a URI, so it is rewritten: git@host:owner/repo.git loses its first
    // four characters, its first colon becomes a slash, and the https scheme goes in front.
    if (address.starts_with("git@")) {
        address.erase(0, 4);
        auto colon = address.find(':');
        if (colon == std::string::npos) return std::nullopt;
        address[colon] = '/';
        address = "https://" + address;
    }

    gchar* scheme = nullptr;
    gchar* host = nullptr;
    gchar* repositoryPath = nullptr;
    // Without the encoded flag GLib returns the path with its percent escapes decoded, so encoding
    // it again below does not double them. User name, password and port are not asked for and
    // therefore never reach the link.
    bool parsed = g_uri_split(address.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, &host, nullptr,
                              &repositoryPath, nullptr, nullptr, nullptr);
    std::string schemeText = parsed && scheme ? scheme : "";
    std::optional<std::string> hostText;
    if (parsed && host && *host) hostText = lowercased(host);
    std::string repository = parsed && repositoryPath ? repositoryPath : "";
    g_free(scheme);
    g_free(host);
    g_free(repositoryPath);
    if (!parsed || !hostText) return std::nullopt;
    // The host must match exactly, apart from case; a subdomain or a self-hosted server gets no
    // link.
    if (*hostText != kGitHubHost && *hostText != kGitLabHost) return std::nullopt;
    if (schemeText != "https" && schemeText != "http" && schemeText != "ssh") return std::nullopt;
    if (repository.ends_with(".git")) repository.erase(repository.size() - 4);

    auto repositorySegments = encodedSegments(repository);
    auto fileSegments = encodedSegments(path);
    // The revision is encoded as one segment, so a branch "feature/a" becomes "feature%2Fa" and
    // cannot be mistaken for part of the file's path.
    auto encodedRevision = percentEncoded(revision);
    // An empty part would leave a gap in the address, so there is no link rather than a broken
    // one.
    if (repositorySegments.empty() || fileSegments.empty() || encodedRevision.empty()) return std::nullopt;
    std::string blob = *hostText == kGitLabHost ? "/-/blob/" : "/blob/";
    return "https://" + *hostText + "/" + repositorySegments + blob + encodedRevision + "/" + fileSegments;
}

// Blocks on two or three git processes, each with its own time limit, so it belongs on a worker.
std::optional<GitShareLocation> GitShareLocation::read(const fs::path& file, const fs::path& repository) {
    GitShareLocation location;
    // symbolic-ref fails when HEAD is detached; the commit identifier then stands in for the
    // branch, in the link as well.
    if (auto branch = askGit(repository, {"symbolic-ref", "--quiet", "--short", "HEAD"})) {
        location.branch = std::move(*branch);
    } else if (auto commit = askGit(repository, {"rev-parse", "HEAD"})) {
        location.branch = std::move(*commit);
        location.isDetached = true;
    } else {
        return std::nullopt;
    }

    // The repository is found above the file, so its path is the file's
    // prefix; what follows it and its separator is the path inside.
    auto filePath = file.lexically_normal().string();
    auto rootPath = repository.lexically_normal().string();
    while (rootPath.size() > 1 && rootPath.back() == '/')
        rootPath.pop_back();
    // For /w/repo/src/a.txt in /w/repo the root has 7 characters, so the text from position 8 is
    // "src/a.txt" and the shown path becomes "repo/src/a.txt".
    std::string inside = filePath.size() > rootPath.size() ? filePath.substr(rootPath.size() + 1) : "";
    location.path = fs::path(rootPath).filename().string() + "/" + inside;

    auto remote = askGit(repository, {"remote", "get-url", "origin"});
    location.remoteURL = remoteFileURL(remote, location.branch, inside);
    return location;
}

// Gives two lines, such as "repo/src/a.txt" and "Branch: main"; the link is not part of them.
std::string GitShareLocation::copyText() const {
    return path + "\n" + (isDetached ? "Commit" : "Branch") + ": " + branch;
}

} // namespace morvex
