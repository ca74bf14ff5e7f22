// SPDX-License-Identifier: BSD-2-Clause
// The link pattern, compiled and run by VTE's own regex code with the flags
// the terminal uses.
#include "terminal-private.hh"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

// The first link VTE finds in `text`, or nothing.
std::optional<std::string> first_link(const std::string& text)
{
        Error error;
        // The pattern is compiled for matching with terminal_link_pattern_flags, so the cases run
        // under the same flags the terminal uses.
        auto regex = RegexPtr{vte_regex_new_for_match(
            terminal_link_pattern.data(), terminal_link_pattern.size(),
            terminal_link_pattern_flags, error.out())};
        EXPECT_TRUE(regex) << error.message();
        if (!regex)
                return std::nullopt;
        // Marks that no text of a case holds, controls included.
        const std::string open = "\u27E6", close = "\u27E7";
        // PCRE2_SUBSTITUTE_GLOBAL wraps every match in the marks, with $0 standing for the whole
        // match.
        auto marked = CharPtr{vte_regex_substitute(regex.get(), text.c_str(),
                                                   (open + "$0" + close).c_str(),
                                                   PCRE2_SUBSTITUTE_GLOBAL, error.out())};
        EXPECT_TRUE(marked) << error.message();
        std::string result = marked ? marked.get() : "";
        // Only the first marked span counts; any later matches are ignored.
        auto start = result.find(open);
        if (start == std::string::npos)
                return std::nullopt;
        start += open.size();
        // If no closing mark is found, end is npos, and substr then takes the rest of the text.
        auto end = result.find(close, start);
        return result.substr(start, end - start);
}

struct LinkCase {
        const char* text;
        // The exact link expected, or nullopt when nothing may match.
        std::optional<std::string> link;
};

class LinkPattern : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkPattern, FindsExactlyTheLink)
{
        EXPECT_EQ(first_link(GetParam().text), GetParam().link) << GetParam().text;
}

// Trailing . , ! ? ; and : are left out, as are surrounding brackets and quotes. Balanced
// parentheses inside a path are kept. Matching ignores case. mailto, file, a missing host or a
// host starting with a dot give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkPattern,
    testing::Values(
        LinkCase{"see http://example.com/a.", "http://example.com/a"},
        LinkCase{"see https://example.com/a, and", "https://example.com/a"},
        LinkCase{"https://example.com/a!", "https://example.com/a"},
        LinkCase{"https://example.com/a?", "https://example.com/a"},
        LinkCase{"https://example.com/a;", "https://example.com/a"},
        LinkCase{"https://example.com/a:", "https://example.com/a"},
        LinkCase{"https://example.com/?q=1&r=2.", "https://example.com/?q=1&r=2"},
        LinkCase{"a.b https://example.com/x.y/z", "https://example.com/x.y/z"},
        LinkCase{"(see https://example.com/a)", "https://example.com/a"},
        LinkCase{"https://en.wikipedia.org/wiki/Foo_(bar) x",
                 "https://en.wikipedia.org/wiki/Foo_(bar)"},
        LinkCase{"(https://en.wikipedia.org/wiki/Foo_(bar))",
                 "https://en.wikipedia.org/wiki/Foo_(bar)"},
        LinkCase{"HTTPS://EXAMPLE.COM/A", "HTTPS://EXAMPLE.COM/A"},
        LinkCase{"Ftp://example.com/f", "Ftp://example.com/f"},
        LinkCase{"gopher://example.com/1", "gopher://example.com/1"},
        LinkCase{"rtmp://example.com/live", "rtmp://example.com/live"},
        LinkCase{"http://[fe80::1%eth0]:8080/x", "http://[fe80::1%eth0]:8080/x"},
        LinkCase{"http://[::1]/", "http://[::1]/"},
        LinkCase{"<https://example.com/a>", "https://example.com/a"},
        LinkCase{"\"https://example.com/a\" b", "https://example.com/a"},
        LinkCase{"https://example.com/\"q\"", "https://example.com/\"q\""},
        LinkCase{"\u201Chttps://example.com/a\u201D", "https://example.com/a"},
        LinkCase{"https://example.com/a b", "https://example.com/a"},
        LinkCase{"mailto:someone@example.com", std::nullopt},
        LinkCase{"file:///etc/passwd", std::nullopt},
        LinkCase{"http://", std::nullopt},
        LinkCase{"http://.example.com", std::nullopt},
        LinkCase{"no link here", std::nullopt}));

// Controls, line and paragraph separators and the bidirectional formatting
// characters: "https://example.com/" U+202E "fdp.exe" reads
// "https://example.com/exe.pdf", and a click would open the ".exe".
std::vector<gunichar> hidden_characters()
{
        std::vector<gunichar> hidden;
        // The range starts at 1, not 0: the text reaches VTE through c_str(), where a NUL would
        // end the string. In all, 31 + 33 + 5 + 5 + 4 = 78 characters are listed.
        for (gunichar c = 1; c < 0x20; ++c)
                hidden.push_back(c);
        for (gunichar c = 0x7f; c <= 0x9f; ++c)
                hidden.push_back(c);
        for (gunichar c : {0x061cu, 0x200eu, 0x200fu, 0x2028u, 0x2029u})
                hidden.push_back(c);
        for (gunichar c = 0x202a; c <= 0x202e; ++c)
                hidden.push_back(c);
        for (gunichar c = 0x2066; c <= 0x2069; ++c)
                hidden.push_back(c);
        return hidden;
}

std::string utf8(gunichar c)
{
        // Eight bytes is more than a single character's UTF-8 form needs. The return value is the
        // byte count, such as 3 for U+202E.
        std::array<char, 8> bytes{};
        return {bytes.data(), size_t(g_unichar_to_utf8(c, bytes.data()))};
}

TEST(LinkPatternHidden, ALinkEndsBeforeAHiddenCharacter)
{
        // Each character is tried plain in the path, inside parentheses, inside quotes, and at the
        // start of the host. The link must stop just before it, or not match at all.
        for (auto c : hidden_characters()) {
                auto hidden = utf8(c);
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
                EXPECT_EQ(first_link("https://example.com/" + hidden + "fdp.exe"),
                          "https://example.com/");
                EXPECT_EQ(first_link("https://example.com/a" + hidden + "b"),
                          "https://example.com/a");
                EXPECT_EQ(first_link("https://example.com/a(b" + hidden + "c)"),
                          "https://example.com/a");
                EXPECT_EQ(first_link("https://example.com/a\"b" + hidden + "c\""),
                          "https://example.com/a");
                EXPECT_EQ(first_link("https://" + hidden + "example.com/"), std::nullopt);
        }
        // Their neighbours are text like any other.
        for (gunichar c : {0xa0u, 0xa1u, 0x061bu, 0x2010u, 0x2030u, 0x2070u}) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
                EXPECT_EQ(first_link("https://example.com/a" + utf8(c) + "b"),
                          "https://example.com/a" + utf8(c) + "b");
        }
}

TEST(LinkPatternText, IsTheFixedPattern)
{
        // The first form of the pattern (180 bytes) and the classes that
        // leave the hidden characters out, four times.
        EXPECT_EQ(terminal_link_pattern.size(), 180u + 4 * 95u);
}

} // namespace
