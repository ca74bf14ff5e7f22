// SPDX-License-Identifier: BSD-2-Clause
#include "config.hh"
#include "config_files.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Parses `text` with GDK's colour parser. A failed parse is recorded as a non-fatal failure naming
// the text, and the zero-initialised colour is returned, so any comparison that uses it then fails
// as well.
GdkRGBA colour(const char* text)
{
        GdkRGBA rgba{};
        EXPECT_TRUE(gdk_rgba_parse(&rgba, text)) << text;
        return rgba;
}

// ASSERT_TRUE in a void helper returns from this helper only. When the optional is empty, the
// comparison below is skipped and the calling test goes on with its other checks.
void expect_colour(const std::optional<GdkRGBA>& actual, const char* expected)
{
        ASSERT_TRUE(actual.has_value()) << expected;
        auto want = colour(expected);
        EXPECT_TRUE(gdk_rgba_equal(&*actual, &want)) << expected;
}

// Renders the font description in Pango's text form, for example "Monospace 12". The std::string
// is built from the pointer before the temporary CharPtr ends with the full expression.
std::string font_text(const Config& config)
{
        return CharPtr{pango_font_description_to_string(config.font.get())}.get();
}

// Eight normal colours, then their eight bright forms. Index i + 8 is the bright form of index i,
// and the brightness loop in expect_defaults relies on that pairing.
const char* const default_palette[16] = {
    "black", "red3", "green3", "yellow3", "blue2", "magenta3", "cyan3", "grey90",
    "grey50", "red", "#00ff00", "yellow", "#5c5cff", "magenta", "cyan", "white"};

// Checks each field these tests know against its default value. It is shared by the bad-file
// cases, by the reads that throw and by OnlyScrollback, so a new setting's default has to be added
// here for all of them.
void expect_defaults(const Config& config)
{
        EXPECT_FALSE(config.autohide_mouse);
        EXPECT_EQ(config.cursor_shape, VTE_CURSOR_SHAPE_BLOCK);
        EXPECT_EQ(config.cursor_blink, VTE_CURSOR_BLINK_SYSTEM);
        EXPECT_EQ(font_text(config), "Monospace 12");
        EXPECT_EQ(config.scrollback, 10000);
        EXPECT_TRUE(config.scrollbar);
        EXPECT_FALSE(config.allow_hyperlinks);
        EXPECT_TRUE(config.prefer_osc7);
        EXPECT_TRUE(config.resize_hints);
        EXPECT_FALSE(config.bold_is_bright);
        // The five single colours have no default. An unset optional means the setting is left
        // alone.
        for (auto const* single : {&config.foreground, &config.background,
                                   &config.cursor_foreground, &config.cursor_background,
                                   &config.bold})
                EXPECT_FALSE(single->has_value());
        // The palette is compared entry by entry with gdk_rgba_equal, and the streamed index names
        // the entry that differs.
        for (int i = 0; i < 16; ++i) {
                auto want = colour(default_palette[i]);
                EXPECT_TRUE(gdk_rgba_equal(&config.palette[i], &want)) << i;
        }
        EXPECT_TRUE(config.open_with.empty());

        // A bright colour is never darker than its normal form, whatever
        // the colour-name table of the Pango at hand says.
        for (int i = 0; i < 8; ++i) {
                // Compares channel by channel. Each bright channel must be at least its normal
                // counterpart, for example palette[9] against palette[1].
                auto const& normal = config.palette[i];
                auto const& bright = config.palette[i + 8];
                EXPECT_GE(bright.red, normal.red) << i;
                EXPECT_GE(bright.green, normal.green) << i;
                EXPECT_GE(bright.blue, normal.blue) << i;
        }
}

// The outcome of one load: the configuration, the warnings it stored, and everything written to
// standard error while it was built.
struct Loaded {
        std::unique_ptr<Config> config;
        std::vector<std::string> warnings;
        std::string printed;
};

// Both the construction and get_warnings run inside stderr_of, so any message the constructor
// prints lands in `printed` and not on the test's own output.
Loaded load(const ConfigFile& file)
{
        Loaded loaded;
        loaded.printed = stderr_of([&] {
                loaded.config = std::make_unique<Config>(file.path());
                loaded.warnings = loaded.config->get_warnings();
        });
        return loaded;
}

