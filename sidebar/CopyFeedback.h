#pragma once

#include "platform/ObserverList.h"

#include <chrono>
#include <sigc++/connection.h>

namespace morvex {

// The "Copied" moment of a copy button: on for one second after a copy.
// A copy made while it is on does not make it last longer. The timeout dies
// with its owner. Main thread only.
class CopyFeedback {
  public:
    static constexpr std::chrono::milliseconds kDuration{1000};

    CopyFeedback() = default;
    ~CopyFeedback();
    CopyFeedback(const CopyFeedback&) = delete;
    CopyFeedback& operator=(const CopyFeedback&) = delete;

    bool isShown() const { return m_shown; }
    void flash();

    // Told when it turns on and when it turns off.
    ObserverList<> changed;

  private:
    bool m_shown = false;
    sigc::connection m_reset;
};

} // namespace morvex
