// The ".morvex" reader: any bytes are read whole or refused, and whatever it
// reads is written back and read again to the same document (a file that
// saves but cannot be opened again is lost work).
#include "document/DocumentCoding.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto document = morvex::decodeMorvexDocument(bytes);
    if (!document) return 0;
    auto written = morvex::encodeMorvexDocument(*document, morvex::DocumentLayout::pretty);
    if (!written) return 0;
    auto again = morvex::decodeMorvexDocument(*written);
    if (!again) std::abort();
    auto rewritten = morvex::encodeMorvexDocument(*again, morvex::DocumentLayout::pretty);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
