// SPDX-License-Identifier: BSD-2-Clause
// Every setting of one reading of the configuration file.
#include "config.hh"

#include <glib/gi18n-lib.h>

#include <string_view>

namespace {

// Bright green is written out: Pango reads colour names as CSS does, where
// "green" is a dark green (#008000), darker than normal green.
const ConfigKey keys[] = {
    {"misc", "autohide-mouse", "false", &Config::autohide_mouse},
    {"misc", "cursor-shape", "block", &Config::cursor_shape},
    {"misc", "cursor-blink", "system", &Config::cursor_blink},
    {"misc", "font", "Monospace 12", &Config::font},
    {"misc", "scrollback", "10000", &Config::scrollback},
    {"misc", "scrollbar", "true", &Config::scrollbar},
    {"misc", "allow-hyperlinks", "false", &Config::allow_hyperlinks},
    {"misc", "prefer-osc7", "true", &Config::prefer_osc7},
    {"misc", "resize-hints", "true", &Config::resize_hints},
    {"misc", "bold-is-bright", "false", &Config::bold_is_bright},
    {"colours", "foreground", nullptr, &Config::foreground},
    {"colours", "background", nullptr, &Config::background},
    {"colours", "cursor.foreground", nullptr, &Config::cursor_foreground},
    {"colours", "cursor.background", nullptr, &Config::cursor_background},
    {"colours", "bold", nullptr, &Config::bold},
    {"colours", "normal.black", "black", PaletteEntry{0}},
    {"colours", "bright.black", "grey50", PaletteEntry{8}},
    {"colours", "normal.red", "red3", PaletteEntry{1}},
    {"colours", "bright.red", "red", PaletteEntry{9}},
    {"colours", "normal.green", "green3", PaletteEntry{2}},
    {"colours", "bright.green", "#00ff00", PaletteEntry{10}},
    {"colours", "normal.yellow", "yellow3", PaletteEntry{3}},
    {"colours", "bright.yellow", "yellow", PaletteEntry{11}},
    {"colours", "normal.blue", "blue2", PaletteEntry{4}},
    {"colours", "bright.blue", "#5c5cff", PaletteEntry{12}},
    {"colours", "normal.magenta", "magenta3", PaletteEntry{5}},
    {"colours", "bright.magenta", "magenta", PaletteEntry{13}},
    {"colours", "normal.cyan", "cyan3", PaletteEntry{6}},
    {"colours", "bright.cyan", "cyan", PaletteEntry{14}},
    {"colours", "normal.white", "grey90", PaletteEntry{7}},
    {"colours", "bright.white", "white", PaletteEntry{15}},
};

template<typename... F>
struct Overloaded : F... {
        using F::operator()...;
};
template<typename... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::span<const ConfigKey> config_keys()
{
        return keys;
}

Config::Config() : Config(default_path()) {}

Config::Config(const std::string& path) : m_reader{path}
{
        load();
}

Config::Config(const Unread& unread)
{
        m_reader.append_warning(unread.problem);
        load();
}

std::string Config::unread_message(const std::string& why)
{
        /* Translators: the reason, such as "std::bad_alloc". */
        auto format = _("the configuration could not be read (%s): every setting keeps its "
                        "default");
        return CharPtr{g_strdup_printf(format, why.c_str())}.get();
}

std::vector<std::string> Config::get_warnings() const
{
        return m_reader.get_warnings();
}

size_t Config::warning_count() const
{
        return m_reader.warning_count();
}

// The XDG base directory rules ignore an XDG_CONFIG_HOME that is not an
// absolute path, which would name a directory below wherever the program
// happens to be started, chosen by whoever can write there; some GLib
// releases pass such a value through.
static std::string user_config_dir()
{
        if (auto dir = g_getenv("XDG_CONFIG_HOME"); dir && g_path_is_absolute(dir))
                return dir;
        return CharPtr{g_build_filename(g_get_home_dir(), ".config", nullptr)}.get();
}

std::string Config::default_path()
{
        auto path = CharPtr{g_build_filename(user_config_dir().c_str(), program_name,
                                             "config", nullptr)};
        return path.get();
}

// The reader consumes what it reads, so the keys are at once the list of
// valid keys and the order of the warnings; the report of what is left over
// must come last.
void Config::load()
{
        auto& r = m_reader;
        for (auto const& k : keys) {
                auto group = k.group, key = k.key, def = k.def;
                std::visit(
                    Overloaded{
                        [&](bool Config::*field) {
                                auto value = std::string_view{def} == "true";
                                this->*field = r.read_boolean(group, key, value).value_or(value);
                        },
                        [&](int Config::*field) {
                                auto value = int(g_ascii_strtoll(def, nullptr, 10));
                                this->*field = r.read_integer(group, key, value).value_or(value);
                        },
                        [&](FontPtr Config::*field) {
                                auto name = r.read_string(group, key, def).value_or(def);
                                this->*field =
                                    FontPtr{pango_font_description_from_string(name.c_str())};
                        },
                        [&](VteCursorShape Config::*field) {
                                this->*field = r.read_cursor(group, key, def);
                        },
                        [&](VteCursorBlinkMode Config::*field) {
                                this->*field = r.read_blink(group, key, def);
                        },
                        [&](std::optional<GdkRGBA> Config::*field) {
                                this->*field = r.read_colour(group, key, optional_string(def));
                        },
                        // Every palette colour has a default that parses, so
                        // a read always gives a colour.
                        [&](PaletteEntry entry) {
                                palette[entry.index] =
                                    r.read_colour(group, key, def).value_or(GdkRGBA{});
                        }},
                    k.field);
        }
        open_with = m_reader.read_open_with({});
        m_reader.log_unknown_keys();
}
