// The agent adapter's standard output, cut into JSON-RPC messages as it
// arrives in pieces of the size the first byte chooses.
#include "agent/AgentTransport.h"
#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = 1 + data[0] % 128;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    morvex::AgentTransport::Framer framer;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto messages = framer.append(bytes.substr(at, std::min(piece, bytes.size() - at)));
        if (!messages) break;
    }
    return 0;
}
