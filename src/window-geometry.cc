// SPDX-License-Identifier: BSD-2-Clause
#include "window-geometry.hh"

#include "terminal-private.hh"

#include <chrono>
#include <utility>

namespace {

// Marks the program's own change of the cells for as long as it lives.
class OwnFontChange {
public:
        explicit OwnFontChange(bool& flag) : m_flag(flag), m_was(std::exchange(m_flag, true)) {}
        ~OwnFontChange() { m_flag = m_was; }
        OwnFontChange(const OwnFontChange&) = delete;
        OwnFontChange& operator=(const OwnFontChange&) = delete;

private:
        bool& m_flag;
        bool m_was;
};

// Long enough for the size that follows the state or the request, short
// enough that a user does not zoom or resize before it.
constexpr std::chrono::milliseconds longest_wait_for_window{250};

constexpr auto size_held_states =
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
    GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED |
    GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED;

gboolean lay_out_again(gpointer window) noexcept
{
        g_return_val_if_fail(GTK_IS_WINDOW(window), G_SOURCE_REMOVE);
        gtk_widget_queue_resize_no_redraw(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
}

} // namespace

GtkWindow* WindowGeometry::window() const
{
        return m_terminal->priv->window.get();
}

// Read as GTK counts a window's size: without client-side decorations.
PixelSize WindowGeometry::window_size() const
{
        PixelSize size;
        gtk_window_get_size(window(), &size.width, &size.height);
        return size;
}

PixelSize WindowGeometry::cells() const
{
        auto vte = m_terminal->vte;
        return {int(vte_terminal_get_char_width(vte)), int(vte_terminal_get_char_height(vte))};
}

GridFrame WindowGeometry::frame() const
{
        return {.base = {m_base_width, m_base_height}, .whole_cells = m_whole_cells};
}

// The window's width around the grid: the terminal's padding, and a
// permanent scroll bar. Neither changes with the font, so it is measured
// again only when the scroll bar comes or goes. From the content's own
// width, not the window's: the size the window proposes for itself is no
// wider than the screen, and a large font's eighty columns can be.
int WindowGeometry::measure_base_width(PixelSize cells) const
{
        int width = 0;
        gtk_widget_get_preferred_width(GTK_WIDGET(m_terminal), nullptr, &width);
        return width - int(vte_terminal_get_column_count(m_terminal->vte)) * cells.width;
}

// What GTK adds around the window's content where it draws the window's
// decorations itself (on Wayland, and on X11 when asked to): the title bar
// and the shadows. GTK fits the whole of that to the size hints, but gives
// the window manager, and the program, the content only: gtk_window_get_size
// and gtk_window_resize leave them out. Known once the window is realised,
// when GTK makes its title bar.
std::optional<PixelSize> WindowGeometry::decoration() const
{
        auto widget = GTK_WIDGET(window());
        auto gdk_window = gtk_widget_get_window(widget);
        if (!gdk_window || !gtk_widget_get_realized(widget))
                return std::nullopt;
        auto content = window_size();
        return PixelSize{gdk_window_get_width(gdk_window) - content.width,
                         gdk_window_get_height(gdk_window) - content.height};
}

// The hints describe the window with its decorations, as GTK fits it to
// them: without them counted in, GTK would take the decorations for part of
// the grid and round the window down to whole cells of the rest, and every
// size asked for would lose up to a row and a column.
void WindowGeometry::update_hints()
{
        if (!m_terminal->vte || !m_configured)
                return;
        auto cells = this->cells();
        if (m_base_width == -1)
                m_base_width = measure_base_width(cells);

        auto frame = this->frame();
        auto decoration = this->decoration();
        auto around = decoration.value_or(PixelSize{});
        GdkGeometry hints{};
        hints.base_width = around.width + frame.base.width;
        hints.base_height = around.height + frame.base.height;
        hints.min_width = hints.base_width + frame.min_columns * cells.width;
        hints.min_height = hints.base_height + frame.min_rows * cells.height;
        // Whole cells only for a size of the window's own (see SizeHold),
        // and only around known decorations: before the window is realised,
        // it opens at the size of its grid, which is whole cells anyway.
        auto whole_cells = frame.whole_cells && !m_hold.holding() && decoration;
        hints.width_inc = whole_cells ? cells.width : 0;
        hints.height_inc = whole_cells ? cells.height : 0;
        gtk_window_set_geometry_hints(
            window(), nullptr, &hints,
            GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_BASE_SIZE | GDK_HINT_RESIZE_INC));
        m_hinted_cells = cells;
        m_hinted_decoration = decoration;
}

