// SPDX-License-Identifier: BSD-2-Clause
// Real key presses, titles and bells, seen from outside the program: by the
// child that receives the keys, and by xprop as a window manager would.
#include "harness.hh"
#include "../tools/started-program.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string tests_source_dir()
{
        auto dir = g_getenv("TEST_SRCDIR");
        return dir ? dir : "tests";
}

// What the program starts on Control+Shift+T and O goes to stand-ins: a
// `brackenfold` first on PATH and a default directory handler. Each adds a
// line to its file: the directory it runs in (the new terminal only) and
// its arguments, each in brackets; then, as tests/tools/record-state, a
// line on its session and signals to the same file's "-state".
std::map<std::string, std::string> stand_in_environment(const TempDir& dir)
{
        auto bin = dir.file("bin");
        auto data = dir.file("data");
        auto config = dir.file("config");
        for (auto& d : {bin, data, data + "/applications", config})
                mkdir(d.c_str(), 0700);
        auto recorder = [](const std::string& record, const std::string& first) {
                return "#!/bin/sh\nline=" + first +
                       "\nfor a; do line=\"$line[$a]\"; done\n"
                       "printf '%s\\n' \"$line\" >> '" + record + "'\n"
                       "exec '" + tests_source_dir() + "/tools/record-state' '" +
                       record + "-state'\n";
        };
        write_file(bin + "/brackenfold", recorder(dir.file("new-terminal"), "\"$(pwd -P) \""),
                   0755);
        write_file(bin + "/file-manager", recorder(dir.file("file-manager"), ""), 0755);
        write_file(data + "/applications/stand-in.desktop",
                   "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + bin +
                       "/file-manager %u\nMimeType=inode/directory;\n");
        write_file(config + "/mimeapps.list",
                   "[Default Applications]\ninode/directory=stand-in.desktop\n");
        return {{"PATH", bin + ":" + g_getenv("PATH")},
                {"XDG_DATA_HOME", data},
                {"XDG_CONFIG_HOME", config}};
}

std::string real_path(const std::string& path)
{
        auto resolved = take_text(realpath(path.c_str(), nullptr));
        return resolved.empty() ? path : resolved;
}

