#pragma once

#include <dlfcn.h>

// Xlib's display, named without Xlib's header and its macros.
struct _XDisplay;

namespace morvex::test {

// The three calls of the X server's XTEST extension that fake a person's
// input, from its library loaded at run time: a machine without it loses
// only the tests that move the pointer or press keys.
class XTestFunctions {
  public:
    XTestFunctions() : m_handle(dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
        if (!m_handle) return;
        fakeMotion = reinterpret_cast<decltype(fakeMotion)>(dlsym(m_handle, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<decltype(fakeButton)>(dlsym(m_handle, "XTestFakeButtonEvent"));
        fakeKey = reinterpret_cast<decltype(fakeKey)>(dlsym(m_handle, "XTestFakeKeyEvent"));
    }
    ~XTestFunctions() {
        if (m_handle) dlclose(m_handle);
    }
    XTestFunctions(const XTestFunctions&) = delete;
    XTestFunctions& operator=(const XTestFunctions&) = delete;

    bool loaded() const { return fakeMotion && fakeButton && fakeKey; }

    int (*fakeMotion)(_XDisplay*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(_XDisplay*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeKey)(_XDisplay*, unsigned int, int, unsigned long) = nullptr;

  private:
    void* m_handle = nullptr;
};

} // namespace morvex::test
