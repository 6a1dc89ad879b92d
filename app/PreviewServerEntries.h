#pragma once

#include "preview/PreviewServers.h"

#include <optional>
#include <string>
#include <vector>

namespace morvex {

class CanvasModel;

// One line of the preview servers list: a server Morvex started (with its
// record) or a Storybook found listening without being Morvex's own.
struct PreviewServerEntry {
    // The record id as text for an own server, the address for an untracked one.
    std::string id;
    std::string name;
    std::string address;
    std::optional<PreviewServers::Record> record;
    // The document of the current tab uses a server at this address.
    bool currentFile = false;

    friend bool operator==(const PreviewServerEntry&, const PreviewServerEntry&) = default;
};

// The addresses the current document reaches Storybook at: its connection's
// address (else `inferredAddress`), then the base address of every story and
// design page on the page shown, in item order.
std::vector<std::string> currentFileAddresses(const CanvasModel& model,
                                              const std::optional<std::string>& inferredAddress);

// The registry's servers, own ones first as recorded, then the untracked
// ones, ordered: used by the current file first, then by name as the file
// manager orders names (letter case ignored, numbers by value), then by id.
std::vector<PreviewServerEntry> previewServerEntries(const PreviewServers& servers,
                                                     const std::vector<std::string>& currentFileAddresses);

} // namespace morvex
