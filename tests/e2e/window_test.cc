// SPDX-License-Identifier: BSD-2-Clause
// The window as users meet it, on X11 with no window manager and under
// openbox, and on Wayland (weston): it opens at its grid and stays so,
// zooming keeps its size and Control+0 gives it back exactly, so do a new
// font and a new resolution, resizes land on whole cells, a maximised or
// full-screen window comes back to its size, zoomed or not, and the
// program in the terminal is told of each new grid once. A bell asks for
// attention and the window manager can close it. Sizes are compared with
// the window's own start, never with figures: other fonts make other cells.
#include "harness.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

enum class Desktop { bare_x11, openbox, headless_weston, weston };

std::string desktop_name(const testing::TestParamInfo<Desktop>& info)
{
        switch (info.param) {
        case Desktop::bare_x11:
                return "WithoutWindowManager";
        case Desktop::openbox:
                return "UnderOpenbox";
        case Desktop::headless_weston:
                return "OnHeadlessWeston";
        case Desktop::weston:
                return "OnWeston";
        }
        return "";
}

bool on_wayland(Desktop desktop)
{
        return desktop == Desktop::headless_weston || desktop == Desktop::weston;
}

// What the user sees: the window's size, the grid the child's terminal
// has, and the cells the window is sized in. Where the window manager is
// given no cells (Wayland, a held size), they are read off the least
// size, 28 x 3 of them around the window's base, which the window asks for
// whether it asks for whole cells or not.
struct Shape {
        WindowSize window;
        int rows = -1, columns = -1;
        WindowSize base;  // the window around the grid
        WindowSize cells; // from the least size
        // The increments the window manager is given: on X11 the cells, or
        // 0 x 0 while its size is held; -1 where none reach it (Wayland).
        WindowSize inc;

        // The window is the base and a whole grid, the child's, of its
        // cells, and the window manager sizes it in them.
        bool whole_cells() const
        {
                return cells.width > 0 && cells.height > 0 &&
                       window.width - base.width == columns * cells.width &&
                       window.height - base.height == rows * cells.height &&
                       (inc.width < 0 || inc == cells);
        }
        bool operator==(const Shape& o) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s)
{
        return out << s.rows << " x " << s.columns << " cells, " << s.window.width << " x "
                   << s.window.height << " px (cells of " << s.cells.width << " x "
                   << s.cells.height << " around " << s.base.width << " x " << s.base.height
                   << ", increments " << s.inc.width << " x " << s.inc.height << ")";
}

// Within half a cell of `size` on each axis, or larger only to keep the
// least grid of 28 x 3 cells.
testing::AssertionResult near(const Shape& shape, WindowSize size)
{
        auto axis = [](int got, int want, int cell, int cells, int least) {
                return 2 * std::abs(got - want) <= cell || (cells == least && got > want);
        };
        if (shape.whole_cells() &&
            axis(shape.window.width, size.width, shape.cells.width, shape.columns, 28) &&
            axis(shape.window.height, size.height, shape.cells.height, shape.rows, 3))
                return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << shape << " is not the nearest whole grid to " << size.width << " x "
               << size.height << " px";
}

enum class Zoom { in, out, reset };

// What a chord of the tests does.
Zoom zoom_of(const std::string& chord)
{
        for (auto in : {"ctrl+equal", "ctrl+plus", "ctrl+KP_Add", "ctrl+wheel-up"})
                if (chord == in)
                        return Zoom::in;
        for (auto out : {"ctrl+minus", "ctrl+KP_Subtract", "ctrl+wheel-down"})
                if (chord == out)
                        return Zoom::out;
        return Zoom::reset;
}

// The lines of `text` from the `from`th on.
std::vector<std::string> lines_from(const std::string& text, size_t from)
{
        std::vector<std::string> lines;
        std::istringstream in{text};
        size_t n = 0;
        for (std::string line; std::getline(in, line); ++n)
                if (n >= from)
                        lines.push_back(line);
        return lines;
}

