#pragma once

#include "platform/Defaults.h"
#include "platform/Error.h"
#include "platform/GLibMainQueue.h"
#include "storybook/WorkspaceService.h"
#include "tests/support/TextFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Runs the thread's default GLib main context until `done` holds, looking
// again at least every 10 ms.
void spinUntil(const std::function<bool()>& done);

// Starts an operation with a completion and runs the main loop until it has run.
template <typename T> Result<T> awaitResult(const std::function<void(WorkspaceCompletion<T>)>& start) {
    std::optional<Result<T>> result;
    start([&result](Result<T> value) { result = std::move(value); });
    spinUntil([&] { return result.has_value(); });
    return std::move(*result);
}

// A fresh folder under the test's temporary home, with links resolved.
std::filesystem::path makeTempFolder(const std::string& name);
void makeExecutable(const std::filesystem::path& file, const std::string& text);
// Gives `folder` a Storybook main config with the extension.
void makeStorybookHost(const std::filesystem::path& folder, const std::string& extension = "js");

// Runs git in `folder` with a fixed identity; fails the test when git fails.
std::string git(const std::filesystem::path& folder, const std::vector<std::string>& arguments);
// A Git repository with one commit of a README.
void makeRepository(const std::filesystem::path& folder);
// A repository holding a copy of the installed Storybook peer project at
// `peer` (its PostCSS configuration included), sharing its installed packages.
std::filesystem::path makePeerRepository(const std::filesystem::path& peer);

// Records, as the person would have on this computer, that the connection's
// start command may run in its Storybook folder: nothing starts unconfirmed.
void confirmStartCommand(const WorkspaceConnection& connection, Defaults& settings = Defaults::shared());

// A project service over the default main context with the real index fetcher.
struct ServiceFixture {
    ServiceFixture();
    GLibMainQueue queue;
    std::shared_ptr<WorkspaceService> service;
};

} // namespace morvex::test
