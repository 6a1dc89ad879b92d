/*
 * Builds the widgets for one turn of an agent conversation: the prompt bubble, live progress while
 * the agent works, a collapsible list of tool activity, and the reply with its actions. The
 * constructor runs the build steps in display order, and each step reads the turn and the flags
 * held by the view. After that, clicks only flip visibility, refill the live rows, open menus or
 * call back through the actions. Both prompt menus are filled by the same code, and their choices
 * end in one dispatcher that copies text or asks the owner to reuse the prompt.
 */
#include "agent/views/AgentTurnView.h"

#include "agent/AgentToolRow.h"
#include "agent/views/AgentMarkdownView.h"
#include "agent/views/AgentToolRowView.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

#include <array>
#include <gdkmm/clipboard.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

namespace morvex {
namespace {

// These strings are both the menu labels and the keys that runPromptAction compares by index, so
// reordering them changes which action a label runs.
constexpr std::array<const char*, 3> kPromptActions{"Copy prompt", "Use prompt again",
                                                    "Start new thread with prompt"};

// The returned row is managed, so the caller has to put it in a container, which then owns it.
// Long text is cut at the end with an ellipsis instead of widening the turn.
Gtk::Box& symbolLabel(const std::string& text, const std::string& symbol, int pointSize) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    row->append(*makeSymbolImage(symbol, pointSize));
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_xalign(0);
    row->append(*label);
    return *row;
}

} // namespace

// The expanded and copied flags are set before the body runs, because the build steps read them.
// The order of the calls is the order on screen. The live rows' box is appended even when it stays
// empty, which holds its place between prompt and activity for later refills.
AgentTurnView::AgentTurnView(AgentTurn turn, bool running, Actions actions, LocalState state)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), m_turn(std::move(turn)), m_running(running),
      m_actions(std::move(actions)), m_activityExpanded(state.activityExpanded),
      m_copiedReply(state.copiedReply) {
    add_css_class("agent-turn");
    set_hexpand(true);
    buildPrompt();
    append(m_liveRows);
    buildLiveRows();
    buildActivity();
    buildReply();
}

AgentTurnView::AgentTurnView(AgentTurn turn, bool running, Actions actions)
    : AgentTurnView(std::move(turn), running, std::move(actions), LocalState{}) {}

// The menus were attached with set_parent, not through a container, so GTK needs them detached by
// hand before this widget goes away. Each is null until its first right click.
AgentTurnView::~AgentTurnView() {
    if (m_promptMenu) m_promptMenu->unparent();
    if (m_replyMenu) m_replyMenu->unparent();
}

void AgentTurnView::buildPrompt() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* bubble = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    bubble->add_css_class("agent-prompt-bubble");
    bubble->set_halign(Gtk::Align::END);
    // Expanding gives the bubble the full width of the row, and the end alignment then places it
    // at the far side.
    bubble->set_hexpand(true);
    bubble->set_margin_start(28);
    const auto& prompt = m_turn.prompt;
    if (prompt.context) {
        auto& label = symbolLabel(*prompt.context, "scope", 11);
        label.add_css_class(InspectorStyle::kLabelText);
        label.add_css_class("agent-caption");
        // Context tied to a canvas item becomes a button that reveals it; other context stays a
        // plain label.
        if (prompt.canvasItemID) {
            auto* reveal = Gtk::make_managed<Gtk::Button>();
            reveal->set_child(label);
            reveal->add_css_class("agent-link-button");
            reveal->set_tooltip_text("Reveal this item on the canvas");
            reveal->signal_clicked().connect([this, id = *prompt.canvasItemID] {
                if (m_actions.revealItem) m_actions.revealItem(id);
            });
            bubble->append(*reveal);
        } else {
            bubble->append(label);
        }
    }
    auto* text = Gtk::make_managed<Gtk::Label>(prompt.text);
    text->set_wrap(true);
    // Breaks inside a word when it has to, so a long path or URL can't force the row wider.
    text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text->set_xalign(0);
    text->set_selectable(true);
    bubble->append(*text);

    auto gesture = Gtk::GestureClick::create();
    gesture->set_button(3);
    gesture->signal_pressed().connect([this, bubble](int, double, double) {
        popUp(m_promptMenu, *bubble, [this](Gtk::Popover& menu) { fillPromptMenu(menu); });
    });
    bubble->add_controller(gesture);
    row->append(*bubble);
    append(*row);
}

