// SPDX-License-Identifier: BSD-2-Clause
#include "configreader.hh"
#include "config_checks.hh"
#include "config_files.hh"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// What a warning quotes of `text`: its first 200 characters, then "…".
std::string quote_of(std::string_view text)
{
        // substr counts bytes, so this matches a 200-character prefix only for one-byte text such
        // as x3000. The wide-character case builds its expectation separately.
        return std::string{text.substr(0, 200)} + "…";
}

// Longer than the 200 characters a warning quotes.
const std::string x3000(3000, 'x');
// The longest value accepted: 4096 bytes.
const std::string longest_value(4096, 'v');
// The warning for a value in g.s that is one byte or more past the bound.
const std::string too_long = "ignoring g.s: its value is longer than 4096 bytes";

// What a read produced, rendered as text, plus the stored warnings and the standard-error output.
struct Reading {
        std::string result;
        std::vector<std::string> warnings;
        std::string printed;
};

// Loads the file `prepare` makes as the configuration, runs `reads`, then
// reports the leftovers as the model does; what is printed is kept for
// comparison.
template<typename F>
Reading read_prepared(const std::function<void(const ConfigFile&)>& prepare, F&& reads)
{
        // Inside stderr_of the order is reads, then log_unknown_keys, then get_warnings, so the
        // leftover-key report always comes after the read warnings. The reader ends inside the
        // lambda, so anything it prints on destruction is captured too.
        ConfigFile file;
        prepare(file);
        Reading reading;
        reading.printed = stderr_of([&] {
                ConfigReader reader{file.path()};
                reading.result = reads(reader);
                reader.log_unknown_keys();
                reading.warnings = reader.get_warnings();
        });
        return reading;
}

// The same for a file that holds `text`.
template<typename F>
Reading read_config(std::string_view text, F&& reads)
{
        // `text` is captured by reference. The file is written before read_prepared returns, so
        // the view only needs to outlive the call.
        return read_prepared([&](const ConfigFile& file) { file.write(text); },
                             std::forward<F>(reads));
}

// Each message must appear both as stored, with bullets(), and as printed, with printed().
void expect_warnings(const Reading& reading, const std::vector<std::string>& messages)
{
        EXPECT_EQ(reading.warnings, bullets(messages));
        EXPECT_EQ(reading.printed, printed(messages));
}

// Turns any optional result into one comparable string: "none" when empty, a string in single
// quotes, a number through to_string. A bool therefore shows as "0" or "1".
template<typename T>
std::string show(const std::optional<T>& value)
{
        if (!value)
                return "none";
        if constexpr (std::is_same_v<T, std::string>)
                return "'" + *value + "'";
        else
                return std::to_string(*value);
}

// --- The consuming read ------------------------------------------------------

