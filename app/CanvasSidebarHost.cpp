#include "app/CanvasSidebarHost.h"

namespace morvex {

// Reports the panel width whatever its child would like, and hands the
// child exactly that width and the height it is given.
class CanvasSidebarHost::FixedWidth : public Gtk::Widget {
  public:
    explicit FixedWidth(Gtk::Widget& child) : m_child(child) {
        set_overflow(Gtk::Overflow::HIDDEN);
        add_css_class("morvex-side-panel-frame");
        m_child.set_parent(*this);
    }
    ~FixedWidth() override { m_child.unparent(); }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return Gtk::SizeRequestMode::CONSTANT_SIZE;
    }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = kWidth;
            return;
        }
        // The height is the shell's to give; the content never asks for more.
        minimum = natural = 0;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override {
        int childMinimum = 0, childNatural = 0, ignored = 0;
        m_child.measure(Gtk::Orientation::VERTICAL, width, childMinimum, childNatural, ignored, ignored);
        // A child that cannot get smaller than the window is cut, not squeezed below its minimum.
        m_child.size_allocate(Gtk::Allocation(0, 0, width, std::max(height, childMinimum)), baseline);
    }

  private:
    Gtk::Widget& m_child;
};

CanvasSidebarHost::CanvasSidebarHost(Side side, std::unique_ptr<Gtk::Widget> content)
    : m_side(side), m_content(std::move(content)), m_frame(std::make_unique<FixedWidth>(*m_content)) {
    bool library = side == Side::library;
    add_css_class("morvex-side-panel");
    add_css_class(library ? "library" : "inspector");
    set_name(library ? "library-panel" : "inspector-panel");
    set_transition_type(library ? Gtk::RevealerTransitionType::SLIDE_RIGHT
                                : Gtk::RevealerTransitionType::SLIDE_LEFT);
    set_transition_duration(180);
    set_halign(library ? Gtk::Align::START : Gtk::Align::END);
    set_valign(Gtk::Align::FILL);
    set_vexpand(true);
    set_child(*m_frame);
    set_reveal_child(true);
}

CanvasSidebarHost::~CanvasSidebarHost() {
    unset_child();
}

void CanvasSidebarHost::setShown(bool shown, bool animated) {
    set_transition_duration(animated ? 180 : 0);
    set_reveal_child(shown);
}

} // namespace morvex
