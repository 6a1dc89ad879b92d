/*
 * Runs one child process to its end and reports on the main queue. `m_thread` drains the pipe
 * while a second thread blocks on the exit status and then wakes the reader through
 * `m_stopReading`. The result travels back through a weak pointer that the destructor empties
 * first, so a destroyed command is never called.
 */
#include "agent/AgentCommand.h"

#include <fcntl.h>

namespace morvex {

using AgentTransport::Chunk;

Result<std::unique_ptr<AgentCommand>>
AgentCommand::start(MainQueue& queue, const ChildProcessRequest& request, bool cancellable, Completion done) {
    auto pipe = TRY(Pipe::make());
    // Standard output and error each need a descriptor of their own, so the pipe's write end is
    // duplicated.
    UniqueFd errors(::fcntl(pipe.writeEnd.get(), F_DUPFD_CLOEXEC, 0));
    auto process = TRY(ChildProcess::spawn(request, UniqueFd(), std::move(pipe.writeEnd), std::move(errors)));
    std::unique_ptr<AgentCommand> command(
        new AgentCommand(queue, std::move(process), std::move(pipe.readEnd), std::move(done)));
    if (!cancellable) {
        // The raw pointer holds because the destructor cancels this timer. `m_timedOut` makes
        // `finish` report a failure, and `m_cancelled` makes `run` skip the final drain.
        command->m_watchdog = queue.postAfter(kWatchdog, [self = command.get()] {
            self->m_timedOut = true;
            self->m_cancelled = true;
            self->m_stopReading.cancel();
            self->m_process->kill();
        });
    }
    return command;
}

AgentCommand::AgentCommand(MainQueue& queue, std::unique_ptr<ChildProcess> process, UniqueFd output,
                           Completion done)
    : m_queue(queue), m_process(std::move(process)), m_output(std::move(output)), m_done(std::move(done)),
      m_self(std::make_shared<AgentCommand*>(this)), m_selfForThread(m_self) {
    // Started in the body, once the other members are initialised, because `run` uses them at
    // once.
    m_thread = std::thread([this] { run(); });
}

AgentCommand::~AgentCommand() {
    m_self.reset();
    m_watchdog.cancel();
    // Without the kill, the join below would wait for as long as the child chose to run.
    if (!m_finished) {
        m_cancelled = true;
        m_stopReading.cancel();
        m_process->kill();
    }
    m_thread.join();
}

void AgentCommand::cancel() {
    if (m_finished) return;
    m_cancelled = true;
    m_stopReading.cancel();
    m_process->terminate();
}

void AgentCommand::run() {
    std::string output;
    auto keep = [&output](const std::string& bytes) {
        // The kept text never exceeds the limit, so the subtraction cannot wrap. With 65,000 bytes
        // kept and 1,000 arriving, 536 are added.
        output.append(bytes, 0, std::min(bytes.size(), kOutputLimit - output.size()));
    };
    // The status arrives on another thread; the reader learns of it through
    // m_stopReading.
    int code = 0;
    std::thread waiter([this, &code] {
        code = m_process->waitBlocking();
        m_stopReading.cancel();
    });
    for (;;) {
        auto chunk = AgentTransport::read(m_output.get(), m_stopReading);
        if (!chunk || !*chunk) break;
        keep(**chunk);
    }
    // The pipe may close before the child exits. `code` is read only after this join, so it needs
    // no lock.
    waiter.join();
    if (!m_cancelled) {
        // The child has ended, so everything it wrote is in the pipe by now.
        // A program it left behind may hold the pipe open for good, so read
        // only what is there.
        ::fcntl(m_output.get(), F_SETFL, ::fcntl(m_output.get(), F_GETFL) | O_NONBLOCK);
        for (;;) {
            auto chunk = AgentTransport::readReady(m_output.get());
            if (!chunk || chunk->kind != Chunk::Kind::data) break;
            keep(chunk->bytes);
        }
    }
    m_queue.post([self = m_selfForThread, code, output = std::move(output)]() mutable {
        if (auto alive = self.lock()) (*alive)->finish(code, std::move(output));
    });
}

void AgentCommand::finish(int code, std::string output) {
    m_finished = true;
    m_watchdog.cancel();
    // Moved to a local, and no member is touched after the call, so the callback may destroy this
    // command.
    auto done = std::move(m_done);
    if (m_timedOut) return done(fail("The command did not finish in time.", "cancelled"));
    done(AgentCommandOutcome{code, std::move(output)});
}

} // namespace morvex
