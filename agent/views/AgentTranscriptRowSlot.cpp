#include "agent/views/AgentTranscriptRowSlot.h"

namespace morvex {

// A type of its own, so GTK calls the measuring and allocation overrides.
AgentTranscriptRowSlot::AgentTranscriptRowSlot(std::function<void()> laidOut)
    : Glib::ObjectBase("AgentTranscriptRowSlot"), m_laidOut(std::move(laidOut)) {
    // The list disposes a slot before its C++ side goes, and GTK expects
    // the children gone by then; the content is not the slot's to destroy.
    signal_destroy().connect([this] { clear(); });
}

AgentTranscriptRowSlot::~AgentTranscriptRowSlot() {
    clear();
}

void AgentTranscriptRowSlot::show(Gtk::Widget& content) {
    if (m_content == &content) return;
    clear();
    release(content);
    m_content = &content;
    content.set_parent(*this);
}

void AgentTranscriptRowSlot::showPlaceholder(int height) {
    clear();
    m_placeholderHeight = height;
    queue_resize();
}

void AgentTranscriptRowSlot::clear() {
    m_placeholderHeight = 0;
    if (!m_content) return;
    auto* content = m_content;
    m_content = nullptr;
    content->unparent();
    queue_resize();
}

void AgentTranscriptRowSlot::release(Gtk::Widget& content) {
    if (auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(content.get_parent())) slot->clear();
}

Gtk::SizeRequestMode AgentTranscriptRowSlot::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AgentTranscriptRowSlot::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                           int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (m_content && m_content->get_visible())
        m_content->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    else if (orientation == Gtk::Orientation::VERTICAL)
        minimum = natural = m_placeholderHeight;
}

void AgentTranscriptRowSlot::size_allocate_vfunc(int width, int height, int baseline) {
    if (m_content && m_content->get_visible())
        m_content->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    m_laidOut();
}

} // namespace morvex
