#pragma once

#include "document/MorvexDocument.h"
#include "platform/JsonStreamWriter.h"

namespace morvex {

// Writes a document straight from its records, members in ascending key
// order: the same text `writeJson(toJson(document))` gives, without building
// the tree, which cost most of a save on big documents.
void writeMorvexDocument(JsonStreamWriter& writer, const MorvexDocument& document);
// One item's content, as `writeJson(toJson(content))` writes it.
void writeCanvasNodeContent(JsonStreamWriter& writer, const CanvasNode::Content& content);

} // namespace morvex
