#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasGeometry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvex {

// The page editor's report of its state, posted after every change and
// after installation.
struct DesignEditorSnapshotMessage {
    DesignEditorSnapshot snapshot;
    // The whole document, after a content change of an HTML frame.
    std::optional<std::string> html;
    // The design edits JSON text, after a content change of a live composition.
    std::optional<std::string> edits;
};

// The page editor's event messages, one type per kind, with the members the
// application reads. Rectangles and points are viewport CSS pixels of the page.
struct DesignEditorEvent {
    struct Activate {};
    struct Hover {
        std::optional<std::string> id;
    };
    struct Pan {
        double dx = 0;
        double dy = 0;
    };
    // "delete", "duplicate", "copy" or "cut".
    struct CanvasCommand {
        std::string command;
    };
    struct DeleteFrame {};
    struct Copy {
        std::string html;
        std::string text;
    };
    struct Paste {};
    // "undo" or "redo".
    struct HistoryRequest {
        std::string action;
    };
    struct HistoryTransaction {
        DesignHistoryTransaction transaction;
    };
    struct LayerDragBegin {};
    struct LayerDragPreviewStart {
        CanvasRect rect;
    };
    struct LayerDragPreviewUpdate {
        CanvasRect rect;
        CanvasPoint pointer;
    };
    struct LayerDragPreviewEnd {};
    struct LayerDrop {
        HTMLLayerTransfer payload;
    };
    struct TransferError {
        std::string message;
    };
};

using DesignEditorMessage =
    std::variant<DesignEditorSnapshotMessage, DesignEditorEvent::Activate, DesignEditorEvent::Hover,
                 DesignEditorEvent::Pan, DesignEditorEvent::CanvasCommand, DesignEditorEvent::DeleteFrame,
                 DesignEditorEvent::Copy, DesignEditorEvent::Paste, DesignEditorEvent::HistoryRequest,
                 DesignEditorEvent::HistoryTransaction, DesignEditorEvent::LayerDragBegin,
                 DesignEditorEvent::LayerDragPreviewStart, DesignEditorEvent::LayerDragPreviewUpdate,
                 DesignEditorEvent::LayerDragPreviewEnd, DesignEditorEvent::LayerDrop,
                 DesignEditorEvent::TransferError>;

struct DesignEditorMessageLimits {
    // A whole document travels in a snapshot message; anything longer is not the editor's.
    static constexpr std::size_t kMaximumBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kMaximumDepth = 64;
    // Said for a failed move when the page gave no reason.
    static constexpr std::string_view kTransferFallback = "Could not move this layer";
};

// One message text the page editor posted. An object with a text member
// "kind" is an event; anything else is read as a snapshot message. None for
// text that is not the editor's: unparsable, too long or deep, without the
// member "nonce" equal to `nonce` (the token the runtime was installed with),
// an event of an unknown kind or without the members its kind needs, or a
// snapshot message without a decodable snapshot.
std::optional<DesignEditorMessage> decodeDesignEditorMessage(std::string_view text, std::string_view nonce);

} // namespace morvex