struct ReadCase {
        const char* name;
        std::string text;
        // Runs its reads and renders the result with show(). Every helper reads group "g".
        std::function<std::string(ConfigReader&)> reads;
        std::string result;
        std::vector<std::string> warnings;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ConsumingRead : public testing::TestWithParam<ReadCase> {};

// Compares the rendered result with the case, then the warnings in both forms.
TEST_P(ConsumingRead, YieldsValueOrDefaultAndReportsTheRest)
{
        auto const& c = GetParam();
        auto reading = read_config(c.text, c.reads);
        EXPECT_EQ(reading.result, c.result);
        expect_warnings(reading, c.warnings);
}

// Reads integer `key` from group "g" with default `def`, rendered by show().
auto integer(const char* key, std::optional<int> def)
{
        return [=](ConfigReader& r) { return show(r.read_integer("g", key, def)); };
}

auto boolean(const char* key, std::optional<bool> def)
{
        return [=](ConfigReader& r) { return show(r.read_boolean("g", key, def)); };
}

// The default is a std::optional<std::string>, so a case can leave it empty and expect "none".
auto string(const char* key, std::optional<std::string> def)
{
        return [=](ConfigReader& r) { return show(r.read_string("g", key, def)); };
}

// The value ends in a byte that is not valid UTF-8.
const std::string not_utf8 = "[g]\ns=caf\xe9\n";

// The warning for text the key file cannot unescape.
std::string bad_escape(const std::string& name, const std::string& value)
{
        return "invalid escape sequence in " + name + ": '" + value +
               "' (a backslash is written \\\\)";
}

INSTANTIATE_TEST_SUITE_P(ConfigReader, ConsumingRead, testing::Values(
    ReadCase{"Integer", "[g]\nn=5\n", integer("n", 7), "5", {}},
    ReadCase{"NegativeInteger", "[g]\nn=-12\n", integer("n", 7), "-12", {}},
    ReadCase{"AbsentKeyGivesDefault", "[g]\n", integer("n", 7), "7", {}},
    ReadCase{"AbsentGroupGivesDefault", "[h]\n", integer("n", 7), "7", {}},
    ReadCase{"AbsentWithoutDefault", "[g]\n", integer("n", std::nullopt), "none", {}},
    ReadCase{"SecondReadGetsDefault", "[g]\nn=5\n",
             [](ConfigReader& r) {
                     // The first read consumes the key, so the second finds nothing and gets its
                     // default.
                     auto first = show(r.read_integer("g", "n", 7));
                     // Renders "5,7", the file's value and then the default.
                     return first + "," + show(r.read_integer("g", "n", 7));
             },
             "5,7", {}},
    // Values that cannot be interpreted fall back silently and, having been
    // asked for, are not unknown.
    ReadCase{"IntegerWord", "[g]\nn=five\n", integer("n", 7), "7", {}},
    ReadCase{"IntegerOutOfRange", "[g]\nn=99999999999\n", integer("n", 7), "7", {}},
    ReadCase{"IntegerWordWithoutDefault", "[g]\nn=five\n", integer("n", std::nullopt), "none", {}},
    ReadCase{"Boolean", "[g]\nb=false\n", boolean("b", true), "0", {}},
    ReadCase{"BooleanWord", "[g]\nb=yes\n", boolean("b", true), "1", {}},
    ReadCase{"BooleanNumberWord", "[g]\nb=2\n", boolean("b", false), "0", {}},
    ReadCase{"StringUnescaped", "[g]\ns=\\sa\\tb\\\\\n", string("s", "d"), "' a\tb\\'", {}},
    // Text the key file cannot unescape keeps its default, with a word:
    // the setting would otherwise just not take effect.
    ReadCase{"StringBadEscape", "[g]\ns=a\\q\n", string("s", "d"), "'d'",
             {bad_escape("g.s", "a\\q")}},
    ReadCase{"StringEscapedBlank", "[g]\ns=DejaVu\\ Sans Mono 14\n", string("s", "d"), "'d'",
             {bad_escape("g.s", "DejaVu\\ Sans Mono 14")}},
    ReadCase{"StringEscapeAtTheEnd", "[g]\ns=ab\\\n", string("s", std::nullopt), "none",
             {bad_escape("g.s", "ab\\")}},
    // GLib 2.74 sets its error twice for such text that also ends with a
    // backslash, and warns about that on standard error.
    ReadCase{"StringBadEscapeAndOneAtTheEnd", "[g]\ns=a\\ b\\\n", string("s", "d"), "'d'",
             {bad_escape("g.s", "a\\ b\\")}},
    ReadCase{"StringBadEscapeInAnEarlierOccurrence", "[g]\ns=a\\q\ns=b\n", string("s", "d"),
             "'b'", {"unknown or duplicate key in config: g.s"}},
    // Numbers and booleans are not unescaped: no word, as for any number
    // that cannot be read.
    ReadCase{"IntegerWithBackslash", "[g]\nn=1\\q\n", integer("n", 7), "7", {}},
    ReadCase{"BooleanWithBackslash", "[g]\nb=tr\\ue\n", boolean("b", false), "0", {}},
    ReadCase{"StringNotUtf8", not_utf8, string("s", "d"), "'d'",
             {string_message(not_utf8, "g", "s"), "unknown or duplicate key in config: g.s"}},
    ReadCase{"KeyGivenTwice", "[g]\nn=1\nn=2\n", integer("n", 7), "2",
             {"unknown or duplicate key in config: g.n"}},
    ReadCase{"KeyGivenThreeTimes", "[g]\nn=1\nn=2\nn=3\n", integer("n", 7), "3",
             {"unknown or duplicate keys in config: g.n, g.n"}},
    ReadCase{"KeyTwiceInRepeatedGroup", "[g]\nn=1\n[h]\n[g]\nn=2\n", integer("n", 7), "2",
             {"unknown or duplicate key in config: g.n"}},
    ReadCase{"UnknownKeysAndGroups",
             "[g]\nx=0\nn=1\ny=2\n[empty]\n[other]\nz=3\n", integer("n", 7), "1",
             {"unknown or duplicate keys in config: g.x, g.y, other.z"}},
    // No valid value is longer than 4 KiB: one that is is refused before
    // anything is made of it, whatever its type.
    ReadCase{"LongestValue", "[g]\ns=" + longest_value + "\n", string("s", "d"),
             "'" + longest_value + "'", {}},
    // Blanks at the end of a line are no part of the bound.
    ReadCase{"LongestValueAndBlanks", "[g]\ns=" + longest_value + " \t\n", string("s", "d"),
             "'" + longest_value + " \t'", {}},
    ReadCase{"StringLongerThanAnyValid", "[g]\ns=" + longest_value + "v\n", string("s", "d"),
             "'d'", {too_long}},
    ReadCase{"IntegerLongerThanAnyValid", "[g]\ns=" + std::string(5000, '1') + "\n",
             [](ConfigReader& r) { return show(r.read_integer("g", "s", 7)); }, "7",
             {too_long}},
    // The key file cuts a value at a NUL byte without a word: such a value
    // is refused with one.
    ReadCase{"NulInString", "[g]\ns=beam\0 triangle\n"s, string("s", "d"), "'d'",
             {"ignoring g.s: its value holds a NUL byte"}},
    ReadCase{"NulInInteger", "[g]\n  n = 1\0 2\n"s, integer("n", 7), "7",
             {"ignoring g.n: its value holds a NUL byte"}},
    ReadCase{"NulAtTheEnd", "[g]\nn=1\0\r\n"s, integer("n", 7), "7",
             {"ignoring g.n: its value holds a NUL byte"}},
    ReadCase{"NulOnlyInAnEarlierOccurrence", "[g]\nn=1\0 2\nn=3\n"s, integer("n", 7), "3",
             {"unknown or duplicate key in config: g.n"}},
    ReadCase{"NulInTheOccurrenceRead", "[g]\nn=3\n[h]\n[g]\nn=1\0 2\n"s, integer("n", 7),
             "7",
             {"ignoring g.n: its value holds a NUL byte",
              "unknown or duplicate key in config: g.n"}},
    ReadCase{"NulInAnotherGroupsKey", "[h]\nn=1\0\n[g]\nn=5\n"s, integer("n", 7), "5",
             {"unknown or duplicate key in config: h.n"}},
    ReadCase{"NulInAComment", "# a\0b\n[g]\nn=5\n"s, integer("n", 7), "5", {}}),
    [](auto const& info) { return std::string{info.param.name}; });

// The reader finds the values the key file cuts short at a NUL byte as the
// key file finds them: its verdict, with a wrong one shown to be told.
class NulVerdict : public testing::TestWithParam<std::string> {};

// values_with_nul gives the keys, by group, whose values hold a NUL byte. nul_verdict_fault must
// find no fault with that verdict, but must with an empty one, and with one that wrongly adds "x".
TEST_P(NulVerdict, IsTheKeyFiles)
{
        auto const& text = GetParam();
        auto found = values_with_nul(text);
        EXPECT_EQ(config_checks::nul_verdict_fault(text, found), std::nullopt);
        // ASSERT guards found.begin() below and makes sure each text does hold a value with a NUL
        // byte.
        ASSERT_FALSE(found.empty());
        EXPECT_NE(config_checks::nul_verdict_fault(text, {}), std::nullopt);
        // Every group of these files has a key "x" without a NUL byte.
        found.begin()->second.insert("x");
        EXPECT_NE(config_checks::nul_verdict_fault(text, found), std::nullopt);
}

// The s suffix keeps the NUL bytes inside each std::string; a plain literal would end at the first
// one. The texts include padded keys, a carriage return, repeated groups, and a NUL byte in a
// comment.
INSTANTIATE_TEST_SUITE_P(ConfigReader, NulVerdict, testing::Values(
    "[g]\ns=beam\0 triangle\nx=1\n"s,
    "[g]\n  n = 1\0 2\r\nt=\0\nx=1\n"s,
    "[g]\nn=1\0\nn=2\ns=\0\nx=\n"s,
    "[g]\nn=3\n[h]\n[g]\nn=1\0 2\nx=3\n"s,
    "# a\0b\n[g]\nn=\0\nx=1\n[h]\nn=5\n[ h ]\ns=\0\nx=2\n"s));

// --- The file's size ------------------------------------------------------------

const std::string too_large =
    "the configuration file is larger than 1048576 bytes: every setting keeps its default";

// "[g]\nn=5\n" and a comment that makes the file `size` bytes long.
std::string file_of_size(size_t size)
{
        // "[g]\nn=5\n#" is 9 bytes. Padding with 'c' to size - 1 and adding the newline gives
        // exactly `size`; for 1 << 20 that is 1048575 + 1 bytes.
        std::string text = "[g]\nn=5\n#";
        text.resize(size - 1, 'c');
        return text + "\n";
}

// `result` is the rendered read of g.n with default 7, so "5" means the file was read and "7"
// means it was refused.
struct SizeCase {
        const char* name;
        std::function<void(const ConfigFile&)> prepare;
        std::string result;
        std::vector<std::string> warnings;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class FileSize : public testing::TestWithParam<SizeCase> {};

// A file larger than any real one is refused unread, whatever it holds:
// every read yields its default, and the one warning says why.
TEST_P(FileSize, UpToTheBoundIsRead)
{
        auto const& c = GetParam();
        auto reading = read_prepared(c.prepare, [](ConfigReader& r) {
                return show(r.read_integer("g", "n", 7));
        });
        EXPECT_EQ(reading.result, c.result);
        expect_warnings(reading, c.warnings);
}

// truncate extends the file with a hole past `text`. An empty `text` gives a file that claims its
// whole size in NUL bytes.
auto sparse(std::string text, off_t size)
{
        return [=](const ConfigFile& file) {
                file.write(text);
                ASSERT_EQ(truncate(file.path().c_str(), size), 0) << g_strerror(errno);
        };
}

// OneByteOver is refused with one warning. The sparse files claim 2^40 and 3 << 30 = 3221225472
// bytes, both past the bound.
INSTANTIATE_TEST_SUITE_P(ConfigReader, FileSize, testing::Values(
    SizeCase{"AtTheBound", [](const ConfigFile& f) { f.write(file_of_size(1 << 20)); }, "5", {}},
    SizeCase{"OneByteOver", [](const ConfigFile& f) { f.write(file_of_size((1 << 20) + 1)); },
             "7", {too_large}},
    SizeCase{"SparseTerabyte", sparse("[g]\nn=5\n", off_t(1) << 40), "7", {too_large}},
    SizeCase{"SparseTerabyteOfNulBytes", sparse("", off_t(1) << 40), "7", {too_large}},
    SizeCase{"SparseThreeGigabytesOfNulBytes", sparse("", off_t(3) << 30), "7", {too_large}}),
    [](auto const& info) { return std::string{info.param.name}; });

// The size a file claims is only a hint: a pipe claims none, as a file
// that grows while it is read claims too little. No more than one byte
// past the bound is ever read.
struct BoundCase {
        // The bound passed to read_config_bytes.
        size_t max_bytes;
        // How many bytes are put in the pipe before reading.
        size_t written;
        bool read; // whole, or refused
};

// Names a case by its sizes, for example "11 bytes, at most 10".
void PrintTo(const BoundCase& c, std::ostream* os)
{
        *os << c.written << " bytes, at most " << c.max_bytes;
}

class BoundedRead : public testing::TestWithParam<BoundCase> {};

// All bytes are written and the write end closed before reading, so the reader sees end of file
// after them. `written` must fit in the pipe's buffer, or the write would block.
TEST_P(BoundedRead, StopsOneBytePastTheBound)
{
        auto const& c = GetParam();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string bytes(c.written, 'b');
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fds[1]);

