// SPDX-License-Identifier: BSD-2-Clause
#include "utils.hh"

#include "child-directory.hh"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <string_view>
#include <utility>

std::optional<std::string> optional_string(const char* text)
{
        if (!text)
                return std::nullopt;
        return std::string{text};
}

std::vector<std::string> strv_to_vector(const char* const* strv)
{
        std::vector<std::string> v;
        for (auto p = strv; p && *p; ++p)
                v.emplace_back(*p);
        return v;
}

std::vector<char*> vector_to_argv(const std::vector<std::string>& v)
{
        std::vector<char*> argv;
        argv.reserve(v.size() + 1);
        for (auto const& s : v)
                argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        return argv;
}

std::optional<std::vector<std::string>> shell_split(std::string_view command,
                                                    GError** error)
{
        char** argv = nullptr;
        if (!g_shell_parse_argv(std::string{command}.c_str(), nullptr, &argv, error))
                return std::nullopt;
        return strv_to_vector(StrvPtr{argv}.get());
}

std::string escape_markup(std::string_view text)
{
        auto valid = CharPtr{g_utf8_make_valid(text.data(), gssize(text.size()))};
        return CharPtr{g_markup_escape_text(valid.get(), -1)}.get();
}

std::string abbreviate(std::string_view text, size_t max_chars)
{
        // No character takes less than a byte.
        if (text.size() <= max_chars)
                return std::string{text};
        size_t chars = 0;
        for (size_t i = 0; i < text.size(); ++i) {
                // Every byte but a continuation byte starts a character.
                if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80)
                        continue;
                if (chars++ == max_chars)
                        return std::string{text.substr(0, i)} + "…";
        }
        return std::string{text};
}

std::string escape_controls(std::string_view text)
{
        auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f; };
        if (std::ranges::all_of(text, plain))
                return std::string{text};

        std::string shown;
        shown.reserve(text.size() + 16);
        auto escape = [&](const char* format, unsigned code) {
                std::array<char, 8> buffer;
                g_snprintf(buffer.data(), buffer.size(), format, code);
                shown += buffer.data();
        };
        for (size_t i = 0; i < text.size();) {
                auto c = static_cast<unsigned char>(text[i]);
                if (plain(c)) {
                        shown += char(c);
                        ++i;
                } else if (c == '\n') {
                        shown += "\\n";
                        ++i;
                } else if (c == '\t') {
                        shown += "\\t";
                        ++i;
                } else if (c < 0x80) {
                        escape("\\x%02x", c);
                        ++i;
                } else if (auto u = g_utf8_get_char_validated(text.data() + i,
                                                              gssize(text.size() - i));
                           u == gunichar(-1) || u == gunichar(-2)) {
                        // Not UTF-8: the byte, so that a terminal reading
                        // eight-bit controls sees none either.
                        escape("\\x%02x", c);
                        ++i;
                } else {
                        auto length = size_t(g_utf8_skip[c]);
                        if (u >= 0x80 && u <= 0x9f)
                                escape("\\u%04x", u);
                        else
                                shown.append(text.substr(i, length));
                        i += length;
                }
        }
        return shown;
}

void print_line(std::FILE* stream, const char* message)
{
        g_return_if_fail(stream != NULL);
        g_return_if_fail(message != NULL);
        auto line = std::string{program_name} + ": " + escape_controls(message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stream);
}

gboolean Timer::fire(gpointer data) noexcept
{
        auto self = static_cast<Timer*>(data);
        self->m_id = 0;
        // Taken out first: the callback may start the timer again, or end
        // its owner.
        auto callback = std::exchange(self->m_callback, nullptr);
        guard_exceptions("Timer::fire", [&] { callback(); });
        return G_SOURCE_REMOVE;
}

std::string Utils::get_shell()
{
        if (auto shell = g_getenv("SHELL"); shell && *shell)
                return shell;
        if (auto pw = getpwuid(getuid()); pw && pw->pw_shell && *pw->pw_shell)
                return pw->pw_shell;
        return "/bin/sh";
}