// Asks for `size`. Until the window has it, the hints ask for no whole
// cells: a window manager fits the window it has to new hints as soon as
// it reads them, before it reads the request that follows them, and the
// terminal would show the program in it a grid of the new cells in the old
// size first. With whole cells of the old size, on the other hand, GTK and
// the window manager would round the request down.
void WindowGeometry::ask_for(PixelSize size)
{
        m_hold.fit(size);
        update_hints();
        // Asked for even when it is the size now: an earlier request may
        // still be on its way, and this one must win.
        gtk_window_resize(window(), size.width, size.height);
        wait_for_window();
}

// Asks for the size for the window at the cells now, which had `size` at
// the cells `before`: as close in pixels as whole cells allow, and back at
// old cells the old size.
void WindowGeometry::resize_for_cells(PixelSize size, PixelSize before)
{
        ask_for(m_zoom.step(size, before, cells(), frame()));
}

void WindowGeometry::stop()
{
        m_timer.reset();
}

// Still on its way to a size asked for: what comes next starts from the
// size it has now.
void WindowGeometry::stop_fitting()
{
        if (!m_hold.held() && m_hold.stop_waiting() != SizeHold::End::none)
                stop();
}

// While the window manager holds the size, the grid follows the new cells
// inside it, and the window is sized for them once it has its own size
// back.
void WindowGeometry::zoom(double scale)
{
        stop_fitting();
        auto size = window_size();
        auto before = cells();
        {
                OwnFontChange own{m_own_font_change};
                vte_terminal_set_font_scale(m_terminal->vte, scale);
        }
        if (m_hold.holding())
                update_hints();
        else
                resize_for_cells(size, before);
}

void WindowGeometry::configure(const PangoFontDescription* font, bool whole_cells,
                               bool font_changed, bool bar_changed)
{
        m_whole_cells = whole_cells;
        m_configured = true;
        PixelSize size, before;
        if (font_changed || bar_changed) {
                stop_fitting();
                size = window_size();
                before = cells();
        }
        {
                OwnFontChange own{m_own_font_change};
                vte_terminal_set_font(m_terminal->vte, font);
        }
        // A permanent scroll bar that comes or goes widens or narrows the
        // window by its width, and the grid stays as it was.
        auto base_change = 0;
        if (bar_changed) {
                auto base = measure_base_width(cells());
                base_change = base - std::exchange(m_base_width, base);
                size.width += base_change;
        }
        // The window size from before the zoom was in cells of the old font,
        // or around another grid: it cannot come back exactly, and the steps
        // start afresh, from the size the window has now.
        if (font_changed || base_change != 0)
                m_zoom.forget();
        // Like a zoom, a new font keeps the window's size as closely as whole
        // cells allow, and the old font gives the old size back: left to GTK,
        // the window would lose up to a cell at every new font.
        if (m_hold.holding())
                update_hints();
        else if (font_changed && cells() != before)
                resize_for_cells(size, before);
        else if (base_change != 0)
                ask_for(size);
        else
                update_hints();
}

// The desktop's resolution or font settings changed the cells. As with a
// zoom, the window keeps its size as closely as whole cells allow, and the
// old cells give the old size back: left to GTK, which fits the window to
// the new hints by rounding down, it would lose up to a cell at every
// change. Before the window is shown, its size follows the grid anyway.
void WindowGeometry::cells_changed()
{
        // The program's own change sets the hints and the size itself.
        if (m_own_font_change)
                return;
        auto before = m_hinted_cells;
        stop_fitting();
        // A hold ends with the window sized for the cells it has then.
        if (!before || *before == cells() || m_hold.holding() ||
            !gtk_widget_get_mapped(GTK_WIDGET(window())))
                update_hints();
        else
                resize_for_cells(window_size(), *before);
}

// The timer is stopped when the terminal is disposed, so it never outlives
// what it works on.
void WindowGeometry::wait_for_window()
{
        m_timer.start(longest_wait_for_window,
                      [this] { hold_ended(m_hold.stop_waiting(), window_size()); });
}

