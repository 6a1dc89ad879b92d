#pragma once

#include "platform/MainQueue.h"
#include "workspace/client/WorkspaceWebCapture.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Answers publishing's capture requests with set texts instead of rendering
// web pages: each node's markup is `html[node title]` (or its static HTML
// with "static:" in front), and the screenshot is `screenshotPNG`, failing
// when empty. Answers on a later turn of the main loop, as the real one does.
class StandInWebCapture final : public WorkspaceWebCapture {
  public:
    explicit StandInWebCapture(MainQueue& queue) : m_queue(queue) {}

    std::map<std::string, std::string> html;
    // Titles whose capture fails.
    std::map<std::string, std::string> failures;
    std::string screenshotPNG;
    // Titles in the order asked, and the static markup each was given.
    std::vector<std::string> asked;
    std::vector<std::optional<std::string>> staticGiven;

    void pausedHTML(const CanvasNode& node, std::optional<std::string> staticHTML,
                    const WorkspaceWebRendering&, Completion<std::string> done) override {
        asked.push_back(node.title);
        staticGiven.push_back(staticHTML);
        Result<std::string> answer = staticHTML ? "static:" + *staticHTML : html[node.title];
        if (auto failure = failures.find(node.title); failure != failures.end())
            answer = fail(failure->second, "test.capture");
        m_queue.post(
            [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    }

    void screenshot(const CanvasNode&, const WorkspaceWebRendering&,
                    Completion<std::vector<std::uint8_t>> done) override {
        Result<std::vector<std::uint8_t>> answer =
            screenshotPNG.empty() ? Result<std::vector<std::uint8_t>>(fail("No screenshot.", "test.capture"))
                                  : std::vector<std::uint8_t>(screenshotPNG.begin(), screenshotPNG.end());
        m_queue.post(
            [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    }

  private:
    MainQueue& m_queue;
};

} // namespace morvex::test
