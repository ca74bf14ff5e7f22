// SPDX-License-Identifier: BSD-2-Clause
// Typed, consuming reads of the configuration key file.
#include "configreader.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr auto open_with_group = "open-with";

// The key file and the shell parser report errors of their own domains
// only; anything else means GLib changed under us.
void log_unexpected_error(const GError* error, const char* file, int line)
{
        g_critical("file %s: line %d: unexpected error: %s (%s, %d)", file, line,
                   error->message, g_quark_to_string(error->domain), error->code);
}

G_GNUC_PRINTF(1, 2)
std::string printf_string(const char* format, ...)
{
        va_list args;
        va_start(args, format);
        auto text = CharPtr{g_strdup_vprintf(format, args)};
        va_end(args);
        return text.get();
}


// Longer than any valid value: a font description, a colour or a command
// line of the file. Whatever is longer is refused before anything (the font
// parser, say) spends time and memory on it.
constexpr size_t max_value_bytes = 4096;
// A warning quotes at most this much of a value, a key or a group name...
constexpr size_t max_quoted_chars = 200;
// ...and is itself no longer than this, whatever GLib's messages quote.
constexpr size_t max_warning_chars = 1000;
// The report of unknown and duplicate keys names this many.
constexpr size_t max_listed_keys = 20;
// Warnings kept and printed; any more are only counted. A file can cause
// any number, and formatting, printing and keeping every one would hold up
// the start and each reload (bench/RESULTS.md).
constexpr size_t max_kept_warnings = 100;

// A bounded, single-line quotation: control characters (a value's newlines,
// say, or an escape sequence meant for the terminal that shows standard
// error) are written as escapes.
std::string quote(std::string_view text)
{
        return escape_controls(abbreviate(text, max_quoted_chars));
}

void set_error_from_errno(GError** error, int errsv)
{
        g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(errsv),
                            g_strerror(errsv));
}

class FileDescriptor {
public:
        explicit FileDescriptor(int fd) : m_fd{fd} {}
        FileDescriptor(FileDescriptor const&) = delete;
        FileDescriptor& operator=(FileDescriptor const&) = delete;
        ~FileDescriptor()
        {
                if (m_fd >= 0)
                        close(m_fd);
        }
        int get() const { return m_fd; }

private:
        int m_fd;
};

// The file's bytes, with the errors GLib's key file gives for the same
// file. Read here rather than by the key file, which would open a FIFO
// without O_NONBLOCK, waiting for a writer and holding the whole program,
// would read a file of any size whole, and would hide the NUL bytes that cut
// values short.
std::optional<std::string> read_file(const std::string& path, GError** error)
{
        FileDescriptor fd{g_open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0)};
        if (fd.get() < 0) {
                set_error_from_errno(error, errno);
                return std::nullopt;
        }
        struct stat status;
        if (fstat(fd.get(), &status) != 0) {
                set_error_from_errno(error, errno);
                return std::nullopt;
        }
        if (!S_ISREG(status.st_mode)) {
                g_set_error_literal(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_PARSE,
                                    g_dgettext("glib20", "Not a regular file"));
                return std::nullopt;
        }
        return read_config_bytes(fd.get(), max_config_bytes, error);
}

std::string_view trim(std::string_view text)
{
        auto blank = [](char c) { return g_ascii_isspace(c); };
        while (!text.empty() && blank(text.front()))
                text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
                text.remove_suffix(1);
        return text;
}

// Whether the key file takes a line that starts with `seen` (from its first
// byte that is not blank, up to a NUL) for a group's: behind the first ']'
// it skips blanks and tabs, and the bytes that continue a UTF-8 character.
bool is_group_line(std::string_view seen)
{
        auto close = seen.find(']');
        if (!seen.starts_with('[') || close == std::string_view::npos)
                return false;
        return std::ranges::all_of(seen.substr(close + 1), [](unsigned char c) {
                return c == ' ' || c == '\t' || (c & 0xc0) == 0x80;
        });
}

} // namespace

