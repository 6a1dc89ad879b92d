#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <string>

namespace morvex {

using PageAnswerCompletion = std::function<void(Result<std::string>)>;

// The error a question ends with when its page did not answer in time.
inline constexpr const char* kPageUnresponsiveCode = "page-unresponsive";

// Asks a page through `ask` and answers `done` once, on the main loop: with
// the page's answer, or with "The page stopped answering." when none came
// within `patience`. A page busy in a script never answers at all, and the
// web view keeps the question until it goes. A later answer is dropped.
void askPageWithin(MainQueue& queue, std::chrono::milliseconds patience,
                   const std::function<void(PageAnswerCompletion)>& ask, PageAnswerCompletion done);

} // namespace morvex
