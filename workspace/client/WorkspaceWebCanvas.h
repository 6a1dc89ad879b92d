#pragma once

#include "workspace/client/WorkspaceWebShares.h"

#include <map>
#include <optional>
#include <string>

namespace morvex {

class CanvasModel;

// What a canvas hands to a web publication, taken from its model at one
// moment: the title, every item of every page, the pages, the globals, and
// the folders its frames are rendered with (the repository, and the
// project's Storybook folder inside it), none without a project.
WorkspaceWebPublication webPublicationOf(const CanvasModel& model, WorkspaceReference reference,
                                         std::map<Uuid, std::string> pausedHTML,
                                         std::optional<std::string> sourceFingerprint);

// The fingerprint of the canvas as it is now (WorkspaceWebFingerprint).
std::optional<std::string> webFingerprintOf(const CanvasModel& model);

// The link a person is given for a publication of the workspace at `origin`:
// its short link, else the long viewer link, else none. A server's `url` is
// taken only in the one short-link form the share-link service answers, so a
// workspace server cannot make this computer open or hand out any other
// address.
std::optional<std::string> webShareLink(const WorkspaceWebShare& share, const std::string& origin,
                                        const WorkspaceWebLinkSettings& settings);

} // namespace morvex
