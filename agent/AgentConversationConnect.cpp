/*
 * Starts an agent adapter as a child process, speaks newline-ended JSON-RPC with it over pipes,
 * and tears the connection down again. A handshake runs connect, launch, initializeSession,
 * openSession and sessionOpened in that order, each step started by the reply to the one before;
 * for a provider other than claude, a sign-in check comes before openSession. Requests wait in
 * m_pending until receiveReply matches them by id. Failures end in disconnect, which changes
 * m_runID, so callbacks that captured the old id know their run is over. The session id moves to
 * m_resumeID there, and the next connect can resume it.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentOutputReader.h"
#include "agent/AgentPipeWriter.h"
#include "agent/AgentWire.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"

#include <glib.h>

namespace morvex {

namespace {

constexpr std::string_view kConnectionClosed = "The agent connection closed. Send a message to reconnect.";

// Builds a PATH value: "/a" and "/b" give "/a:/b", and an empty list gives an empty string.
std::string joinedPath(const std::vector<std::string>& folders) {
    std::string path;
    for (const auto& folder : folders)
        path += (path.empty() ? "" : ":") + folder;
    return path;
}

// Null stands for a missing key, a value of another type, and a parent that is no object, so
// lookups can be chained. The pointer leads into the parent and is good only while the parent
// lives unchanged.
const nlohmann::json* object(const nlohmann::json& parent, std::string_view key) {
    if (!parent.is_object()) return nullptr;
    auto found = parent.find(key);
    return found != parent.end() && found->is_object() ? &*found : nullptr;
}

} // namespace

// Opens a session ahead of the first message, with no prompt. It holds back while history loads
// because connect makes the conversation busy, and openThread refuses to reopen a saved thread
// while it is busy.
void AgentConversation::prepare(AgentProvider provider, const std::string& directory,
                                const std::string& target) {
    if (m_historyLoading || m_busy || m_sessionID) return;
    connect(provider, directory, target, std::nullopt, std::nullopt);
}

// Returns while the handshake is still running: what follows happens in reply callbacks, which is
// why the prompt and selection are passed along by value. The callers make sure that no session is
// open. A failed launch or first write has already disconnected by the time this returns, leaving
// the conversation not busy.
void AgentConversation::connect(AgentProvider provider, const std::string& directory,
                                const std::string& target, std::optional<std::string> prompt,
                                std::optional<AgentCanvasSelection> selection) {
    setProvider(provider);
    // A resumed session goes on in its own thread's folder.
    if (!m_resumeID) m_directory = directory;
    setIssue(std::nullopt);
    setAccount(std::nullopt);

    if (auto launched = launch(provider); !launched) {
        disconnect(true);
        setIssue(launched.error().message);
        return;
    }
    setBusy(true);
    // Taken before the request goes out, since a failed write disconnects at once and changes
    // m_runID. The comparison below then keeps the time limit from being armed for a connection
    // that is already gone.
    const Uuid run = m_runID;
    nlohmann::json params = {
        {"protocolVersion", kProtocolVersion},
        {"clientCapabilities", nlohmann::json::object()},
        {"clientInfo", {{"name", "morvex"}, {"version", "1"}}},
    };
    request("initialize", std::move(params),
            [this, provider, target, prompt, selection](const nlohmann::json& result) {
                initializeSession(result, provider, target, prompt, selection);
            });
    // The limit covers the whole handshake; only an open session disarms it.
    if (m_runID == run) expire(kConnectLimit, "The agent did not finish connecting. Try again.");
}

// Checks the tools first, then makes the pipes, the writer and the child, and stores them in
// members only after the spawn succeeded. An early return therefore leaves no half-built
// connection in the members; connect turns the error into the issue shown.
Result<void> AgentConversation::launch(AgentProvider provider) {
    auto adapter = resolve(adapterExecutable(provider), m_searchPaths);
    if (!adapter)
        return fail("Install the " + std::string(displayName(provider)) +
                    " adapter from Setup, then try again.");
    // Only the presence of node matters here; the path found is dropped. The child gets the same
    // folders as its PATH below.
    if (!resolve("node", m_searchPaths)) return fail("Install Node.js, then try again.");

    ChildProcessRequest process{*adapter, {}, m_directory, currentEnvironment()};
    // The child searches the folders that resolve searched, in the same order, even if this
    // program was started with a shorter PATH.
    process.environment["PATH"] = joinedPath(m_searchPaths);
    if (provider == AgentProvider::codex) {
        // With the keys gone from its environment, the adapter cannot pick up an API key from
        // there. This fits initializeSession, which accepts only the "chat-gpt" sign-in for this
        // provider.
        process.environment.erase("OPENAI_API_KEY");
        process.environment.erase("CODEX_API_KEY");
    } else {
        auto claude = resolve("claude", m_searchPaths);
        if (!claude) return fail("Install Claude Code and sign in with Claude Code, then try again.");
        // Names the exact executable that was just found, so the adapter need not search for one
        // itself.
        process.environment["CLAUDE_CODE_EXECUTABLE"] = *claude;
        process.environment.erase("CLAUDECODE");
    }

    auto input = TRY(Pipe::make());
    auto output = TRY(Pipe::make());
    auto errors = TRY(Pipe::make());
    auto writer = AgentPipeWriter::create(m_queue, input.writeEnd.get());
    if (!writer) return fail(AgentTransport::describe(writer.error()));
    // A pipe reader sees end of input only after every write end is closed, so this end is given
    // up as soon as the writer exists.
    input.writeEnd.reset();
    auto child = ChildProcess::spawn(process, std::move(input.readEnd), std::move(output.writeEnd),
                                     std::move(errors.writeEnd));
    // The writer exists before the child does, so a failed spawn has to close it here; disconnect
    // only knows the one in m_input.
    if (!child) {
        (*writer)->close();
        return std::unexpected(child.error());
    }

    m_process = std::move(*child);
    m_input = std::move(*writer);
    m_diagnostics.clear();
    // No new id is made for a launch: the one left by the last disconnect marks this run until the
    // next disconnect replaces it.
    const Uuid run = m_runID;
    AgentOutputReader::Handlers handlers{
        .messages =
            [this, run](std::vector<AgentRPCMessage> messages) {
                // Checked before each message, not once per batch: handling the first may
                // disconnect, for example on a wrong protocol version, and the rest of the batch
                // then belongs to a dead run.
                for (const auto& message : messages) {
                    if (m_runID != run) return;
                    receive(message.fields);
                }
            },
        .diagnostics = [this, run](std::string bytes) { appendDiagnostics(bytes, run); },
        .ended = [this, run] { adapterEnded(run); },
        .failed =
            [this, run](AgentTransport::Failure failure) {
                if (m_runID != run) return;
                disconnect(true);
                setIssue(AgentTransport::describe(failure));
            },
    };
    m_reader = std::make_unique<AgentOutputReader>(m_queue, std::move(output.readEnd),
                                                   std::move(errors.readEnd), std::move(handlers));
    return {};
}

// Decides from the initialize reply what the session gets: whether the canvas server is offered
// and whether an old session may be resumed. A protocol version that is missing, not an integer or
// different from kProtocolVersion ends the connection before any of this.
void AgentConversation::initializeSession(const nlohmann::json& result, AgentProvider provider,
                                          const std::string& target, std::optional<std::string> prompt,
                                          std::optional<AgentCanvasSelection> selection) {
    auto version = result.find("protocolVersion");
    if (version == result.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kProtocolVersion) {
        disconnect(true);
        setIssue("This adapter uses an unsupported agent protocol version.");
        return;
    }
    nlohmann::json servers = nlohmann::json::array();
    // Each level may be absent. A missing object gives null, which counts as "not supported"
    // rather than as an error.
    const auto* capabilities = object(result, "agentCapabilities");
    const auto* mcp = capabilities ? object(*capabilities, "mcpCapabilities") : nullptr;
    // An address nothing answers at (another program holds the port) would
    // only make the agent fail its first tool calls: it gets none, and the panel says why.
    auto endpointProblem = m_mcpEndpointProblem ? m_mcpEndpointProblem() : std::nullopt;
    // Set on both outcomes, so a notice from an earlier connection goes away once the endpoint has
    // no problem.
    setMcpNotice(endpointProblem);
    // The capability must be the JSON value true; contains comes first because at throws on a
    // missing key. If the test fails the list stays empty, and sessionOpened then leaves the
    // sentence about the canvas tools out of the context.
    if (mcp && mcp->contains("http") && mcp->at("http") == true && !endpointProblem)
        servers.push_back({{"type", "http"},
                           {"name", kMcpServerName},
                           {"url", kMcpServerURL},
                           {"headers", nlohmann::json::array()}});
    // Only an agent that declares it can resume is asked to.
    const auto* sessions = capabilities ? object(*capabilities, "sessionCapabilities") : nullptr;
    // Support is declared by an object, which may be empty: "resume": {} counts, while "resume":
    // true does not.
    m_agentResumes = sessions && object(*sessions, "resume") != nullptr;

    if (provider == AgentProvider::claude) {
        setAccount("Local sign-in");
        openSession(std::move(servers), target, std::move(prompt), std::move(selection));
        return;
    }
    // No error handler is given, so an error reply goes to reportError, which disconnects because
    // no session is open yet.
    request("authentication/status", nlohmann::json::object(),
            [this, servers, target, prompt, selection](const nlohmann::json& status) {
                auto type = status.find("type");
                if (type == status.end() || *type != "chat-gpt") {
                    disconnect(true);
                    setIssue("Sign in with ChatGPT using codex login, then try again.");
                    return;
                }
                setAccount("ChatGPT sign-in");
                openSession(servers, target, prompt, selection);
            });
}

// Asks for a resumed or a new session, and may run twice in one handshake. If resuming fails, the
// handler clears m_resumeID and calls this again; the second pass finds no id and asks for a new
// session, so it cannot loop.
void AgentConversation::openSession(nlohmann::json servers, const std::string& target,
                                    std::optional<std::string> prompt,
                                    std::optional<AgentCanvasSelection> selection) {
    // A session id this agent cannot resume would fail every prompt from
    // now on: the thread goes on in a new session instead.
    if (m_resumeID && !m_agentResumes) {
        logInfo("Agent", "The agent cannot resume sessions; opening a new one.");
        m_resumeID.reset();
    }
    // The reply handler needs to know what this request asked for, so it carries its own copy
    // instead of reading m_resumeID later.
    const std::optional<std::string> resumedID = m_resumeID;
    nlohmann::json params = {{"cwd", m_directory}, {"mcpServers", servers}};
    if (resumedID) params["sessionId"] = *resumedID;

    auto opened = [this, resumedID, servers, target, prompt, selection](const nlohmann::json& result) {
        sessionOpened(result, resumedID, servers, target, prompt, selection);
    };
    // Stays empty for a new session. An error then reaches reportError and ends the connection,
    // since there is nothing left to fall back to.
    std::function<void(const nlohmann::json&)> resumeFailed;
    if (resumedID) {
        resumeFailed = [this, servers, target, prompt, selection](const nlohmann::json&) {
            logInfo("Agent", "The agent could not resume the session; opening a new one.");
            m_resumeID.reset();
            openSession(servers, target, prompt, selection);
        };
    }
    request(resumedID ? "session/resume" : "session/new", std::move(params), std::move(opened),
            std::move(resumeFailed));
}

void AgentConversation::sessionOpened(const nlohmann::json& result,
                                      const std::optional<std::string>& resumedID,
                                      const nlohmann::json& servers, const std::string& target,
                                      std::optional<std::string> prompt,
                                      std::optional<AgentCanvasSelection> selection) {
    // A resumed session keeps the id it was asked for, and the reply need not repeat it. Only a
    // new session must bring a string "sessionId".
    std::optional<std::string> sessionID = resumedID;
    if (!sessionID) {
        auto returned = result.find("sessionId");
        if (returned != result.end() && returned->is_string()) sessionID = returned->get<std::string>();
    }
    if (!sessionID) {
        disconnect(true);
        setIssue("The agent did not return a session.");
        return;
    }
    // The handshake is over. Left running, the connect limit would end the open session later.
    m_timeout.cancel();
    m_sessionID = sessionID;
    if (auto options = result.find("configOptions"); options != result.end()) applyConfiguration(*options);
    // A resumed session already holds its context.
    if (!resumedID)
        m_connectionContext =
            (servers.empty() ? std::string()
                             : "Use the configured morvex_canvas MCP tools for canvas work. ") +
            target;
    // With a prompt waiting, the conversation stays busy without a gap until the turn ends;
    // without one it becomes idle here.
    if (prompt)
        sendPrompt(*prompt, selection);
    else
        setBusy(false);
}

// Without an onError, error replies go to reportError. Ids keep rising across connections, so a
// reply can only match the request it was sent for.
void AgentConversation::request(const std::string& method, nlohmann::json params,
                                std::function<void(const nlohmann::json&)> onResult,
                                std::function<void(const nlohmann::json&)> onError) {
    const std::int64_t id = ++m_nextRequest;
    // Registered before the write, because a failed write disconnects and clears m_pending. Added
    // afterwards, the entry would outlive its connection.
    m_pending[id] = PendingRequest{std::move(onResult), std::move(onError)};
    write({{"id", id}, {"method", method}, {"params", std::move(params)}});
}

// Sends one message as one line. It may disconnect before it returns, so a caller with more to do
// compares m_runID before and after. With no input open the message is dropped silently.
void AgentConversation::write(nlohmann::json message) {
    message["jsonrpc"] = "2.0";
    auto line = writeJson(message);
    if (!line) {
        disconnect(true);
        setIssue(std::string(kConnectionClosed));
        return;
    }
    if (!m_input) return;
    *line += '\n';
    const Uuid run = m_runID;
    // Completion may come after the conversation is gone or has reconnected, hence the weak
    // pointer and the run id. Code 0 means the write succeeded.
    bool queued = m_input->enqueue(std::move(*line), [weak = weak_from_this(), run](int code) {
        auto self = weak.lock();
        if (!self || code == 0 || self->m_runID != run) return;
        self->disconnect(true);
        self->setIssue(std::string(kConnectionClosed));
    });
    if (!queued) {
        disconnect(true);
        setIssue("The agent input queue exceeds 8 MB. Shorten the message and try again.");
    }
}

// The handshake and Stop share the one timer in m_timeout. The callback does not compare run ids,
// so cancelling the timer in disconnect is what keeps an old limit from ending a newer connection.
void AgentConversation::expire(std::chrono::milliseconds duration, std::string message) {
    m_timeout = m_queue.postAfter(duration, [this, message = std::move(message)] {
        disconnect(true);
        setIssue(message);
    });
}

// What the adapter wrote to its error output is the best explanation of its exit, so that text
// becomes the issue; the general sentence is used only when there was none.
void AgentConversation::adapterEnded(const Uuid& run) {
    if (run != m_runID) return;
    std::string message =
        m_diagnostics.empty() ? "The agent exited. Send a message to reconnect." : m_diagnostics;
    disconnect(true);
    setIssue(std::move(message));
}

void AgentConversation::appendDiagnostics(const std::string& bytes, const Uuid& run) {
    if (run != m_runID) return;
    // Error output may hold any bytes, and GLib replaces the invalid ones so that the text can be
    // shown. The returned string is newly allocated and must be freed with g_free.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    m_diagnostics += valid;
    g_free(valid);
    // Trimmed after each addition, so a talkative adapter cannot grow the text without limit. The
    // end is kept, where the reason for an exit is most likely to stand.
    m_diagnostics = AgentWire::lastCharacters(m_diagnostics, kDiagnosticsLimit);
}

// Requests carry integer ids only, so a reply with another kind of id, or one no longer waiting,
// is ignored.
void AgentConversation::receiveReply(const nlohmann::json& message) {
    auto id = jsonRpcId(message);
    if (!id || !std::holds_alternative<std::int64_t>(*id)) return;
    auto found = m_pending.find(std::get<std::int64_t>(*id));
    if (found == m_pending.end()) return;
    // Moved out and erased before it is called: the callback may send further requests or
    // disconnect, which clears m_pending and would destroy the function while it runs.
    auto pending = std::move(found->second);
    m_pending.erase(found);

    if (const auto* error = object(message, "error")) {
        if (pending.onError)
            pending.onError(*error);
        else
            reportError(*error);
        return;
    }
    const auto* result = object(message, "result");
    // A missing or null result becomes an empty object, so result handlers can call find without
    // checking the type.
    pending.onResult(result ? *result : nlohmann::json::object());
}

// Before a session is open an error ends the whole connection. Afterwards it ends only the turn:
// the same state is reset as in promptReplied, and the session stays usable.
void AgentConversation::reportError(const nlohmann::json& error) {
    std::string text = AgentWire::errorText(error, m_provider);
    if (!m_sessionID) {
        disconnect(true);
        setIssue(std::move(text));
        return;
    }
    m_timeout.cancel();
    setApprovals({});
    setStopping(false);
    setIssue(std::move(text));
    finishTurn();
    setBusy(false);
    saveThread();
}

// Without a session there is nothing to cancel, so the connection is dropped. Otherwise the agent
// is asked to cancel and is expected to answer the running prompt, which leads to promptReplied
// and disarms the limit set at the end.
void AgentConversation::stop() {
    if (!m_busy || m_stopping) return;
    if (!m_sessionID) {
        disconnect(true);
        setIssue("Connection stopped.");
        return;
    }
    const Uuid run = m_runID;
    setStopping(true);
    write({{"method", "session/cancel"}, {"params", {{"sessionId", *m_sessionID}}}});
    // Copied before clearing, since each waiting request still needs an answer. A write may
    // disconnect, so the run id is compared before each one and again before the limit is armed.
    auto waiting = m_approvals;
    setApprovals({});
    for (const auto& approval : waiting) {
        if (m_runID != run) return;
        write(AgentWire::permissionAnswer(approval.id, std::nullopt));
    }
    if (m_runID != run) return;
    expire(kStopGrace, "The agent session ended after Stop. Send a message to reconnect.");
}

// Ends the run from any state, including one where launch failed halfway. Passing false skips the
// save, for callers that have saved already or are discarding an empty thread.
void AgentConversation::disconnect(bool save) {
    // Comes first, so that callbacks arriving during or after the teardown compare unequal and do
    // nothing.
    m_runID = Uuid::random();
    m_reader.reset();
    m_timeout.cancel();
    if (m_input) {
        m_input->close();
        m_input.reset();
    }
    if (m_process) {
        m_process->terminate();
        m_process.reset();
    }
    m_pending.clear();
    setApprovals({});
    // Done before the session id is reset and before saveThread, which stores this id with the
    // thread. Without an open session the earlier m_resumeID stays, so a failed handshake does not
    // lose it.
    if (m_sessionID) m_resumeID = m_sessionID;
    m_sessionID.reset();
    m_connectionContext.reset();
    setConfigurationOptions({});
    m_toolEntries.clear();
    setStopping(false);
    // No more updates will come for these tools. They are marked before finishTurn, which
    // publishes the transcript; marked later, the published turn would still show them as running.
    for (auto& entry : m_entries)
        if (entry.status == "pending" || entry.status == "in_progress") entry.status = "interrupted";
    finishTurn();
    setBusy(false);
    if (save) saveThread();
}

} // namespace morvex
