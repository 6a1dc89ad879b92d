/*
 * Sends a cut, copy, paste, undo or redo to the widget that has the focus in the active window.
 * GTK text widgets get it as a named widget action, web views as a WebKit editing command. False
 * tells the caller that no text widget took the edit.
 */
#include "app/FocusedTextEditing.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

namespace morvex {

namespace {

const char* widgetAction(TextEdit edit) {
    switch (edit) {
    case TextEdit::cut:
        return "clipboard.cut";
    case TextEdit::copy:
        return "clipboard.copy";
    case TextEdit::paste:
        return "clipboard.paste";
    case TextEdit::undo:
        return "text.undo";
    case TextEdit::redo:
        return "text.redo";
    }
    return "";
}

const char* pageCommand(TextEdit edit) {
    switch (edit) {
    case TextEdit::cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case TextEdit::copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case TextEdit::paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case TextEdit::undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case TextEdit::redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    }
    return "";
}

} // namespace

bool sendToFocusedText(Gtk::Application& application, TextEdit edit) {
    auto* window = application.get_active_window();
    auto* focus = window ? window->get_focus() : nullptr;
    if (!focus) return false;
    GtkWidget* widget = focus->gobj();
    // Focus inside an entry rests on its inner text widget, which is an editable too. The result
    // is false when the widget has no such action.
    if (GTK_IS_EDITABLE(widget) || GTK_IS_TEXT_VIEW(widget))
        return gtk_widget_activate_action(widget, widgetAction(edit), nullptr);
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        // WebKit reports no outcome for the command, so a web view counts as having taken it.
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), pageCommand(edit));
        return true;
    }
    return false;
}

} // namespace morvex
