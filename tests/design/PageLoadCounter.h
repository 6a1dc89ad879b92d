#pragma once

#include "preview/PreviewBrowser.h"

namespace morvex::test {

// Lets every navigation through and counts the loads that finished, for
// tests that wait for a page they load into a real web view.
struct PageLoadCounter : PreviewBrowserDelegate {
    int finishes = 0;
    PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
        return PolicyDecision::allow;
    }
    void browserDidCommit(PreviewBrowser&) override {}
    void browserDidFinish(PreviewBrowser&) override { ++finishes; }
    void browserDidFail(PreviewBrowser&, const Error&) override {}
    void browserProcessDidTerminate(PreviewBrowser&) override {}
};

} // namespace morvex::test
