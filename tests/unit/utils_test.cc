// SPDX-License-Identifier: BSD-2-Clause
#include "utils.hh"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace {

// Restores SHELL however a test leaves it.
class ShellTest : public testing::Test {
protected:
        void SetUp() override { m_saved = optional_string(g_getenv("SHELL")); }
        void TearDown() override
        {
                if (m_saved)
                        g_setenv("SHELL", m_saved->c_str(), true);
                else
                        g_unsetenv("SHELL");
        }

        static std::string login_shell()
        {
                auto pw = getpwuid(getuid());
                if (pw && pw->pw_shell && *pw->pw_shell)
                        return pw->pw_shell;
                return "/bin/sh";
        }

private:
        std::optional<std::string> m_saved;
};

TEST_F(ShellTest, UsesShellWhenSet)
{
        g_setenv("SHELL", "/opt/some shell/fish", true);
        EXPECT_EQ(Utils::get_shell(), "/opt/some shell/fish");
}

// The value of SHELL, or nullopt for no SHELL at all.
class ShellFallbackTest : public ShellTest,
                          public testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(ShellFallbackTest, FallsBackToTheUserDatabase)
{
        if (auto const& shell = GetParam())
                g_setenv("SHELL", shell->c_str(), true);
        else
                g_unsetenv("SHELL");
        EXPECT_EQ(Utils::get_shell(), login_shell());
}

INSTANTIATE_TEST_SUITE_P(EmptyOrUnset, ShellFallbackTest,
                         testing::Values(std::optional<std::string>{""}, std::nullopt),
                         [](auto const& info) { return info.param ? "Empty" : "Unset"; });

} // namespace

