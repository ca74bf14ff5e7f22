// SPDX-License-Identifier: BSD-2-Clause
#include "window-visual.hh"

GdkVisual* window_choose_visual(GtkWindow* window, bool translucent_background)
{
        g_return_val_if_fail(GTK_IS_WINDOW(window), nullptr);
        // A visual is fixed when the window is realized.
        g_return_val_if_fail(!gtk_widget_get_realized(GTK_WIDGET(window)), nullptr);
        auto screen = gtk_window_get_screen(window);
        // Neither composited nor asked for translucency: the window keeps the screen's own visual,
        // and nullptr says so.
        if (!gdk_screen_is_composited(screen) && !translucent_background)
                return nullptr;
        // May be null where the screen has no RGBA visual; then nothing is set.
        auto visual = gdk_screen_get_rgba_visual(screen);
        if (visual)
                gtk_widget_set_visual(GTK_WIDGET(window), visual);
        return visual;
}
