#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace morvex {

// An edit journal a process that ended left with changes in it, that no
// open tab has taken up.
struct LeftJournal {
    Uuid documentID;
    // The file it leads on from, which still holds what the journal knew of
    // it; none for a canvas the journal holds a whole copy of.
    std::optional<std::filesystem::path> file;
};

// Every such journal of a document, newest first, one per document; those a
// running process holds are left out. Journals that hold no change, or can
// no longer lead anywhere (their file changed and they hold no copy), are
// removed on the way. See EditJournal.
std::vector<LeftJournal> leftJournals();

} // namespace morvex