// A terminal whose child reports every grid it is told of and records the
// keys it gets.
class Window : public testing::TestWithParam<Desktop> {
protected:
        void SetUp() override
        {
                auto desktop = GetParam();
                if (desktop == Desktop::openbox) {
                        wm.emplace();
                        ASSERT_EQ(wm->failure(), "");
                }
                if (on_wayland(desktop)) {
                        weston.emplace(desktop == Desktop::weston ? Weston::Backend::x11
                                                                  : Weston::Backend::headless);
                        ASSERT_EQ(weston->failure(), "");
                }
                app.emplace(std::vector<std::string>{
                    "sh", "-c",
                    "echo $$ > \"$0.pid\"; stty raw -echo; \"$2\" \"$0\" & exec cat > \"$1\"",
                    grids, record, std::getenv("WINCH_LOG")},
                    environment());
                if (on_wayland(desktop)) {
                        protocol.emplace(app->err_path());
                        ASSERT_TRUE(wait_until([&] {
                                protocol->update();
                                return !app->running() || protocol->geometry().width > 0;
                        })) << app->err();
                        ASSERT_TRUE(app->running()) << app->err();
                } else {
                        window = app->wait_for_window();
                        ASSERT_NE(window, 0u) << app->err();
                }
                if (wm) {
                        ASSERT_TRUE(wm->manages(window));
                }
                if (desktop == Desktop::weston) {
                        ASSERT_TRUE(focused()) << weston->log();
                }
                if (on_wayland(desktop)) {
                        ASSERT_TRUE(find_wayland_base());
                }
                start = settled();
                ASSERT_TRUE(start.whole_cells()) << start;
        }

        // What the terminal runs with.
        virtual std::map<std::string, std::string> environment() const
        {
                std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", dir.file("config")}};
                if (weston) {
                        env.merge(weston->client_environment());
                        env["WAYLAND_DEBUG"] = "client";
                        // A headless weston offers no input devices, and GTK
                        // reports its missing seat as failed preconditions
                        // of its own.
                        if (GetParam() == Desktop::headless_weston)
                                env["G_DEBUG"] = "";
                }
                return env;
        }

        // Writes the configuration file the terminal reads.
        void write_config(const std::string& text)
        {
                g_mkdir_with_parents(dir.file("config/brackenfold").c_str(), 0700);
                write_file(dir.file("config/brackenfold/config"), text);
        }

        void TearDown() override
        {
                if (!app)
                        return;
                // A Wayland window is closed by its compositor's decorations
                // or keys, which weston lacks here: the program ends with its
                // child instead.
                if (weston && app->running())
                        kill(-std::stoi(read_file(grids + ".pid")), SIGTERM);
                else if (window && app->running())
                        close_window(window);
                EXPECT_EQ(app->wait_exit(), 0) << app->err();
        }

        // Weston gives a new window the keyboard focus once it has shown it,
        // but not always when its shell was still starting; a click into
        // the window gives it. A key typed before is lost. The middle of
        // weston's screen is where it places a window at its first size.
        bool focused()
        {
                for (int tries = 0; tries < 10; ++tries) {
                        if (tries > 0) {
                                weston->refocus();
                                point_at(Weston::middle());
                                weston->click();
                        }
                        weston->send_keys({"s"});
                        if (wait_until([&] { return count(read_file(record), "s") > 0; }, 1.0))
                                return true;
                }
                return false;
        }

