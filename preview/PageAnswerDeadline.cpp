/*
 * Races a page's answer against a timer; both share one pending record, and whichever comes first
 * takes the completion out of it.
 */
#include "preview/PageAnswerDeadline.h"

#include <memory>

namespace morvex {
namespace {

struct PendingPageAnswer {
    PageAnswerCompletion done;
    Timer deadline;

    void answer(Result<std::string> outcome) {
        deadline.cancel();
        // The completion is emptied before it is called, so a later answer, or one made from
        // inside the call, finds nothing to run.
        auto completion = std::move(done);
        done = nullptr;
        if (completion) completion(std::move(outcome));
    }
};

} // namespace

void askPageWithin(MainQueue& queue, std::chrono::milliseconds patience,
                   const std::function<void(PageAnswerCompletion)>& ask, PageAnswerCompletion done) {
    auto pending = std::make_shared<PendingPageAnswer>();
    pending->done = std::move(done);
    // The timer holds the question until it is answered or expires.
    pending->deadline = queue.postAfter(
        patience, [pending] { pending->answer(fail("The page stopped answering.", kPageUnresponsiveCode)); });
    // Asked after the deadline is set, so that an answer given at once has a timer to cancel.
    ask([pending](Result<std::string> answer) { pending->answer(std::move(answer)); });
}

} // namespace morvex
