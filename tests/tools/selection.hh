// SPDX-License-Identifier: BSD-2-Clause
// A manager selection's life, shared by the tools that stand in for a
// desktop's managers.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>

// The display, the selection `name` of screen 0 and a window of the tool's
// own to hold it with.
struct ManagerWindow {
        Display* display;
        Atom selection;
        Window window;
};

// Opens the display and makes the window; says why not on standard error,
// under the name `tool`, and returns false when the display cannot be opened.
inline bool open_manager_window(const char* tool, const char* name, ManagerWindow& out)
{
        out.display = XOpenDisplay(nullptr);
        if (!out.display) {
                std::fprintf(stderr, "%s: cannot open display\n", tool);
                return false;
        }
        out.selection = XInternAtom(out.display, name, False);
        out.window = XCreateSimpleWindow(out.display, DefaultRootWindow(out.display), 0, 0, 1,
                                         1, 0, 0, 0);
        return true;
}

// Keeps `owner`, which holds `selection`, until another client takes the
// selection over; then lets the window and the display go.
inline void hold_until_taken(Display* display, Atom selection, Window owner)
{
        XEvent event{};
        for (;;) {
                XNextEvent(display, &event);
                if (event.type == SelectionClear && event.xselectionclear.selection == selection)
                        break;
        }
        XDestroyWindow(display, owner);
        XCloseDisplay(display);
}
