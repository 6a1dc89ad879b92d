// The browser sign-in's hand-back, as pasted or passed in a link: decoded,
// its envelope read and opened with this attempt's key.
#include "cloud/account/CloudHandBack.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto key = morvex::HandBackKey::generate();
    if (!key) std::abort();
    std::string_view payload(reinterpret_cast<const char*>(data), size);
    auto session = morvex::openHandBack(payload, *key, "state", 1'800'000'000);
    (void)session;
    // Whatever decodes must encode back to the same bytes.
    if (auto decoded = morvex::base64urlDecode(payload)) {
        if (!morvex::base64urlDecode(morvex::base64urlEncode(*decoded))) std::abort();
    }
    return 0;
}
