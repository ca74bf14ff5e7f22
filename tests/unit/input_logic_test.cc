// SPDX-License-Identifier: BSD-2-Clause
#include "input-logic.hh"
#include "utils.hh"

#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// zoom_scale_min and zoom_scale_max are compared with exact equality, so each must be the same
// double that std::pow gives here: about 0.279 and 3.583. The third check adds that 1.0 /
// 3.5831808 gives the very same double as 1.2 to the power -7.
TEST(ZoomLimits, AreSevenStepsOfTheFactorEitherWay)
{
        EXPECT_EQ(zoom_scale_min, std::pow(1.2, -7));
        EXPECT_EQ(zoom_scale_max, std::pow(1.2, 7));
        EXPECT_EQ(zoom_scale_min, 1.0 / zoom_scale_max);
}

// One direction of a walk: the step to repeat, and the limit the seventh step must land on.
struct ZoomWalk {
        ZoomStep step;
        double limit;
};

class ZoomSteps : public testing::TestWithParam<ZoomWalk> {};

// Six steps stay inside the limits, the seventh lands exactly on one and
// every further step stays there.
TEST_P(ZoomSteps, SevenStepsFromOneReachTheLimitAndStay)
{
        auto [step, limit] = GetParam();
        // The walk starts at zoom_scale_reset, which the test's name takes as one. Six steps give
        // 1.2^6 ≈ 2.986 going in, or about 0.335 going out, so both stay short of their limit.
        double scale = zoom_scale_reset;
        for (int i = 1; i <= 6; ++i) {
                scale = zoom_scale_step(scale, step);
                EXPECT_NE(scale, limit) << "step " << i;
        }
        // EXPECT_EQ compares the doubles bit for bit, so the seventh step has to produce the limit
        // itself, not a value within rounding of it.
        scale = zoom_scale_step(scale, step);
        EXPECT_EQ(scale, limit);
        // Stepping again from the limit must return the limit, so repeated zoom input never goes
        // past it.
        for (int i = 0; i < 3; ++i)
                EXPECT_EQ(zoom_scale_step(scale, step), limit);
}

// The walk runs twice: ZoomStep::in toward zoom_scale_max, and ZoomStep::out toward
// zoom_scale_min.
INSTANTIATE_TEST_SUITE_P(BothWays, ZoomSteps,
                         testing::Values(ZoomWalk{ZoomStep::in, zoom_scale_max},
                                         ZoomWalk{ZoomStep::out, zoom_scale_min}));

TEST(ZoomLimits, ClampOnlyOutsideTheRange)
{
        // 4.0 lies above the maximum of about 3.583 and 0.1 below the minimum of about 0.279, so
        // both are clamped; 1.5 lies inside and comes back unchanged.
        EXPECT_EQ(limit_zoom_scale(4.0), zoom_scale_max);
        EXPECT_EQ(limit_zoom_scale(0.1), zoom_scale_min);
        EXPECT_EQ(limit_zoom_scale(1.5), 1.5);
        // ZoomStep::none leaves the scale untouched, even at 2.0, which no whole number of 1.2
        // steps reaches from one.
        EXPECT_EQ(zoom_scale_step(2.0, ZoomStep::none), 2.0);
}

// The main keyboard's and the keypad's keys alike, and no others: with
// NumLock off the keypad's 0 is Insert, which zooms nothing.
TEST(ZoomKeys, AreTheMainKeyboardsAndTheKeypads)
{
        // Each keyval is paired with the ZoomKey that zoom_key must give for it. Near neighbours
        // such as underscore, 1, KP_1, KP_Equal and KP_Multiply must give none.
        const std::vector<std::pair<unsigned, ZoomKey>> keys{
            {GDK_KEY_equal, ZoomKey::in},        {GDK_KEY_plus, ZoomKey::in},
            {GDK_KEY_KP_Add, ZoomKey::in},       {GDK_KEY_minus, ZoomKey::out},
            {GDK_KEY_KP_Subtract, ZoomKey::out}, {GDK_KEY_0, ZoomKey::reset},
            {GDK_KEY_KP_0, ZoomKey::reset},      {GDK_KEY_KP_Insert, ZoomKey::none},
            {GDK_KEY_KP_Equal, ZoomKey::none},   {GDK_KEY_1, ZoomKey::none},
            {GDK_KEY_KP_1, ZoomKey::none},       {GDK_KEY_underscore, ZoomKey::none},
            {GDK_KEY_dead_macron, ZoomKey::none}, {GDK_KEY_KP_Multiply, ZoomKey::none},
            {GDK_KEY_c, ZoomKey::none}};
        // gdk_keyval_name labels a failing case with the key's name instead of its number.
        for (auto [keyval, zoom] : keys)
                EXPECT_EQ(zoom_key(keyval), zoom) << gdk_keyval_name(keyval);
}

