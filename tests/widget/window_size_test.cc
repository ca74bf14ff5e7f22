// SPDX-License-Identifier: BSD-2-Clause
// The window's size as the zoom, a reload and the scroll bar change its
// cells, with no window manager: the window always holds whole cells and
// comes back to its start. The end-to-end tests walk the zoom, resize and
// change the resolution on each desktop; these keep what only events fed
// in-process can do.
#include "input_fixture.hh"
#include "x11_client.hh"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the user sees of the window: its size, the terminal's grid and the
// cells. Compared only with the window's own start, never with figures.
struct Shape {
        PixelSize window;
        long columns = 0, rows = 0;
        PixelSize cells;
        friend bool operator==(const Shape&, const Shape&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s)
{
        return out << s.rows << " x " << s.columns << " cells of " << s.cells.width << " x "
                   << s.cells.height << ", " << s.window.width << " x " << s.window.height
                   << " px";
}

enum class Zoom { in, out, reset, wheel_in, wheel_out };

class ZoomTest : public InputTest {
protected:
        Shape shape() const
        {
                Shape s;
                gtk_window_get_size(window, &s.window.width, &s.window.height);
                s.columns = vte_terminal_get_column_count(terminal->vte);
                s.rows = vte_terminal_get_row_count(terminal->vte);
                s.cells = terminal->priv->geometry.cells();
                return s;
        }

        // The window is the base and a whole grid, the terminal's.
        bool whole_cells(const Shape& s) const
        {
                auto base = terminal->priv->geometry.frame().base;
                return s.window.width - base.width == s.columns * s.cells.width &&
                       s.window.height - base.height == s.rows * s.cells.height;
        }

        // The shape once the window has taken the size asked for and the
        // terminal has laid out its grid in it: the display has answered
        // everything sent so far, and nothing is left to handle.
        Shape settled()
        {
                auto display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
                Shape last;
                iterate_until([&] {
                        XSync(display, False);
                        iterate_pending();
                        auto now = shape();
                        auto same = now == last && whole_cells(now);
                        last = now;
                        return same;
                });
                return last;
        }

