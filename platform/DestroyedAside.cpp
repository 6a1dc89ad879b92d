#include "platform/DestroyedAside.h"

#include "platform/SerialWorker.h"

#include <malloc.h>

namespace morvex {

namespace {

SerialWorker& destroyingWorker() {
    // Never destroyed itself, so a value handed over while the process ends
    // finds its worker; what is left then ends with the process.
    static auto* worker = new SerialWorker;
    return *worker;
}

} // namespace

void destroyHeldAside(std::shared_ptr<const void> held) {
    destroyingWorker().post([held = std::move(held)] {});
}

void returnFreedMemoryAside() {
    destroyingWorker().post([] { malloc_trim(0); });
}

} // namespace morvex