// One wheel run: the deltas fed in order, the ZoomStep that each call must return, and the
// accumulator left over at the end.
struct WheelCase {
        const char* name;
        std::vector<double> deltas;
        std::vector<ZoomStep> steps;
        double accumulator;
};

class WheelAccumulator : public testing::TestWithParam<WheelCase> {};

TEST_P(WheelAccumulator, ZoomsOnceTheDeltasAddUpToOne)
{
        auto& c = GetParam();
        // Each case starts at zero, and the accumulator is passed by reference, so
        // accumulate_wheel_delta carries the partial sum from one call to the next.
        double accumulator = 0.0;
        std::vector<ZoomStep> steps;
        for (auto delta : c.deltas)
                steps.push_back(accumulate_wheel_delta(accumulator, delta));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(accumulator, c.accumulator);
}

using enum ZoomStep;
// Negative deltas zoom in and positive ones zoom out. In ThreeSmallUpTurns the sums are -0.4 and
// -0.8, giving none, then about -1.2, giving in; the expected 0.0 shows the extra -0.2 is dropped.
// In RestartsAfterAStep, -1.5 zooms at once and resets, so two more -0.5 turns are needed for the
// next step. In JustBelowThreshold, 0.999 is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelAccumulator,
    testing::Values(
        WheelCase{"ThreeSmallUpTurns", {-0.4, -0.4, -0.4}, {none, none, in}, 0.0},
        WheelCase{"OppositeTurnsCancel", {0.6, -0.6}, {none, none}, 0.0},
        WheelCase{"BigTurnIsOneStep", {-3.0}, {in}, 0.0},
        WheelCase{"DownZoomsOut", {0.5, 0.5}, {none, out}, 0.0},
        WheelCase{"JustBelowThreshold", {0.999}, {none}, 0.999},
        WheelCase{"NoDelta", {0.0, 0.0}, {none, none}, 0.0},
        WheelCase{"RestartsAfterAStep", {-1.5, -0.5, -0.5}, {in, none, in}, 0.0}),
    [](auto const& info) { return std::string{info.param.name}; });

// A key chord's letter: the pressed keyval when it is ASCII, else the key's
// first ASCII keyval in the keymap's groups, else the pressed keyval.
struct ChordKeyCase {
        const char* name;
        unsigned pressed;
        std::vector<std::optional<unsigned>> groups;  // the key in groups 0, 1, ...
        // The keyval chord_keyval must return.
        unsigned chord;
        // How often the group lookup may be called. It is 0 when the pressed keyval is ASCII.
        // Otherwise the lookup stops at the first ASCII group, or asks groups 0 to 3 when none is
        // ASCII, as the two cases expecting 4 show.
        int groups_asked;
};

class ChordKeyval : public testing::TestWithParam<ChordKeyCase> {};

TEST_P(ChordKeyval, IsTheKeysLatinLetter)
{
        auto& c = GetParam();
        int asked = 0;
        // The lambda stands in for the keymap. It checks that groups are asked in order from 0 and
        // counts each call. Past the case's vector it answers nullopt, the same as for a group
        // that lacks the key.
        auto chord = chord_keyval(c.pressed, [&](int group) -> std::optional<unsigned> {
                EXPECT_EQ(group, asked) << "the groups are asked first to last";
                ++asked;
                if (group < int(c.groups.size()))
                        return c.groups[group];
                return std::nullopt;
        });
        EXPECT_EQ(chord, c.chord);
        EXPECT_EQ(asked, c.groups_asked);
}

