#pragma once

#include <gtkmm/widget.h>

namespace morvex {

// Gives its one child the width it is offered up to a limit, at the leading
// edge, and all of the height. It expands both ways itself.
class WidthLimit : public Gtk::Widget {
  public:
    explicit WidthLimit(int limit);
    ~WidthLimit() override;
    WidthLimit(const WidthLimit&) = delete;
    WidthLimit& operator=(const WidthLimit&) = delete;

    void setChild(Gtk::Widget& child);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    int m_limit;
};

} // namespace morvex
