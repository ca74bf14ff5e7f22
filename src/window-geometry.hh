// SPDX-License-Identifier: BSD-2-Clause
// The window's size, decided in one place.
//
// The window is a grid of cells and the room around it. Whatever changes the
// cells (a zoom step, a new font, the desktop's resolution) or the room (a
// permanent scroll bar that comes or goes) reaches this unit, and it alone
// sets the size hints and asks for the window's sizes. The window manager's
// side arrives here too: the window taken into a size of the window
// manager's (maximised, full screen, tiled) and given back, and every size
// the window gets. The arithmetic lives below it, without a widget: the
// zoom's sizes in ZoomGeometry, the hold of a size in SizeHold.
#pragma once

#include "size-hold.hh"
#include "terminal.hh"
#include "utils.hh"
#include "zoom-geometry.hh"

#include <pango/pango.h>

#include <optional>

class WindowGeometry {
public:
        // `terminal` is borrowed: the geometry lives as long as it does.
        explicit WindowGeometry(Terminal* terminal) : m_terminal(terminal) {}
        WindowGeometry(const WindowGeometry&) = delete;
        WindowGeometry& operator=(const WindowGeometry&) = delete;

        // Follows the window's state and sizes, and the terminal's cells.
        void follow();

        // The configuration's font and whether the window manager sizes the
        // window in whole cells. `font_changed`: a reload brought another
        // font; `bar_changed`: it turned a permanent scroll bar on or off.
        // The window keeps its size as closely as whole cells allow, and its
        // grid when the bar comes or goes.
        void configure(const PangoFontDescription* font, bool whole_cells, bool font_changed,
                       bool bar_changed);

        // Sets the terminal's font scale; the window keeps its size as
        // closely as whole cells allow, and the old cells give the old size
        // back.
        void zoom(double scale);

        // Stops waiting for the window; also when the terminal is destroyed
        // (the timer holds it).
        void stop();

        // The terminal's cell size in pixels.
        PixelSize cells() const;
        // The window around the grid, as the size hints describe it.
        GridFrame frame() const;
        // The width around the grid: the terminal's padding and a permanent
        // scroll bar; -1 until the first configuration measures it.
        int base_width() const { return m_base_width; }
        int base_height() const { return m_base_height; }

private:
        GtkWindow* window() const;
        PixelSize window_size() const;
        int measure_base_width(PixelSize cells) const;
        std::optional<PixelSize> decoration() const;
        void update_hints();
        void ask_for(PixelSize size);
        void resize_for_cells(PixelSize size, PixelSize before);
        void cells_changed();
        void stop_fitting();
        void wait_for_window();
        void size_given_back(PixelSize size);
        void hold_ended(SizeHold::End end, PixelSize size);
        void state_changed(const GdkEventWindowState& event);
        void allocated();

        static void cell_size_changed(GtkWidget*, guint, guint, Terminal* terminal) noexcept;
        static gboolean window_state_changed(GtkWindow* window, GdkEventWindowState* event,
                                             Terminal* terminal) noexcept;
        static void window_allocated(GtkWidget* window, GdkRectangle*,
                                     Terminal* terminal) noexcept;
        static void window_realized(GtkWidget* window, Terminal* terminal) noexcept;

        Terminal* m_terminal;
        bool m_whole_cells = true;
        bool m_configured = false;
        int m_base_height = 4; // the style sheet's 2px padding, above and below
        int m_base_width = -1; // measured by the first configuration
        // The width around the grid when the window manager took the size.
        int m_held_base_width = 0;
        // The cells the size hints were last given for.
        std::optional<PixelSize> m_hinted_cells;
        // The decorations they were given around.
        std::optional<PixelSize> m_hinted_decoration;
        // The program's own zoom or new font changes the cells, and sizes
        // the window itself.
        bool m_own_font_change = false;
        ZoomGeometry m_zoom;
        SizeHold m_hold;
        Timer m_timer;
};
