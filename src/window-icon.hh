// SPDX-License-Identifier: BSD-2-Clause
// The window's icon.
#pragma once

#include <gtk/gtk.h>

// The name the window asks the icon theme for.
inline constexpr const char* terminal_icon_name = "utilities-terminal";
// The program's own icon, compiled in: a PNG the build draws from the
// installed SVG at own_icon_size pixels.
inline constexpr const char* own_icon_resource = "/brackenfold/icons/io.github.brackenfold.png";
inline constexpr int own_icon_size = 48;

// Gives `window` the icon theme's "utilities-terminal", and the program's
// own icon where the theme has none (Adwaita 48 dropped its full-colour
// one) or cannot load it. GTK looks the name up again whenever the
// desktop's icon theme changes.
void window_set_terminal_icon(GtkWindow* window);