        void zoom(Zoom step)
        {
                switch (step) {
                case Zoom::in:
                        EXPECT_TRUE(key(GDK_KEY_equal, ctrl));
                        break;
                case Zoom::out:
                        EXPECT_TRUE(key(GDK_KEY_minus, ctrl));
                        break;
                case Zoom::reset:
                        EXPECT_TRUE(key(GDK_KEY_0, ctrl));
                        break;
                case Zoom::wheel_in:
                        EXPECT_TRUE(scroll(GDK_SCROLL_SMOOTH, 0, -1.0, ctrl));
                        break;
                case Zoom::wheel_out:
                        EXPECT_TRUE(scroll(GDK_SCROLL_SMOOTH, 0, 1.0, ctrl));
                        break;
                }
        }
};

// Within half a cell of `size` on each axis, or larger only to keep the
// least grid of 28 x 3 cells.
testing::AssertionResult near(const Shape& shape, PixelSize size)
{
        auto axis = [](int got, int want, int cell, long cells, long least) {
                return 2 * std::abs(got - want) <= cell || (cells == least && got > want);
        };
        if (axis(shape.window.width, size.width, shape.cells.width, shape.columns, 28) &&
            axis(shape.window.height, size.height, shape.cells.height, shape.rows, 3))
                return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << shape << " is not the nearest grid to " << size.width << " x " << size.height
               << " px";
}

struct ZoomWalk {
        const char* name;
        std::vector<Zoom> steps;
};

class ZoomWalks : public ZoomTest, public testing::WithParamInterface<ZoomWalk> {};

// Every step keeps the window as close to its start as whole cells allow;
// back at the start's cells, it is the start again, grid and size. The
// end-to-end tests walk a few steps each way on every desktop; these walk
// to the limits and back, and mix in the wheel, which X11's test device
// cannot turn.
TEST_P(ZoomWalks, EndWhereTheyStarted)
{
        auto start = settled();
        ASSERT_TRUE(whole_cells(start)) << start;
        int step = 0;
        for (auto zoom_step : GetParam().steps) {
                SCOPED_TRACE("step " + std::to_string(++step));
                zoom(zoom_step);
                auto now = settled();
                EXPECT_TRUE(whole_cells(now)) << now;
                EXPECT_TRUE(near(now, start.window));
                if (zoom_step == Zoom::reset) {
                        EXPECT_EQ(now, start);
                }
        }
        EXPECT_EQ(settled(), start);
}

constexpr auto in = Zoom::in, out = Zoom::out, reset = Zoom::reset;
constexpr auto wheel_in = Zoom::wheel_in, wheel_out = Zoom::wheel_out;
INSTANTIATE_TEST_SUITE_P(
    Walks, ZoomWalks,
    testing::Values(
        ZoomWalk{"SevenInSevenOut",
                 {in, in, in, in, in, in, in, out, out, out, out, out, out, out}},
        ZoomWalk{"SevenOutSevenInReset",
                 {out, out, out, out, out, out, out, in, in, in, in, in, in, in, reset}},
        ZoomWalk{"PastTheLimits",
                 {in, in, in, in, in, in, in, in, in, out, out, out, out, out, out, out, out,
                  out, out, out, out, out, out, out, out, in, reset}},
        ZoomWalk{"WheelAndKeys",
                 {wheel_in, wheel_in, in, wheel_out, out, out, wheel_out, wheel_in, reset}}),
    [](auto const& info) { return std::string{info.param.name}; });

// Steps that come faster than the window follows them, as a spun wheel
// gives them: the window takes the size of the last one.
TEST_F(ZoomTest, StepsFasterThanTheWindowFollows)
{
        auto start = settled();
        for (auto step : {in, in, in, out, wheel_in, wheel_in})
                zoom(step);
        auto zoomed = settled();
        EXPECT_TRUE(near(zoomed, start.window));
        for (auto step : {out, wheel_out, in, out, out, out})
                zoom(step);
        EXPECT_EQ(settled(), start);
        for (auto step : {wheel_in, in, reset})
                zoom(step);
        EXPECT_EQ(settled(), start);
}

// A reload by its chord reports, keeps the zoom and with it the way back;
// a reload that brings a new font keeps the zoom too.
TEST_F(ZoomTest, ReloadKeepsTheZoomAndTheWayBack)
{
        auto start = settled();
        zoom(Zoom::in);
        zoom(Zoom::in);
        auto zoomed = settled();
        EXPECT_TRUE(key(GDK_KEY_R, ctrl_shift));
        EXPECT_TRUE(gtk_info_bar_get_revealed(terminal->infobar));
        EXPECT_STREQ(gtk_label_get_text(terminal->infobar_label),
                     "Configuration loaded successfully.");
        EXPECT_EQ(scale(), 1.2 * 1.2);
        EXPECT_EQ(settled(), zoomed);
        zoom(Zoom::reset);
        EXPECT_EQ(settled(), start);

        zoom(Zoom::in);
        write_config("[misc]\nfont=Monospace 10\n");
        EXPECT_TRUE(key(GDK_KEY_R, ctrl_shift));
        EXPECT_EQ(scale(), 1.2);
        EXPECT_EQ(pango_font_description_get_size(vte_terminal_get_font(terminal->vte)),
                  10 * PANGO_SCALE);
}

// A window manager that gives no window another size: it answers each
// request with the size the window has, as the window manager of a tiling
// desktop may. Served over a connection of its own, between the toolkit's
// turns.
class RefusingWindowManager {
public:
        explicit RefusingWindowManager(GtkWindow* window)
            : m_display{connect_beside(window)}, m_window{x_window_of(window)}
        {
                XSelectInput(m_display.get(), DefaultRootWindow(m_display.get()),
                             SubstructureRedirectMask);
                XSync(m_display.get(), False);
        }