// Found as the key file finds groups and keys in the same bytes: its API
// cannot tell a value it cut short. Of a key given more than once, only the
// last occurrence counts, as only that one is read. The configuration
// fuzzer checks this against the key file itself.
std::unordered_map<std::string, std::unordered_set<std::string>>
values_with_nul(std::string_view data)
{
        std::unordered_map<std::string, std::unordered_set<std::string>> found;
        if (data.find('\0') == std::string_view::npos)
                return found;
        std::string group;
        for (size_t start = 0; start < data.size();) {
                auto end = std::min(data.find('\n', start), data.size());
                auto line = data.substr(start, end - start);
                start = end + 1;
                if (line.ends_with('\r'))
                        line.remove_suffix(1);
                // What the key file's parser sees of the line.
                auto nul = line.find('\0');
                auto seen = line.substr(0, nul);
                while (!seen.empty() && g_ascii_isspace(seen.front()))
                        seen.remove_prefix(1);
                if (seen.empty() || seen.starts_with('#'))
                        continue;
                if (is_group_line(seen)) {
                        // The key file takes the name up to the line's last
                        // ']', and then as a C string.
                        auto open = line.find('[');
                        group = std::string{line.substr(open + 1, line.rfind(']') - open - 1)}
                                    .c_str();
                        continue;
                }
                auto equals = seen.find('=');
                if (equals == std::string_view::npos)
                        continue;
                auto key = std::string{trim(seen.substr(0, equals))};
                if (nul != std::string_view::npos)
                        found[group].insert(key);
                else if (auto keys = found.find(group); keys != found.end())
                        keys->second.erase(key);
        }
        return found;
}

std::optional<std::string> read_config_bytes(int fd, size_t max_bytes, GError** error)
{
        // A larger file is refused before a byte is read. The size is only
        // a hint, though: the file may grow while it is read.
        struct stat status;
        auto hint = fstat(fd, &status) == 0 && status.st_size > 0 ? size_t(status.st_size) : 0;
        std::string data;
        if (hint <= max_bytes) {
                data.reserve(std::max(hint, size_t(4096)));
                std::array<char, 65536> buffer;
                // One byte more than the bound tells a file that holds more.
                while (data.size() <= max_bytes) {
                        auto wanted = std::min(buffer.size(), max_bytes + 1 - data.size());
                        auto count = read(fd, buffer.data(), wanted);
                        if (count == 0)
                                return data;
                        if (count > 0)
                                data.append(buffer.data(), size_t(count));
                        else if (errno != EINTR && errno != EAGAIN) {
                                set_error_from_errno(error, errno);
                                return std::nullopt;
                        }
                }
        }
        /* Translators: a number of bytes. */
        auto format = _("the configuration file is larger than %lu bytes: every setting keeps "
                        "its default");
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, format,
                    static_cast<unsigned long>(max_bytes));
        return std::nullopt;
}

std::string left_out_warnings(size_t count)
{
        /* Translators: the number of warnings not shown. */
        return printf_string(g_dngettext(GETTEXT_PACKAGE, "… and %lu more warning",
                                         "… and %lu more warnings", count),
                             static_cast<unsigned long>(count));
}

ConfigReader::ConfigReader(const std::string& path) : m_key_file{g_key_file_new()}
{
        Error error;
        auto data = read_file(path, error.out());
        if (data && g_key_file_load_from_data(m_key_file.get(), data->data(), data->size(),
                                              G_KEY_FILE_NONE, error.out())) {
                m_nul_values = values_with_nul(*data);
                return;
        }
        if (error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT))
                return;

        append_warning(error.message());
        // A half-read file would mix the user's values with defaults.
        m_key_file = KeyFilePtr{g_key_file_new()};
}

ConfigReader::ConfigReader() : m_key_file{g_key_file_new()} {}

void ConfigReader::append_warning(const std::string& message)
{
        // GLib's messages quote whole lines and values, of any length, and
        // key and group names are not checked for UTF-8 by the key file.
        // The bar shows the same text as standard error.
        auto shown = escape_controls(abbreviate(message, max_warning_chars));
        warning(shown.c_str());
        m_warnings.push_back("• " + escape_markup(shown));
}

