// SPDX-License-Identifier: BSD-2-Clause
// Feeds arbitrary bytes to the whole configuration model as its file, then
// the same bytes at the start of a file larger than any real one.
#include "config.hh"
#include "config_checks.hh"
#include "fatal_logs.hh"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// One file per fuzzing process, rewritten for every input and removed when
// the process exits.
class FuzzFile {
public:
        FuzzFile() : m_dir{make_dir()}, m_path{m_dir + "/config"} {}
        ~FuzzFile()
        {
                g_remove(m_path.c_str());
                g_rmdir(m_dir.c_str());
        }
        const std::string& path() const { return m_path; }

private:
        static std::string make_dir()
        {
                auto dir = CharPtr{g_dir_make_tmp("brackenfold-fuzz-XXXXXX", nullptr)};
                g_assert(dir);
                return dir.get();
        }

        std::string m_dir;
        std::string m_path;
};

const std::string& config_path()
{
        static const FuzzFile file;
        return file.path();
}

// A control character (C0, DEL, C1) or a byte that is not UTF-8 in `text`,
// if there is one.
const char* control_in(std::string_view text)
{
        if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
                return "a byte that is not UTF-8";
        for (auto p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
                auto c = g_utf8_get_char(p);
                if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
                        return "a control character";
        }
        return nullptr;
}

// Standard error, sent to a file of its own while `body` runs.
template<typename F>
std::string stderr_of(F&& body)
{
        static FILE* const file = std::tmpfile();
        g_assert(file);
        auto fd = fileno(file);
        std::fflush(stderr);
        auto saved = dup(STDERR_FILENO);
        g_assert(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
        dup2(fd, STDERR_FILENO);
        body();
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::string text(size_t(lseek(fd, 0, SEEK_CUR)), '\0');
        g_assert(pread(fd, text.data(), text.size(), 0) == ssize_t(text.size()));
        return text;
}

// Every line on standard error is one warning, with its controls escaped.
void check_printed(std::string_view printed)
{
        while (!printed.empty()) {
                auto end = printed.find('\n');
                if (end == std::string_view::npos)
                        fail_on("a line on standard error without its line feed");
                auto line = printed.substr(0, end);
                if (!line.starts_with("brackenfold: "))
                        fail_on("a line on standard error without the program's name");
                fail_on(control_in(line));
                printed.remove_prefix(end + 1);
        }
}

void check(const Config& config)
{
        for (auto const& line : config.get_warnings()) {
                g_assert(g_str_has_prefix(line.c_str(), "• "));
                g_assert(g_utf8_validate(line.c_str(), gssize(line.size()), nullptr));
                // The notification bar shows each line as markup, and the
                // text shows what standard error shows.
                char* text = nullptr;
                g_assert(pango_parse_markup(line.c_str(), -1, 0, nullptr, &text, nullptr,
                                            nullptr));
                fail_on(control_in(CharPtr{text}.get()));
        }
        for (auto const& program : config.open_with) {
                auto placeholders = 0;
                for (auto const& arg : program.argv)
                        placeholders += arg == "%";
                g_assert(placeholders > 0);
        }
        g_assert(config.font);
}

// A file larger than the bound, however large, is not read: every setting
// at its default, and the one warning that says so.
void check_refused(const Config& config)
{
        auto warnings = config.get_warnings();
        if (warnings.size() != 1 || warnings[0].find("1048576") == std::string::npos)
                fail_on("a file larger than the bound was not refused");
        auto font = CharPtr{pango_font_description_to_string(config.font.get())};
        if (config.scrollback != 10000 || config.cursor_shape != VTE_CURSOR_SHAPE_BLOCK ||
            !config.open_with.empty() || config.foreground || std::string{font.get()} !=
                                                                 "Monospace 12")
                fail_on("a file larger than the bound set something");
}

// Past the bound by a number of bytes the input chooses, up to a terabyte;
// the same input always gives the same size.
off_t size_past_the_bound(const uint8_t* data, size_t size)
{
        uint64_t hash = size;
        for (size_t i = 0; i < size && i < 64; ++i)
                hash = hash * 1099511628211u + data[i];
        auto past = off_t(hash % (uint64_t(1) << 40));
        return off_t(max_config_bytes) + 1 + past;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
        abort_on_warnings();
        return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
        auto const& path = config_path();
        // No fsync: it would cost more than the parse.
        if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const char*>(data),
                                      gssize(size), G_FILE_SET_CONTENTS_NONE, 0600,
                                      nullptr))
                return 0;
        auto printed = stderr_of([&] {
                Config config{path};
                check(config);
        });
        check_printed(printed);
        auto bytes = std::string_view{reinterpret_cast<const char*>(data), size};
        if (auto fault = config_checks::nul_verdict_fault(bytes, values_with_nul(bytes)))
                fail_on(fault->c_str());

        // Sparse: the bytes read as NUL bytes after the input.
        if (truncate(path.c_str(), size_past_the_bound(data, size)) != 0)
                return 0;
        printed = stderr_of([&] {
                Config config{path};
                check(config);
                check_refused(config);
        });
        check_printed(printed);
        // Writing the next input keeps the file's size where it is larger.
        g_remove(path.c_str());
        return 0;
}