        // On Wayland no one outside the program reads its base; it is found
        // at the start, when the window is the whole grid, from the window
        // and its least size (28 x 3 cells around the base).
        testing::AssertionResult find_wayland_base()
        {
                WindowSize window, least;
                int rows = -1, columns = -1;
                wait_until([&] {
                        protocol->update();
                        auto now = protocol->geometry();
                        auto now_least = protocol->min_size();
                        auto grid = last_grid();
                        auto same = now == window && now_least == least &&
                                    grid == std::pair{rows, columns};
                        window = now;
                        least = now_least;
                        std::tie(rows, columns) = grid;
                        return same && columns > 28 && rows > 3;
                });
                if (columns <= 28 || rows <= 3 || (window.width - least.width) % (columns - 28) ||
                    (window.height - least.height) % (rows - 3))
                        return testing::AssertionFailure()
                               << "a window of " << window.width << " x " << window.height
                               << " px at least " << least.width << " x " << least.height
                               << " is no whole grid of " << rows << " x " << columns;
                WindowSize cells{(window.width - least.width) / (columns - 28),
                                 (window.height - least.height) / (rows - 3)};
                wayland_base = {least.width - 28 * cells.width, least.height - 3 * cells.height};
                return testing::AssertionSuccess();
        }

        // The grid the child was told of last.
        std::pair<int, int> last_grid() const
        {
                auto lines = lines_from(read_file(grids), 0);
                int rows = -1, columns = -1;
                if (!lines.empty())
                        std::istringstream{lines.back()} >> rows >> columns;
                return {rows, columns};
        }

        // Every grid the child was told of, from the start.
        std::vector<std::string> told() const { return lines_from(read_file(grids), 0); }

        WindowSize least_size()
        {
                if (!protocol)
                        return {size_hints(window).min_width, size_hints(window).min_height};
                protocol->update();
                return protocol->min_size();
        }

        Shape shape()
        {
                Shape s;
                std::tie(s.rows, s.columns) = last_grid();
                if (protocol) {
                        protocol->update();
                        s.window = protocol->geometry();
                        s.base = wayland_base;
                        // GTK asks for a least size of its own where the
                        // window's is less than its title bar and the
                        // terminal's least size: a whole grid tells the
                        // cells too.
                        auto least = protocol->min_size();
                        auto axis = [](int size, int base, int cells, int least_cells) {
                                return cells > 0 && (size - base) % cells == 0
                                           ? (size - base) / cells
                                           : least_cells;
                        };
                        s.cells = {axis(s.window.width, s.base.width, s.columns,
                                        (least.width - s.base.width) / 28),
                                   axis(s.window.height, s.base.height, s.rows,
                                        (least.height - s.base.height) / 3)};
                        return s;
                }
                s.window = window_size(window);
                auto hints = size_hints(window);
                s.base = {hints.base_width, hints.base_height};
                s.inc = {hints.inc_width, hints.inc_height};
                // The least size is GTK's own where the window's is less
                // than the terminal's least size: the increments tell the
                // cells where there are any.
                if (s.inc.width > 0 && s.inc.height > 0)
                        s.cells = s.inc;
                else
                        s.cells = {(hints.min_width - hints.base_width) / 28,
                                   (hints.min_height - hints.base_height) / 3};
                return s;
        }

        // The shape once the window and the child agree on whole cells (or,
        // for a size the window manager holds, on any size) and stay so for
        // a few looks: a window manager may pass through other sizes on its
        // way.
        Shape settled(bool whole_cells = true)
        {
                Shape last;
                int same = 0;
                wait_until(
                    [&] {
                            auto now = shape();
                            same = now == last && (now.whole_cells() || !whole_cells)
                                       ? same + 1
                                       : 0;
                            last = now;
                            return same >= 3;
                    },
                    5.0);
                return last;
        }

        // Waits until the window asks for a least size other than `before`:
        // its cells changed. The least size is there when no whole cells
        // are asked for too.
        testing::AssertionResult cells_changed_from(WindowSize before)
        {
                if (wait_until([&] { return least_size() != before; }))
                        return testing::AssertionSuccess();
                return testing::AssertionFailure() << "the cells did not change";
        }

        void send_keys(const std::vector<std::string>& keys)
        {
                if (weston)
                        weston->send_keys(keys);
                else
                        ::send_keys(window, keys);
        }

