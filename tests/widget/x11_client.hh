// SPDX-License-Identifier: BSD-2-Clause
// Another client of the display a test's window is on, as a window manager
// or a pager is: what it sees and does goes over a connection of its own.
#pragma once

#include "utils.hh"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <stdexcept>

using DisplayPtr = Owned<Display, XCloseDisplay>;

// A connection of its own to the display `window` is on.
inline DisplayPtr connect_beside(GtkWindow* window)
{
        auto own = DisplayPtr{XOpenDisplay(DisplayString(
            gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window)))))};
        if (!own)
                throw std::runtime_error("no connection of its own to the display");
        return own;
}

inline ::Window x_window_of(GtkWindow* window)
{
        return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
}
