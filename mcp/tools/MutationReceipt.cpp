/*
 * Builds the answer for a change already made to a canvas item: its identity, geometry and
 * revision, then an outline and a screenshot if asked for, then a last comparison. The steps run
 * in that order, each started by the one before it, directly or from a callback, and all add to
 * one JSON receipt. A failed inspection is noted in the receipt and the run goes on, whereas an
 * item that is missing or cannot be encoded at the start ends the run with an error. The encoding
 * read at the start is what the last step compares with.
 */
#include "mcp/tools/MutationReceipt.h"

#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/McpToolResult.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/ItemRevision.h"
#include "platform/JsonWriter.h"
#include "platform/Sha256.h"

namespace morvex {

namespace {

constexpr std::string_view kOutlineTool = "canvas_get_outline";
constexpr std::string_view kScreenshotTool = "canvas_get_screenshot";
constexpr int kOutlineDepth = 3;
constexpr int kOutlineRows = 100;
constexpr std::string_view kRecovery =
    "The mutation succeeded. Retry only the failed inspection, not the mutation.";

// One receipt: read the item, inspect it as asked, then check that what was
// inspected is still the item the revision describes.
class ReceiptRun : public std::enable_shared_from_this<ReceiptRun> {
  public:
    ReceiptRun(MutationReceiptServices services, std::shared_ptr<McpDocument> document, Uuid itemID,
               nlohmann::json arguments, McpToolCompletion done)
        : m_services(std::move(services)), m_document(std::move(document)), m_itemID(itemID),
          m_arguments(std::move(arguments)), m_done(std::move(done)) {}

    // Call this once, on a run owned by a shared_ptr: the inspections take shared_from_this(), and
    // their callbacks are what keeps the run alive after this returns.
    void start(nlohmann::json extras) {
        CanvasModel& model = m_document->model();
        auto item = itemOnCurrentPage(model, m_itemID);
        if (!item) return m_done(mcpFail("Frame no longer exists"));
        auto encoded = encodedItem(*item);
        if (!encoded) return m_done(std::unexpected(McpError(encoded.error())));
        m_documentID = model.documentID();
        m_encoded = std::move(*encoded);

        // Extras go in first so that the assignments below win: a "title" in extras is replaced by
        // the item's own. Extras that are no object are dropped.
        m_receipt = extras.is_object() ? std::move(extras) : nlohmann::json::object();
        m_receipt["documentId"] = m_documentID.toString();
        m_receipt["itemId"] = m_itemID.toString();
        m_receipt["title"] = item->title;
        m_receipt["geometry"] = {
            {"x", item->x}, {"y", item->y}, {"width", item->width}, {"height", item->height}};
        m_receipt["updated"] = true;
        // Hashes the bytes already at hand, which gives the value itemRevision() would give
        // without encoding the item again.
        m_receipt["revision"] = sha256Hex(m_encoded);
        m_receipt["previewRendered"] = false;
        inspectOutline();
    }

  private:
    bool asked(std::string_view option) const { return booleanArgument(m_arguments, option) == true; }

    // Whatever happens to the outline, control passes on to inspectScreenshot() exactly once, so a
    // failed outline does not cost the caller the picture.
    void inspectOutline() {
        if (!asked("includeOutline")) return inspectScreenshot();
        if (!m_services.frameAgentRequest) {
            fail(kOutlineTool, McpError("Frame outlines are not available in this version of Morvex."));
            return inspectScreenshot();
        }
        nlohmann::json request{{"operation", "outline"}, {"depth", kOutlineDepth}, {"limit", kOutlineRows}};
        m_services.frameAgentRequest(
            *m_document, m_itemID, request,
            [self = shared_from_this()](Result<std::string> answer) { self->outlined(std::move(answer)); });
    }

    void outlined(Result<std::string> answer) {
        if (!answer) {
            fail(kOutlineTool, McpError(answer.error()));
        } else if (auto outline = parseJson(*answer); !outline) {
            // Valid JSON is not enough: a bare number, string or null parses but is refused by the
            // next branch, which takes an object or an array.
            fail(kOutlineTool, McpError(outline.error()));
        } else if (!outline->is_object() && !outline->is_array()) {
            fail(kOutlineTool, McpError("The frame answered its outline with something other than JSON."));
        } else {
            m_receipt["outline"] = std::move(*outline);
        }
        inspectScreenshot();
    }

