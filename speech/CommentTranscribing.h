#pragma once

#include "platform/Error.h"

#include <functional>
#include <string>

namespace morvex {

// One dictation: speech in, text out once. The owner starts it when the
// person begins to talk and finishes it when they let go.
//
// Both handlers run on the main loop. `completion` runs at most once, with
// the final text (possibly empty) or an Error whose message a person reads;
// it never runs after `cancel()`, so an owner that cancels may forget the
// dictation at once. `start` after the first call is ignored; `finish` and
// `cancel` are safe in every state.
class CommentTranscribing {
  public:
    using UpdateHandler = std::function<void(const std::string&)>;
    using Completion = std::function<void(Result<std::string>)>;

    virtual ~CommentTranscribing() = default;

    virtual void start(UpdateHandler onUpdate, Completion completion) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;
};

} // namespace morvex