constexpr unsigned cyrillic_es = 0x6d3, cyrillic_ES = 0x6f3, eacute = 0xe9,
                   greek_psi = 0x7f8, key_return = 0xff0d;
// In LatinOneIsNotAscii, eacute is a Latin-1 letter above 0x7f, so it is skipped and 'c' from
// group 1 wins. In LatinFirstCyrillicSecond, the search stops after asking a single group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChordKeyval,
    testing::Values(
        ChordKeyCase{"AsciiIsTakenAsPressed", 'C', {'x'}, 'C', 0},
        ChordKeyCase{"CyrillicFirstLatinSecond", cyrillic_ES, {cyrillic_ES, 'C'}, 'C', 2},
        ChordKeyCase{"LatinFirstCyrillicSecond", cyrillic_es, {'c', cyrillic_es}, 'c', 1},
        ChordKeyCase{"FirstAsciiGroupWins", greek_psi, {greek_psi, 'c', 'x'}, 'c', 2},
        ChordKeyCase{"GroupsWithoutTheKeyAreSkipped", cyrillic_es,
                     {std::nullopt, cyrillic_es, 'c'}, 'c', 3},
        ChordKeyCase{"NoAsciiInAnyGroup", eacute, {eacute, eacute}, eacute, 4},
        ChordKeyCase{"KeysThatAreNoLettersStay", key_return, {key_return}, key_return, 4},
        ChordKeyCase{"LatinOneIsNotAscii", cyrillic_es, {eacute, 'c'}, 'c', 2}),
    [](auto const& info) { return std::string{info.param.name}; });

struct DropCase {
        const char* name;
        std::vector<const char*> uris;
        std::string pasted;
};

class DroppedUris : public testing::TestWithParam<DropCase> {};

TEST_P(DroppedUris, PasteTheExactText)
{
        // The parameter is copied so that a nullptr can close the list; dropped_uris_text takes a
        // null-terminated array.
        auto uris = GetParam().uris;
        uris.push_back(nullptr);
        EXPECT_EQ(dropped_uris_text(uris.data()), GetParam().pasted);
}

// A file URI becomes its unescaped path in single quotes, with any quote inside written as '\'' .
// URIs are joined by one space. A URI that cannot be unescaped, through a bad escape or %00, adds
// nothing, and empty URIs are skipped. Any other scheme, including FILE in capitals, is pasted as
// given.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedUris,
    testing::Values(
        DropCase{"TwoFiles", {"file:///tmp/a%20b", "file:///tmp/c"}, "'/tmp/a b' '/tmp/c'"},
        DropCase{"SingleQuote", {"file:///tmp/it's"}, "'/tmp/it'\\''s'"},
        DropCase{"EscapedQuote", {"file:///tmp/it%27s"}, "'/tmp/it'\\''s'"},
        DropCase{"Newline", {"file:///tmp/a%0Ab"}, "'/tmp/a\nb'"},
        DropCase{"CommandSubstitution", {"file:///tmp/$(touch%20x)"}, "'/tmp/$(touch x)'"},
        DropCase{"Backticks", {"file:///tmp/%60id%60"}, "'/tmp/`id`'"},
        DropCase{"Semicolon", {"file:///tmp/a;rm -rf x"}, "'/tmp/a;rm -rf x'"},
        DropCase{"NonUtf8Bytes", {"file:///tmp/%FF%FEx"}, "'/tmp/\xff\xfex'"},
        // Only the scheme's seven bytes go: a host name stays in front.
        DropCase{"HostName", {"file://host/tmp/x"}, "'host/tmp/x'"},
        DropCase{"InvalidEscapeContributesNothing",
                 {"file:///tmp/a", "file:///tmp/%zz", "file:///tmp/b"}, "'/tmp/a' '/tmp/b'"},
        DropCase{"EscapedNulContributesNothing", {"file:///tmp/a%00b"}, ""},
        DropCase{"OnlyEmptyUris", {"", ""}, ""},
        DropCase{"EmptyBetween", {"file:///a", "", "file:///b"}, "'/a' '/b'"},
        DropCase{"NoUris", {}, ""},
        DropCase{"OtherSchemeUnchanged",
                 {"https://example.org/a%20b?q=1&r=$x", "file:///c"},
                 "https://example.org/a%20b?q=1&r=$x '/c'"},
        DropCase{"SchemeIsCaseSensitive", {"FILE:///tmp/x"}, "FILE:///tmp/x"}),
    [](auto const& info) { return std::string{info.param.name}; });