        // The child was told of the grid it has now once, or, if the grid
        // did not change, not at all, since the `from`th grid it was told of.
        testing::AssertionResult told_once(size_t from, const Shape& before, const Shape& now)
        {
                auto lines = lines_from(read_file(grids), from);
                auto grid = std::to_string(now.rows) + " " + std::to_string(now.columns);
                auto changed = now.rows != before.rows || now.columns != before.columns;
                if (lines == (changed ? std::vector{grid} : std::vector<std::string>{}))
                        return testing::AssertionSuccess();
                auto failure = testing::AssertionFailure()
                               << "from " << before.rows << " " << before.columns
                               << " the child was told of " << lines.size() << " grids:";
                for (auto const& line : lines)
                        failure << " (" << line << ")";
                return failure;
        }

        // Presses `chord` (or, on weston, turns the wheel with Control:
        // "ctrl+wheel-up", "ctrl+wheel-down") and waits until the program
        // has handled it (the key after it has reached the child) and, if
        // the zoom level changed, has handed the new cells to the window
        // manager. The child is told of the new grid once.
        Shape press(const std::string& chord, bool whole_cells = true)
        {
                auto in = zoom_of(chord) == Zoom::in;
                auto out = zoom_of(chord) == Zoom::out;
                auto next = in ? std::min(level + 1, 7) : out ? std::max(level - 1, -7) : 0;
                auto before = shape();
                auto least = least_size();
                auto grids_before = told().size();
                if (chord.starts_with("ctrl+wheel")) {
                        point_at(Weston::middle());
                        weston->control_wheel(in);
                        send_keys({"x"});
                } else {
                        send_keys({chord, "x"});
                }
                auto pressed = size_t(++presses);
                EXPECT_TRUE(wait_until([&] { return count(read_file(record), "x") == pressed; }))
                    << chord << " was not handled: the child got "
                    << testing::PrintToString(read_file(record)) << " for " << pressed
                    << " presses";
                if (next != level) {
                        EXPECT_TRUE(cells_changed_from(least)) << "with " << chord;
                }
                level = next;
                auto now = settled(whole_cells);
                EXPECT_TRUE(told_once(grids_before, before, now)) << "with " << chord;
                return now;
        }


        // The user sets the font (none: the default) and reloads; waits until
        // the window manager has the new cells. The child is told of the new
        // grid once.
        Shape use_font(const std::string& font)
        {
                auto before = shape();
                auto least = least_size();
                auto grids_before = told().size();
                write_config(font.empty() ? "[misc]\n" : "[misc]\nfont=" + font + "\n");
                app->send_signal(SIGUSR1);
                EXPECT_TRUE(cells_changed_from(least)) << "with " << font;
                auto now = settled();
                EXPECT_TRUE(told_once(grids_before, before, now)) << "with " << font;
                return now;
        }

        // Moves weston's pointer to `where` on its screen; waits until
        // weston has told the window that it is on it, unless it told it
        // so for that spot before (weston tells nothing new then). Seen
        // here: a pointer that came back into weston's screen, now and
        // then, reached no window; once more, it did.
        void point_at(WindowSize where)
        {
                auto told = [&, reports = protocol->pointer_reports()] {
                        protocol->update();
                        return protocol->pointer_reports() > reports;
                };
                for (int tries = 0; tries < 3; ++tries) {
                        weston->point_at(where);
                        if (pointed == where || wait_until(told, 2.0)) {
                                pointed = where;
                                return;
                        }
                }
                ADD_FAILURE() << "the pointer at " << where.width << ", " << where.height
                              << " of weston's screen is not on the window";
        }