namespace {

// Shown in Unicode only when that is text a person can read: GLib's
// conversion can yield bytes that are not UTF-8 (GTK then refuses the
// tooltip and keeps showing the previous link's) or invisible characters
// such as direction overrides, which would reorder what the tooltip shows.
// Nor may it hold a character that ends a host where a person reads the
// link: xn--bch@r-kva decodes to "büch@r", which would show "r.de" as the
// host of a link to r-kva.de.
bool readable_label(const char* label)
{
        if (!g_utf8_validate(label, -1, nullptr))
                return false;
        constexpr std::string_view delimiters = "@:/?#[]\\";
        for (auto p = label; *p; p = g_utf8_next_char(p)) {
                auto c = g_utf8_get_char(p);
                if (!g_unichar_isgraph(c) || (c < 0x80 && delimiters.find(char(c)) !=
                                                             std::string_view::npos))
                        return false;
        }
        return true;
}

// A label's Unicode form names the same host only when it converts back to
// the label: an empty "xn--" label decodes to nothing, which would hide it.
bool names_label(const char* unicode, const std::string& label)
{
        auto ascii = CharPtr{g_hostname_to_ascii(unicode)};
        return ascii && g_ascii_strcasecmp(ascii.get(), label.c_str()) == 0;
}

// Each label on its own, so that one that cannot be shown in Unicode stays
// as written without hiding the others.
std::string readable_host(std::string_view host)
{
        std::string shown;
        for (size_t start = 0;;) {
                auto end = host.find('.', start);
                auto label = std::string{host.substr(start, end - start)};
                auto unicode = CharPtr{g_hostname_to_unicode(label.c_str())};
                shown += unicode && readable_label(unicode.get()) &&
                                 names_label(unicode.get(), label)
                             ? unicode.get()
                             : label;
                if (end == std::string_view::npos)
                        return shown;
                shown += '.';
                start = end + 1;
        }
}

// Where the authority (user information, host and port) of "scheme://..."
// begins and ends: behind "//", up to the first "/", "?" or "#".
std::optional<std::pair<size_t, size_t>> authority_of(std::string_view link)
{
        auto separator = link.find("://");
        if (separator == std::string_view::npos || separator == 0 || !g_ascii_isalpha(link[0]))
                return std::nullopt;
        for (auto c : link.substr(0, separator))
                if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.')
                        return std::nullopt;
        auto start = separator + 3;
        return std::pair{start, std::min(link.find_first_of("/?#", start), link.size())};
}

// The schemes of the links that the link pattern finds.
constexpr std::array link_schemes{"ftp", "gopher", "http", "https", "rtmp"};

// Characters that the text of a link never shows as they are: controls
// (C0, DEL and C1) and the line and paragraph separators, which would break
// the tooltip's one line or hide a part of the link, and the bidirectional
// formatting characters, which reorder the text around them: decoded,
// ".../%E2%80%AEfdp.exe" reads ".../exe.pdf".
bool is_hidden(gunichar c)
{
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e ||
               c == 0x200f || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
               (c >= 0x2066 && c <= 0x2069);
}

// `text`, valid UTF-8, with each hidden character written as the escapes of
// its bytes, as it would stand in a link: "%E2%80%AE".
std::string with_hidden_escaped(std::string_view text)
{
        std::string shown;
        shown.reserve(text.size());
        for (auto p = text.data(), end = p + text.size(); p < end;) {
                auto next = g_utf8_find_next_char(p, end);
                auto length = size_t((next ? next : end) - p);
                if (!is_hidden(g_utf8_get_char(p))) {
                        shown.append(p, length);
                } else {
                        for (size_t i = 0; i < length; ++i)
                                shown += CharPtr{g_strdup_printf(
                                    "%%%02X", unsigned(static_cast<unsigned char>(p[i])))}.get();
                }
                p += length;
        }
        return shown;
}

// The link with its escapes decoded where that shows the same link.
std::string readable_uri(const char* uri)
{
        // Escapes may decode to bytes that are not UTF-8: GLib's host
        // conversion would then read past the end of the text, and GTK would
        // refuse the tooltip and keep showing the previous link's. Such a
        // link is shown as it was written.
        auto unescaped = CharPtr{g_uri_unescape_string(uri, nullptr)};
        auto decodes = unescaped && g_utf8_validate(unescaped.get(), -1, nullptr);
        auto readable = [decodes](std::string_view raw) {
                auto part = std::string{raw};
                if (decodes)
                        if (auto text = CharPtr{g_uri_unescape_string(part.c_str(), nullptr)})
                                return std::string{text.get()};
                return std::string{CharPtr{g_utf8_make_valid(part.c_str(), -1)}.get()};
        };

        auto link = std::string_view{uri};
        auto authority = authority_of(link);
        if (!authority)
                return readable(link);

        // The authority stays as written: decoded, an escaped "/", "?", "#"
        // or "@" would make another host the one a person reads.
        auto [start, end] = *authority;
        auto written = std::string{
            CharPtr{g_utf8_make_valid(link.data() + start, gssize(end - start))}.get()};
        auto has_scheme = false;
        for (std::string_view scheme : link_schemes)
                if (link.starts_with(scheme) && link.substr(scheme.size()).starts_with("://"))
                        has_scheme = true;
        return std::string{link.substr(0, start)} +
               (has_scheme ? readable_host(written) : written) + readable(link.substr(end));
}

} // namespace

