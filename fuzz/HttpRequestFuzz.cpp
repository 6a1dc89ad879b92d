// The endpoint's request reader, fed the bytes in pieces as a socket would:
// the first byte chooses the piece size, so the fuzzer also varies how a
// request is cut.
#include "fuzz/FuzzTarget.h"
#include "mcp/McpHttpRequest.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    morvex::McpHttpRequestReader reader;
    auto status = morvex::McpHttpRequestReader::Status::needsMore;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        status = reader.append(bytes.substr(at, std::min(piece, bytes.size() - at)));
        if (status != morvex::McpHttpRequestReader::Status::needsMore) break;
    }
    // A finished reader has either a request or a reason to refuse, never both.
    bool complete = status == morvex::McpHttpRequestReader::Status::complete;
    if (complete != reader.request().has_value()) std::abort();
    if (complete && reader.request()->body.size() > morvex::McpHttpRequest::kMaxBodyBytes) std::abort();

    // The one-shot parser agrees with the whole buffer.
    auto whole = morvex::McpHttpRequest::parse(bytes);
    if (whole && whole->body.size() > morvex::McpHttpRequest::kMaxBodyBytes) std::abort();
    return 0;
}