// The temporary file lives only for this call. The Config is fully constructed from it before the
// file goes out of scope.
Loaded load(std::string_view text)
{
        ConfigFile file;
        file.write(text);
        return load(file);
}

// Each plain message is expected in two forms: the stored one that bullets() builds, and the
// standard-error one that printed() builds.
void expect_warnings(const Loaded& loaded, const std::vector<std::string>& messages)
{
        EXPECT_EQ(loaded.warnings, bullets(messages));
        EXPECT_EQ(loaded.printed, printed(messages));
}

// --- Files that give every default ------------------------------------------

struct BadFileCase {
        // Shown as the test's name through PrintTo and the name generator of the instantiation.
        const char* name;
        // Sets up whatever lies at the file's path. It may do nothing, so that no file exists at
        // all.
        std::function<void(const ConfigFile&)> prepare;
        // GLib's message for the prepared file, if it warns.
        std::function<std::vector<std::string>(const ConfigFile&)> warnings;
};

// Lets GoogleTest show the case by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class DefaultsAfter : public testing::TestWithParam<BadFileCase> {};

// Steps run in order: prepare the file, work out the expected warnings from the prepared file,
// then load. loader_message needs the file exactly as the loader will see it.
TEST_P(DefaultsAfter, BadFile)
{
        auto const& c = GetParam();
        ConfigFile file;
        c.prepare(file);
        auto expected = c.warnings(file);
        // A load that blocks (on a FIFO, say) ends the test program instead
        // of holding it until the suite's time runs out.
        alarm(10);
        // alarm(0) cancels the pending alarm once the load returns, so it cannot fire during a
        // later test. An unhandled SIGALRM ends the process.
        auto loaded = load(file);
        alarm(0);
        expect_defaults(*loaded.config);
        expect_warnings(loaded, expected);
}

// Captures `text` by value, so the returned prepare function still holds the text when the case
// runs later.
auto writes(std::string text)
{
        return [=](const ConfigFile& file) { file.write(text); };
}

// For files that the loader reads without complaint, or that do not exist.
auto no_warnings = [](const ConfigFile&) { return std::vector<std::string>{}; };
// The loader's own message, worked out from the same file the Config will read.
auto loader_warning = [](const ConfigFile& file) {
        return std::vector<std::string>{loader_message(file.path())};
};

// Valid settings come before the bad line, yet the case expects every default, so nothing read
// before the syntax error is kept. The markup characters in the bad line are also used by
// LoaderMessageQuotingMarkupIsEscaped.
const std::string bad_last_line =
    "[misc]\nscrollback=42\nfont=Serif 9\n[colours]\nforeground=red\n<oops> & more\n";
// A font value holding a byte that is not valid UTF-8. The case expects both the string warning
// and a report that misc.font was left unread.
const std::string font_not_utf8 = "[misc]\nfont=Mono\xe9\n";
// One setting from each group. A file that is read shows scrollback 42, font "Serif 9" and one
// open-with program, and a refused file shows none of them.
const std::string every_key_set =
    "[misc]\nscrollback=42\nfont=Serif 9\ncursor-shape=beam\n[colours]\nforeground=red\n"
    "[open-with]\nviewer=viewer %\n";
// 1048576 is 1 << 20, the bound that LargerThanTheBound and AFileAtTheBoundIsRead sit on either
// side of.
const std::string too_large =
    "the configuration file is larger than 1048576 bytes: every setting keeps its default";

// Valid settings, then a comment that makes the file `size` bytes long.
auto valid_file_of_size(size_t size)
{
        // Worked example for size 1 << 20: the text plus "#" is padded with 'c' to 1048575 bytes,
        // and the newline makes 1048576. `size` must exceed the settings' length plus one, or
        // resize would cut into the settings.
        return [=](const ConfigFile& file) {
                auto text = every_key_set + "#";
                text.resize(size - 1, 'c');
                file.write(text + "\n");
        };
}

// Valid settings at the start of a sparse file of `size` bytes.
auto sparse_file(off_t size)
{
        // truncate extends the file with a hole. Its size then claims `size` bytes while only the
        // settings at the start hold data.
        return [=](const ConfigFile& file) {
                file.write(every_key_set);
                // A failed ASSERT here returns from the lambda only. The failure is still recorded
                // against the test.
                ASSERT_EQ(truncate(file.path().c_str(), size), 0) << g_strerror(errno);
        };
}

