#pragma once

#include "document/MorvexDocument.h"
#include "platform/Error.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The code of every failure the collaboration runtime reports itself (as the
// cloud documents do); encoding and decoding failures keep their own codes.
inline constexpr std::string_view kCollaborationErrorCode = "cloud";

// One reply of the collaboration runtime, decoded. All five keys are required.
struct WorkspaceCRDTResult {
    // The document the context's CRDT state now describes.
    MorvexDocument document;
    // The whole CRDT state: what the server stores and WorkspaceReference.state
    // keeps, accepted by "load" and "merge".
    std::string state;
    // The state vector of `state` (which changes it holds).
    std::string vector;
    // Encoded changes; after `edit` with a vector, all that a holder of that
    // vector lacks, which is what a commit sends.
    std::string update;
    // A count the runtime reports; no decision rests on it.
    std::int64_t changes = 0;
};

// Decodes one reply text; any missing key or wrong type fails the whole reply.
Result<WorkspaceCRDTResult> decodeWorkspaceCRDTResult(std::string_view replyText);

// The two documents as sorted-key compact JSON differ. Documents the encoder
// refuses count as different.
bool documentsDiffer(const MorvexDocument& a, const MorvexDocument& b);

// One script context running the collaboration runtime, speaking its call
// protocol: one sorted-key JSON request in, one JSON reply out.
//
// Not thread-safe: create, use and destroy it on one thread (any one thread;
// each object has its own script engine).
class WorkspaceCRDT {
  public:
    // The bundled runtime script, read once per process; an error when the
    // build embedded none.
    static const Result<std::string>& runtimeSource();

    // Creates a context with the bundled runtime and loads `state` (none or
    // empty: an empty CRDT).
    static Result<std::unique_ptr<WorkspaceCRDT>>
    create(const std::optional<std::string>& state = std::nullopt);
    // The same with another runtime script, for tools and tests of the protocol.
    static Result<std::unique_ptr<WorkspaceCRDT>> create(const std::optional<std::string>& state,
                                                         const Result<std::string>& runtimeScript);

    ~WorkspaceCRDT();
    WorkspaceCRDT(const WorkspaceCRDT&) = delete;
    WorkspaceCRDT& operator=(const WorkspaceCRDT&) = delete;

    // Writes `document` as changes against the current content; the reply's
    // update holds all a holder of `serverVector` lacks (empty: everything).
    Result<WorkspaceCRDTResult> edit(const MorvexDocument& document, const std::string& serverVector);
    // The same write, when only the write matters: the reply is not decoded.
    Result<void> stage(const MorvexDocument& document);
    // Applies the difference before → after to the current content.
    Result<WorkspaceCRDTResult> patch(const MorvexDocument& before, const MorvexDocument& after);
    // Applies a state or an update; merging what the context already holds
    // changes nothing.
    Result<WorkspaceCRDTResult> merge(const std::string& stateOrUpdate);
    // Undoes (or redoes) the context's last local change.
    Result<WorkspaceCRDTResult> undo(bool redo);

    // Any request object with an "action" ("load", "edit", "patch", "merge",
    // "undo", "redo"). A "load" without a non-empty "state" answers the blank
    // result whatever the runtime replied.
    Result<WorkspaceCRDTResult> call(const nlohmann::json& request);

  private:
    struct Context;
    explicit WorkspaceCRDT(std::unique_ptr<Context> context);

    Result<std::string> invoke(const nlohmann::json& request);

    std::unique_ptr<Context> m_context;
};

// A document with nothing in it but one first page: what an empty CRDT is.
MorvexDocument blankWorkspaceDocument();

} // namespace morvex