TEST(DroppedUris, NoListPastesNothing)
{
        // A null list, not only an empty one, gives an empty string.
        EXPECT_EQ(dropped_uris_text(nullptr), "");
}

// What a shell makes of the pasted text: the number of words, then each.
std::string shell_words(const std::string& pasted, const std::string& cwd)
{
        // The script evals "set -- $1" with the pasted text as $1, so the shell splits and
        // unquotes it as if it had been typed. It then prints the word count and each word after a
        // '|': "'/tmp/a b'" gives "1|/tmp/a b".
        const char* argv[] = {"/bin/sh", "-c",
                              "eval \"set -- $1\"; printf '%s' \"$#\"; printf '|%s' \"$@\"",
                              "sh", pasted.c_str(), nullptr};
        char* out = nullptr;
        int status = -1;
        Error error;
        // The shell runs in cwd, so a pasted touch canary would create the canary inside the
        // scratch directory, where the caller looks for it.
        auto ok = g_spawn_sync(cwd.c_str(), const_cast<char**>(argv), nullptr,
                               G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                               nullptr, &status, error.out());
        // CharPtr takes ownership of out, so the output is freed whether or not the spawn
        // succeeded.
        auto owned = CharPtr{out};
        EXPECT_TRUE(ok) << error.message();
        EXPECT_EQ(status, 0);
        // Without output the result is "", so the caller's comparison fails instead of building a
        // string from a null pointer.
        return owned ? owned.get() : "";
}

// Whatever a file is called, the shell gets its name back as one word and
// runs nothing from it.
TEST(DroppedUris, ShellReadsEveryNameBackAsOneWordAndRunsNothing)
{
        auto dir = CharPtr{g_dir_make_tmp("drop-XXXXXX", nullptr)};
        ASSERT_TRUE(dir);
        std::string canary = std::string{dir.get()} + "/canary";
        // The names hold quotes, command substitutions, separators, globs, variables, a backslash,
        // a leading dash, tabs, history expansion and bytes that are not UTF-8.
        const std::string names[] = {
            "it's",          "a b",         "a\nb",          "$(touch canary)",
            "`touch canary`", "a;touch canary", "\xff\xfe",  "'; touch canary; '",
            "$HOME",         "*",           "a\\b",          "-n",
            "x' \"$(touch canary)\" '", "\t lead and trail \t", "!!",
        };
        for (auto& name : names) {
                auto path = std::string{dir.get()} + "/" + name;
                // Each name is tried twice: raw in the URI, and percent-escaped with '/' kept.
                // Both forms must come back as the same single word.
                auto escaped = CharPtr{g_uri_escape_string(path.c_str(), "/", false)};
                auto raw = "file://" + path;
                auto uri = "file://" + std::string{escaped.get()};
                for (auto& each : {raw, uri}) {
                        const char* uris[] = {each.c_str(), nullptr};
                        auto pasted = dropped_uris_text(uris);
                        // "1|" followed by the full path means exactly one word, equal to the
                        // path.
                        EXPECT_EQ(shell_words(pasted, dir.get()), "1|" + path)
                            << "pasted: " << pasted;
                }
        }
        // The canary exists only if the shell ran a command taken from a pasted name.
        EXPECT_FALSE(g_file_test(canary.c_str(), G_FILE_TEST_EXISTS));
        // The canary is removed before the directory so that g_rmdir finds it empty even after a
        // failure.
        g_remove(canary.c_str());
        g_rmdir(dir.get());
}

} // namespace