        Error error;
        auto data = read_config_bytes(fds[0], c.max_bytes, error.out());
        // One byte larger than anything that could be left, so a single read drains the pipe.
        // Worked example: with 60000 written and a bound of 10, refusal must have consumed 11
        // bytes and left 59989.
        std::string rest(c.written + 1, '\0');
        auto left = read(fds[0], rest.data(), rest.size());
        close(fds[0]);

        // A read within the bound must give all the bytes and consume the pipe to its end. A
        // refusal must give a G_FILE_ERROR_FAILED error.
        if (c.read) {
                EXPECT_EQ(data, bytes);
                EXPECT_FALSE(error);
                EXPECT_EQ(left, 0);
        } else {
                EXPECT_EQ(data, std::nullopt);
                EXPECT_TRUE(error.matches(G_FILE_ERROR, G_FILE_ERROR_FAILED)) << error.message();
                EXPECT_EQ(left, ssize_t(c.written - c.max_bytes - 1));
        }
}

INSTANTIATE_TEST_SUITE_P(ConfigReader, BoundedRead, testing::Values(
    BoundCase{10, 0, true},
    BoundCase{10, 10, true},
    BoundCase{10, 11, false},
    BoundCase{10, 60000, false},
    BoundCase{0, 1, false},
    BoundCase{50000, 60000, false}));

// A file whose size is above the bound is not read at all.
TEST(ConfigReaderFileSize, ALargerFileIsNotRead)
{
        // The file claims 2^40 bytes. The offset is still 0 afterwards, showing the refusal came
        // from the size alone, before any byte was read.
        ConfigFile file;
        sparse("[g]\nn=5\n", off_t(1) << 40)(file);
        int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Error error;
        EXPECT_EQ(read_config_bytes(fd, max_config_bytes, error.out()), std::nullopt);
        EXPECT_EQ(error.message(), too_large);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
        close(fd);
}

// --- Colours -----------------------------------------------------------------

struct ColourCase {
        const char* name;
        // The file's fg value, or nothing when the key is left out.
        std::optional<std::string> value; // absent when unset
        std::optional<std::string> def;
        // Parsed with GDK's own parser, so "#7f7f7f" and grey50 are compared as colours, not as
        // text.
        std::optional<std::string> colour; // as the colour parser reads it
        std::vector<std::string> warnings;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourRead : public testing::TestWithParam<ColourCase> {};

// Turns the case's expected text into a colour, or into nullopt for no colour.
std::optional<GdkRGBA> parse_colour(const std::optional<std::string>& text)
{
        GdkRGBA rgba{};
        if (!text)
                return std::nullopt;
        EXPECT_TRUE(gdk_rgba_parse(&rgba, text->c_str())) << *text;
        return rgba;
}

// Without a value, the file holds only the group header.
TEST_P(ColourRead, ParsesOrWarns)
{
        auto const& c = GetParam();
        auto text = std::string{"[colours]\n"} + (c.value ? "fg=" + *c.value + "\n" : "");
        std::optional<GdkRGBA> colour;
        auto reading = read_config(text, [&](ConfigReader& r) {
                colour = r.read_colour("colours", "fg", c.def);
                return "";
        });
        // Presence is asserted first, so both optionals are known to hold colours before the
        // dereference.
        auto expected = parse_colour(c.colour);
        ASSERT_EQ(colour.has_value(), expected.has_value());
        if (expected) {
                EXPECT_TRUE(gdk_rgba_equal(&*colour, &*expected));
        }
        expect_warnings(reading, c.warnings);
}

// Name, hex and rgba forms parse, and a valid value beats the default. An empty or unknown word
// gives the default and a warning that quotes it.
INSTANTIATE_TEST_SUITE_P(ConfigReader, ColourRead, testing::Values(
    ColourCase{"Name", "grey50", std::nullopt, "#7f7f7f", {}},
    ColourCase{"Hex", "#5c5cff", "red", "rgb(92,92,255)", {}},
    ColourCase{"Functional", "rgba(255,0,0,0.5)", std::nullopt, "rgba(255,0,0,0.5)", {}},
    ColourCase{"AbsentGivesDefault", std::nullopt, "red3", "red3", {}},
    ColourCase{"AbsentWithoutDefault", std::nullopt, std::nullopt, std::nullopt, {}},
    ColourCase{"WordGivesDefault", "blurple", "red3", "red3",
               {"invalid colour 'blurple' in colours.fg"}},
    ColourCase{"EmptyGivesDefault", "", "red3", "red3",
               {"invalid colour '' in colours.fg"}},
    ColourCase{"WordWithoutDefault", "blurple", std::nullopt, std::nullopt,
               {"invalid colour 'blurple' in colours.fg"}}),
    [](auto const& info) { return std::string{info.param.name}; });

// --- Cursor shape and blink mode ------------------------------------------------

template<typename T>
struct WordCase {
        const char* name;
        std::optional<std::string> value;
        // The default is given as a word in the same vocabulary as the file's values.
        std::string def;
        T result;
        std::vector<std::string> warnings;
};

// Shows a word case by its name, whatever its result type.
template<typename T>
void PrintTo(const WordCase<T>& c, std::ostream* os) { *os << c.name; }

// Reads the case's value of misc.`key` with `read`.
template<typename T>
void expect_word(const WordCase<T>& c, const char* key,
                 T (ConfigReader::*read)(const std::string&, const std::string&,
                                         const std::string&))
{
        // The parentheses make "=" + value a std::string first. key + "=" would add two pointers
        // and not compile.
        auto text = std::string{"[misc]\n"} + (c.value ? key + ("=" + *c.value) + "\n" : "");
        T result{};
        auto reading = read_config(text, [&](ConfigReader& r) {
                // Calls whichever reader method the test passed as a pointer to member.
                result = (r.*read)("misc", key, c.def);
                return "";
        });
        EXPECT_EQ(result, c.result);
        expect_warnings(reading, c.warnings);
}

using CursorCase = WordCase<VteCursorShape>;
class CursorRead : public testing::TestWithParam<CursorCase> {};

// Reads misc.cursor-shape with ConfigReader::read_cursor.
TEST_P(CursorRead, MatchesWordsExactly)
{
        expect_word(GetParam(), "cursor-shape", &ConfigReader::read_cursor);
}

// Only the exact lowercase words match, and "beam" gives IBEAM. An absent key takes the default,
// but an invalid word gives BLOCK whatever the default is: Capitals has the default underline and
// still expects BLOCK.
INSTANTIATE_TEST_SUITE_P(ConfigReader, CursorRead, testing::Values(
    CursorCase{"Block", "block", "beam", VTE_CURSOR_SHAPE_BLOCK, {}},
    CursorCase{"Beam", "beam", "block", VTE_CURSOR_SHAPE_IBEAM, {}},
    CursorCase{"Underline", "underline", "block", VTE_CURSOR_SHAPE_UNDERLINE, {}},
    CursorCase{"AbsentGivesDefault", std::nullopt, "beam", VTE_CURSOR_SHAPE_IBEAM, {}},
    CursorCase{"Capitalised", "Block", "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape 'Block' in misc.cursor-shape"}},
    CursorCase{"Capitals", "BEAM", "underline", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape 'BEAM' in misc.cursor-shape"}},
    CursorCase{"Empty", "", "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape '' in misc.cursor-shape"}},
    // A warning quotes a short prefix of a long value, cut between two
    // characters, and shows control characters as escapes.
    CursorCase{"LongValue", x3000, "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape '" + quote_of(x3000) + "' in misc.cursor-shape"}},
    CursorCase{"LongValueOfWideCharacters", [] {
                       // 300 two-byte characters, longer than the 200 characters a warning quotes.
                       std::string e;
                       for (int i = 0; i < 300; ++i)
                               e += "é";
                       return e;
               }(), "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape '" + [] {
                        // The expected quote is 200 whole characters, 400 bytes, so the cut falls
                        // between two characters.
                        std::string e;
                        for (int i = 0; i < 200; ++i)
                                e += "é";
                        return e;
                }() + "…' in misc.cursor-shape"}},
    CursorCase{"ControlCharacters", "be\\n\\tam\x1b[2J", "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape 'be\\n\\tam\\x1b[2J' in misc.cursor-shape"}},
    CursorCase{"C1Characters", "\xc2\x9d" "0;PWNED\xc2\x9c", "beam", VTE_CURSOR_SHAPE_BLOCK,
               {"invalid cursor shape '\\u009d0;PWNED\\u009c' in misc.cursor-shape"}},
    // The default stands in for text that cannot be unescaped, as for an
    // absent key, and only the escape is reported.
    CursorCase{"BadEscape", "be\\am", "beam", VTE_CURSOR_SHAPE_IBEAM,
               {bad_escape("misc.cursor-shape", "be\\am")}}),
    [](auto const& info) { return std::string{info.param.name}; });

