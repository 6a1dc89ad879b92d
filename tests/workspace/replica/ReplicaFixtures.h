#pragma once

#include "document/DocumentCoding.h"
#include "tests/support/DocumentFixtures.h"
#include "workspace/replica/WorkspaceCRDT.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex::test {

// A small canvas with a little of everything the mapping lays out differently.
inline MorvexDocument sampleDocument() {
    MorvexDocument document;
    document.id = *Uuid::parse("ABCDEF00-0000-4000-8000-000000000001");
    document.title = "Team canvas";
    document.items = {story("Button", 0, 0), story("Card", 120.5, -40), story("Badge", 300, 7)};
    // Fixed ids, so that two samples are the same document.
    for (std::size_t i = 0; i < document.items.size(); ++i)
        document.items[i].id = *Uuid::parse("ABCDEF00-0000-4000-8000-00000000010" + std::to_string(i));
    auto comment = commentOn(document.items[0].id, "Looks good 👍");
    comment.id = *Uuid::parse("ABCDEF00-0000-4000-8000-000000000200");
    CanvasComment::Reply reply;
    reply.id = *Uuid::parse("ABCDEF00-0000-4000-8000-000000000002");
    reply.text = "Agreed";
    reply.author = "Ann";
    comment.replies.push_back(reply);
    document.comments = {comment};
    document.globals = {{"theme", "dark"}};
    document.pages = {CanvasPage::initial(), CanvasPage{kPage2, "Second"}};
    return document;
}

// The document as the replica compares documents: sorted-key compact JSON.
inline std::string encoded(const MorvexDocument& document) {
    auto bytes = encodeMorvexDocument(document, DocumentLayout::compact);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::string());
}

template <typename T> T valueOf(Result<T> result) {
    if (!result) ADD_FAILURE() << result.error().message;
    return std::move(result).value();
}

inline std::unique_ptr<WorkspaceCRDT> newCRDT(const std::string& state = {}) {
    return valueOf(WorkspaceCRDT::create(state));
}

} // namespace morvex::test
