/*
 * Turns a string into a vertical stack of GTK widgets, one for each markdown block. The
 * constructor limits and parses the text through AgentMarkdown, then makes a wrapping label for a
 * paragraph or heading and a sideways scrolling one for code. Inline runs pass through markup(),
 * and a clicked link comes back through openLink(). The view keeps neither the text nor the
 * blocks, so showing other text takes a new view.
 */
#include "agent/views/AgentMarkdownView.h"

#include "inspector/InspectorSurface.h"

#include <gio/gio.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace morvex {

AgentMarkdownView::AgentMarkdownView(std::string_view text, std::optional<int> lineLimit)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
    add_css_class("agent-markdown");
    set_hexpand(true);
    for (const auto& block : AgentMarkdown::blocks(AgentMarkdown::limited(text))) {
        switch (block.style) {
        case AgentMarkdown::Block::Style::paragraph:
            append(inlineLabel(block.text, lineLimit));
            break;
        case AgentMarkdown::Block::Style::heading: {
            auto& label = inlineLabel(block.text, lineLimit);
            label.add_css_class("agent-markdown-heading");
            append(label);
            break;
        }
        case AgentMarkdown::Block::Style::code: {
            auto* code = Gtk::make_managed<Gtk::Label>(block.text);
            code->add_css_class("agent-monospace");
            code->set_selectable(true);
            code->set_xalign(0);
            code->set_margin(8);
            if (lineLimit) {
                code->set_lines(*lineLimit);
                code->set_ellipsize(Pango::EllipsizeMode::END);
            }
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            // Vertical scrolling is off and the natural height is passed on, so the block grows as
            // tall as its code while long lines scroll instead of wrapping.
            scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
            scroller->set_propagate_natural_height(true);
            scroller->set_overlay_scrolling(false);
            scroller->set_child(*code);
            applyInspectorSurface(*scroller, true);
            append(*scroller);
            break;
        }
        }
    }
}

Gtk::Label& AgentMarkdownView::inlineLabel(const std::string& text, std::optional<int> lineLimit) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup(markup(AgentMarkdown::inlineRuns(text)));
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    label->set_selectable(true);
    label->add_css_class("agent-markdown-text");
    // GTK applies a line count only to a label that both wraps and ellipsizes, so the ellipsis
    // mode has to be set along with it.
    if (lineLimit) {
        label->set_lines(*lineLimit);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    }
    // The false connects this ahead of GTK's own handler; a handler that returns true ends the
    // signal there.
    label->signal_activate_link().connect([](const Glib::ustring& address) { return openLink(address); },
                                          false);
    return *label;
}

std::string AgentMarkdownView::markup(const std::vector<AgentMarkdown::Run>& runs) {
    std::string result;
    for (const auto& run : runs) {
        std::string open;
        std::string close;
        // Opening tags are appended and closing ones prepended, so they nest properly: a strong
        // and emphasised run opens b, then i, and closes i, then b.
        auto wrap = [&](const std::string& start, const std::string& end) {
            open += start;
            close = end + close;
        };
        // The address sits inside a quoted attribute, where a bare ampersand from a query or a
        // quote would make the markup invalid.
        if (run.link) wrap("<a href=\"" + Glib::Markup::escape_text(*run.link) + "\">", "</a>");
        if (run.strong) wrap("<b>", "</b>");
        if (run.emphasis) wrap("<i>", "</i>");
        if (run.strikethrough) wrap("<s>", "</s>");
        if (run.code) wrap("<tt>", "</tt>");
        result += open + Glib::Markup::escape_text(run.text) + close;
    }
    return result;
}

bool AgentMarkdownView::openLink(const std::string& address) {
    // Handled either way, so GTK never opens an address of its own accord.
    if (!AgentMarkdown::isOpenableLink(address)) return true;
    // The launch is asynchronous and has no callback, so the true below means that the click was
    // handled, not that a program opened.
    g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    return true;
}

} // namespace morvex