// Expected warnings that do not depend on the prepared file.
auto warns(std::vector<std::string> warnings)
{
        return [=](const ConfigFile&) { return warnings; };
}

// The last argument names each instantiated test after its case, for example
// Config/DefaultsAfter.BadFile/FifoInPlace.
INSTANTIATE_TEST_SUITE_P(Config, DefaultsAfter, testing::Values(
    BadFileCase{"NoFile", [](const ConfigFile&) {}, no_warnings},
    BadFileCase{"EmptyFile", writes(""), no_warnings},
    BadFileCase{"OnlyComments", writes("# nothing\n\n[misc]\n# here\n"), no_warnings},
    BadFileCase{"DirectoryInPlace", [](const ConfigFile& f) { f.make_directory(); },
                loader_warning},
    // GLib would wait in open() for a writer; GLib's own message for any
    // file that is not a regular one.
    BadFileCase{"FifoInPlace",
                [](const ConfigFile& f) { ASSERT_EQ(mkfifo(f.path().c_str(), 0600), 0); },
                [](const ConfigFile&) {
                        // Looked up in GLib's translation domain, so the expectation matches the
                        // message in whatever locale the test runs under.
                        return std::vector<std::string>{
                            g_dgettext("glib20", "Not a regular file")};
                }},
    BadFileCase{"SyntaxErrorOnLastLine", writes(bad_last_line), loader_warning},
    BadFileCase{"KeyOutsideGroup", writes("scrollback=42\n[misc]\n"), loader_warning},
    // Larger than any real file: refused unread, however large.
    BadFileCase{"LargerThanTheBound", valid_file_of_size((1 << 20) + 1), warns({too_large})},
    BadFileCase{"SparseTerabyte", sparse_file(off_t(1) << 40), warns({too_large})},
    BadFileCase{"SparseThreeGigabytes", sparse_file(off_t(3) << 30), warns({too_large})},
    // Text the key file cannot unescape keeps its default, reported.
    BadFileCase{"StringsThatCannotBeUnescaped",
                writes("[misc]\nfont=DejaVu\\ Sans Mono 14\ncursor-shape=be\\am\n"
                       "[open-with]\nsemi=prog a\\;b %\n"),
                warns({"invalid escape sequence in misc.cursor-shape: 'be\\am' "
                       "(a backslash is written \\\\)",
                       "invalid escape sequence in misc.font: 'DejaVu\\ Sans Mono 14' "
                       "(a backslash is written \\\\)",
                       "invalid escape sequence in open-with.semi: 'prog a\\;b %' "
                       "(a backslash is written \\\\)"})},
    BadFileCase{"StringNotUtf8", writes(font_not_utf8),
                [](const ConfigFile&) {
                        // The value is refused with a string message. Because the key is not
                        // consumed, it is also reported with the unknown or duplicate keys.
                        return std::vector<std::string>{
                            string_message(font_not_utf8, "misc", "font"),
                            "unknown or duplicate key in config: misc.font"};
                }}),
    [](auto const& info) { return std::string{info.param.name}; });

// A file of exactly 1 << 20 bytes is accepted. The three checked values all come from
// every_key_set, and no warning is expected.
TEST(Config, AFileAtTheBoundIsRead)
{
        ConfigFile file;
        valid_file_of_size(1 << 20)(file);
        auto loaded = load(file);
        EXPECT_EQ(loaded.config->scrollback, 42);
        EXPECT_EQ(font_text(*loaded.config), "Serif 9");
        EXPECT_EQ(loaded.config->open_with.size(), 1u);
        expect_warnings(loaded, {});
}