// A zoom during the hold: the size given back is in the cells of before,
// and the window is sized for the new ones. Whole cells only once it has
// that size: asked for at once, GTK would also fit the size given back to
// them and ask for that, and either request could come last.
void WindowGeometry::size_given_back(PixelSize size)
{
        auto before = m_hold.cells();
        // A permanent scroll bar that a reload turned on or off meanwhile:
        // the size given back was the window around the grid without it, or
        // with it.
        auto base_change = m_base_width - m_held_base_width;
        if (cells() == before && base_change == 0) {
                update_hints();
                return;
        }
        size.width += base_change;
        resize_for_cells(size, before);
}

void WindowGeometry::hold_ended(SizeHold::End end, PixelSize size)
{
        if (end == SizeHold::End::none)
                return;
        stop();
        if (end == SizeHold::End::given_back)
                size_given_back(size);
        else
                update_hints();
}

void WindowGeometry::state_changed(const GdkEventWindowState& event)
{
        auto was_holding = m_hold.holding();
        auto was_held = m_hold.held();
        auto size = window_size();
        auto held = (event.new_window_state & size_held_states) != 0;
        auto end = m_hold.state_changed(held, size, cells());
        if (!was_held && m_hold.held())
                m_held_base_width = m_base_width;
        if (end != SizeHold::End::none)
                hold_ended(end, size);
        else if (m_hold.giving_back())
                wait_for_window();
        else if (m_hold.holding() != was_holding)
                update_hints();
}

// Read as the zoom reads it, not off the configure event: with client-side
// decorations (Wayland) that event counts their shadows in.
void WindowGeometry::allocated()
{
        auto size = window_size();
        auto end = m_hold.resized(size);
        hold_ended(end, size);
        // Maximised or full screen, GTK draws no shadows, or no decorations
        // at all; a theme may draw other shadows for a window without the
        // focus.
        auto new_decoration = decoration() != m_hinted_decoration;
        if (end == SizeHold::End::none && new_decoration)
                update_hints();
        // GTK hands new hints and sizes to the window manager when it next
        // lays the window out. Asked for while it allocates the window, as
        // now, that layout can be lost (its allocation clears the window's
        // flag for it afterwards): under openbox the hints of whole cells
        // then stayed unsent until something else changed. Asked for
        // afterwards, it happens.
        if (end != SizeHold::End::none || new_decoration)
                g_idle_add_full(G_PRIORITY_HIGH_IDLE, lay_out_again, g_object_ref(window()),
                                g_object_unref);
}

// Zooms, new fonts and the desktop's resolution change the cells: the
// window manager must size the window in whole cells of the new size.
void WindowGeometry::cell_size_changed(GtkWidget*, guint, guint, Terminal* terminal) noexcept
{
        g_return_if_fail(BRACKENFOLD_IS_TERMINAL(terminal));
        guard_exceptions("cell_size_changed",
                         [&] { terminal->priv->geometry.cells_changed(); });
}

gboolean WindowGeometry::window_state_changed(GtkWindow*, GdkEventWindowState* event,
                                              Terminal* terminal) noexcept
{
        g_return_val_if_fail(event != NULL, false);
        g_return_val_if_fail(BRACKENFOLD_IS_TERMINAL(terminal), false);
        guard_exceptions("window_state_changed",
                         [&] { terminal->priv->geometry.state_changed(*event); });
        return false;
}

void WindowGeometry::window_allocated(GtkWidget* window, GdkRectangle*,
                                      Terminal* terminal) noexcept
{
        g_return_if_fail(GTK_IS_WINDOW(window));
        g_return_if_fail(BRACKENFOLD_IS_TERMINAL(terminal));
        guard_exceptions("window_allocated", [&] { terminal->priv->geometry.allocated(); });
}

// GTK has made its decorations, and is about to size the window for the
// first time.
void WindowGeometry::window_realized(GtkWidget*, Terminal* terminal) noexcept
{
        g_return_if_fail(BRACKENFOLD_IS_TERMINAL(terminal));
        guard_exceptions("window_realized", [&] { terminal->priv->geometry.update_hints(); });
}

void WindowGeometry::follow()
{
        g_signal_connect_object(m_terminal->vte, "char-size-changed",
                                G_CALLBACK(cell_size_changed), m_terminal, GConnectFlags(0));
        auto window = this->window();
        g_signal_connect_object(window, "window-state-event", G_CALLBACK(window_state_changed),
                                m_terminal, GConnectFlags(0));
        g_signal_connect_object(window, "size-allocate", G_CALLBACK(window_allocated),
                                m_terminal, G_CONNECT_AFTER);
        g_signal_connect_object(window, "realize", G_CALLBACK(window_realized), m_terminal,
                                G_CONNECT_AFTER);
}