namespace {

// The line printer is the one way to standard error: whatever a message
// quotes (a line of the file, a value, a name that is not UTF-8), no
// control character reaches the terminal that shows it, and every line
// stays one line. Ordinary text is printed as it is.
struct LineCase {
        const char* name;
        std::string message;
        std::string shown; // what follows "brackenfold: " on the line
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class WarningLine : public testing::TestWithParam<LineCase> {};

TEST_P(WarningLine, PrintsOneLineWithControlsEscaped)
{
        auto const& c = GetParam();
        testing::internal::CaptureStderr();
        warning(c.message.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "brackenfold: " + c.shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(LinePrinter, WarningLine, testing::Values(
    LineCase{"Markup", "a <b>&amp; \"quoted\" 'single'", "a <b>&amp; \"quoted\" 'single'"},
    LineCase{"Backslashes", "font=DejaVu\\ Sans \\x1b", "font=DejaVu\\ Sans \\x1b"},
    LineCase{"Unicode", "caf\u00e9 \u2022 \u65e5\u672c \u00a0nbsp \u00ff \U0001F600",
             "caf\u00e9 \u2022 \u65e5\u672c \u00a0nbsp \u00ff \U0001F600"},
    // C0
    LineCase{"LineFeed", "first\nsecond\n", "first\\nsecond\\n"},
    LineCase{"Tab", "a\tb", "a\\tb"},
    LineCase{"CarriageReturn", "over\rwritten", "over\\x0dwritten"},
    LineCase{"EscapeAndBell", "line \x1b]0;PWNED\x07 end", "line \\x1b]0;PWNED\\x07 end"},
    LineCase{"ClearScreen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    LineCase{"FirstAndLastC0", "\x01\x1f", "\\x01\\x1f"},
    // DEL
    LineCase{"Delete", "a\x7f b", "a\\x7f b"},
    // C1, as UTF-8: the whole range, and its neighbours left alone.
    LineCase{"C1OperatingSystemCommand", "\xc2\x9d" "0;PWNED\xc2\x9c",
             "\\u009d0;PWNED\\u009c"},
    LineCase{"C1Range", "\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", "\\u0080\\u0085\\u009b\\u009f"},
    LineCase{"AfterC1", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
    // Bytes that are not UTF-8, each shown as a byte: a lone C1 byte is
    // what an eight-bit terminal reads as a control.
    LineCase{"StrayBytes", "g.k\xff \x9b" "2J \x9d", "g.k\\xff \\x9b" "2J \\x9d"},
    LineCase{"TruncatedCharacter", "end \xe2\x80", "end \\xe2\\x80"},
    LineCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    LineCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    LineCase{"Latin1", "caf\xe9", "caf\\xe9"}),
    [](auto const& info) { return std::string{info.param.name}; });

// The line of the standard output takes the same form.
TEST(MessageLine, IsTheWarningLine)
{
        testing::internal::CaptureStdout();
        print_line(stdout, "no \x1b[31mred\xc2\x9b \xff");
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "brackenfold: no \\x1b[31mred\\u009b \\xff\n");
        EXPECT_EQ(escape_controls(std::string_view{"nul\0byte", 8}), "nul\\x00byte");
}

TEST(Warning, NullMessageIsRefusedByName)
{
        std::string logged;
        auto fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK));
        auto id = g_log_set_handler(
            nullptr, G_LOG_LEVEL_CRITICAL,
            [](const char*, GLogLevelFlags, const char* message, gpointer data) {
                    *static_cast<std::string*>(data) = message;
            },
            &logged);
        testing::internal::CaptureStderr();
        warning(nullptr);
        auto printed = testing::internal::GetCapturedStderr();
        g_log_remove_handler(nullptr, id);
        g_log_set_always_fatal(fatal);

        EXPECT_EQ(logged, "print_line: assertion 'message != NULL' failed");
        EXPECT_EQ(printed, "");
}

// --- Timer -------------------------------------------------------------------

using namespace std::chrono_literals;

// Runs the main loop until `done` holds, for at most five seconds.
bool run_until(const std::function<bool()>& done)
{
        auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline)
                g_main_context_iteration(nullptr, false);
        return done();
}

bool in_main_loop(guint id)
{
        return g_main_context_find_source_by_id(nullptr, id) != nullptr;
}

TEST(Timer, RunsOnceAfterItsDelay)
{
        Timer timer;
        int runs = 0;
        timer.start(1ms, [&] { ++runs; });
        auto id = timer.id();
        ASSERT_TRUE(id);
        EXPECT_TRUE(in_main_loop(*id));
        ASSERT_TRUE(run_until([&] { return runs > 0; }));
        EXPECT_EQ(timer.id(), std::nullopt);
        EXPECT_FALSE(in_main_loop(*id));
        // Nothing left to remove: a stale id here would be a critical.
        timer.reset();
        EXPECT_EQ(runs, 1);
}

TEST(Timer, StartedAgainRunsOnlyTheNewCallback)
{
        Timer timer;
        std::string ran;
        timer.start(1ms, [&] { ran += "first"; });
        auto first = *timer.id();
        timer.start(1ms, [&] { ran += "second"; });
        EXPECT_FALSE(in_main_loop(first));
        ASSERT_TRUE(run_until([&] { return !timer.id(); }));
        EXPECT_EQ(ran, "second");
}

TEST(Timer, ResetAndItsEndRemoveThePendingRun)
{
        int runs = 0;
        Timer timer;
        timer.start(1ms, [&] { ++runs; });
        auto reset = *timer.id();
        timer.reset();
        EXPECT_EQ(timer.id(), std::nullopt);
        EXPECT_FALSE(in_main_loop(reset));
        guint ended = 0;
        {
                Timer gone;
                gone.start(1s, [&] { ++runs; });
                ended = *gone.id();
        }
        EXPECT_FALSE(in_main_loop(ended));
        // Whatever was still due has had its chance.
        Timer later;
        later.start(5ms, [] {});
        ASSERT_TRUE(run_until([&] { return !later.id(); }));
        EXPECT_EQ(runs, 0);
}

// A callback may start its timer again, as a countdown that goes on does.
TEST(Timer, ACallbackMayStartItAgain)
{
        Timer timer;
        int runs = 0;
        std::function<void()> again = [&] {
                if (++runs < 3)
                        timer.start(1ms, again);
        };
        timer.start(1ms, again);
        ASSERT_TRUE(run_until([&] { return runs == 3; }));
        EXPECT_EQ(timer.id(), std::nullopt);
}

} // namespace