// Whatever reading throws, the program gets every default and the reason
// as a warning, never the exception.
struct ThrowCase {
        const char* name;
        // The function handed to Config::or_defaults. Each case here throws.
        std::function<std::shared_ptr<const Config>()> read;
        // The text that the expected warning quotes inside its parentheses.
        std::string reason;
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class ReadThatThrows : public testing::TestWithParam<ThrowCase> {};

// ASSERT_TRUE guards the dereference in expect_defaults. The warning is checked both as stored and
// as printed.
TEST_P(ReadThatThrows, GivesDefaultsAndAWarning)
{
        auto const& c = GetParam();
        std::shared_ptr<const Config> config;
        std::vector<std::string> warnings;
        auto out = stderr_of([&] {
                config = Config::or_defaults(c.read);
                warnings = config->get_warnings();
        });
        ASSERT_TRUE(config);
        expect_defaults(*config);
        // For example, LengthError expects "the configuration could not be read
        // (basic_string::_M_create): every setting keeps its default".
        auto message = "the configuration could not be read (" + c.reason +
                       "): every setting keeps its default";
        EXPECT_EQ(warnings, bullets({message}));
        EXPECT_EQ(out, printed({message}));
}

// What bad_alloc says is up to the library, so the expected reason is taken from a fresh
// bad_alloc. A thrown int carries no message and is expected as "unknown exception".
INSTANTIATE_TEST_SUITE_P(Config, ReadThatThrows, testing::Values(
    ThrowCase{"OutOfMemory",
              []() -> std::shared_ptr<const Config> { throw std::bad_alloc{}; },
              std::bad_alloc{}.what()},
    ThrowCase{"LengthError",
              []() -> std::shared_ptr<const Config> {
                      // Any std::exception's what() text is expected to be passed into the warning
                      // as it is.
                      throw std::length_error{"basic_string::_M_create"};
              },
              "basic_string::_M_create"},
    ThrowCase{"NotAnException", []() -> std::shared_ptr<const Config> { throw 1; },
              "unknown exception"}),
    [](auto const& info) { return std::string{info.param.name}; });

// When the read succeeds, its configuration comes back as it is: scrollback 42 from every_key_set,
// and no warnings.
TEST(Config, OrDefaultsPassesAReadThatSucceeds)
{
        ConfigFile file;
        file.write(every_key_set);
        auto config = Config::or_defaults([&] { return std::make_shared<const Config>(file.path()); });
        EXPECT_EQ(config->scrollback, 42);
        EXPECT_TRUE(config->get_warnings().empty());
}

// The syntax error's message quotes the bad line: printed as written,
// stored escaped.
TEST(Config, LoaderMessageQuotingMarkupIsEscaped)
{
        // GLib's message for the syntax error must contain the bad line itself. Without that, the
        // checks below of its raw and escaped forms would prove nothing.
        ConfigFile file;
        file.write(bad_last_line);
        auto message = loader_message(file.path());
        ASSERT_NE(message.find("<oops> & more"), std::string::npos) << message;
        auto loaded = load(file);
        EXPECT_NE(loaded.printed.find("<oops> & more"), std::string::npos);
        ASSERT_EQ(loaded.warnings.size(), 1u);
        EXPECT_NE(loaded.warnings[0].find("&lt;oops&gt; &amp; more"), std::string::npos);
}

// Writes a real file under the user's configuration directory and checks that the default
// constructor reads it.
TEST(Config, DefaultConstructorReadsTheUserConfigDirectory)
{
        auto path = Config::default_path();
        auto dir = CharPtr{g_path_get_dirname(path.c_str())};
        EXPECT_EQ(path, std::string{g_get_user_config_dir()} + "/brackenfold/config");
        ASSERT_EQ(g_mkdir_with_parents(dir.get(), 0700), 0);
        ASSERT_TRUE(g_file_set_contents(path.c_str(), "[misc]\nscrollback=77\n", -1, nullptr));
        Config config;
        // The file is removed right after construction. g_rmdir removes only an empty directory,
        // so a directory that already held other files stays in place.
        g_remove(path.c_str());
        g_rmdir(dir.get());
        EXPECT_EQ(config.scrollback, 77);
        EXPECT_TRUE(config.get_warnings().empty());
}

// The XDG base directory rules: a value that is not an absolute path is
// ignored, as if it were not set.
class ConfigHome : public testing::TestWithParam<const char*> {
protected:
        // TearDown puts the saved value back, or unsets the variable when nothing was saved, so
        // later tests see the environment as it was.
        void SetUp() override { m_saved = optional_string(g_getenv("XDG_CONFIG_HOME")); }
        void TearDown() override
        {
                if (m_saved)
                        g_setenv("XDG_CONFIG_HOME", m_saved->c_str(), true);
                else
                        g_unsetenv("XDG_CONFIG_HOME");
        }

private:
        std::optional<std::string> m_saved;
};

// Each parameter is set as XDG_CONFIG_HOME, and the path must still fall back to the home
// directory's .config.
TEST_P(ConfigHome, NotAnAbsolutePathIsIgnored)
{
        g_setenv("XDG_CONFIG_HOME", GetParam(), true);
        EXPECT_EQ(Config::default_path(),
                  std::string{g_get_home_dir()} + "/.config/brackenfold/config");
}

// Cases: empty, plain relative, nested relative, dot-relative, and a "~" that is not expanded.
INSTANTIATE_TEST_SUITE_P(Config, ConfigHome,
                         testing::Values("", "rel", "rel/config", "./config", "~/.config"));

// Sets and then unsets the variable within one test, expecting two different answers. default_path
// is checked to read the environment on each call. The fixture still restores the saved value
// afterwards.
TEST_F(ConfigHome, AnAbsolutePathIsUsedAsItIsNow)
{
        g_setenv("XDG_CONFIG_HOME", "/some/where", true);
        EXPECT_EQ(Config::default_path(), "/some/where/brackenfold/config");
        g_unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Config::default_path(),
                  std::string{g_get_home_dir()} + "/.config/brackenfold/config");
}

