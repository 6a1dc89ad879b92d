#pragma once

#include "platform/Uuid.h"

#include <gtkmm/button.h>
#include <vector>

namespace morvex {

class AppStore;

// "<n> on canvas" for a row whose story or component has artboards on the
// page shown; it reveals them. Hidden while there are none.
class InstanceCountButton : public Gtk::Button {
  public:
    explicit InstanceCountButton(AppStore& store);

    void setInstances(std::vector<Uuid> ids);

  private:
    std::vector<Uuid> m_ids;
};

} // namespace morvex
