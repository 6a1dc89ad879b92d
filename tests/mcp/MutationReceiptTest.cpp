/*
 * Checks the receipt that frame-writing tools return: what was stored, its revision, and an
 * outline or screenshot when asked for. The tests steer the inspections by setting pageAnswer,
 * screenshotAnswer or duringScreenshot before the call, then read pageRequests and
 * screenshotArguments to see what was asked. The rule behind most cases is that a finished
 * mutation stays a success: a failed inspection is listed in verificationErrors and does not undo
 * or fail the call.
 */
#include "mcp/tools/ItemRevision.h"
#include "store/AppStore.h"
#include "tests/mcp/FrameToolsFixture.h"

namespace morvex::test {
namespace {

class MutationReceiptTest : public FrameToolsTest {
  protected:
    // Adds a frame through canvas_add_html and answers its receipt.
    nlohmann::json addFrame(nlohmann::json arguments = nlohmann::json::object()) {
        // Set after the caller's options arrive, so an "html" among them would be replaced.
        arguments["html"] = "<main><h1>Hi</h1></main>";
        return answer("canvas_add_html", std::move(arguments));
    }
    // Needs a receipt with a valid itemId; a failed call has no receipt to read it from.
    Uuid idOf(const nlohmann::json& receipt) { return *Uuid::parse(receipt["itemId"].get<std::string>()); }
};

TEST_F(MutationReceiptTest, AReceiptWithoutInspectionsDescribesTheItemAsStored) {
    auto receipt = addFrame();
    auto id = idOf(receipt);
    auto stored = item(id);
    ASSERT_TRUE(stored);
    // Comparing the whole object also proves what is absent: an outline, a screenshot or a
    // verificationErrors key would break the equality. Title and geometry are the tool's defaults,
    // because the call passed nothing but the HTML.
    EXPECT_EQ(receipt, (nlohmann::json{{"created", true},
                                       {"updated", true},
                                       {"documentId", model.documentID().toString()},
                                       {"itemId", id.toString()},
                                       {"title", "HTML wireframe"},
                                       {"geometry", {{"x", 80}, {"y", 80}, {"width", 900}, {"height", 700}}},
                                       {"revision", *itemRevision(*stored)},
                                       {"previewRendered", false}}));
    EXPECT_TRUE(pageRequests.empty()) << "nothing was inspected";
    EXPECT_TRUE(screenshotArguments.empty());
}

// The number 1 counts in either form, 1 or 1.0, but 2, the text "true", null and a list holding 1
// do not. Such values are treated as not asking, so the call goes through without an inspection.
TEST_F(MutationReceiptTest, OnlyTrueOrOneAskForAnInspection) {
    struct Case {
        nlohmann::json value;
        bool asks;
    };
    const Case cases[] = {{true, true},    {1, true},        {1.0, true},
                          {false, false},  {0, false},       {2, false},
                          {"true", false}, {nullptr, false}, {nlohmann::json::array({1}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        auto receipt = addFrame({{"includeOutline", c.value}, {"screenshot", c.value}});
        EXPECT_EQ(receipt.contains("outline"), c.asks);
        EXPECT_EQ(receipt.contains("screenshot"), c.asks);
        EXPECT_EQ(receipt["previewRendered"], c.asks);
        // A value that does not ask is no failed inspection either, so nothing may be reported for
        // it.
        EXPECT_FALSE(receipt.contains("verificationErrors"));
    }
}

// Asks for both inspections and lets the first one fail. The receipt must then carry the
// screenshot, one error for the outline, and no trace of a failure of the call itself.
TEST_F(MutationReceiptTest, TheOutlineComesFirstAndItsFailureDoesNotStopTheScreenshot) {
    pageAnswer = [](const nlohmann::json&) {
        return Result<std::string>(
            std::unexpected(Error{"The HTML frame editor did not become ready.", "x"}));
    };
    auto result = call("canvas_add_html", {{"html", "<p>x</p>"},
                                           {"includeOutline", true},
                                           {"screenshot", true},
                                           {"scale", 2},
                                           {"nodeId", "n4"}});
    ASSERT_FALSE(result.value("isError", false)) << result.dump();
    // The picture travels as an image block of its own, not inside the text.
    ASSERT_EQ(result["content"].size(), 2u);
    EXPECT_EQ(result["content"][1]["type"], "image");
    EXPECT_EQ(result["content"][1]["data"], "iVBORw0K");
    auto receipt = nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
    auto id = receipt["itemId"].get<std::string>();

    ASSERT_EQ(pageRequests.size(), 1u);
    // The call names neither depth nor limit, so 3 and 100 are what the tool fills in by itself.
    EXPECT_EQ(pageRequests[0].request,
              (nlohmann::json{{"operation", "outline"}, {"depth", 3}, {"limit", 100}}));
    ASSERT_EQ(screenshotArguments.size(), 1u);
    // The screenshot gets the call's own arguments, but always of the whole frame.
    EXPECT_FALSE(screenshotArguments[0].contains("nodeId"));
    // The caller could not know this id, since the frame was created in the same call; the tool
    // has to add it to the arguments.
    EXPECT_EQ(screenshotArguments[0]["itemId"], id);
    EXPECT_EQ(screenshotArguments[0]["scale"], 2);

    EXPECT_FALSE(receipt.contains("outline"));
    EXPECT_EQ(receipt["previewRendered"], true);
    EXPECT_EQ(receipt["screenshot"],
              (nlohmann::json{{"itemId", "X"}, {"width", 4}, {"height", 3}, {"nodeId", nullptr}}));
    ASSERT_EQ(receipt["verificationErrors"].size(), 1u);
    const auto& error = receipt["verificationErrors"][0];
    EXPECT_EQ(error["tool"], "canvas_get_outline");
    EXPECT_EQ(error["itemId"], id);
    EXPECT_EQ(error["message"], "The HTML frame editor did not become ready.");
    // Repeating the whole call would add a second frame, hence the advice to retry the inspection
    // alone.
    EXPECT_EQ(receipt["recovery"],
              "The mutation succeeded. Retry only the failed inspection, not the mutation.");
}

TEST_F(MutationReceiptTest, AFailedScreenshotIsReportedWithItsOwnPayload) {
    // The words "still preparing" in the message are what make this failure "preview_not_ready"
    // and retryable below.
    screenshotAnswer =
        std::unexpected(McpError("The component preview is still preparing. Try again after it "
                                 "finishes."));
    auto receipt = addFrame({{"screenshot", true}});
    EXPECT_EQ(receipt["previewRendered"], false);
    EXPECT_FALSE(receipt.contains("screenshot"));
    ASSERT_EQ(receipt["verificationErrors"].size(), 1u);
    EXPECT_EQ(receipt["verificationErrors"][0]["code"], "preview_not_ready");
    EXPECT_EQ(receipt["verificationErrors"][0]["retryable"], true);
    EXPECT_TRUE(item(idOf(receipt))) << "the frame stays";
}

// Both inspections succeed here, yet both are dropped, because the frame no longer matches the
// revision in the receipt. Title and revision stay those of the state the tool wrote, so a later
// edit based on them can be recognised as outdated.
TEST_F(MutationReceiptTest, AFrameChangedWhileInspectedKeepsItsRevisionButLosesThePictures) {
    // Someone renames the frame while its picture is taken.
    duringScreenshot = [this] {
        // Renames each item on the canvas because the new frame's id is not known until the call
        // has returned.
        for (const auto& node : model.items())
            model.updateTitle(node.id, "Renamed meanwhile");
    };
    auto result =
        call("canvas_add_html", {{"html", "<p>x</p>"}, {"includeOutline", true}, {"screenshot", true}});
    ASSERT_FALSE(result.value("isError", false)) << result.dump();
    ASSERT_EQ(result["content"].size(), 1u) << "no picture of a state the revision does not describe";
    auto receipt = nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
    auto changed = item(idOf(receipt));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->title, "Renamed meanwhile");

    EXPECT_FALSE(receipt.contains("outline"));
    EXPECT_FALSE(receipt.contains("screenshot"));
    EXPECT_FALSE(receipt.contains("imageBase64"));
    EXPECT_EQ(receipt["previewRendered"], false);
    EXPECT_EQ(receipt["title"], "HTML wireframe");
    EXPECT_NE(receipt["revision"], *itemRevision(*changed)) << "the revision is of the state the tool left";
    ASSERT_EQ(receipt["verificationErrors"].size(), 1u);
    const auto& error = receipt["verificationErrors"][0];
    // One error stands for the conflict, under the screenshot tool's name, although the outline is
    // lost with it.
    EXPECT_EQ(error["code"], "revision_conflict");
    EXPECT_EQ(error["tool"], "canvas_get_screenshot");
    EXPECT_EQ(error["retryable"], true);
    EXPECT_EQ(error["message"], "Frame changed during verification; request a current preview.");
    EXPECT_TRUE(receipt.contains("recovery"));
}

// The page reports a successful edit but the frame is removed before the receipt is written. With
// no stored item left to describe, the call fails, unlike a failed inspection.
TEST_F(MutationReceiptTest, AnEditWhoseFrameIsGoneByTheReceiptFails) {
    auto id = document->addFrame("Card");
    pageAnswer = [this, id](const nlohmann::json&) {
        model.remove({id});
        return Result<std::string>(R"({"updated":true})");
    };
    EXPECT_EQ(
        failure("canvas_edit_node", {{"itemId", id.toString()}, {"operation", "delete"}, {"nodeId", "n1"}}),
        "Frame no longer exists");
}

TEST_F(MutationReceiptTest, RevisionsFollowTheStoredItem) {
    auto id = document->addFrame("Card");
    nlohmann::json edit{{"itemId", id.toString()}, {"operation", "text"}, {"nodeId", "n1"}, {"text", "A"}};
    auto first = answer("canvas_edit_node", edit)["revision"];
    EXPECT_EQ(answer("canvas_edit_node", edit)["revision"], first) << "the stand-in page changes nothing";
    for (auto change : {nlohmann::json{{"title", "Card 2"}}, nlohmann::json{{"html", "<p>Other</p>"}}}) {
        change["itemId"] = id.toString();
        // canvas_update_html answers with a sentence and no receipt, so the new revision has to be
        // fetched through another edit.
        EXPECT_EQ(answer("canvas_update_html", change), "Updated HTML wireframe " + id.toString() + ".");
        auto next = answer("canvas_edit_node", edit)["revision"];
        EXPECT_NE(next, first) << change.dump();
        // Moves the baseline on, so the HTML change is compared with the state after the title
        // change and not with the original one.
        first = next;
    }
}

} // namespace
} // namespace morvex::test
