/*
 * Turns a Prompt into a GTK message dialog and reports the answer through a callback. The entry
 * points form a chain: showErrorAlert calls showPrompt, that calls showEntryPrompt, and that calls
 * showChoicePrompt, which builds the dialog; each wrapper drops the results its caller did not ask
 * for. As these functions return before the person answers, a static list owns the open dialogs
 * until they are released.
 */
#include "app/Alerts.h"

#include <glibmm/main.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <memory>

namespace morvex {

namespace {

Gtk::MessageType messageType(Prompt::Style style) {
    switch (style) {
    case Prompt::Style::warning:
        return Gtk::MessageType::WARNING;
    case Prompt::Style::information:
        return Gtk::MessageType::INFO;
    case Prompt::Style::error:
        return Gtk::MessageType::ERROR;
    }
    // Reached only by a value that is none of the enumerators, which then shows as a warning.
    return Gtk::MessageType::WARNING;
}

// The dialogs on screen. A dialog is only let go on the turn after it
// answered, never inside its own response signal.
std::vector<std::unique_ptr<Gtk::MessageDialog>>& openDialogs() {
    static std::vector<std::unique_ptr<Gtk::MessageDialog>> dialogs;
    return dialogs;
}

// Hides the dialog at once but destroys it from an idle callback. The caller is a closure stored
// in the dialog's own signal, so destroying it here would free that closure while it runs.
void release(Gtk::MessageDialog* dialog) {
    dialog->hide();
    Glib::signal_idle().connect_once([dialog] {
        std::erase_if(openDialogs(), [dialog](const auto& open) { return open.get() == dialog; });
    });
}

void addDetail(Gtk::MessageDialog& dialog, const std::string& text) {
    auto* view = Gtk::make_managed<Gtk::TextView>();
    view->get_buffer()->set_text(text);
    view->set_editable(false);
    view->set_monospace(true);
    view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*view);
    scroller->set_size_request(520, 200);
    dialog.get_message_area()->append(*scroller);
}

Gtk::Entry* addEntry(Gtk::MessageDialog& dialog, const std::string& text) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(text);
    // Enter in the field then answers with the default response, which showChoicePrompt sets to
    // button 0.
    entry->set_activates_default(true);
    entry->set_size_request(400, 24);
    dialog.get_message_area()->append(*entry);
    return entry;
}

// An editable field listing the choices, which completes typed text from them.
Gtk::ComboBoxText* addChoices(Gtk::MessageDialog& dialog, const std::vector<std::string>& choices) {
    auto* field = Gtk::make_managed<Gtk::ComboBoxText>(true);
    for (const auto& choice : choices)
        field->append(choice);
    field->set_size_request(460, 28);
    if (auto* entry = field->get_entry()) {
        auto completion = Gtk::EntryCompletion::create();
        // Completion reads the box's own rows, so the list and the suggestions cannot differ;
        // column 0 holds their text.
        completion->set_model(field->get_model());
        completion->set_text_column(0);
        completion->set_inline_completion(true);
        entry->set_completion(completion);
        entry->set_activates_default(true);
    }
    dialog.get_message_area()->append(*field);
    return field;
}

} // namespace

void showPrompt(Gtk::Window* parent, Prompt prompt, std::function<void(int)> done) {
    showEntryPrompt(parent, std::move(prompt), [done = std::move(done)](int chosen, const std::string&) {
        if (done) done(chosen);
    });
}

void showEntryPrompt(Gtk::Window* parent, Prompt prompt, std::function<void(int, std::string)> done) {
    showChoicePrompt(parent, std::move(prompt),
                     [done = std::move(done)](int chosen, std::optional<std::size_t>, std::string text) {
                         if (done) done(chosen, std::move(text));
                     });
}

void showChoicePrompt(Gtk::Window* parent, Prompt prompt,
                      std::function<void(int, std::optional<std::size_t>, std::string)> done) {
    // The false keeps the message plain text, so a "<" in it is shown as written and not read as
    // markup. The final true makes the dialog modal.
    auto dialog = std::make_unique<Gtk::MessageDialog>(prompt.message, false, messageType(prompt.style),
                                                       Gtk::ButtonsType::NONE, true);
    if (parent) dialog->set_transient_for(*parent);
    if (!prompt.informative.empty()) dialog->set_secondary_text(prompt.informative);
    if (!prompt.detail.empty()) addDetail(*dialog, prompt.detail);
    // The optional is tested, not its text: an entry holding an empty string still gets a field.
    Gtk::Entry* entry = prompt.entry ? addEntry(*dialog, *prompt.entry) : nullptr;
    Gtk::ComboBoxText* choices = prompt.choices.empty() ? nullptr : addChoices(*dialog, prompt.choices);
    // Each button's response code is its index, which keeps the codes apart from GTK's own, as
    // those are negative.
    for (std::size_t i = 0; i < prompt.buttons.size(); ++i)
        dialog->add_button(prompt.buttons[i], static_cast<int>(i));
    if (!prompt.buttons.empty()) dialog->set_default_response(0);
    auto* raw = dialog.get();
    int buttonCount = static_cast<int>(prompt.buttons.size());
    int cancelIndex = prompt.cancelIndex;
    raw->signal_response().connect(
        [raw, entry, choices, buttonCount, cancelIndex, done = std::move(done)](int response) {
            // With three buttons, response 2 stays 2, while closing the window sends -4 and
            // becomes cancelIndex.
            int chosen = response >= 0 && response < buttonCount ? response : cancelIndex;
            std::string text;
            std::optional<std::size_t> picked;
            // If a prompt has both fields, the answer carries the text of the choice field.
            if (choices) {
                text = choices->get_entry_text();
                // Typing into the field leaves nothing picked.
                if (int row = choices->get_active_row_number(); row >= 0)
                    picked = static_cast<std::size_t>(row);
            } else if (entry) {
                text = entry->get_text();
            }
            // The texts are copied out by now, and the dialog is hidden before the callback runs,
            // which may open another prompt.
            release(raw);
            if (done) done(chosen, picked, std::move(text));
        });
    // Moving the owner into the list leaves the dialog where it is, so raw stays valid.
    openDialogs().push_back(std::move(dialog));
    raw->present();
}

void showErrorAlert(Gtk::Window* parent, const Error& error, std::function<void()> done) {
    // Closing the window counts as button 0 too, so the callback runs either way.
    Prompt prompt{
        .message = error.message, .buttons = {"OK"}, .cancelIndex = 0, .style = Prompt::Style::error};
    showPrompt(parent, std::move(prompt), [done = std::move(done)](int) {
        if (done) done();
    });
}

} // namespace morvex
