#pragma once

#include "document/DocumentFileSync.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// A document file as read to be opened: its bytes and, unless they hold Git
// conflict markers, the document they decode to.
struct DocumentFileContent {
    DocumentFileSync::KnownBytes bytes;
    std::optional<MorvexDocument> document;
    // The bytes' SHA-256 in hex, taken here so a large file is never hashed
    // on the main thread.
    std::string digest;
    // Whether the bytes are what saving a content the reading was given would
    // write; only a reading asked to compare one answers it.
    std::optional<bool> holdsGivenContent = std::nullopt;
    // The bytes are those the tab already holds the document of, so they
    // were not decoded again; only a reading given them answers it.
    bool alreadyHeld = false;
};

// Decodes the bytes read from `url` unless they hold conflict markers; the
// search for markers runs beside the decoding, since it walks the whole file
// too. Save temporaries a killed save left beside the file go. Any thread.
Result<DocumentFileContent> decodeDocumentFile(const std::filesystem::path& url,
                                               DocumentFileSync::KnownBytes bytes);
// Reads `url` and decodes it so.
Result<DocumentFileContent> readDocumentFile(const std::filesystem::path& url);
// The bytes read from `url` with their digest, conflict markers or not, and
// the document they decode to, if they do: a restored tab compares its file
// with what it holds rather than taking it, so the file itself never fails
// the reading. Any thread.
Result<DocumentFileContent> digestDocumentFile(const std::filesystem::path& url,
                                               DocumentFileSync::KnownBytes bytes);

// The reading of one document file for opening it, on a thread of its own,
// so that a large file never holds the main loop. Its outcome reaches the
// main queue unless the opening was cancelled (or dropped) first; a cancelled
// reading's thread finishes by itself and frees what it read there.
class DocumentOpening {
  public:
    enum class Stage { reading, decoding };
    using Done = std::function<void(Result<DocumentFileContent>)>;
    // What the reading thread makes of the bytes once they are read.
    using Decode = std::function<Result<DocumentFileContent>(const std::filesystem::path&,
                                                             DocumentFileSync::KnownBytes)>;

    // Starts reading; `done` runs once, on `queue`, unless cancelled first.
    static std::shared_ptr<DocumentOpening> start(MainQueue& queue, std::filesystem::path url, Done done,
                                                  Decode decode = decodeDocumentFile);
    // Cancels: the outcome is dropped.
    ~DocumentOpening();
    DocumentOpening(const DocumentOpening&) = delete;
    DocumentOpening& operator=(const DocumentOpening&) = delete;

    const std::filesystem::path& url() const { return m_url; }
    Stage stage() const;
    // The file's size once it is known.
    std::optional<std::size_t> fileSize() const;
    // Drops the outcome; `done` never runs. Main thread.
    void cancel();

  private:
    struct Shared;
    DocumentOpening(std::filesystem::path url, std::shared_ptr<Shared> shared);

    std::filesystem::path m_url;
    // What the reading thread and the main thread both see.
    std::shared_ptr<Shared> m_shared;
};

} // namespace morvex