bool ConfigReader::refuse_value(const std::string& group, const std::string& key,
                                std::string_view raw)
{
        if (auto keys = m_nul_values.find(group);
            keys != m_nul_values.end() && keys->second.contains(key))
                warn([&] {
                        /* Translators: the group, then the key. */
                        return printf_string(_("ignoring %s.%s: its value holds a NUL byte"),
                                             quote(group).c_str(), quote(key).c_str());
                });
        else if (raw.find_last_not_of(" \t\n\v\f\r") + 1 > max_value_bytes)
                warn([&] {
                        /* Translators: the group, the key, then a number of bytes. */
                        auto format = _("ignoring %s.%s: its value is longer than %d bytes");
                        return printf_string(format, quote(group).c_str(), quote(key).c_str(),
                                             int(max_value_bytes));
                });
        else
                return false;
        return true;
}

std::vector<std::string> ConfigReader::get_warnings() const
{
        return m_warnings;
}

size_t ConfigReader::warning_count() const
{
        return m_warnings.size() + m_left_out;
}

template<typename F>
void ConfigReader::warn(F&& message)
{
        if (m_warnings.size() < max_kept_warnings)
                append_warning(message());
        else
                ++m_left_out;
}

// --- The consuming read ----------------------------------------------------

const std::vector<std::string>* ConfigReader::listing(const std::string& group,
                                                      GError** error)
{
        // The key file never changes after loading, so neither does a
        // group's listing.
        if (auto listed = m_listings.find(group); listed != m_listings.end())
                return &listed->second;
        auto strv = StrvPtr{g_key_file_get_keys(m_key_file.get(), group.c_str(),
                                                nullptr, error)};
        if (!strv)
                return nullptr;
        return &m_listings.emplace(group, strv_to_vector(strv.get())).first->second;
}

std::optional<std::vector<std::string_view>>
ConfigReader::list_keys(const std::string& group, GError** error)
{
        auto keys = listing(group, error);
        if (!keys)
                return std::nullopt;
        auto consumed = m_consumed.find(group);
        // Each consumed key takes exactly one listing with it.
        if (consumed != m_consumed.end() && consumed->second.size() == keys->size())
                return std::vector<std::string_view>{};
        if (consumed == m_consumed.end() || consumed->second.empty())
                return std::vector<std::string_view>(keys->begin(), keys->end());

        // Of a key given twice the key file answers with, and removes, the
        // last occurrence; the earlier ones stay listed.
        std::unordered_set<std::string_view> removed;
        std::vector<bool> keep(keys->size(), true);
        for (auto i = keys->size(); i-- > 0;) {
                auto const& key = (*keys)[i];
                if (consumed->second.contains(key) && removed.insert(key).second)
                        keep[i] = false;
        }

        std::vector<std::string_view> left;
        for (size_t i = 0; i < keys->size(); ++i)
                if (keep[i])
                        left.emplace_back((*keys)[i]);
        return left;
}

