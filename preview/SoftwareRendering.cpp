#include "preview/SoftwareRendering.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdk.h>

namespace morvex {

bool isSoftwareRenderer(std::string_view rendererName) {
    for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "lavapipe"})
        if (rendererName.find(software) != std::string_view::npos) return true;
    return false;
}

bool displayRendersInSoftware() {
    static const bool software = [] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return false;
        GError* error = nullptr;
        GdkGLContext* context = gdk_display_create_gl_context(display, &error);
        bool usable = context && gdk_gl_context_realize(context, &error);
        g_clear_error(&error);
        if (!usable) {
            g_clear_object(&context);
            return true;
        }
        // Whoever had a context current (the window's renderer, a web view's
        // own EGL context) gets it back: left without one, their next draw
        // goes wrong and a page waiting on it stops drawing frames.
        GdkGLContext* previous = gdk_gl_context_get_current();
        if (previous) g_object_ref(previous);
        EGLDisplay eglDisplay = eglGetCurrentDisplay();
        EGLContext eglContext = eglGetCurrentContext();
        EGLSurface eglDraw = eglGetCurrentSurface(EGL_DRAW);
        EGLSurface eglRead = eglGetCurrentSurface(EGL_READ);
        gdk_gl_context_make_current(context);
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        bool result = renderer && isSoftwareRenderer(renderer);
        if (previous) {
            gdk_gl_context_make_current(previous);
            g_object_unref(previous);
        } else {
            gdk_gl_context_clear_current();
        }
        if (eglContext != EGL_NO_CONTEXT) eglMakeCurrent(eglDisplay, eglDraw, eglRead, eglContext);
        g_object_unref(context);
        return result;
    }();
    return software;
}

} // namespace morvex