std::string file_uri(const std::string& path)
{
        return take_text(g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

bool exists(const std::string& path)
{
        return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// The child takes its terminal raw and keeps every byte it receives. It
// works in a directory of its own, not the program's: what Control+Shift+T
// and O open.
TEST(Keys, ApplicationChordsNeverReachTheChild)
{
        TempDir dir;
        auto record = dir.file("record");
        auto ready = dir.file("ready");
        auto work = real_path(dir.path()) + "/work dir";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        Brackenfold app{{"sh", "-c",
                         "cd \"$2\" && stty raw -echo && : > \"$1\" && exec cat > \"$0\"",
                         record, ready, work},
                        stand_in_environment(dir), dir.path()};
        auto window = app.wait_for_window();
        ASSERT_NE(window, 0u) << app.err();
        ASSERT_TRUE(wait_until([&] { return exists(ready); })) << app.err();

        // Control+Shift+X is no chord of ours: the child gets ^X.
        send_keys(window, {"ctrl+shift+c", "ctrl+shift+o", "ctrl+shift+r", "ctrl+shift+t",
                           "ctrl+shift+v", "ctrl+shift+alt+c", "ctrl+shift+super+v",
                           "ctrl+shift+x", "a"});
        EXPECT_TRUE(wait_until([&] { return read_file(record).ends_with("a"); }));
        EXPECT_EQ(read_file(record), "\x18" "a");

        // A new terminal in the child's directory, and the directory handed
        // to the default handler for directories (which gets it as a URI or,
        // local as it is, as a path), each once.
        auto new_terminal = dir.file("new-terminal");
        auto file_manager = dir.file("file-manager");
        const std::string terminal_line = work + " \n";
        auto directory_line = testing::AnyOf("[" + file_uri(work) + "]\n", "[" + work + "]\n");
        EXPECT_TRUE(wait_until([&] { return read_file(new_terminal).ends_with("\n"); }));
        EXPECT_TRUE(wait_until([&] { return read_file(file_manager).ends_with("\n"); }));
        EXPECT_EQ(read_file(new_terminal), terminal_line);
        EXPECT_THAT(read_file(file_manager), directory_line);

        // Control+Shift+F moves the focus into the search entry; a click on
        // the terminal brings it back.
        send_keys(window, {"ctrl+shift+f"});
        run({"xdotool", "mousemove", "--window", std::to_string(window), "40", "40",
             "click", "1"});
        send_keys(window, {"b"});
        EXPECT_TRUE(wait_until([&] { return read_file(record).ends_with("b"); }));
        EXPECT_EQ(read_file(record), "\x18" "ab");

        // Caps Lock turns Shift's letters to lower case: the chords still work.
        send_keys(window, {"Caps_Lock", "ctrl+shift+c", "ctrl+shift+v", "ctrl+shift+r",
                           "ctrl+shift+x", "Caps_Lock", "d"});
        EXPECT_TRUE(wait_until([&] { return read_file(record).ends_with("d"); }));
        EXPECT_EQ(read_file(record), "\x18" "ab" "\x18" "d");

        close_window(window);
        EXPECT_EQ(app.wait_exit(), 0);
        EXPECT_EQ(read_file(new_terminal), terminal_line);
        EXPECT_THAT(read_file(file_manager), directory_line);
}

std::string this_host()
{
        std::array<char, 256> name{};
        gethostname(name.data(), name.size() - 1);
        return name.data();
}

struct PathCase {
        const char* name;
        // PATH for the program, BIN standing for the stand-ins' directory,
        // in which it runs; nullopt leaves it unset.
        std::optional<std::string> path;
};

void PrintTo(PathCase const& c, std::ostream* out)
{
        *out << c.name;
}

class StartedPrograms : public testing::TestWithParam<PathCase> {};

// The program in the terminal works in a directory of its own, which holds
// a `brackenfold` of its own, and reports it with OSC 7. A new terminal
// must still be the `brackenfold` that PATH names for the program itself,
// relative entries taken in its own directory; it starts in the child's
// directory, as does the directory handler, each in a session of its own
// and with the signals at their defaults, whatever the program's starter
// left the program with.
TEST_P(StartedPrograms, AreFoundHereAndStartOnTheirOwn)
{
        TempDir dir;
        auto env = stand_in_environment(dir);
        auto bin = dir.file("bin");
        env["PATH"] = "";
        if (auto path = GetParam().path) {
                for (auto at = path->find("BIN"); at != std::string::npos; at = path->find("BIN"))
                        path->replace(at, 3, bin);
                env["PATH"] = *path;
        }
        auto work = real_path(dir.path()) + "/work";
        auto planted = dir.file("planted");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        write_file(work + "/brackenfold", "#!/bin/sh\necho planted >> '" + planted + "'\n", 0755);
        auto ready = dir.file("ready");
        auto report = "\033]7;file://" + this_host() + work + "\033\\";
        auto app = [&] {
                InheritedSignals inherited;
                return std::make_unique<Brackenfold>(
                    std::vector<std::string>{"/bin/sh", "-c",
                                             "cd \"$2\" && printf '%s' \"$1\" && : > \"$0\" && read -r x",
                                             ready, report, work},
                    env, bin);
        }();
        auto window = app->wait_for_window();
        ASSERT_NE(window, 0u) << app->err();
        ASSERT_TRUE(wait_until([&] { return exists(ready); })) << app->err();

        send_keys(window, {"ctrl+shift+t", "ctrl+shift+o"});
        auto new_terminal = dir.file("new-terminal");
        auto file_manager = dir.file("file-manager");
        for (auto const& record : {new_terminal, file_manager})
                EXPECT_TRUE(wait_until([&] { return read_file(record + "-state").ends_with("\n"); }))
                    << record << "\n" << app->err();
        EXPECT_FALSE(exists(planted)) << "the planted program ran";
        EXPECT_EQ(read_file(new_terminal), work + " \n");
        EXPECT_THAT(read_file(file_manager),
                    testing::AnyOf("[" + file_uri(work) + "]\n", "[" + work + "]\n"));

        auto own_session = getsid(app->pid());
        ASSERT_GT(own_session, 0);
        for (auto const& record : {new_terminal, file_manager}) {
                SCOPED_TRACE(record);
                auto state = StartState::parse(read_file(record + "-state"));
                ASSERT_TRUE(state);
                EXPECT_EQ(state->session, state->pid);
                EXPECT_EQ(state->group, state->pid);
                EXPECT_NE(state->session, own_session);
                EXPECT_EQ(StartState::changeable(state->ignored), 0u);
                EXPECT_EQ(state->blocked, 0u);
                EXPECT_EQ(state->descriptors, "-");
        }
        close_window(window);
        EXPECT_EQ(app->wait_exit(), 0);
        EXPECT_FALSE(exists(planted)) << "the planted program ran";
}

INSTANTIATE_TEST_SUITE_P(
    Path, StartedPrograms,
    testing::Values(PathCase{"Unset", std::nullopt}, PathCase{"DotFirst", ".:/usr/bin:/bin"},
                    PathCase{"EmptyEntry", "/usr/bin:/bin:"},
                    PathCase{"StandInsFirst", "BIN:/usr/bin:/bin"}),
    [](auto const& info) { return std::string{info.param.name}; });

// The display's keyboard with other layouts for the length of a test: the
// layout it had comes back afterwards, for the tests after it.
class KeyboardLayout {
public:
        explicit KeyboardLayout(const std::string& layouts)
        {
                auto query = run({"setxkbmap", "-query"});
                auto at = query.find("layout:");
                if (at != std::string::npos) {
                        std::istringstream line{query.substr(at + 7)};
                        line >> previous;
                }
                int status = -1;
                run({"setxkbmap", "-layout", layouts}, &status);
                set = status == 0;
        }
        ~KeyboardLayout() { run({"setxkbmap", "-layout", previous.empty() ? "us" : previous}); }
        KeyboardLayout(const KeyboardLayout&) = delete;
        KeyboardLayout& operator=(const KeyboardLayout&) = delete;

        bool set = false;

private:
        std::string previous;
};

// The program with a child that takes its terminal raw and keeps every
// byte it receives, once the child is ready.
struct RecordingTerminal {
        explicit RecordingTerminal(const TempDir& dir,
                                   const std::map<std::string, std::string>& env = {},
                                   const std::string& cwd = {})
            : record(dir.file("record")), ready(dir.file("ready")),
              app({"sh", "-c", "stty raw -echo && : > \"$1\" && exec cat > \"$0\"", record,
                   ready},
                  env, cwd),
              window(app.wait_for_window())
        {
        }
        bool started() { return window && wait_until([&] { return exists(ready); }); }
        std::string received() const { return read_file(record); }

        std::string record, ready;
        Brackenfold app;
        unsigned long window;
};

// A Russian keyboard gives the chords' keys Cyrillic letters, and the
// Latin ones only in its second layout. The chords are the keys, whatever
// the letters: without that, Control+Shift+C reached the child as ^C.
TEST(Keys, ChordsWorkOnALayoutWithoutLatinLetters)
{
        KeyboardLayout russian{"ru,us"};
        ASSERT_TRUE(russian.set) << "setxkbmap could not set the layout";
        TempDir dir;
        RecordingTerminal terminal{dir, stand_in_environment(dir), dir.path()};
        ASSERT_TRUE(terminal.started()) << terminal.app.err();
        auto window = terminal.window;
        auto& record = terminal.record;

        // The keys of C, V, R and T; then X, no chord of ours, and C with
        // Control alone, which the child gets as ^X and ^C; then the key of A.
        send_keys(window, {"ctrl+shift+Cyrillic_es", "ctrl+shift+Cyrillic_em",
                           "ctrl+shift+Cyrillic_ka", "ctrl+shift+Cyrillic_ie",
                           "ctrl+shift+Cyrillic_che", "ctrl+Cyrillic_es", "Cyrillic_ef"});
        EXPECT_TRUE(wait_until([&] { return read_file(record).ends_with("\u0444"); }));
        EXPECT_EQ(read_file(record), "\x18\x03\u0444");
        auto new_terminal = dir.file("new-terminal");
        EXPECT_TRUE(wait_until([&] { return read_file(new_terminal).ends_with("\n"); }));
        EXPECT_EQ(count(read_file(new_terminal), "\n"), 1u);

        // Control+Shift+F opens the search bar: the next letter goes into
        // its entry, not to the child.
        send_keys(window, {"ctrl+shift+Cyrillic_a", "Cyrillic_ef", "Escape", "Cyrillic_ve"});
        EXPECT_TRUE(wait_until([&] { return read_file(record).ends_with("\u0432"); }));
        EXPECT_EQ(read_file(record), "\x18\x03\u0444\u0432");

        close_window(window);
        EXPECT_EQ(terminal.app.wait_exit(), 0);
}

// On a German keyboard "+" has a key of its own, which people press to zoom
// in: with Control it zooms and does not type; without, it types.
TEST(Keys, ControlPlusZoomsOnAGermanKeyboard)
{
        KeyboardLayout german{"de"};
        ASSERT_TRUE(german.set) << "setxkbmap could not set the layout";
        TempDir dir;
        RecordingTerminal terminal{dir};
        ASSERT_TRUE(terminal.started()) << terminal.app.err();
        auto window = terminal.window;
        auto start = size_hints(window);

        send_keys(window, {"ctrl+plus", "a"});
        EXPECT_TRUE(wait_until([&] { return terminal.received().ends_with("a"); }));
        EXPECT_TRUE(wait_until([&] { return size_hints(window).min_width > start.min_width; }));
        send_keys(window, {"plus", "b"});
        EXPECT_TRUE(wait_until([&] { return terminal.received().ends_with("b"); }));
        EXPECT_EQ(terminal.received(), "a+b");

        close_window(window);
        EXPECT_EQ(terminal.app.wait_exit(), 0);
}

// A warning at start-up shows the notification bar with its close button
// before the window first appears; the keyboard must still go to the
// terminal, not to that button.
TEST(Keys, TypingWorksWhileAStartUpWarningIsShown)
{
        TempDir dir;
        auto config = dir.file("config");
        mkdir(config.c_str(), 0700);
        mkdir((config + "/brackenfold").c_str(), 0700);
        write_file(config + "/brackenfold/config", "[misc]\nno-such-key=1\n");
        RecordingTerminal terminal{dir, {{"XDG_CONFIG_HOME", config}}};
        ASSERT_TRUE(terminal.started()) << terminal.app.err();
        ASSERT_NE(terminal.app.err().find("misc.no-such-key"), std::string::npos)
            << terminal.app.err();

        send_keys(terminal.window, {"a", "space", "b"});
        EXPECT_TRUE(wait_until([&] { return terminal.received() == "a b"; }))
            << "the child received \"" << terminal.received() << "\"";

        close_window(terminal.window);
        EXPECT_EQ(terminal.app.wait_exit(), 0);
}

// The child copies whatever the test writes into a FIFO to the terminal.
class Fed : public testing::Test {
protected:
        void SetUp() override
        {
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                window = app.wait_for_window();
                ASSERT_NE(window, 0u) << app.err();
        }
        void TearDown() override
        {
                if (window)
                        close_window(window);
                EXPECT_EQ(app.wait_exit(), 0);
        }

        void feed(const std::string& bytes)
        {
                std::ofstream{fifo, std::ios::binary} << bytes;
        }

        ::testing::AssertionResult shows(const std::vector<std::string>& props,
                                         const std::string& text)
        {
                std::string seen;
                if (wait_until([&] {
                            seen = xprop(window, props);
                            return seen.find(text) != std::string::npos;
                    }))
                        return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "xprop shows: " << seen;
        }

        TempDir dir;
        std::string fifo = dir.file("fifo");
        Brackenfold app{{"sh", "-c", "while :; do cat \"$0\"; done", fifo}};
        unsigned long window = 0;
};

// The window the program opens is the terminal's: it starts with the
// program's name and takes the terminal's titles. Each kind of title
// sequence, and the bell's urgency, are the widget tests' (the same
// terminal and window code, in-process).
TEST_F(Fed, WindowTitleFollowsTheTerminalTitle)
{
        EXPECT_TRUE(shows({"WM_NAME"}, "WM_NAME(STRING) = \"brackenfold\"\n"));
        feed("\033]2;first title\007");
        EXPECT_TRUE(shows({"WM_NAME", "_NET_WM_NAME"},
                          "WM_NAME(STRING) = \"first title - brackenfold\"\n"
                          "_NET_WM_NAME(UTF8_STRING) = \"first title - brackenfold\"\n"));
        feed("\033]2;\007");
        EXPECT_TRUE(shows({"WM_NAME", "_NET_WM_NAME"},
                          "WM_NAME(STRING) = \"brackenfold\"\n"
                          "_NET_WM_NAME(UTF8_STRING) = \"brackenfold\"\n"));
}

} // namespace
