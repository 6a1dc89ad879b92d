#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace morvex {

// The desktop's file panels, limited to ".morvex" documents unless said
// otherwise. Each answers on a later turn of the main loop.

// The chosen files, several allowed; none when cancelled.
void showOpenPanel(Gtk::Window* parent, std::function<void(std::vector<std::filesystem::path>)> done);

// The chosen file, proposing `name` in `folder` (the panel's own choice when
// none); none when cancelled.
void showSavePanel(Gtk::Window* parent, const std::string& name,
                   const std::optional<std::filesystem::path>& folder,
                   std::function<void(std::optional<std::filesystem::path>)> done);

// The chosen place of an HTML file, proposing `name`, offering only HTML
// files; none when cancelled.
void showHTMLSavePanel(Gtk::Window* parent, const std::string& name,
                       std::function<void(std::optional<std::filesystem::path>)> done);

// The chosen place of a PNG image, proposing `name`, offering only PNG
// files; none when cancelled.
void showPNGSavePanel(Gtk::Window* parent, const std::string& name,
                      std::function<void(std::optional<std::filesystem::path>)> done);

// One existing folder, the panel titled with `message` and confirmed with
// `confirm`; no folder can be made from it. None when cancelled.
void showFolderPanel(Gtk::Window* parent, const std::string& message, const std::string& confirm,
                     std::function<void(std::optional<std::filesystem::path>)> done);

// One image file of a type this computer can read; none when cancelled.
void showImageOpenPanel(Gtk::Window* parent, std::function<void(std::optional<std::filesystem::path>)> done);

} // namespace morvex
