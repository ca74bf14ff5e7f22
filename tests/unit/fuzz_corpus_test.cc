// SPDX-License-Identifier: BSD-2-Clause
// Replays the fuzzers' corpora with the normal build, so the inputs that
// once broke the reader, a tooltip, a paste or the directory check stay
// covered by every test run.
#include "config.hh"
#include "config_checks.hh"
#include "config_files.hh"
#include "link_checks.hh"
#include "osc7_checks.hh"

#include <pango/pango.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Looks under TEST_SRCDIR, or under tests relative to the working directory when it is unset; a
// directory that cannot be opened yields an empty list, which the callers' size checks then catch.
std::vector<std::string> corpus_files(const char* corpus)
{
        auto srcdir = g_getenv("TEST_SRCDIR");
        auto dir_path = std::string{srcdir ? srcdir : "tests"} + "/fuzz/" + corpus;
        std::vector<std::string> files;
        Error error;
        auto dir = Owned<GDir, g_dir_close>{g_dir_open(dir_path.c_str(), 0, error.out())};
        if (!dir)
                return files;
        while (auto name = g_dir_read_name(dir.get()))
                files.push_back(dir_path + "/" + name);
        return files;
}

// With no outputs requested, pango_parse_markup just reports whether the text parses as Pango
// markup.
bool is_markup(const std::string& text)
{
        return pango_parse_markup(text.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr);
}

std::string file_text(const std::string& path)
{
        char* text = nullptr;
        gsize size = 0;
        Error error;
        if (!g_file_get_contents(path.c_str(), &text, &size, error.out()))
                throw std::runtime_error{error.message()};
        // The string is built from size bytes rather than up to the first NUL, so inputs with
        // embedded NUL bytes reach the checks whole.
        return {CharPtr{text}.get(), size};
}

TEST(FuzzCorpus, EveryInputLoadsIntoASoundConfig)
{
        auto files = corpus_files("corpus");
        // Requiring five files makes a missing corpus fail instead of passing with nothing
        // checked.
        ASSERT_GE(files.size(), 5u) << "seed corpus not found; is TEST_SRCDIR set?";
        for (auto const& path : files) {
                SCOPED_TRACE(path);
                std::unique_ptr<Config> config;
                auto out = stderr_of([&] { config = std::make_unique<Config>(path); });
                auto warnings = config->get_warnings();
                // Warnings kept on the config and output on standard error must be both present or
                // both absent.
                EXPECT_EQ(warnings.empty(), out.empty());
                for (auto const& line : warnings) {
                        EXPECT_TRUE(line.starts_with("• ")) << line;
                        EXPECT_TRUE(g_utf8_validate(line.c_str(), -1, nullptr)) << line;
                        EXPECT_TRUE(is_markup(line)) << line;
                }
                // Standard error gets whole lines and no control character
                // but their ends.
                EXPECT_TRUE(out.empty() || out.ends_with('\n')) << out;
                EXPECT_TRUE(g_utf8_validate(out.c_str(), gssize(out.size()), nullptr)) << out;
                for (auto p = out.c_str(); *p; p = g_utf8_next_char(p)) {
                        auto c = g_utf8_get_char(p);
                        // Newline and printable characters pass, while C0 controls and DEL through
                        // the C1 range fail; for example, U+001B and U+0085 are both rejected.
                        EXPECT_TRUE(c == '\n' || (c >= 0x20 && (c < 0x7f || c > 0x9f)))
                            << "U+" << std::hex << c << " in " << out;
                }
                for (auto const& program : config->open_with)
                        EXPECT_NE(std::ranges::find(program.argv, "%"), program.argv.end());
                EXPECT_NE(config->font, nullptr);
                auto text = file_text(path);
                // The file is read again as raw bytes, and the checker must find no fault between
                // that text and what values_with_nul finds in it.
                EXPECT_EQ(config_checks::nul_verdict_fault(text, values_with_nul(text)),
                          std::nullopt);
        }
}

TEST(FuzzCorpus, LinksShowTheirHostAndDroppedNamesStayOneWord)
{
        auto files = corpus_files("links-corpus");
        ASSERT_GE(files.size(), 5u) << "link corpus not found; is TEST_SRCDIR set?";
        // Each file is checked as one whole string, and its path is printed with any fault found.
        for (auto const& path : files)
                EXPECT_EQ(link_checks::input_fault(file_text(path)), std::nullopt) << path;
}

TEST(FuzzCorpus, BelievedDirectoryReportsNameExistingDirectories)
{
        auto files = corpus_files("osc7-corpus");
        ASSERT_GE(files.size(), 5u) << "directory report corpus not found; is TEST_SRCDIR set?";
        for (auto const& path : files)
                EXPECT_EQ(osc7_checks::report_fault(file_text(path)), std::nullopt) << path;
}

} // namespace