        // The user drags the window to `size`, or asks the window manager to.
        // On weston the user drags the window's corner, which GTK draws:
        // it is found from where weston tells the window the pointer is on
        // it.
        Shape resize(WindowSize size)
        {
                auto before = shape().window;
                if (weston) {
                        auto middle = Weston::middle();
                        point_at(middle);
                        // Just past the window's corner, on the shadow, where
                        // GTK takes a drag for a resize.
                        auto on_window = protocol->pointer();
                        auto offset = protocol->geometry_offset();
                        point_at({middle.width - on_window.width + offset.width + before.width + 3,
                                  middle.height - on_window.height + offset.height +
                                      before.height + 3});
                        weston->drag(size.width - before.width, size.height - before.height);
                        pointed.reset();
                } else {
                        run({"xdotool", "windowsize", std::to_string(window),
                             std::to_string(size.width), std::to_string(size.height)});
                }
                EXPECT_TRUE(wait_until([&] { return shape().window != before; }));
                return settled();
        }

        // Walks `chords` and checks every step against `anchor`, the size
        // before the first of them; Control+0 must give `back` exactly.
        void walk(const std::vector<std::string>& chords, WindowSize anchor, const Shape& back)
        {
                for (auto const& chord : chords) {
                        auto now = press(chord);
                        if (zoom_of(chord) == Zoom::reset)
                                EXPECT_EQ(now, back) << "after " << chord;
                        else
                                EXPECT_TRUE(near(now, anchor)) << "after " << chord;
                }
        }

        TempDir dir;
        std::string grids = dir.file("grids");
        std::string record = dir.file("record");
        std::optional<WindowManager> wm;
        std::optional<Weston> weston;
        std::optional<Brackenfold> app;
        std::optional<ProtocolLog> protocol;
        WindowSize wayland_base;
        // Where on weston's screen the window was last told the pointer is.
        std::optional<WindowSize> pointed;
        unsigned long window = 0;
        Shape start;
        int presses = 0;
        int level = 0; // zoom steps away from the normal size
};

// The window opens at the grid of eighty columns by twenty-four rows, and
// the child is never told of another: the window was its size from the
// start.
TEST_P(Window, OpensAtItsGridAndStaysSo)
{
        EXPECT_EQ(start.columns, 80);
        EXPECT_EQ(start.rows, 24);
        EXPECT_EQ(told(), std::vector<std::string>{"24 80"});
}

// A new font keeps the window's size as closely as whole cells allow, and
// trying fonts does not walk it smaller: back at the first font, it has the
// grid it started with, give or take a row or a column.
TEST_P(Window, NewFontsKeepItsSize)
{
        auto previous = start;
        for (std::string font : {"Monospace 16", "Monospace 8", "", "Monospace 13", "",
                                 "Monospace 16", ""}) {
                SCOPED_TRACE(font.empty() ? "the default font" : font);
                auto now = use_font(font);
                EXPECT_TRUE(near(now, previous.window)) << "from " << previous;
                if (font.empty()) {
                        EXPECT_LE(std::abs(now.rows - start.rows), 1) << now << " from " << start;
                        EXPECT_LE(std::abs(now.columns - start.columns), 1)
                            << now << " from " << start;
                }
                previous = now;
        }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Window,
                         testing::Values(Desktop::bare_x11, Desktop::openbox,
                                         Desktop::headless_weston, Desktop::weston),
                         desktop_name);

// Where keys can be typed: weston's headless backend has no keyboard.
class KeyedWindow : public Window {};