    void inspectScreenshot() {
        if (!asked("screenshot")) return finish();
        if (!m_services.callTool) {
            fail(kScreenshotTool, McpError("Screenshots are not available in this version of Morvex."));
            return finish();
        }
        // The picture is always of the whole frame, even after a node edit.
        auto arguments = m_arguments;
        arguments.erase("nodeId");
        // The remaining arguments, such as "scale" or "timeoutSeconds", reach the screenshot tool
        // as the caller gave them; the item is set here, whatever "itemId" they held.
        arguments["itemId"] = m_itemID.toString();
        m_services.callTool(McpToolCall{m_document, std::string(kScreenshotTool), std::move(arguments)},
                            [self = shared_from_this()](McpResult<std::string> answer) {
                                self->photographed(std::move(answer));
                            });
    }

    void photographed(McpResult<std::string> answer) {
        if (!answer) {
            fail(kScreenshotTool, answer.error());
            return finish();
        }
        auto shot = parseJson(*answer);
        if (!shot) {
            fail(kScreenshotTool, McpError(shot.error()));
        } else if (shot->is_object()) {
            // The picture moves to the top level of the receipt and leaves the rest, such as width
            // and height, under "screenshot". It is erased there after the copy so that the large
            // text is not sent twice.
            if (auto image = shot->find("imageBase64"); image != shot->end()) {
                m_receipt["imageBase64"] = *image;
                shot->erase(image);
            } else {
                // Extras may have brought an "imageBase64" of their own, which must not pass for
                // this picture.
                m_receipt.erase("imageBase64");
            }
            m_receipt["previewRendered"] = true;
            m_receipt["screenshot"] = std::move(*shot);
        }
        finish();
    }

    // The comparison comes after both inspections, so one check covers them. If the item moved on,
    // their results go, while the geometry and revision from the start stay. The error list and
    // the recovery hint appear only when something was noted.
    void finish() {
        if (!itemUnchanged()) {
            for (const char* key : {"imageBase64", "screenshot", "outline"})
                m_receipt.erase(key);
            m_receipt["previewRendered"] = false;
            fail(kScreenshotTool, McpError("Frame changed during verification; request a current preview."));
        }
        if (!m_verificationErrors.empty()) {
            m_receipt["verificationErrors"] = std::move(m_verificationErrors);
            m_receipt["recovery"] = kRecovery;
        }
        m_done(jsonAnswer(m_receipt));
    }

    // The tab still holds the same document, and the item is byte for byte
    // what the revision was taken of.
    bool itemUnchanged() const {
        CanvasModel& model = m_document->model();
        if (model.documentID() != m_documentID) return false;
        auto item = itemOnCurrentPage(model, m_itemID);
        if (!item) return false;
        auto encoded = encodedItem(*item);
        return encoded && *encoded == m_encoded;
    }

    // Needs m_documentID, which start() sets before the first inspection.
    void fail(std::string_view tool, const McpError& error) {
        m_verificationErrors.push_back(
            toolError(error, tool, nlohmann::json{{"itemId", m_itemID.toString()}}, m_documentID));
    }

    MutationReceiptServices m_services;
    std::shared_ptr<McpDocument> m_document;
    Uuid m_itemID;
    nlohmann::json m_arguments;
    McpToolCompletion m_done;
    Uuid m_documentID;
    // The full encoding rather than its hash, for the comparison in itemUnchanged().
    std::string m_encoded;
    nlohmann::json m_receipt;
    nlohmann::json m_verificationErrors = nlohmann::json::array();
};

} // namespace

void sendMutationReceipt(const MutationReceiptServices& services, std::shared_ptr<McpDocument> document,
                         const Uuid& itemID, const nlohmann::json& arguments, nlohmann::json extras,
                         McpToolCompletion done) {
    std::make_shared<ReceiptRun>(services, std::move(document), itemID, arguments, std::move(done))
        ->start(std::move(extras));
}

} // namespace morvex
