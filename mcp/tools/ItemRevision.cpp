/*
 * Turns a canvas item into compact JSON text and hashes that text, so a failed encoding fails the
 * revision too.
 */
#include "mcp/tools/ItemRevision.h"

#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"
#include "platform/Sha256.h"

namespace morvex {

Result<std::string> encodedItem(const CanvasNode& item) {
    return writeJson(toJson(item), JsonWriteOptions{.escapeSlashes = true});
}

Result<std::string> itemRevision(const CanvasNode& item) {
    return sha256Hex(TRY(encodedItem(item)));
}

} // namespace morvex
