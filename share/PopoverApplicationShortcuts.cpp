/*
 * Adds a key controller to a popover that turns a pressed combination into an accelerator name,
 * looks up the actions the application binds to it and runs the first one the window accepts.
 */
#include "share/PopoverApplicationShortcuts.h"

#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

namespace morvex {

void forwardApplicationShortcuts(Gtk::Popover& popover) {
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [&popover](guint key, guint, Gdk::ModifierType state) {
            auto* window = dynamic_cast<Gtk::Window*>(popover.get_root());
            auto application = window ? window->get_application() : nullptr;
            if (!application) return false;
            // Drops lock states such as Caps Lock, which would otherwise count as modifiers.
            auto modifiers = static_cast<GdkModifierType>(static_cast<GdkModifierType>(state) &
                                                          gtk_accelerator_get_default_mod_mask());
            // Keys without a modifier, such as Escape, pass on unhandled.
            if (!modifiers) return false;
            // Ctrl+Shift+S arrives as a capital S, so the key is lowered first. The returned
            // string must be freed.
            gchar* accelerator = gtk_accelerator_name(gdk_keyval_to_lower(key), modifiers);
            auto actions = application->get_actions_for_accel(accelerator);
            g_free(accelerator);
            for (const auto& action : actions)
                if (window->activate_action(action)) return true;
            return false;
        },
        false);
    popover.add_controller(keys);
}

} // namespace morvex