// Zoom in, out and back: at every step the window keeps its size as
// closely as whole cells allow, and Control+0 gives back the start.
TEST_P(KeyedWindow, ZoomWalksEndWhereTheyStarted)
{
        // Two steps in and back, three times one, twice one out.
        walk({"ctrl+equal", "ctrl+equal", "ctrl+0", "ctrl+equal", "ctrl+0", "ctrl+equal",
              "ctrl+0", "ctrl+equal", "ctrl+0", "ctrl+minus", "ctrl+0", "ctrl+minus", "ctrl+0"},
             start.window, start);
        walk({"ctrl+equal", "ctrl+0", "ctrl+minus", "ctrl+0"}, start.window, start);
        walk({"ctrl+equal", "ctrl+equal", "ctrl+equal", "ctrl+minus", "ctrl+minus", "ctrl+minus",
              "ctrl+0"},
             start.window, start);
        // The keypad's keys, and "+" (Shift and "=" here), as the others.
        walk({"ctrl+plus", "ctrl+KP_Add", "ctrl+KP_Subtract", "ctrl+KP_0", "ctrl+KP_Subtract",
              "ctrl+KP_Add", "ctrl+plus", "ctrl+0"},
             start.window, start);
        // Seven steps each way in a mixed order never pass a limit.
        walk({"ctrl+minus", "ctrl+equal", "ctrl+equal", "ctrl+minus", "ctrl+equal", "ctrl+equal",
              "ctrl+minus", "ctrl+minus", "ctrl+equal", "ctrl+minus", "ctrl+equal", "ctrl+minus",
              "ctrl+equal", "ctrl+minus"},
             start.window, start);
        EXPECT_EQ(shape(), start);
        walk({"ctrl+0"}, start.window, start);
}

// A resize lands on whole cells, zoomed or not; after one, zooming starts
// from the user's size and Control+0 gives the grid of that size.
TEST_P(KeyedWindow, ResizesLandOnWholeCellsAndZoomStartsFromThem)
{
        auto odd = [](const Shape& s) {
                return WindowSize{s.window.width + s.cells.width / 2 + 37,
                                  s.window.height + s.cells.height / 2 + 29};
        };
        auto resized = resize(odd(start));
        EXPECT_TRUE(resized.whole_cells()) << resized;
        EXPECT_NE(resized.window, start.window);

        auto zoomed = press("ctrl+equal");
        EXPECT_TRUE(near(zoomed, resized.window));
        auto user = resize(odd(zoomed));
        EXPECT_TRUE(user.whole_cells()) << user;

        auto reset = press("ctrl+0");
        EXPECT_TRUE(near(reset, user.window));
        EXPECT_EQ(reset.cells, start.cells);
        // Back at the cells of the user's size: that size exactly.
        EXPECT_EQ(press("ctrl+equal"), user);
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyedWindow,
                         testing::Values(Desktop::bare_x11, Desktop::openbox, Desktop::weston),
                         desktop_name);

// Where the wheel can be turned: a wheel on X11's test device gives GTK no
// deltas, which zoom nothing.
class WheelWindow : public Window {};

// Steps of the wheel and of the keys, mixed: every one is a zoom step like
// the others, and Control+0 gives back the start.
TEST_P(WheelWindow, ZoomWalksEndWhereTheyStarted)
{
        walk({"ctrl+wheel-up", "ctrl+wheel-up", "ctrl+0", "ctrl+wheel-down", "ctrl+equal",
              "ctrl+wheel-down", "ctrl+wheel-down", "ctrl+minus", "ctrl+wheel-up", "ctrl+0"},
             start.window, start);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WheelWindow, testing::Values(Desktop::weston),
                         desktop_name);

// What only X11 lets the tests do: change the screen's resolution as a
// settings daemon does.
class X11Window : public Window {};

// The desktop's settings daemon changes the screen's resolution, as its
// scaling slider does: the window keeps its size as closely as whole cells
// allow, and back at the first resolution it is the start again.
TEST_P(X11Window, NewResolutionsKeepItsSize)
{
        auto tool = std::getenv("XSETTINGS");
        ASSERT_NE(tool, nullptr) << "XSETTINGS names the settings daemon of the tests";
        std::optional<Process> daemon;
        // Each daemon takes over from the one before it, as a restarted
        // desktop session's does.
        auto use_dpi = [&](int dpi) {
                auto before = least_size();
                daemon.emplace(std::vector<std::string>{tool, std::to_string(dpi * 1024)});
                EXPECT_TRUE(cells_changed_from(before)) << "at " << dpi << " dpi";
                return settled();
        };
        // The first one gives the screen's own resolution.
        daemon.emplace(std::vector<std::string>{tool, std::to_string(96 * 1024)});
        ASSERT_EQ(settled(), start) << "this screen is not at 96 dpi";
        for (int dpi : {120, 144, 72, 96, 110, 96}) {
                SCOPED_TRACE(std::to_string(dpi) + " dpi");
                auto now = use_dpi(dpi);
                EXPECT_TRUE(near(now, start.window));
                if (dpi == 96) {
                        EXPECT_EQ(now, start);
                }
        }
        EXPECT_GT(press("ctrl+equal").cells.width, start.cells.width);
        EXPECT_EQ(press("ctrl+0"), start);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11Window,
                         testing::Values(Desktop::bare_x11, Desktop::openbox), desktop_name);