// A value counts only once it has been asked for, so each key can be read
// successfully once, and whatever is left at the end is unknown.
template<typename T, typename Get>
std::optional<T> ConfigReader::consume(const std::string& group,
                                       const std::string& key,
                                       std::optional<T> def, Asked asked, Get get)
{
        // Claimed before the read, so the key is looked up once.
        auto& consumed = m_consumed[group];
        auto [claim, unclaimed] = consumed.insert(key);
        if (!unclaimed)
                return def;
        auto raw = CharPtr{g_key_file_get_value(m_key_file.get(), group.c_str(), key.c_str(),
                                                nullptr)};
        if (!raw) {
                consumed.erase(claim);
                return def;
        }
        if (refuse_value(group, key, raw.get()))
                return def;
        // GLib 2.74 sets its error a second time for text that ends in a lone
        // backslash and holds another bad escape, and warns on standard error
        // that it did: such text fails before the key file unescapes it.
        std::string_view text = raw.get();
        Error error;
        std::optional<T> value;
        if (asked == Asked::text && (text.size() - text.find_last_not_of('\\') - 1) % 2)
                g_set_error_literal(error.out(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE,
                                    "an escape character at the end of the value");
        else
                value = get(group.c_str(), key.c_str(), error.out());
        if (!error)
                return value;
        if (!report_failed_read(error.get(), group, key, asked))
                consumed.erase(claim);
        return def;
}

bool ConfigReader::report_failed_read(const GError* error, const std::string& group,
                                      const std::string& key, Asked asked)
{
        if (error->domain != G_KEY_FILE_ERROR) {
                log_unexpected_error(error, __FILE__, __LINE__);
                return false;
        }
        switch (error->code) {
        case G_KEY_FILE_ERROR_INVALID_VALUE:
                // A number nobody can use is not worth a warning. Text with
                // a backslash the key file does not take (a blank or a
                // semicolon behind it, say) was meant as something: without
                // a word its setting would just not take effect. Either way
                // it was asked for, so it must not count as unknown.
                if (asked == Asked::text)
                        warn([&] {
                                auto raw = CharPtr{g_key_file_get_value(
                                    m_key_file.get(), group.c_str(), key.c_str(), nullptr)};
                                /* Translators: the group, the key, then the value as
                                 * written. */
                                auto format = _("invalid escape sequence in %s.%s: '%s' "
                                                "(a backslash is written \\\\)");
                                return printf_string(format, quote(group).c_str(),
                                                     quote(key).c_str(),
                                                     quote(raw ? raw.get() : "").c_str());
                        });
                return true;
        case G_KEY_FILE_ERROR_UNKNOWN_ENCODING:
                warn([&] { return std::string{error->message}; });
                return false;
        default:
                return false;
        }
}

// read_string without the copy, for the open-with group's many values.
std::optional<CharPtr> ConfigReader::read_text(const std::string& group,
                                               const std::string& key)
{
        return consume<CharPtr>(
            group, key, std::nullopt, Asked::text,
            [this](const char* g, const char* k, GError** error) -> std::optional<CharPtr> {
                    auto value = CharPtr{g_key_file_get_string(m_key_file.get(), g, k, error)};
                    return value ? std::optional{std::move(value)} : std::nullopt;
            });
}

std::optional<std::string> ConfigReader::read_string(const std::string& group,
                                                     const std::string& key,
                                                     std::optional<std::string> def)
{
        if (auto text = read_text(group, key))
                return std::string{text->get()};
        return def;
}

std::optional<int> ConfigReader::read_integer(const std::string& group,
                                              const std::string& key,
                                              std::optional<int> def)
{
        return consume<int>(group, key, def, Asked::number_or_boolean,
                            [this](const char* g, const char* k, GError** error) {
                                    return std::optional<int>{g_key_file_get_integer(
                                        m_key_file.get(), g, k, error)};
                            });
}

std::optional<bool> ConfigReader::read_boolean(const std::string& group,
                                               const std::string& key,
                                               std::optional<bool> def)
{
        return consume<bool>(group, key, def, Asked::number_or_boolean,
                             [this](const char* g, const char* k, GError** error) {
                                     return std::optional<bool>{bool(g_key_file_get_boolean(
                                         m_key_file.get(), g, k, error))};
                             });
}

// --- Validated reads -------------------------------------------------------

std::optional<GdkRGBA> ConfigReader::read_colour(const std::string& group,
                                                 const std::string& key,
                                                 std::optional<std::string> def)
{
        auto text = read_string(group, key, def);
        if (!text)
                return std::nullopt;

        GdkRGBA colour{};
        if (gdk_rgba_parse(&colour, text->c_str()))
                return colour;

        warn([&] {
                /* Translators: the value as written, then the group and the key. */
                return printf_string(_("invalid colour '%s' in %s.%s"), quote(*text).c_str(),
                                     quote(group).c_str(), quote(key).c_str());
        });
        GdkRGBA fallback{};
        if (def && gdk_rgba_parse(&fallback, def->c_str()))
                return fallback;
        return std::nullopt;
}

template<typename T>
T ConfigReader::read_word(const std::string& group, const std::string& key,
                          const std::string& def, Words<T> words, T fallback,
                          const char* message)
{
        auto text = read_string(group, key, def);
        if (!text)
                return fallback;
        for (auto [word, value] : words)
                if (*text == word)
                        return value;
        warn([&] {
                return printf_string(message, quote(*text).c_str(), quote(group).c_str(),
                                     quote(key).c_str());
        });
        return fallback;
}

VteCursorShape ConfigReader::read_cursor(const std::string& group,
                                         const std::string& key,
                                         const std::string& def)
{
        return read_word<VteCursorShape>(
            group, key, def,
            {{"block", VTE_CURSOR_SHAPE_BLOCK},
             {"beam", VTE_CURSOR_SHAPE_IBEAM},
             {"underline", VTE_CURSOR_SHAPE_UNDERLINE}},
            VTE_CURSOR_SHAPE_BLOCK,
            /* Translators: the value as written, then the group and the key. */
            _("invalid cursor shape '%s' in %s.%s"));
}

VteCursorBlinkMode ConfigReader::read_blink(const std::string& group,
                                            const std::string& key,
                                            const std::string& def)
{
        return read_word<VteCursorBlinkMode>(
            group, key, def,
            {{"true", VTE_CURSOR_BLINK_ON},
             {"false", VTE_CURSOR_BLINK_OFF},
             {"system", VTE_CURSOR_BLINK_SYSTEM}},
            VTE_CURSOR_BLINK_SYSTEM,
            /* Translators: the value as written, then the group and the key. */
            _("invalid cursor blink setting '%s' in %s.%s"));
}

std::vector<OpenWithProgram>
ConfigReader::read_open_with(const std::vector<OpenWithProgram>& def)
{
        Error error;
        auto keys = list_keys(open_with_group, error.out());
        if (!keys) {
                if (error.get()->domain == G_KEY_FILE_ERROR)
                        return def;
                log_unexpected_error(error.get(), __FILE__, __LINE__);
                return {};
        }

        // Looked up once: a group can hold any number of bad entries.
        /* Translators: the program's name, then the shell parser's
         * explanation. */
        auto malformed = _("ignoring open-with.%s due to malformed command: %s");
        /* Translators: the program's name; '%' is the argument that the link
         * replaces. */
        auto missing = _("ignoring command in open-with.%s: missing '%%'");

        std::vector<OpenWithProgram> programs;
        programs.reserve(keys->size());
        m_consumed[open_with_group].reserve(keys->size());
        for (auto const& listed : *keys) {
                std::string key{listed};
                // Nothing for the earlier listing of a key given twice: its
                // value went with the later one.
                auto command = read_text(open_with_group, key);
                if (!command)
                        continue;

                auto argv = shell_split(command->get(), error.out());
                if (!argv) {
                        if (error.get()->domain != G_SHELL_ERROR) {
                                log_unexpected_error(error.get(), __FILE__, __LINE__);
                                return {};
                        }
                        warn([&] {
                                return printf_string(malformed, quote(key).c_str(),
                                                     error.message());
                        });
                        continue;
                }
                if (std::ranges::find(*argv, "%") == argv->end()) {
                        warn([&] { return printf_string(missing, quote(key).c_str()); });
                        continue;
                }
                programs.push_back({key, std::move(*argv)});
        }
        return programs;
}

// --- The report ------------------------------------------------------------

void ConfigReader::log_unknown_keys()
{
        // Last but for the report below, which always comes.
        if (m_left_out)
                warning(left_out_warnings(m_left_out).c_str());

        // A file can hold any number of them: the first few are named, the
        // rest counted.
        std::string listed;
        size_t count = 0;
        auto groups = StrvPtr{g_key_file_get_groups(m_key_file.get(), nullptr)};
        for (auto group = groups.get(); group && *group; ++group) {
                Error error;
                // A group the key file has just named always lists.
                auto keys = list_keys(*group, error.out());
                if (!keys) {
                        log_unexpected_error(error.get(), __FILE__, __LINE__);
                        return;
                }
                for (auto key : *keys)
                        if (count++ < max_listed_keys)
                                listed.append(listed.empty() ? "" : ", ")
                                    .append(quote(std::string{*group}.append(".").append(key)));
        }
        if (count == 0)
                return;

        if (count > max_listed_keys) {
                auto rest = count - max_listed_keys;
                /* Translators: a list of group.key items joined by ", ",
                 * then the number of items left out. */
                listed = printf_string(g_dngettext(GETTEXT_PACKAGE, "%s and %lu other",
                                                   "%s and %lu others", rest),
                                       listed.c_str(), static_cast<unsigned long>(rest));
        }
        /* Translators: a list of group.key items joined by ", ". */
        append_warning(printf_string(g_dngettext(GETTEXT_PACKAGE,
                                                 "unknown or duplicate key in config: %s",
                                                 "unknown or duplicate keys in config: %s",
                                                 count),
                                     listed.c_str()));
}
