// SPDX-License-Identifier: BSD-2-Clause
// The real program, started and ended the ways a user does.
#include "harness.hh"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace {

TEST(Startup, ExitsZeroWhenTheChildExitsWithAnyStatus)
{
        for (auto script : {"exit 0", "exit 3", "exit 255", "kill -TERM $$", "kill -KILL $$"}) {
                SCOPED_TRACE(script);
                Brackenfold app{{"sh", "-c", script}};
                EXPECT_EQ(app.wait_exit(), 0) << app.err();
        }
}

TEST(Startup, ExitsZeroWhenTheWindowIsClosedWhileTheChildRuns)
{
        TempDir dir;
        Brackenfold app{{"sleep", "1000"}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

TEST(Startup, MissingProgramPrintsOnStdoutAndExitsOne)
{
        Brackenfold app{{"brackenfold-no-such-program"}};
        EXPECT_EQ(app.wait_exit(), 1);
        auto out = app.out();
        EXPECT_TRUE(out.starts_with("brackenfold: ")) << out;
        EXPECT_NE(out.find("brackenfold-no-such-program"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with('\n')) << out;
}

// The line quotes the command's name: a name that holds an escape sequence
// must not retitle, or otherwise drive, the terminal that shows the output.
TEST(Startup, AMissingProgramsNameIsPrintedWithItsControlsEscaped)
{
        Brackenfold app{{"brackenfold-no-such\x1b]0;PWNED\x07\xc2\x9d" "0;PWNED\xc2\x9c"}};
        EXPECT_EQ(app.wait_exit(), 1);
        auto out = app.out();
        EXPECT_NE(out.find("brackenfold-no-such\\x1b]0;PWNED\\x07\\u009d0;PWNED\\u009c"),
                  std::string::npos)
            << out;
        ASSERT_TRUE(out.ends_with('\n')) << out;
        EXPECT_EQ(out.find_first_of("\x1b\x07\n"), out.size() - 1) << out;
        EXPECT_EQ(out.find("\xc2\x9d"), std::string::npos) << out;
}

TEST(Startup, ToolkitLookingArgumentsReachTheChildUnchanged)
{
        TempDir dir;
        auto record = dir.file("args");
        Brackenfold app{{"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", record,
                         "--display=:9", "--g-fatal-warnings", "two words"}};
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
        EXPECT_EQ(read_file(record), "--display=:9|--g-fatal-warnings|two words|");
}

// A relative XDG_CONFIG_HOME would name a directory below wherever the
// program is started, whose configuration (and so whose open-with programs)
// anyone who can write there chooses.
TEST(Startup, AConfigHomeThatIsNotAbsoluteIsIgnored)
{
        TempDir dir;
        auto home = dir.file("home");
        g_mkdir_with_parents((home + "/.config/brackenfold").c_str(), 0700);
        write_file(home + "/.config/brackenfold/config", "[misc]\nfrom-home=1\n");
        auto cwd = dir.file("cwd");
        g_mkdir_with_parents((cwd + "/rel/brackenfold").c_str(), 0700);
        write_file(cwd + "/rel/brackenfold/config", "[misc]\nfrom-relative=1\n");

        Brackenfold app{{"true"}, {{"HOME", home}, {"XDG_CONFIG_HOME", "rel"}}, cwd};
        EXPECT_EQ(app.wait_exit(), 0);
        EXPECT_EQ(app.err(), "brackenfold: unknown or duplicate key in config: misc.from-home\n");
}

TEST(Startup, ChildStartsInTheProgramsDirectory)
{
        TempDir dir;
        auto record = dir.file("cwd");
        Brackenfold app{{"sh", "-c", "pwd > \"$0\"", record}, {}, dir.path()};
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
        EXPECT_EQ(read_file(record), dir.path() + "\n");
}

TEST(Startup, WithoutArgumentsRunsTheShellFromShell)
{
        TempDir dir;
        auto shell = dir.file("shell");
        auto record = dir.file("ran");
        write_file(shell, "#!/bin/sh\necho \"$#\" > " + record + "\n", 0755);
        Brackenfold app{{}, {{"SHELL", shell}}};
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
        EXPECT_EQ(read_file(record), "0\n");
}

TEST(Startup, WindowHasTitleAndStyledGrid)
{
        Brackenfold app{{"sleep", "1000"}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        auto props = xprop(window, {"WM_NAME"});
        EXPECT_NE(props.find("WM_NAME(STRING) = \"brackenfold\""), std::string::npos) << props;

        auto info = run({"xwininfo", "-id", std::to_string(window)});

        // The style sheet's 2px padding around an 80x24 grid: the window is
        // exactly the base size plus whole cells, and may shrink to 28x3.
        auto hints = size_hints(window);
        ASSERT_GT(hints.inc_width, 0);
        ASSERT_GT(hints.inc_height, 0);
        EXPECT_EQ(hints.base_width, 4);
        EXPECT_EQ(hints.base_height, 4);
        EXPECT_EQ(labelled_number(info, "Width: "), 4 + 80 * hints.inc_width) << info;
        EXPECT_EQ(labelled_number(info, "Height: "), 4 + 24 * hints.inc_height) << info;
        EXPECT_EQ(hints.min_width, 4 + 28 * hints.inc_width);
        EXPECT_EQ(hints.min_height, 4 + 3 * hints.inc_height);
        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

// Xvfb offers a 32-bit visual besides its 24-bit one. The window takes it
// where it can show a translucent background: with a compositing manager,
// or with a background that asks for it. Elsewhere it would cost every
// frame a copy in the X server and show nothing more.
struct VisualCase {
        const char* name;
        bool compositing_manager;
        const char* background; // the [colours] background, if any
        int depth;
};

void PrintTo(const VisualCase& c, std::ostream* os)
{
        *os << c.name;
}

class Visual : public testing::TestWithParam<VisualCase> {};

TEST_P(Visual, IsDeepWhereTranslucencyCanShow)
{
        auto const& c = GetParam();
        TempDir config;
        g_mkdir_with_parents((config.path() + "/brackenfold").c_str(), 0700);
        std::string colours = "[colours]\n";
        if (c.background)
                colours += std::string("background=") + c.background + "\n";
        write_file(config.path() + "/brackenfold/config", colours);

        std::optional<Process> manager;
        if (c.compositing_manager) {
                auto tool = std::getenv("COMPOSITING_MANAGER");
                ASSERT_NE(tool, nullptr) << "COMPOSITING_MANAGER names the tests' stand-in";
                manager.emplace(std::vector<std::string>{tool});
                ASSERT_TRUE(wait_until([&] { return manager->out() == "ready\n"; }))
                    << manager->err();
        }
        Brackenfold app{{"sleep", "1000"}, {{"XDG_CONFIG_HOME", config.path()}}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        auto info = run({"xwininfo", "-id", std::to_string(window)});
        EXPECT_EQ(labelled_number(info, "Depth: "), c.depth) << info;
        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
        EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, Visual,
    testing::Values(VisualCase{"NoCompositorOpaqueDefault", false, nullptr, 24},
                    VisualCase{"NoCompositorOpaqueColour", false, "rgba(0,0,64,1)", 24},
                    VisualCase{"NoCompositorTranslucent", false, "rgba(0,0,64,0.8)", 32},
                    VisualCase{"CompositorOpaque", true, nullptr, 32},
                    VisualCase{"CompositorTranslucent", true, "rgba(0,0,64,0.8)", 32}),
    [](auto const& info) { return std::string(info.param.name); });

// The window's _NET_WM_ICON as xprop prints it, once it holds an icon; the
// last reading otherwise.
std::string wait_for_icon(unsigned long window)
{
        std::string props;
        EXPECT_TRUE(wait_until([&] {
                props = xprop(window, {"_NET_WM_ICON"});
                return props.find("Icon (") != std::string::npos;
        })) << props;
        return props;
}

// A window manager that reads the property finds the icon.
TEST(Startup, WindowGetsTheTerminalIcon)
{
        Brackenfold app{{"sleep", "1000"}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        auto props = wait_for_icon(window);
        EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << props;
        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

// A desktop whose icon theme has no "utilities-terminal" (Adwaita 48 has
// none) still shows an icon: the program's own, which the binary carries,
// drawn once at 48 pixels, not the theme's icons at several sizes.
TEST(Startup, WithoutTheThemesTerminalIconTheWindowShowsItsOwn)
{
        TempDir dir;
        auto theme = dir.file("data/icons/brackenfold-test");
        g_mkdir_with_parents(theme.c_str(), 0700);
        write_file(theme + "/index.theme", "[Icon Theme]\nName=brackenfold-test\nDirectories=\n");
        g_mkdir_with_parents(dir.file("config/gtk-3.0").c_str(), 0700);
        write_file(dir.file("config/gtk-3.0/settings.ini"),
                   "[Settings]\ngtk-icon-theme-name=brackenfold-test\n");
        // Only the test's theme: none of the machine's icons can stand in.
        Brackenfold app{{"sleep", "1000"},
                        {{"XDG_DATA_DIRS", dir.file("data")},
                         {"XDG_CONFIG_HOME", dir.file("config")}}};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        auto props = wait_for_icon(window);
        EXPECT_EQ(count(props, "Icon ("), 1u) << props;
        EXPECT_NE(props.find("Icon (48 x 48)"), std::string::npos) << props;
        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0);
        EXPECT_EQ(app.err(), "");
}

} // namespace
