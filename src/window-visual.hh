// SPDX-License-Identifier: BSD-2-Clause
// The visual of the window: 32 bits, with alpha, only where it shows.
#pragma once

#include <gtk/gtk.h>

// Gives `window`, not yet realized, the screen's RGBA visual where the
// screen has one and the window can use it: where a compositing manager
// runs, which blends a translucent background with what lies below, or
// where the configuration asks for a translucent background (a compositing
// manager started after the window then shows it as such). Elsewhere a
// 32-bit window shows exactly what a window of the screen's own visual
// shows, but the X server copies every frame of it onto the screen first,
// on the way from every key to its character (bench/RESULTS.md has the
// figure). Returns the visual it set, or none.
GdkVisual* window_choose_visual(GtkWindow* window, bool translucent_background);
