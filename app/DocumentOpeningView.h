#pragma once

#include <filesystem>
#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <sigc++/connection.h>
#include <string>

namespace morvex {

class DocumentOpening;

// What a tab shows over its canvas while a file is read into it: the file's
// name, how far the reading is and a bar that keeps moving, so the person
// sees the window at work. It takes the pointer, so nothing under it is
// edited meanwhile; closing the tab stops the opening.
class DocumentOpeningView : public Gtk::Box {
  public:
    // The reading shown, looked up at every step; null once it ended.
    using OpeningSource = std::function<const DocumentOpening*()>;

    DocumentOpeningView();
    ~DocumentOpeningView() override;
    DocumentOpeningView(const DocumentOpeningView&) = delete;
    DocumentOpeningView& operator=(const DocumentOpeningView&) = delete;

    void show(const std::filesystem::path& file, OpeningSource opening);
    void hide();

    const Gtk::Label& title() const { return m_title; }
    const Gtk::Label& detail() const { return m_detail; }

    // What the detail line says of a reading.
    static std::string describe(const DocumentOpening& opening);

  private:
    bool step();

    OpeningSource m_opening;
    Gtk::Box m_card{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label m_title;
    Gtk::Label m_detail;
    Gtk::ProgressBar m_bar;
    Gtk::Label m_hint;
    sigc::connection m_steps;
};

} // namespace morvex