// The grid is as large as the window holds in its cells: the child sees
// all of a size the window manager gave it.
bool fills(const Shape& s)
{
        return s.cells.width > 0 && s.cells.height > 0 &&
               s.columns == (s.window.width - s.base.width) / s.cells.width &&
               s.rows == (s.window.height - s.base.height) / s.cells.height;
}

// How the window manager is asked to hold the window's size: through the
// window's state on X11, by weston's own keys (which take it and give it
// back in turn).
struct Hold {
        const char* name;
        std::vector<std::string> states;
        const char* weston_key;
};

const Hold maximised{"maximised", {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, "super+shift+m"};
const Hold full_screen{"full screen", {"FULLSCREEN"}, "super+shift+f"};

// Maximised or full screen, the window has the size its window manager
// gives it, so there is one only under openbox and weston.
class HeldWindow : public Window {
protected:
        // The window manager takes the window's size, or gives it back.
        Shape hold(const Hold& kind, bool take)
        {
                auto before = shape().window;
                if (weston)
                        weston->send_keys({kind.weston_key});
                else
                        set_window_state(window, take, kind.states);
                EXPECT_TRUE(wait_until([&] { return shape().window != before; }))
                    << "the window manager did not " << (take ? "take" : "give back")
                    << " the size";
                // A held size need not be whole cells.
                return settled(!take);
        }

        // GTK draws no title bar on a full-screen window: on Wayland, where
        // the base counts the title bar in, the tests would read the cells
        // wrong.
        std::vector<Hold> holds() const
        {
                if (weston)
                        return {maximised};
                return {maximised, full_screen};
        }
};

// Maximised or full screen and back, the window gets the size it had. A zoom
// meanwhile changes the grid inside the held size, and the size it comes
// back to is the old one in whole new cells, with Control+0 the old shape.
TEST_P(HeldWindow, ComesBackToItsSizeAndZoomsTheGridInside)
{
        for (auto const& kind : holds()) {
                SCOPED_TRACE(kind.name);
                auto free = shape();
                auto held = hold(kind, true);
                EXPECT_TRUE(fills(held)) << held;
                EXPECT_EQ(hold(kind, false), free);

                held = hold(kind, true);
                for (auto chord : {"ctrl+equal", "ctrl+equal", "ctrl+minus"}) {
                        auto now = press(chord, false);
                        EXPECT_EQ(now.window, held.window) << "after " << chord;
                        EXPECT_TRUE(fills(now)) << now << " after " << chord;
                        EXPECT_NE(now.columns, held.columns) << "after " << chord;
                }
                auto back = hold(kind, false);
                EXPECT_TRUE(near(back, free.window)) << "after a zoom";
                EXPECT_EQ(press("ctrl+0"), free);
        }
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeldWindow,
                         testing::Values(Desktop::openbox, Desktop::weston), desktop_name);

// Where the desktop has no overlay scrolling, the scroll bar takes room of
// its own: the window around the grid changes when a reload turns it on or
// off.
class PermanentBarWindow : public HeldWindow {
protected:
        void SetUp() override
        {
                write_config("[misc]\nscrollbar=false\n");
                HeldWindow::SetUp();
        }
        std::map<std::string, std::string> environment() const override
        {
                auto env = HeldWindow::environment();
                env["GTK_OVERLAY_SCROLLING"] = "0";
                return env;
        }
        // Reloads with the bar on or off; waits until the window manager
        // has the new window around the grid.
        Shape reload_with_bar(bool bar, bool whole_cells = true)
        {
                auto before = shape().base;
                write_config(bar ? "[misc]\nscrollbar=true\n" : "[misc]\nscrollbar=false\n");
                app->send_signal(SIGUSR1);
                EXPECT_TRUE(wait_until([&] { return shape().base != before; }))
                    << "the bar changed nothing";
                return settled(whole_cells);
        }
};

// The bar widens or narrows the window by its width and the grid stays;
// turned on while the window manager holds the size, the window comes back
// with the grid it had and the bar beside it.
TEST_P(PermanentBarWindow, AReloadKeepsTheGrid)
{
        auto with_bar = reload_with_bar(true);
        auto bar = with_bar.base.width - start.base.width;
        EXPECT_GT(bar, 0);
        EXPECT_EQ(with_bar.columns, start.columns);
        EXPECT_EQ(with_bar.rows, start.rows);
        EXPECT_EQ(with_bar.window, (WindowSize{start.window.width + bar, start.window.height}));
        EXPECT_EQ(reload_with_bar(false), start);

        hold(maximised, true);
        reload_with_bar(true, false);
        EXPECT_EQ(hold(maximised, false), with_bar);
        hold(maximised, true);
        reload_with_bar(false, false);
        EXPECT_EQ(hold(maximised, false), start);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PermanentBarWindow, testing::Values(Desktop::openbox),
                         desktop_name);

bool demands_attention(unsigned long window)
{
        return xprop(window, {"_NET_WM_STATE"}).find("_NET_WM_STATE_DEMANDS_ATTENTION") !=
               std::string::npos;
}

bool urgent(unsigned long window)
{
        return xprop(window, {"WM_HINTS"}).find("urgency hint bit is set") != std::string::npos;
}

// openbox passes the focus to the newest window: the bell rings in one
// the user is not looking at.
TEST(UnderOpenbox, BellInABackgroundWindowDemandsAttention)
{
        WindowManager wm;
        ASSERT_EQ(wm.failure(), "");
        TempDir dir;
        auto ring = dir.file("ring");
        Brackenfold ringing{{"sh", "-c",
                             "while [ ! -e \"$0\" ]; do sleep 0.05; done; printf '\\a'; "
                             "exec sleep 1000",
                             ring}};
        auto window = ringing.wait_for_window();
        ASSERT_NE(window, 0u) << ringing.err();
        ASSERT_TRUE(wm.manages(window));
        Brackenfold front{{"sleep", "1000"}};
        auto front_window = front.wait_for_window();
        ASSERT_NE(front_window, 0u) << front.err();
        ASSERT_TRUE(wm.manages(front_window));
        auto active = take_text(g_strdup_printf("window id # 0x%lx", front_window));
        ASSERT_TRUE(wait_until([&] {
                return run({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).find(active) !=
                       std::string::npos;
        }));
        EXPECT_FALSE(urgent(window));
        EXPECT_FALSE(demands_attention(window));

        write_file(ring, "");
        EXPECT_TRUE(wait_until([&] { return urgent(window); }));
        EXPECT_TRUE(wait_until([&] { return demands_attention(window); }))
            << xprop(window, {"_NET_WM_STATE"});
        EXPECT_FALSE(demands_attention(front_window));

        for (auto w : {window, front_window})
                close_window(w);
        EXPECT_EQ(ringing.wait_exit(), 0);
        EXPECT_EQ(front.wait_exit(), 0);
}

// A task bar or pager asks the window manager, which asks the window.
TEST(UnderOpenbox, ClosingThroughTheWindowManagerEndsTheProgram)
{
        WindowManager wm;
        ASSERT_EQ(wm.failure(), "");
        Brackenfold app{{"sleep", "1000"}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        ASSERT_TRUE(wm.manages(window));
        close_window_through_wm(window);
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

} // namespace