        // Answers the requests so far; true if there was one.
        bool serve()
        {
                bool refused = false;
                while (XPending(m_display.get())) {
                        XEvent event;
                        XNextEvent(m_display.get(), &event);
                        if (event.type != ConfigureRequest || event.xconfigurerequest.window != m_window)
                                continue;
                        XWindowAttributes now;
                        XGetWindowAttributes(m_display.get(), m_window, &now);
                        XEvent answer{};
                        answer.xconfigure = {ConfigureNotify, 0, True, m_display.get(), m_window,
                                             m_window, now.x, now.y, now.width, now.height,
                                             now.border_width, None, False};
                        XSendEvent(m_display.get(), m_window, False, StructureNotifyMask, &answer);
                        refused = true;
                }
                XFlush(m_display.get());
                return refused;
        }

private:
        DisplayPtr m_display;
        ::Window m_window;
};

// The increments the window manager reads from the window's size hints.
PixelSize size_increments(GtkWindow* window)
{
        auto gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        auto display = GDK_WINDOW_XDISPLAY(gdk_window);
        XSync(display, False);
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(display, GDK_WINDOW_XID(gdk_window), &hints, &supplied) ||
            !(hints.flags & PResizeInc))
                return {};
        return {hints.width_inc, hints.height_inc};
}

// While the window is on its way to a size of the program's asking, its
// hints ask for no whole cells. A window manager that never gives that size
// must not leave them so: after a while the window is sized in whole cells
// again, the new ones.
TEST_F(ZoomTest, ASizeNeverGivenIsAwaitedOnlyAWhile)
{
        auto start = settled();
        ASSERT_EQ(size_increments(window), start.cells);
        RefusingWindowManager manager{window};
        zoom(Zoom::in);
        bool refused = false;
        PixelSize increments;
        EXPECT_TRUE(iterate_until([&] {
                refused = manager.serve() || refused;
                increments = size_increments(window);
                return refused && increments == terminal->priv->geometry.cells();
        })) << "refused: " << refused << ", increments " << increments.width << " x "
            << increments.height;
        EXPECT_NE(increments, start.cells);
        EXPECT_EQ(shape().window, start.window) << "the window manager gave another size";
}

// Where the desktop has no overlay scrolling, the scroll bar takes room of
// its own. A reload that turns it on or off widens or narrows the window by
// its width, and the grid stays as it was.
class ScrollBarReload : public ZoomTest {
protected:
        void SetUp() override
        {
                ZoomTest::SetUp();
                g_setenv("GTK_OVERLAY_SCROLLING", "0", true);
                write_config("[misc]\nscrollbar=false\n");
                recreate();
        }
        void TearDown() override
        {
                g_unsetenv("GTK_OVERLAY_SCROLLING");
                ZoomTest::TearDown();
        }
        Shape reload_with(const char* text)
        {
                write_config(text);
                EXPECT_TRUE(key(GDK_KEY_R, ctrl_shift));
                return settled();
        }
        int base() const { return terminal->priv->geometry.frame().base.width; }
};

TEST_F(ScrollBarReload, KeepsTheGrid)
{
        auto start = settled();
        auto base_without = base();

        auto with_bar = reload_with("[misc]\nscrollbar=true\n");
        auto bar = base() - base_without;
        EXPECT_GT(bar, 0) << "the permanent bar takes no room";
        EXPECT_TRUE(whole_cells(with_bar)) << with_bar;
        EXPECT_EQ(with_bar.columns, start.columns);
        EXPECT_EQ(with_bar.rows, start.rows);
        EXPECT_EQ(with_bar.window.width, start.window.width + bar);
        EXPECT_EQ(with_bar.window.height, start.window.height);

        // Zooming goes on from the window with its bar.
        zoom(Zoom::in);
        zoom(Zoom::reset);
        EXPECT_EQ(settled(), with_bar);

        EXPECT_EQ(reload_with("[misc]\nscrollbar=false\n"), start);
        EXPECT_EQ(base(), base_without);
}

} // namespace