std::optional<std::string> Utils::display_uri(const char* uri)
{
        if (!uri)
                return std::nullopt;
        // Wherever they are: in the link as written, or decoded from it.
        return with_hidden_escaped(readable_uri(uri));
}

namespace {

// The path of a report of `hostname`, unescaped where the report is.
std::optional<std::string> reported_path(GUri* report, const char* hostname)
{
        auto path = optional_string(g_uri_get_path(report));
        auto host = optional_string(g_uri_get_host(report));
        auto flags = g_uri_get_flags(report);
        if (flags & G_URI_FLAGS_ENCODED) {
                if (path)
                        path = optional_string(CharPtr{
                            g_uri_unescape_string(path->c_str(), nullptr)}.get());
                if ((flags & G_URI_FLAGS_NON_DNS) && host)
                        host = optional_string(CharPtr{
                            g_uri_unescape_string(host->c_str(), nullptr)}.get());
        }
        if (host && *host == hostname && path)
                return path;
        return std::nullopt;
}

} // namespace

std::optional<std::string> Utils::trusted_directory(GUri* report, const char* hostname)
{
        g_return_val_if_fail(report != NULL, std::nullopt);
        g_return_val_if_fail(hostname != NULL, std::nullopt);
        auto path = reported_path(report, hostname);
        if (!path)
                return std::nullopt;
        return existing_directory(*path);
}

namespace {

// Kinds of file that their default handler runs rather than shows: programs
// (and, as kinds of them, scripts and AppImages), libraries, desktop
// entries, and what Wine or Java run.
constexpr std::array running_types{
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
};

// The type GIO gives the file at `path` (and chooses its handler by), when
// that handler would show the file rather than run it, as judged by the
// type and by the name.
std::optional<std::string> shown_type(const std::string& path)
{
        if (g_str_has_suffix(CharPtr{g_ascii_strdown(path.c_str(), -1)}.get(), ".desktop"))
                return std::nullopt;
        auto file = take_ref(g_file_new_for_path(path.c_str()));
        auto info = take_ref(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        auto type = info ? g_file_info_get_content_type(info.get()) : nullptr;
        if (!type || std::ranges::any_of(running_types, [type](const char* running) {
                    return g_content_type_is_a(type, running);
            }))
                return std::nullopt;
        return type;
}

// The type of a local file that a click may hand to its default handler:
// an existing directory, or a regular file that nobody may execute and that
// its handler would not run either. A link can name a file in one way and
// resolve to another, so both are asked; the handler is the one for the
// type of the file as the link names it, as GIO would choose it.
std::optional<std::string> document_type(const std::string& path)
{
        auto resolved = MallocPtr{realpath(path.c_str(), nullptr)};
        struct stat status;
        if (!resolved || stat(resolved.get(), &status) != 0)
                return std::nullopt;
        auto executable = status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
        if (!S_ISDIR(status.st_mode) && (!S_ISREG(status.st_mode) || executable))
                return std::nullopt;
        auto type = shown_type(path);
        if (!type || !shown_type(resolved.get()))
                return std::nullopt;
        return type;
}

} // namespace

std::optional<Utils::ClickTarget> Utils::opens_on_click(const char* link, const char* hostname)
{
        g_return_val_if_fail(link != NULL, std::nullopt);
        auto scheme = CharPtr{g_uri_parse_scheme(link)};
        if (!scheme)
                return std::nullopt;
        if (std::ranges::any_of(link_schemes, [&](const char* web) {
                    return g_ascii_strcasecmp(scheme.get(), web) == 0;
            }))
                return ClickTarget{};
        if (!hostname || g_ascii_strcasecmp(scheme.get(), "file") != 0)
                return std::nullopt;
        // Only the plain form: whatever else a link carries is for the
        // handler to read, and no handler is vouched for.
        auto uri = UriPtr{g_uri_parse(link, G_URI_FLAGS_ENCODED, nullptr)};
        if (!uri || g_uri_get_userinfo(uri.get()) || g_uri_get_port(uri.get()) != -1 ||
            g_uri_get_query(uri.get()) || g_uri_get_fragment(uri.get()))
                return std::nullopt;
        auto path = reported_path(uri.get(), hostname);
        if (!path || !g_path_is_absolute(path->c_str()))
                return std::nullopt;
        auto type = document_type(*path);
        if (!type)
                return std::nullopt;
        return ClickTarget{std::move(type)};
}
