#pragma once

#include <memory>
#include <string>

namespace morvex::test {

// A person's pointer and keys on another process's X display, through the
// display's XTEST extension: the events take the road real ones take, from
// the X server through GDK and GTK. Unavailable without the display or the
// extension's library.
class DisplayInput {
  public:
    explicit DisplayInput(const std::string& display);
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    bool available() const;
    // The largest window shown on the display, its top left corner and size
    // on the screen; false while there is none.
    struct Window {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    bool largestWindow(Window& found);
    // Gives that window the keyboard, as a window manager would on a click.
    bool focusLargestWindow();
    // A click at a point of the screen.
    bool click(int x, int y);
    // Presses at one point of the screen, moves to another on the way a hand would, and lets go.
    bool drag(int fromX, int fromY, int toX, int toY);
    // Turns the wheel by `notches` at a point of the screen: positive down, negative up.
    bool wheel(int x, int y, int notches);
    // One wheel notch with the pointer at a point of the screen: buttons 4
    // and 5 scroll up and down, 6 and 7 left and right.
    bool wheelButton(int x, int y, unsigned int button);
    // Presses and releases the key of X keysym `keysym` ("Right" is 0xff53),
    // with Control held when asked.
    bool tap(unsigned long keysym, bool control = false);

  private:
    struct Library;
    std::unique_ptr<Library> m_library;
};

} // namespace morvex::test
