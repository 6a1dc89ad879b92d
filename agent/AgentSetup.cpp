/*
 * Finds out whether each provider is installed and signed in, and installs, signs in or signs out
 * by running command-line tools. The public calls go through check(), install() or signIn() to
 * run(), whose completion carries the flow on to the next step. One refresh and one operation run
 * at a time: an operation asked for during a refresh waits for it, and a request made during an
 * operation ends at once. Once an operation is set, every path must end in finishOperation(), or
 * later requests would be turned away.
 */
#include "agent/AgentSetup.h"

#include "agent/AgentConversation.h"
#include "platform/AppPaths.h"
#include "platform/GLibMainQueue.h"

namespace morvex {

namespace {

bool signedInWithAccount(AgentSetup::Status status) {
    // API billing is left out on purpose: connect() still offers sign-in to someone who pays by
    // key.
    return status == AgentSetup::Status::chatGPT || status == AgentSetup::Status::claudeAccount;
}

void call(const AgentSetup::Done& done) {
    if (done) done();
}

} // namespace

AgentSetup& AgentSetup::shared() {
    // Declared before the setup that refers to it, so it is destroyed after it.
    static GLibMainQueue queue;
    static AgentSetup setup(queue);
    return setup;
}

AgentSetup::AgentSetup(MainQueue& queue, SearchList searchList)
    : m_queue(queue), m_searchList(std::move(searchList)) {
    // The list is built anew at each lookup, so tools installed while the program runs can be
    // found.
    if (!m_searchList) m_searchList = [] { return AgentConversation::executablePaths(currentEnvironment()); };
}

AgentSetup::~AgentSetup() {
    m_observers.clear();
    // This pointer doesn't own its command, so it is dropped before m_commands destroys the
    // object.
    m_activeCommand = nullptr;
    m_commands.clear();
}

AgentSetup::Status AgentSetup::status(AgentProvider provider) const {
    auto found = m_statuses.find(provider);
    // A provider that was never checked reads as still being checked.
    return found == m_statuses.end() ? Status::checking : found->second;
}

void AgentSetup::setStatus(AgentProvider provider, Status status) {
    auto statuses = m_statuses;
    statuses[provider] = status;
    publish(Published::statuses, m_statuses, std::move(statuses));
}

std::optional<std::string> AgentSetup::resolve(std::string_view name) const {
    return AgentConversation::resolve(name, m_searchList());
}

void AgentSetup::refresh(Done done) {
    // A second caller joins the running refresh and is answered together with the first.
    if (m_refreshing) {
        m_refreshWaiters.push_back(std::move(done));
        return;
    }
    if (m_currentOperation) return call(done);
    // Set before the checks start, because check() can finish before it returns, for example when
    // node is missing.
    m_refreshing = true;
    m_refreshWaiters.push_back(std::move(done));
    check(AgentProvider::codex, [this] {
        check(AgentProvider::claude, [this] {
            m_refreshing = false;
            // A waiter may start a new refresh or operation. The flag is cleared and the list
            // moved away first, so such a call neither joins the finished refresh nor changes the
            // list being walked.
            auto waiters = std::move(m_refreshWaiters);
            m_refreshWaiters.clear();
            for (const auto& waiter : waiters)
                call(waiter);
        });
    });
}

// Waiting steps run in the order they came. If two connects wait and the first is still running a
// command when the second gets its turn, the second ends without doing anything. `next` is called
// directly, so it must not be empty.
void AgentSetup::afterRefresh(Done next) {
    if (m_refreshing)
        m_refreshWaiters.push_back(std::move(next));
    else
        next();
}

void AgentSetup::check(AgentProvider provider, Done done) {
    // The checks go from the runtime to the tools to the account, and the first one missing
    // decides the status. Without node the provider's own tools aren't looked for.
    if (!resolve("node")) {
        setStatus(provider, Status::missingRuntime);
        return done();
    }
    auto program = resolve(providerProgram(provider));
    if (!resolve(adapterExecutable(provider)) || !program) {
        setStatus(provider, Status::missingProvider);
        return done();
    }
    run(*program, statusArguments(provider), false,
        [this, provider, done = std::move(done)](Result<AgentCommandOutcome> answer) {
            // Stays unknown when the status command could not be started. The exit code is used
            // for Codex only; Claude's status is read from the output alone.
            Status status = Status::unknown;
            if (answer)
                status = provider == AgentProvider::codex ? codexStatus(answer->output, answer->code)
                                                          : claudeStatus(answer->output);
            setStatus(provider, status);
            done();
        });
}

void AgentSetup::connect(AgentProvider provider, Done done) {
    afterRefresh([this, provider, done = std::move(done)] {
        if (m_currentOperation) return call(done);
        setOperation(provider);
        m_operationCancelled = false;
        setError(std::nullopt);
        // Both the install and the sign-in path end here, so the operation is cleared before the
        // caller hears back.
        Done finish = [this, done] { finishOperation(done); };

        // Looks in the map itself, so a provider without a stored status matches neither branch
        // below and the operation just ends.
        auto stored = m_statuses.find(provider);
        auto known = stored == m_statuses.end() ? std::nullopt : std::optional<Status>(stored->second);
        if (known == Status::missingProvider) {
            install(provider, [this, provider, finish](bool installed) {
                if (!installed) return finish();
                // The new status decides what follows: a fresh install that reads as signed out
                // goes straight on to sign-in, while one that finds an account is done.
                check(provider, [this, provider, finish] {
                    auto now = status(provider);
                    if (now == Status::signedOut || now == Status::apiBilling)
                        return signIn(provider, finish);
                    finish();
                });
            });
        } else if (known == Status::signedOut || known == Status::apiBilling) {
            signIn(provider, finish);
        } else {
            // Nothing to do for an account that is already signed in. A missing runtime ends here
            // too, since install() is tried only for a missing provider.
            finish();
        }
    });
}

void AgentSetup::install(AgentProvider provider, std::function<void(bool installed)> next) {
    setOperationTitle("Installing " + std::string(displayName(provider)) + "…");
    auto npm = resolve("npm");
    if (!npm) {
        setError("Install Node.js to continue.");
        return next(false);
    }
    std::vector<std::string> arguments = {
        "install",    "--prefix", AgentConversation::adapterDirectory().string(), "--no-audit", "--no-fund",
        "--loglevel", "error",    std::string(adapterPackage(provider)),
    };
    // Adds the provider's own program to the same npm call, but only when the search list has
    // none, so an existing one isn't installed twice.
    if (auto extra = providerProgramPackage(provider); extra && !resolve(providerProgram(provider)))
        arguments.emplace_back(*extra);
    run(*npm, std::move(arguments), true, [this, next = std::move(next)](Result<AgentCommandOutcome> result) {
        if (!result) {
            setError(result.error().message);
            return next(false);
        }
        // Tested before the exit code, so that an npm stopped by the user isn't reported as a
        // failed installation.
        if (m_operationCancelled) return next(false);
        if (result->code != 0) {
            setError("Installation failed. Check your network connection and try again.");
            return next(false);
        }
        next(true);
    });
}

void AgentSetup::signIn(AgentProvider provider, Done finish) {
    setOperationTitle("Waiting for " + std::string(displayName(provider)) + " sign-in…");
    auto program = resolve(providerProgram(provider));
    if (!program) {
        setError("The provider’s sign-in tool could not be found.");
        return finish();
    }
    run(*program, loginArguments(provider), true,
        [this, provider, finish = std::move(finish)](Result<AgentCommandOutcome> result) {
            if (!result) {
                setError(result.error().message);
                return finish();
            }
            int code = result->code;
            // The resulting status counts for more than the exit code. A code of 1 with an account
            // signed in shows no error, while the same code with the status still signed out does,
            // unless the user cancelled.
            check(provider, [this, provider, code, finish] {
                if (!m_operationCancelled && code != 0 && !signedInWithAccount(status(provider)))
                    setError("Sign-in didn’t finish. Try again or use the provider’s sign-in command.");
                finish();
            });
        });
}

void AgentSetup::signOut(AgentProvider provider, Done done) {
    afterRefresh([this, provider, done = std::move(done)] {
        if (m_currentOperation) return call(done);
        auto stored = m_statuses.find(provider);
        // Only a provider known to be signed in or billed by key can be signed out. These early
        // returns come before setOperation(), so they call `done` without finishing an operation.
        if (stored == m_statuses.end() ||
            !(signedInWithAccount(stored->second) || stored->second == Status::apiBilling))
            return call(done);
        setError(std::nullopt);
        const std::string name(displayName(provider));
        auto program = resolve(providerProgram(provider));
        if (!program) {
            setError("The " + name + " CLI could not be found.");
            return call(done);
        }
        setOperation(provider);
        setOperationTitle("Signing out of " + name + "…");
        run(*program, logoutArguments(provider), false,
            [this, provider, name, done](Result<AgentCommandOutcome> result) {
                // Conversations are disconnected only once the tool reports success. After a
                // failure they stay connected, and the check below reads the real status in either
                // case.
                if (!result || result->code != 0)
                    setError("Couldn’t sign out of " + name + ". Try again.");
                else if (m_disconnectSessions)
                    m_disconnectSessions(provider);
                check(provider, [this, done] { finishOperation(done); });
            });
    });
}

void AgentSetup::cancel() {
    // Only a command started as cancellable is ever stored here, so status checks and sign-outs
    // can't be stopped this way.
    if (!m_activeCommand || !m_activeCommand->isRunning()) return;
    // Set before the command is told to stop, because its completion reads the flag. The operation
    // itself ends later, through that completion, and the next connect() resets the flag.
    m_operationCancelled = true;
    setCanCancel(false);
    setOperationTitle("Cancelling…");
    m_activeCommand->cancel();
}

void AgentSetup::finishOperation(const Done& done) {
    setOperationTitle(std::nullopt);
    // Cleared before the callback, so the caller may start another operation from it.
    setOperation(std::nullopt);
    call(done);
}

void AgentSetup::run(const std::string& executable, std::vector<std::string> arguments, bool cancellable,
                     Ran ran) {
    auto searchList = m_searchList();
    ChildProcessRequest request{executable, std::move(arguments), AppPaths::home(), currentEnvironment()};
    std::string path;
    // Joins the folders with colons, so "/a" and "/b" give "/a:/b". The child then looks for
    // programs in the same folders as resolve().
    for (const auto& folder : searchList)
        path += (path.empty() ? "" : ":") + folder;
    request.environment["PATH"] = path;
    // Not passed on to the child, so the status it reports can't come from these variables.
    for (const char* secret : {"CLAUDECODE", "OPENAI_API_KEY", "CODEX_API_KEY"})
        request.environment.erase(secret);

    // The completion finds its command by this number, as the object doesn't exist yet when the
    // completion is made. It must not run inside start(), because the command is stored only
    // afterwards.
    const auto id = ++m_nextCommand;
    auto command = AgentCommand::start(m_queue, request, cancellable,
                                       [this, id, cancellable, ran](Result<AgentCommandOutcome> result) {
                                           // Released when this completion returns.
                                           auto finished = std::move(m_commands[id]);
                                           // Removed before `ran` is called, since `ran` often
                                           // starts the next command and adds it to the same map.
                                           m_commands.erase(id);
                                           if (cancellable) {
                                               m_activeCommand = nullptr;
                                               setCanCancel(false);
                                           }
                                           ran(std::move(result));
                                       });
    // A failed start is reported at once, so `ran` may be called before run() returns.
    if (!command) return ran(std::unexpected(command.error()));
    if (cancellable) {
        m_activeCommand = command->get();
        setCanCancel(true);
    }
    m_commands[id] = std::move(*command);
}

} // namespace morvex