void AgentTurnView::buildLiveRows() {
    // The live rows stand in for the collapsed activity list of a running turn. Once the list is
    // open or the turn has ended, nothing is added.
    if (!m_running || m_activityExpanded) return;
    auto progress = m_turn.progress();
    // Only the newest message is shown: with three progress messages, the third appears here and
    // all three go in the activity list. The check also guards back(), which must not be called on
    // an empty list.
    if (!progress.empty()) {
        auto* live = Gtk::make_managed<AgentMarkdownView>(progress.back().text, 3);
        live->add_css_class(InspectorStyle::kValueText);
        m_liveRows.append(*live);
    }
    if (auto tool = m_turn.currentTool()) {
        auto& label = symbolLabel(AgentToolRow::summary(*tool),
                                  tool->toolKind == "execute" ? "terminal" : "gearshape", 11);
        label.add_css_class(InspectorStyle::kLabelText);
        label.add_css_class("agent-small");
        // The label may be cut short, so the tool's title is available on hover.
        label.set_tooltip_text(tool->title);
        m_liveRows.append(label);
    }
}

void AgentTurnView::buildActivity() {
    auto tools = m_turn.tools();
    // Without tools there is no group, even if there are progress messages, and m_activityContent
    // stays unset; setActivityExpanded checks for that.
    if (tools.empty()) return;
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* header = Gtk::make_managed<Gtk::Button>();
    m_activityButton = header;
    header->add_css_class("agent-plain-button");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label->add_css_class("agent-activity-title");
    label->add_css_class(InspectorStyle::kLabelText);
    label->append(symbolLabel(m_turn.activityTitle(m_running), "list.bullet", 11));
    if (auto failures = m_turn.failures(); failures > 0) {
        auto* failed = Gtk::make_managed<Gtk::Label>(std::to_string(failures) + " failed");
        failed->add_css_class(InspectorStyle::kWarningText);
        label->append(*failed);
    }
    header->set_child(*label);
    header->signal_clicked().connect([this] { setActivityExpanded(!m_activityExpanded); });
    group->append(*header);

    m_activityContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_activityContent->set_margin_top(8);
    for (const auto& message : m_turn.progress()) {
        auto* text = Gtk::make_managed<AgentMarkdownView>(message.text);
        text->add_css_class(InspectorStyle::kLabelText);
        m_activityContent->append(*text);
    }
    for (const auto& tool : tools)
        m_activityContent->append(*Gtk::make_managed<AgentToolRowView>(tool));
    // The content is built even while collapsed, so toggling only has to change its visibility.
    m_activityContent->set_visible(m_activityExpanded);
    group->append(*m_activityContent);
    append(*group);
}

void AgentTurnView::setActivityExpanded(bool expanded) {
    m_activityExpanded = expanded;
    if (m_activityContent) m_activityContent->set_visible(expanded);
    // The live rows give way to the open list.
    while (auto* child = m_liveRows.get_first_child())
        m_liveRows.remove(*child);
    // Returns at once when the list was just opened, leaving the live box empty; on collapse it
    // fills the box again if the turn is still running.
    buildLiveRows();
}

// Needs m_copyReply, which buildReply creates only for a finished turn with a reply. Both callers
// run after that point.
void AgentTurnView::showReplyCopied() {
    m_copyReply->setTitle("Reply copied");
    m_copyReply->setSymbol("checkmark");
}

