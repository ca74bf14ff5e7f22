// SPDX-License-Identifier: BSD-2-Clause
// The end of a manager selection's life, shared by the tools that stand in
// for a desktop's managers.
#pragma once

#include <X11/Xlib.h>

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
