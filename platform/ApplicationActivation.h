#pragma once

#include "platform/ObserverList.h"

namespace morvex {

// Whether the application is the one the user works in. The application layer
// reports it from its windows; lower layers observe it without knowing GTK.
// One of the few process-wide registries. Main thread only.
class ApplicationActivation {
  public:
    using Observers = ObserverList<>;

    static ApplicationActivation& shared();

    bool isActive() const { return m_active; }
    // Observers hear only the change from inactive to active.
    [[nodiscard]] Observers::Subscription observeBecomeActive(std::function<void()> observer) {
        return m_becomeActive.add(std::move(observer));
    }
    void setActive(bool active);

  private:
    bool m_active = false;
    Observers m_becomeActive;
};

} // namespace morvex
