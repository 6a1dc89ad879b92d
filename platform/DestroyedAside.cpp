#include "platform/DestroyedAside.h"

#include "platform/SerialWorker.h"

namespace morvex {

void destroyHeldAside(std::shared_ptr<const void> held) {
    // Never destroyed itself, so a value handed over while the process ends
    // finds its worker; what is left then ends with the process.
    static auto* worker = new SerialWorker;
    worker->post([held = std::move(held)] {});
}

} // namespace morvex
