/*
 * Runs commands and timers for the workspace and hands their results to completion callbacks. A
 * command first waits for the developer PATH, which is looked up once and then remembered, and
 * then runs as a child process whose output or failure goes to the completion. Git commands take
 * the same path with an environment from GitCommand. Callbacks hold the service weakly, so once it
 * is destroyed, waiting completions are dropped without being called.
 */
#include "storybook/WorkspaceService.h"

#include "platform/Defaults.h"
#include "storybook/DeveloperPath.h"
#include "storybook/GitCommand.h"
#include "storybook/ManagedStart.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceError.h"

namespace morvex {

// The weak_from_this calls below work only on an object owned by a shared_ptr, so instances have
// to be made here.
std::shared_ptr<WorkspaceService> WorkspaceService::create(Services services) {
    return std::shared_ptr<WorkspaceService>(new WorkspaceService(std::move(services)));
}

WorkspaceService::WorkspaceService(Services services) : m_services(std::move(services)) {}

// Stopping a managed server is the owner's decision (releaseStorybook), so
// destroying the service only lets go of it.
WorkspaceService::~WorkspaceService() = default;

// Posting to the queue means the completion never runs inside the call that asked for it. The lock
// only checks that the service still exists and does not hold it, so the completion may release
// the last reference.
template <typename T> void WorkspaceService::deliver(WorkspaceCompletion<T> done, Result<T> result) {
    m_services.queue.post(
        [weak = weak_from_this(), done = std::move(done), result = std::move(result)]() mutable {
            if (weak.lock()) done(std::move(result));
        });
}

// The template's body is visible only in this source file, so a result type used elsewhere needs
// its own instantiation here.
template void WorkspaceService::deliver(WorkspaceCompletion<void>, Result<void>);
template void WorkspaceService::deliver(WorkspaceCompletion<bool>, Result<bool>);
template void WorkspaceService::deliver(WorkspaceCompletion<int>, Result<int>);
template void WorkspaceService::deliver(WorkspaceCompletion<std::string>, Result<std::string>);
template void WorkspaceService::deliver(WorkspaceCompletion<StoryIndexFetcher::ServedIndex>,
                                        Result<StoryIndexFetcher::ServedIndex>);
template void WorkspaceService::deliver(WorkspaceCompletion<WorkspaceConnection>,
                                        Result<WorkspaceConnection>);
template void WorkspaceService::deliver(WorkspaceCompletion<WorkspaceStatus>, Result<WorkspaceStatus>);

void WorkspaceService::after(std::chrono::milliseconds delay, std::function<void()> work) {
    auto id = m_nextTimer++;
    // The timer is kept under its own id until it fires, so several delays can wait side by side.
    m_timers[id] = m_services.queue.postAfter(delay, [weak = weak_from_this(), id, work = std::move(work)] {
        auto self = weak.lock();
        if (!self) return;
        self->m_timers.erase(id);
        work();
    });
}

// With the path known, the callback runs at once, before this function returns; otherwise it waits
// in a list.
void WorkspaceService::developerPath(std::function<void(const std::string&)> then) {
    if (m_developerPath) {
        then(*m_developerPath);
        return;
    }
    m_developerPathWaiters.push_back(std::move(then));
    // A second waiter means a lookup is already under way, so only the first one starts it.
    if (m_developerPathWaiters.size() > 1) return;
    DeveloperPath::resolve([weak = weak_from_this()](std::string path) {
        auto self = weak.lock();
        if (!self) return;
        self->m_developerPath = path;
        // The list is emptied before the callbacks run, because one of them may call developerPath
        // again. The path is already stored by then, so such a call is answered directly and does
        // not touch the list being walked.
        auto waiters = std::move(self->m_developerPathWaiters);
        self->m_developerPathWaiters.clear();
        for (auto& waiter : waiters)
            waiter(path);
    });
}

void WorkspaceService::run(std::vector<std::string> arguments, WorkspaceCompletion<std::string> done) {
    runWithEnvironment(std::move(arguments), {}, std::move(done));
}

void WorkspaceService::runWithEnvironment(std::vector<std::string> arguments,
                                          std::map<std::string, std::string> environment,
                                          WorkspaceCompletion<std::string> done) {
    // This guard also protects the front() and begin() + 1 uses below, which need at least one
    // element.
    if (arguments.empty()) {
        deliver(std::move(done),
                Result<std::string>(std::unexpected(WorkspaceError::commandFailed("", "Empty command"))));
        return;
    }
    developerPath([weak = weak_from_this(), arguments = std::move(arguments),
                   environment = std::move(environment),
                   done = std::move(done)](const std::string& path) mutable {
        auto self = weak.lock();
        if (!self) return;
        ProcessRequest request;
        // For {"npm", "run", "dev"}, a found npm becomes the executable with "run" and "dev" as
        // arguments; if it is not found, env receives all three.
        if (auto executable = DeveloperPath::resolveExecutable(arguments.front(), path, std::nullopt)) {
            request.executable = *executable;
            request.arguments.assign(arguments.begin() + 1, arguments.end());
        } else {
            // env searches the same PATH and says in its own words what is missing.
            request.executable = "/usr/bin/env";
            request.arguments = arguments;
        }
        request.environment = std::move(environment);
        // Set last, so it replaces a PATH the caller may have put in the environment.
        request.environment["PATH"] = path;
        ProcessRunner::run(std::move(request), [weak, arguments,
                                                done = std::move(done)](Result<ProcessOutput> output) {
            if (!weak.lock()) return;
            if (!output) return done(std::unexpected(output.error()));
            if (!output->succeeded()) {
                std::string combined = output->standardOutput;
                // Keeps the two streams on separate lines: "a" and "b" join as "a\nb", and "a\n"
                // gets no second line break.
                if (!combined.empty() && !output->standardError.empty() && !combined.ends_with('\n'))
                    combined += '\n';
                combined += output->standardError;
                return done(std::unexpected(WorkspaceError::commandFailed(commandText(arguments), combined)));
            }
            // Only standard output is data: warnings on standard error must
            // not become part of a path or a branch name.
            done(std::move(output->standardOutput));
        });
    });
}

void WorkspaceService::runGit(std::vector<std::string> arguments, WorkspaceCompletion<std::string> done) {
    runWithEnvironment(std::move(arguments), GitCommand::environment(), std::move(done));
}

// Two commands in a row: the first lists the configured filters, and their names shape the
// environment of the second. Only the second command's result reaches the completion.
void WorkspaceService::runGitReadingTree(const std::string& repository, std::vector<std::string> arguments,
                                         WorkspaceCompletion<std::string> done) {
    runGit(
        GitCommand::filterListArguments(repository),
        [weak = weak_from_this(), arguments = std::move(arguments),
         done = std::move(done)](Result<std::string> listing) mutable {
            auto self = weak.lock();
            if (!self) return;
            // Git answers 1 when no filter is configured; any other failure
            // shows again in the command that follows.
            auto filters = listing ? GitCommand::repositoryFilterNames(*listing) : std::vector<std::string>{};
            self->runWithEnvironment(std::move(arguments), GitCommand::environment(filters), std::move(done));
        });
}

} // namespace morvex
