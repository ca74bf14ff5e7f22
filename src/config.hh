// SPDX-License-Identifier: BSD-2-Clause
// Every setting of one reading of the configuration file.
#pragma once

#include "configreader.hh"

#include <pango/pango.h>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

using FontPtr = Owned<PangoFontDescription, pango_font_description_free>;

class Config;

// Entry `index` of the palette: 0 to 7 the normal colours, 8 to 15 the
// bright ones.
struct PaletteEntry {
        size_t index;
};

// A key of the file: its group and name, its default as the file writes it
// (none: the terminal keeps its own), and the field it sets, whose type is
// the key's.
struct ConfigKey {
        const char* group;
        const char* key;
        const char* def;
        std::variant<bool Config::*, int Config::*, FontPtr Config::*,
                     VteCursorShape Config::*, VteCursorBlinkMode Config::*,
                     std::optional<GdkRGBA> Config::*, PaletteEntry>
            field;
};

// Every key but the open-with group's, in the order they are read, which
// is the order of their warnings.
std::span<const ConfigKey> config_keys();

class Config {
public:
        // Reads $XDG_CONFIG_HOME/brackenfold/config.
        Config();
        // Reads the given file; for tests and tools.
        explicit Config(const std::string& path);
        // Every default, and why no file was read as the one warning.
        struct Unread {
                std::string problem;
        };
        explicit Config(const Unread& unread);
        Config(Config const&) = delete;
        Config& operator=(Config const&) = delete;

        // Each line is "• " and the markup-escaped message, in the order
        // the problems were found.
        std::vector<std::string> get_warnings() const;
        // How many warnings there were, including those left out of
        // get_warnings() and standard error.
        size_t warning_count() const;

        // The file that Config() reads.
        static std::string default_path();

        // What `read()` makes, or, should it throw (run out of memory, say),
        // every default with a warning that says so: no load may end the
        // program or leave it without a configuration.
        template<typename Read>
        static std::shared_ptr<const Config> or_defaults(Read&& read);

        // Each set by the key of config_keys() that names it.
        bool autohide_mouse{};
        VteCursorShape cursor_shape{};
        VteCursorBlinkMode cursor_blink{};
        FontPtr font;
        int scrollback{};
        bool scrollbar{};
        bool allow_hyperlinks{};
        bool prefer_osc7{};
        bool resize_hints{};
        bool bold_is_bright{};
        std::optional<GdkRGBA> foreground;
        std::optional<GdkRGBA> background;
        std::optional<GdkRGBA> cursor_foreground;
        std::optional<GdkRGBA> cursor_background;
        std::optional<GdkRGBA> bold;
        std::array<GdkRGBA, 16> palette{};
        std::vector<OpenWithProgram> open_with;

private:
        // "the configuration could not be read (WHY): every setting keeps
        // its default", translated.
        static std::string unread_message(const std::string& why);

        void load();

        ConfigReader m_reader;
};

template<typename Read>
std::shared_ptr<const Config> Config::or_defaults(Read&& read)
{
        std::string problem;
        try {
                return read();
        } catch (std::exception const& e) {
                problem = e.what();
        } catch (...) {
                problem = "unknown exception";
        }
        return std::make_shared<const Config>(Unread{unread_message(problem)});
}
