/*
 * Stands in for the design page writer without touching the disk: its operations report success at
 * once, and a call to materializeAll also raises a counter that belongs to the caller, which a
 * test can read afterwards.
 */
#pragma once

#include "document/DesignPageWriter.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace morvex::test {

// Counts whole rewrites of a document's design pages.
class RecordingDesignPageWriter : public DesignPageWriter {
  public:
    // Holds a reference, so the counter must outlive this writer.
    explicit RecordingDesignPageWriter(int& rewrites) : m_rewrites(rewrites) {}
    std::optional<std::filesystem::path> directory(const std::filesystem::path& root,
                                                   std::string_view slug) const override {
        // Root "/a" and slug "b" give "/a/b"; no folder is made.
        return root / slug;
    }
    Result<void> materialize(const LiveDesignPageContent&, const std::filesystem::path&,
                             const std::optional<std::filesystem::path>&) override {
        return {};
    }
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>&, const std::filesystem::path&,
                                const std::optional<std::filesystem::path>&) override {
        ++m_rewrites;
        return {};
    }
    Result<void> remove(std::string_view, const std::filesystem::path&) override { return {}; }

  private:
    int& m_rewrites;
};

} // namespace morvex::test