using BlinkCase = WordCase<VteCursorBlinkMode>;
// Cursor blink is read through the same word-case harness.
class BlinkRead : public testing::TestWithParam<BlinkCase> {};

TEST_P(BlinkRead, MatchesWordsExactly)
{
        expect_word(GetParam(), "cursor-blink", &ConfigReader::read_blink);
}

// "true", "false" and "system" map to ON, OFF and SYSTEM. Any other word gives SYSTEM and ignores
// the default.
INSTANTIATE_TEST_SUITE_P(ConfigReader, BlinkRead, testing::Values(
    BlinkCase{"True", "true", "system", VTE_CURSOR_BLINK_ON, {}},
    BlinkCase{"False", "false", "system", VTE_CURSOR_BLINK_OFF, {}},
    BlinkCase{"System", "system", "true", VTE_CURSOR_BLINK_SYSTEM, {}},
    BlinkCase{"AbsentGivesDefault", std::nullopt, "false", VTE_CURSOR_BLINK_OFF, {}},
    BlinkCase{"InvalidIgnoresDefault", "on", "false", VTE_CURSOR_BLINK_SYSTEM,
              {"invalid cursor blink setting 'on' in misc.cursor-blink"}},
    BlinkCase{"Capitalised", "True", "true", VTE_CURSOR_BLINK_SYSTEM,
              {"invalid cursor blink setting 'True' in misc.cursor-blink"}}),
    [](auto const& info) { return std::string{info.param.name}; });