// --- Reading every key ------------------------------------------------------

TEST(Config, OnlyScrollback)
{
        // -1 is stored as it is. The field is then reset to 10000 so that expect_defaults shows no
        // other field changed.
        auto loaded = load("[misc]\nscrollback=-1\n");
        EXPECT_EQ(loaded.config->scrollback, -1);
        loaded.config->scrollback = 10000;
        expect_defaults(*loaded.config);
        expect_warnings(loaded, {});
}

// Every key with a non-default value. The palette values rise from #10 to #1f in index order:
// normal.black at 0, normal.red at 1 and so on, with bright.black at 8, so entry i is expected to
// be 0x10 + i.
const char* const every_key = R"([misc]
autohide-mouse=true
cursor-shape=underline
cursor-blink=false
font=Serif Bold 9
scrollback=500
scrollbar=false
allow-hyperlinks=true
prefer-osc7=false
resize-hints=false
bold-is-bright=true
[colours]
foreground=#010203
background=#040506
cursor.foreground=#070809
cursor.background=#0a0b0c
bold=#0d0e0f
normal.black=#100000
bright.black=#180000
normal.red=#110000
bright.red=#190000
normal.green=#120000
bright.green=#1a0000
normal.yellow=#130000
bright.yellow=#1b0000
normal.blue=#140000
bright.blue=#1c0000
normal.magenta=#150000
bright.magenta=#1d0000
normal.cyan=#160000
bright.cyan=#1e0000
normal.white=#170000
bright.white=#1f0000
[open-with]
viewer=viewer --new %
)";

// A file using every key must give no warning at all, and each field must carry the file's value.
TEST(Config, ReadsEveryKey)
{
        auto loaded = load(every_key);
        auto const& c = *loaded.config;
        expect_warnings(loaded, {});
        EXPECT_TRUE(c.autohide_mouse);
        EXPECT_EQ(c.cursor_shape, VTE_CURSOR_SHAPE_UNDERLINE);
        EXPECT_EQ(c.cursor_blink, VTE_CURSOR_BLINK_OFF);
        EXPECT_EQ(font_text(c), "Serif Bold 9");
        EXPECT_EQ(c.scrollback, 500);
        EXPECT_FALSE(c.scrollbar);
        EXPECT_TRUE(c.allow_hyperlinks);
        EXPECT_FALSE(c.prefer_osc7);
        EXPECT_FALSE(c.resize_hints);
        EXPECT_TRUE(c.bold_is_bright);
        expect_colour(c.foreground, "#010203");
        expect_colour(c.background, "#040506");
        expect_colour(c.cursor_foreground, "#070809");
        expect_colour(c.cursor_background, "#0a0b0c");
        expect_colour(c.bold, "#0d0e0f");
        for (int i = 0; i < 16; ++i) {
                // Worked example: i = 9 formats "#190000", the file's bright.red.
                auto want = colour(CharPtr{g_strdup_printf("#%02x0000", 0x10 + i)}.get());
                EXPECT_TRUE(gdk_rgba_equal(&c.palette[i], &want)) << i;
        }
        // The command is split into its arguments, with the placeholder as one of them.
        EXPECT_EQ(c.open_with, (std::vector<OpenWithProgram>{
                                   {"viewer", {"viewer", "--new", "%"}}}));
}

