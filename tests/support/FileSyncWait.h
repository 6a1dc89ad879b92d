#pragma once

#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/QueuePump.h"

#include <chrono>
#include <gtest/gtest.h>

namespace morvex::test {

constexpr std::chrono::seconds kFileWorkLimit{10};

// Runs `queue` until the sync's checks, reloads and recovery copies have
// reported; false after ten seconds.
inline bool waitForFileChecks(DocumentFileSync& sync, ManualMainQueue& queue) {
    return pumpUntil(
        queue, [&] { return !sync.isBusy(); }, kFileWorkLimit);
}

// Runs `queue` until the model's autosave on its worker, and what the sync
// does after it, have reported; false after ten seconds.
inline bool waitForSaves(CanvasModel& model, ManualMainQueue& queue) {
    return pumpUntil(
        queue, [&] { return !model.isSaving() && !model.fileSync().isBusy(); }, kFileWorkLimit);
}

// Restores `document` as the tab session keeps it and runs `queue` until the
// reading of its file has answered; false after ten seconds.
inline bool restoreNow(CanvasModel& model, ManualMainQueue& queue, const MorvexDocument& document,
                       std::optional<std::filesystem::path> file, bool isDirty) {
    model.restoreSessionDocument(document, std::move(file), isDirty);
    return pumpUntil(
        queue, [&] { return !model.isOpening(); }, kFileWorkLimit);
}

// A file check, its reading applied before this returns.
inline void checkFileNow(DocumentFileSync& sync, ManualMainQueue& queue, bool allowReload, bool forceRead) {
    sync.checkForChanges(allowReload, forceRead);
    if (!waitForFileChecks(sync, queue)) ADD_FAILURE() << "the file check never reported";
}

} // namespace morvex::test