// --- Open-with programs --------------------------------------------------------

struct OpenWithCase {
        // The text that follows "[open-with]\n" in the file.
        const char* name;
        std::string group;
        std::vector<OpenWithProgram> programs;
        std::vector<std::string> warnings;
};

void PrintTo(const OpenWithCase& c, std::ostream* os) { *os << c.name; }

class OpenWithRead : public testing::TestWithParam<OpenWithCase> {};

// Not empty, so a test can tell a returned default from an empty result. A present but empty group
// expects an empty list.
const std::vector<OpenWithProgram> some_default{{"fallback", {"fallback", "%"}}};

// The commands read from the group must match the case's list, in order.
TEST_P(OpenWithRead, AcceptsCommandsWithAPlaceholder)
{
        auto const& c = GetParam();
        std::vector<OpenWithProgram> programs;
        auto reading = read_config("[open-with]\n" + c.group, [&](ConfigReader& r) {
                programs = r.read_open_with(some_default);
                return "";
        });
        EXPECT_EQ(programs, c.programs);
        expect_warnings(reading, c.warnings);
}

// Quotes group words: "my viewer" is one argument, and a quoted '%' still counts as the
// placeholder. The placeholder must be an argument of its own. KeyGivenTwice keeps the later
// command at the first occurrence's place.
INSTANTIATE_TEST_SUITE_P(ConfigReader, OpenWithRead, testing::Values(
    OpenWithCase{"EmptyGroup", "", {}, {}},
    OpenWithCase{"InFileOrder",
                 "zeta=zeta --new-tab %\nalpha=\"my viewer\" '%' \"a b\"\n",
                 {{"zeta", {"zeta", "--new-tab", "%"}},
                  {"alpha", {"my viewer", "%", "a b"}}},
                 {}},
    OpenWithCase{"UnbalancedQuote", "bad=viewer 'oops %\nok=ok %\n",
                 {{"ok", {"ok", "%"}}},
                 {"ignoring open-with.bad due to malformed command: " +
                  shell_message("viewer 'oops %")}},
    OpenWithCase{"EmptyValue", "empty=\n", {},
                 {"ignoring open-with.empty due to malformed command: " + shell_message("")}},
    OpenWithCase{"PlaceholderInsideArgument", "glued=browser --url=%\n", {},
                 {"ignoring command in open-with.glued: missing '%'"}},
    OpenWithCase{"KeyGivenTwice", "a=first %\nb=b %\na=second %\n",
                 {{"a", {"second", "%"}}, {"b", {"b", "%"}}},
                 {"unknown or duplicate key in config: open-with.a"}},
    OpenWithCase{"NulInCommand", "a=viewer %\0 --run-this\nok=ok %\n"s,
                 {{"ok", {"ok", "%"}}},
                 {"ignoring open-with.a: its value holds a NUL byte"}},
    OpenWithCase{"CommandLongerThanAnyValid", "long=viewer % " + std::string(4096, 'x') + "\n",
                 {}, {"ignoring open-with.long: its value is longer than 4096 bytes"}},
    OpenWithCase{"BadEscape", "semi=prog a\\;b %\nok=ok %\n", {{"ok", {"ok", "%"}}},
                 {bad_escape("open-with.semi", "prog a\\;b %")}},
    OpenWithCase{"LongNameQuotedShort", x3000 + "=viewer\n", {},
                 {"ignoring command in open-with." + quote_of(x3000) + ": missing '%'"}}),
    [](auto const& info) { return std::string{info.param.name}; });

