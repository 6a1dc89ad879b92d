#pragma once

#include "design/DesignEditorRecords.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <functional>
#include <optional>
#include <string>

namespace morvex {

// What the inspector and layers panel show of the selected item's page
// editor: its last accepted snapshot, the hovered layer and the last error.
// The store writes it; the panels read it and observe each field on its own,
// so a panel redraws only for what it shows. Assigning a value equal to the
// current one tells nobody. Nothing here is saved. Main thread only.
class DesignEditorSession {
  public:
    enum class Field { itemID, snapshot, hoveredItemID, hoveredLayerID, error };
    using Subscription = ObserverList<Field>::Subscription;

    DesignEditorSession() = default;
    DesignEditorSession(const DesignEditorSession&) = delete;
    DesignEditorSession& operator=(const DesignEditorSession&) = delete;

    // Told with the field after each change of one. Readers hold the session
    // as const; watching it changes nothing of it.
    [[nodiscard]] Subscription observe(std::function<void(Field)> observer) const {
        return m_observers.add(std::move(observer));
    }

    // The item whose page editor `snapshot` describes; readers that show
    // another item treat the snapshot as none.
    const std::optional<Uuid>& itemID() const { return m_itemID; }
    const std::optional<DesignEditorSnapshot>& snapshot() const { return m_snapshot; }
    // The item and layer hovered in a page or in the layers panel.
    const std::optional<Uuid>& hoveredItemID() const { return m_hoveredItemID; }
    const std::optional<std::string>& hoveredLayerID() const { return m_hoveredLayerID; }
    // The last editor error reported for the selected item.
    const std::optional<std::string>& error() const { return m_error; }

    void setItemID(std::optional<Uuid> id) { assign(m_itemID, std::move(id), Field::itemID); }
    void setSnapshot(std::optional<DesignEditorSnapshot> snapshot) {
        assign(m_snapshot, std::move(snapshot), Field::snapshot);
    }
    void setHoveredItemID(std::optional<Uuid> id) {
        assign(m_hoveredItemID, std::move(id), Field::hoveredItemID);
    }
    void setHoveredLayerID(std::optional<std::string> id) {
        assign(m_hoveredLayerID, std::move(id), Field::hoveredLayerID);
    }
    void setError(std::optional<std::string> error) { assign(m_error, std::move(error), Field::error); }

    // The held snapshot's undo availability follows the tab's history.
    // Observers of the snapshot are told on every refresh, held or not: the
    // history moved, and what panels offer to undo moves with it.
    void refreshHistory(bool canUndo, bool canRedo) {
        if (m_snapshot) {
            m_snapshot->canUndo = canUndo;
            m_snapshot->canRedo = canRedo;
        }
        m_observers.notify(Field::snapshot);
    }

  private:
    template <typename T> void assign(T& field, T value, Field which) {
        if (field == value) return;
        field = std::move(value);
        m_observers.notify(which);
    }

    std::optional<Uuid> m_itemID;
    std::optional<DesignEditorSnapshot> m_snapshot;
    std::optional<Uuid> m_hoveredItemID;
    std::optional<std::string> m_hoveredLayerID;
    std::optional<std::string> m_error;
    mutable ObserverList<Field> m_observers;
};

} // namespace morvex
