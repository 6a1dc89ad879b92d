// What a workspace server sends: live messages over the socket and the
// records of its HTTP answers, each read by every reader that could meet it.
#include "fuzz/FuzzTarget.h"
#include "platform/JsonWriter.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/live/WorkspaceLiveMessages.h"

#include <string_view>

// Parses the input as one JSON value and hands that same value to each live-message reader and
// each record decoder, whatever type it claims, so a reader also meets shapes meant for another.
// The results are thrown away: the run only shows whether a reader gets through the value without
// crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed explicitly because fuzz input has no terminator and may hold zero
    // bytes.
    auto message = morvex::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    // Text that is not JSON ends the run here, before the readers.
    if (!message) return 0;
    (void)morvex::workspaceLiveMessageType(*message);
    (void)morvex::workspaceLiveReady(*message);
    (void)morvex::workspaceLiveAckEnvelope(*message);
    (void)morvex::workspaceLiveChanged(*message);
    (void)morvex::workspaceLiveMember(*message);
    (void)morvex::workspaceLivePresence(*message);
    (void)morvex::workspaceLiveInteractionDenied(*message);
    (void)morvex::workspaceLiveActivity(*message);
    (void)morvex::workspaceLiveCursor(*message);
    using namespace morvex;
    (void)WorkspaceJson<WorkspaceMember>::decode(*message);
    (void)WorkspaceJson<WorkspaceConnectionProfile>::decode(*message);
    (void)WorkspaceJson<WorkspaceFile>::decode(*message);
    (void)WorkspaceJson<WorkspaceEnvelope>::decode(*message);
    (void)WorkspaceJson<WorkspaceReference>::decode(*message);
    (void)WorkspaceJson<WorkspaceSession>::decode(*message);
    (void)WorkspaceJson<WorkspaceHealth>::decode(*message);
    (void)WorkspaceJson<WorkspaceInvitation>::decode(*message);
    (void)WorkspaceJson<WorkspaceInvitationLink>::decode(*message);
    return 0;
}