// With no open-with group, the default list comes back whole and without warnings.
TEST(ConfigReaderOpenWith, AbsentGroupGivesCopyOfDefault)
{
        std::vector<OpenWithProgram> programs;
        auto reading = read_config("[misc]\n", [&](ConfigReader& r) {
                programs = r.read_open_with(some_default);
                return "";
        });
        EXPECT_EQ(programs, some_default);
        expect_warnings(reading, {});
}

// --- Warnings ------------------------------------------------------------------

TEST(ConfigReaderWarnings, PrintedRawAndStoredEscaped)
{
        // No file is ever written at this path; the reader only collects the appended warning. All
        // five markup characters are expected as entities in the stored form.
        ConfigFile file;
        std::vector<std::string> warnings;
        auto out = stderr_of([&] {
                ConfigReader reader{file.path()};
                reader.append_warning("<b>bold</b> & 'single' \"double\"");
                warnings = reader.get_warnings();
        });
        EXPECT_EQ(out, "brackenfold: <b>bold</b> & 'single' \"double\"\n");
        EXPECT_EQ(warnings, std::vector<std::string>{
                                "• &lt;b&gt;bold&lt;/b&gt; &amp; &apos;single&apos; &quot;double&quot;"});
}

// Whatever a warning quotes, neither standard error nor the bar gets a
// control character or a byte that is not UTF-8: both show them as escapes.
struct ControlCase {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlsInWarnings : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlsInWarnings, AreShownAsEscapes)
{
        auto const& c = GetParam();
        // Only cursor-shape is read, so every other key in a case's text would be reported as left
        // over.
        auto reading = read_config(c.text, [](ConfigReader& r) {
                r.read_cursor("misc", "cursor-shape", "block");
                return "";
        });
        expect_warnings(reading, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(ConfigReaderWarnings, ControlsInWarnings, testing::Values(
    ControlCase{"C1InAValue", "[misc]\ncursor-shape=\xc2\x9b" "2J\xc2\x85\n",
                {"invalid cursor shape '\\u009b2J\\u0085' in misc.cursor-shape"}},
    ControlCase{"DeleteInAValue", "[misc]\ncursor-shape=a\x7f\n",
                {"invalid cursor shape 'a\\x7f' in misc.cursor-shape"}},
    ControlCase{"C1InAKey", "[g]\n\xc2\x9d" "0;PWNED\xc2\x9c=1\n",
                {"unknown or duplicate key in config: g.\\u009d0;PWNED\\u009c"}},
    ControlCase{"C1InAGroup", "[g\xc2\x9b" "2J]\nk=1\n",
                {"unknown or duplicate key in config: g\\u009b2J.k"}},
    // The key file takes names that are not UTF-8.
    ControlCase{"KeyNotUtf8", "[g]\nk\xff\xc2=1\n",
                {"unknown or duplicate key in config: g.k\\xff\\xc2"}}),
    [](auto const& info) { return std::string{info.param.name}; });

// GLib's message for a line that is no key, group or comment quotes the
// line as it is.
TEST(ConfigReaderWarnings, TheLoadersMessageIsShownWithEscapes)
{
        // The middle line is neither a key, a group nor a comment, so the loader rejects the file
        // with its own message quoting that line.
        auto text = "[misc]\n\x1b]0;PWNED\x07\n\xc2\x9d" "0;PWNED\xc2\x9c\n"s;
        auto reading = read_config(text, [](ConfigReader&) { return ""; });
        ASSERT_EQ(reading.warnings.size(), 1u);
        EXPECT_NE(reading.printed.find("\\x1b]0;PWNED\\x07"), std::string::npos)
            << reading.printed;
        EXPECT_NE(reading.warnings[0].find("\\x1b]0;PWNED\\x07"), std::string::npos)
            << reading.warnings[0];
        // The final newline is removed first. Then no byte of the printed line or of the stored
        // warning may be below 0x20 or equal to 0x7f.
        auto line = std::string_view{reading.printed};
        ASSERT_TRUE(line.ends_with('\n'));
        line.remove_suffix(1);
        for (auto shown : {line, std::string_view{reading.warnings[0]}})
                for (unsigned char c : shown)
                        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c) << " in " << shown;
}

// GLib's own messages quote whole lines and values.
TEST(ConfigReaderWarnings, AWarningIsAtMostAThousandCharacters)
{
        ConfigFile file;
        std::vector<std::string> warnings;
        // 990 + 3 + 3000 characters. The cut at 1000 keeps "<&>" whole and 7 x's, and escaping
        // then happens after the cut, so the bound applies to the raw text.
        auto message = std::string(990, 'm') + "<&>" + std::string(3000, 'x');
        auto out = stderr_of([&] {
                ConfigReader reader{file.path()};
                reader.append_warning(message);
                warnings = reader.get_warnings();
        });
        auto bounded = message.substr(0, 1000) + "…";
        EXPECT_EQ(out, printed({bounded}));
        EXPECT_EQ(warnings, bullets({bounded}));
}

// However many problems a file has, a hundred warnings are kept and
// printed and the rest counted; the report of leftover keys still comes,
// last.
TEST(ConfigReaderWarnings, AHundredAreKeptAndTheRestCounted)
{
        // 150 commands without a placeholder each warn, and g.left adds the leftover-key report,
        // 151 warnings in all.
        std::string text = "[open-with]\n";
        for (int i = 0; i < 150; ++i)
                text += "p" + std::to_string(i) + "=viewer\n";
        text += "[g]\nleft=1\n";
        ConfigFile file;
        file.write(text);
        std::vector<std::string> warnings;
        size_t count = 0;
        auto out = stderr_of([&] {
                ConfigReader reader{file.path()};
                reader.read_open_with({});
                reader.log_unknown_keys();
                warnings = reader.get_warnings();
                count = reader.warning_count();
        });
        std::vector<std::string> kept;
        for (int i = 0; i < 100; ++i)
                kept.push_back("ignoring command in open-with.p" + std::to_string(i) +
                               ": missing '%'");
        kept.push_back("unknown or duplicate key in config: g.left");
        EXPECT_EQ(warnings, bullets(kept));
        // warning_count counts every warning, kept or not.
        EXPECT_EQ(count, 151u);
        // Only standard error gets the count line, placed just before the leftover-key report. The
        // stored list has no such line.
        kept.insert(kept.end() - 1, "… and 50 more warnings");
        EXPECT_EQ(out, printed(kept));
}

struct LeftoverCase {
        size_t keys;
        // Empty when twenty keys or fewer are left over.
        std::string listed_after_20; // what follows the twentieth key
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.keys << " keys"; }

class LeftoverKeys : public testing::TestWithParam<LeftoverCase> {};

// The report names the first twenty keys left over and counts the rest.
TEST_P(LeftoverKeys, AreNamedUpToTwentyThenCounted)
{
        auto const& c = GetParam();
        std::string text = "[g]\n";
        for (size_t i = 0; i < c.keys; ++i)
                text += "k" + std::to_string(i) + "=1\n";
        auto reading = read_config(text, [](ConfigReader&) { return ""; });
        std::string listed;
        // Builds "g.k0, g.k1, …, g.k19", the twenty keys named in file order.
        for (size_t i = 0; i < 20; ++i)
                listed += (i ? ", g.k" : "g.k") + std::to_string(i);
        expect_warnings(reading,
                        {"unknown or duplicate keys in config: " + listed + c.listed_after_20});
}

// Twenty keys need no tail; 21 adds " and 1 other"; 100000 adds " and 99980 others".
INSTANTIATE_TEST_SUITE_P(ConfigReaderWarnings, LeftoverKeys, testing::Values(
    LeftoverCase{20, ""},
    LeftoverCase{21, " and 1 other"},
    LeftoverCase{100000, " and 99980 others"}));

// A new reader starts with no warnings. Clearing and refilling the returned list must leave the
// reader's one stored warning as it was.
TEST(ConfigReaderWarnings, GetWarningsReturnsAnIndependentCopy)
{
        ConfigFile file;
        stderr_of([&] {
                ConfigReader reader{file.path()};
                EXPECT_TRUE(reader.get_warnings().empty());
                reader.append_warning("one");
                // Taken as declared: a reference into the reader would not
                // compile here (const) or would change what it holds.
                decltype(auto) first = reader.get_warnings();
                first.clear();
                first.push_back("changed");
                EXPECT_EQ(reader.get_warnings(), std::vector<std::string>{"• one"});
        });
}

// log_unknown_keys runs here and again in read_prepared. Both report g.x, so the first call leaves
// the leftover set as it found it.
TEST(ConfigReaderWarnings, ReportingUnknownKeysRemovesNothing)
{
        auto reading = read_config("[g]\nx=1\n", [](ConfigReader& r) {
                r.log_unknown_keys();
                return "";
        });
        expect_warnings(reading, {"unknown or duplicate key in config: g.x",
                                  "unknown or duplicate key in config: g.x"});
}

} // namespace