// The file lists the bad values in the reverse of the reading order.
TEST(Config, WarningsComeInReadingOrder)
{
        // Expected order: misc, then colours in a fixed key order, then open-with in file order
        // (second before first), with unknown keys last. Each invalid value keeps its default.
        auto loaded = load(R"([open-with]
second=no-placeholder
first=broken "quote %
[colours]
bright.red=nope4
normal.red=nope3
bright.black=nope2
normal.black=nope1
bold=b
cursor.background=cb
cursor.foreground=cf
background=bg
foreground=fg
[misc]
typo=1
cursor-blink=sometimes
cursor-shape=round
)");
        expect_warnings(loaded, {
            "invalid cursor shape 'round' in misc.cursor-shape",
            "invalid cursor blink setting 'sometimes' in misc.cursor-blink",
            "invalid colour 'fg' in colours.foreground",
            "invalid colour 'bg' in colours.background",
            "invalid colour 'cf' in colours.cursor.foreground",
            "invalid colour 'cb' in colours.cursor.background",
            "invalid colour 'b' in colours.bold",
            "invalid colour 'nope1' in colours.normal.black",
            "invalid colour 'nope2' in colours.bright.black",
            "invalid colour 'nope3' in colours.normal.red",
            "invalid colour 'nope4' in colours.bright.red",
            "ignoring command in open-with.second: missing '%'",
            "ignoring open-with.first due to malformed command: " +
                shell_message("broken \"quote %"),
            "unknown or duplicate key in config: misc.typo",
        });
        // Rejected colours leave the optionals unset and the palette at its defaults, and both
        // rejected commands leave the list empty.
        auto const& c = *loaded.config;
        EXPECT_FALSE(c.foreground.has_value());
        EXPECT_FALSE(c.bold.has_value());
        auto black = colour("black"), red3 = colour("red3");
        EXPECT_TRUE(gdk_rgba_equal(&c.palette[0], &black));
        EXPECT_TRUE(gdk_rgba_equal(&c.palette[1], &red3));
        EXPECT_TRUE(c.open_with.empty());
}

TEST(Config, UnknownAndDuplicateKeysNamedLast)
{
        // scrollback appears twice and its last value, 300, is the one used. A colour key under
        // [misc], and keys in an unknown group, are reported together in one line, in file order.
        // The empty group adds nothing.
        auto loaded = load(R"([misc]
scrollback=100
scrolback=200
foreground=red
scrollback=300
[colours]
foreground=blue
[empty]
[unknown]
a=1
b=2
[open-with]
viewer=viewer %
)");
        expect_warnings(loaded, {"unknown or duplicate keys in config: misc.scrollback, "
                                 "misc.scrolback, misc.foreground, unknown.a, unknown.b"});
        EXPECT_EQ(loaded.config->scrollback, 300);
        expect_colour(loaded.config->foreground, "blue");
        EXPECT_EQ(loaded.config->open_with.size(), 1u);
}

TEST(Config, MarkupInValuePrintedRawStoredEscaped)
{
        // Standard error gets the value raw. The stored warning has a bullet and markup-escaped
        // quotes, angle brackets and ampersand.
        auto loaded = load("[colours]\nforeground=<red&blue>\n");
        EXPECT_EQ(loaded.printed,
                  "brackenfold: invalid colour '<red&blue>' in colours.foreground\n");
        EXPECT_EQ(loaded.warnings,
                  std::vector<std::string>{"• invalid colour &apos;&lt;red&amp;blue&gt;&apos; "
                                           "in colours.foreground"});
}

// Expects each call to give a fresh list: changing the first must not show in the second or third.
TEST(Config, GetWarningsTwiceGivesEqualIndependentLists)
{
        auto loaded = load("[misc]\ncursor-shape=x\n");
        // Taken as declared: a reference into the configuration would not
        // compile here (const) or would change what it holds.
        decltype(auto) first = loaded.config->get_warnings();
        first.push_back("extra");
        auto second = loaded.config->get_warnings();
        EXPECT_EQ(second, std::vector<std::string>{"• invalid cursor shape &apos;x&apos; in misc.cursor-shape"});
        EXPECT_EQ(second, loaded.config->get_warnings());
}

} // namespace