void AgentTurnView::buildReply() {
    auto reply = m_turn.reply();
    if (reply.empty()) return;
    auto* text = Gtk::make_managed<AgentMarkdownView>(reply);
    text->add_css_class("agent-reply");
    auto gesture = Gtk::GestureClick::create();
    gesture->set_button(3);
    gesture->signal_pressed().connect([this, text](int, double, double) {
        popUp(m_replyMenu, *text, [this](Gtk::Popover& menu) {
            auto* copyItem = Gtk::make_managed<Gtk::Button>("Copy reply");
            copyItem->add_css_class("flat");
            copyItem->signal_clicked().connect([this, &menu] {
                menu.popdown();
                // The reply is read from the turn at the click, since the menu is filled once and
                // then reused.
                copy(m_turn.reply());
            });
            menu.set_child(*copyItem);
        });
    });
    text->add_controller(gesture);
    append(*text);
    // A reply still being written shows its text and right-click menu, but gets no action buttons
    // until the turn has ended.
    if (m_running) return;

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_copyReply = Gtk::make_managed<InspectorIconButton>("Copy reply", "square.on.square", [this] {
        copy(m_turn.reply());
        m_copiedReply = true;
        showReplyCopied();
    });
    // A view created with copiedReply set starts with the checkmark, as if the button had already
    // been pressed.
    if (m_copiedReply) showReplyCopied();
    actions->append(*m_copyReply);
    auto* more = Gtk::make_managed<Gtk::MenuButton>();
    more->set_icon_name("view-more-symbolic");
    more->set_always_show_arrow(false);
    more->set_has_frame(false);
    more->set_tooltip_text("Message actions");
    // The button shows only an icon, so screen readers need a spoken name. The -1 ends the C
    // argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(more->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Message actions", -1);
    more->add_css_class(InspectorStyle::kLabelText);
    more->set_create_popup_func([this, more] {
        // The popover is built the first time the button is opened; later openings find it in
        // place and keep it.
        if (more->get_popover()) return;
        auto* popover = Gtk::make_managed<Gtk::Popover>();
        fillPromptMenu(*popover);
        more->set_popover(*popover);
    });
    actions->append(*more);
    append(*actions);
}

// Creates the menu on first use and keeps it in the given pointer, so fill runs once per menu.
// Only the position is worked out again at each opening, because the anchor may have moved or
// changed size.
void AgentTurnView::popUp(std::unique_ptr<Gtk::Popover>& menu, Gtk::Widget& anchor,
                          const std::function<void(Gtk::Popover&)>& fill) {
    // The menus belong to the row, so they never outlive what they point at.
    if (!menu) {
        menu = std::make_unique<Gtk::Popover>();
        menu->set_parent(*this);
        menu->set_has_arrow(false);
        fill(*menu);
    }
    graphene_rect_t bounds;
    // The menu's parent is this row, not the anchor, so the anchor's bounds are converted to the
    // row's coordinates. If they can't be computed, the menu opens with the pointing position it
    // already had. Fractions are dropped: an origin of 28.6 becomes 28.
    if (gtk_widget_compute_bounds(anchor.gobj(), GTK_WIDGET(gobj()), &bounds)) {
        Gdk::Rectangle rectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                                 static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
        menu->set_pointing_to(rectangle);
    }
    menu->popup();
}

void AgentTurnView::fillPromptMenu(Gtk::Popover& popover) {
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    for (const char* title : kPromptActions) {
        auto* item = Gtk::make_managed<Gtk::Button>(title);
        item->add_css_class("flat");
        // Capturing the popover by reference works because the button is inside it and so belongs
        // to it. The title points at a string literal, which outlives the loop.
        item->signal_clicked().connect([this, &popover, title] {
            popover.popdown();
            runPromptAction(title);
        });
        items->append(*item);
    }
    popover.set_child(*items);
}

void AgentTurnView::runPromptAction(const std::string& title) {
    // The title is a std::string, so this compares characters and not pointers. The two reuse
    // choices differ only in the flag, true for a new thread, and do nothing when no reusePrompt
    // callback was given.
    if (title == kPromptActions[0])
        copy(m_turn.prompt.text);
    else if (title == kPromptActions[1] && m_actions.reusePrompt)
        m_actions.reusePrompt(false);
    else if (title == kPromptActions[2] && m_actions.reusePrompt)
        m_actions.reusePrompt(true);
}

void AgentTurnView::copy(const std::string& text) {
    get_clipboard()->set_text(text);
}

} // namespace morvex
