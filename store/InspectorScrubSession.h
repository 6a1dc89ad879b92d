#pragma once

#include <memory>

namespace morvex {

class AppStore;

// The bracket around a drag on an inspector number field: every edit the drag
// causes becomes one undo step when it ends. Holds the store weakly, so a
// field that outlives its tab does nothing.
class InspectorScrubSession {
  public:
    explicit InspectorScrubSession(std::weak_ptr<AppStore> store) : m_store(std::move(store)) {}

    // Opens a scrub unless one is open already.
    void begin();
    // Ends the open scrub, registering its step.
    void end();

  private:
    std::weak_ptr<AppStore> m_store;
};

} // namespace morvex
