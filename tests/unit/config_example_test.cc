// SPDX-License-Identifier: BSD-2-Clause
// The example configuration that is installed with the program, the
// README and the manual page: each names every key the program reads, with
// the type and default the program has, so that using the example as it
// stands changes nothing and no key is misspelt or filed under the wrong
// group.
#include "config.hh"

#include <glib/gstdio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Failures name a key as the file does.
void PrintTo(const ConfigKey& key, std::ostream* os)
{
        *os << key.group << "." << key.key;
}

namespace {

// A file of the source tree, by its path from the top.
std::string source_path(const char* name)
{
        auto srcdir = g_getenv("TEST_SRCDIR");
        if (!srcdir)
                throw std::runtime_error{"TEST_SRCDIR is not set"};
        return std::string{srcdir} + "/../" + name;
}

std::string example_path()
{
        return source_path("data/config.example");
}

std::string read_text(const std::string& path)
{
        std::ifstream in{path, std::ios::binary};
        if (!in)
                throw std::runtime_error{"cannot read " + path};
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
}

bool same_colour(const std::optional<GdkRGBA>& a, const std::optional<GdkRGBA>& b)
{
        if (!a || !b)
                return !a && !b;
        return gdk_rgba_equal(&*a, &*b);
}

std::string name_of(const ConfigKey& key)
{
        return std::string{key.group} + "." + key.key;
}

// What the key holds, as the README names it: by the type of its field.
std::string type_of(const ConfigKey& key)
{
        return std::visit(
            [](auto field) -> std::string {
                    using Field = decltype(field);
                    if constexpr (std::is_same_v<Field, bool Config::*>)
                            return "boolean";
                    else if constexpr (std::is_same_v<Field, int Config::*>)
                            return "integer";
                    else if constexpr (std::is_same_v<Field, FontPtr Config::*>)
                            return "text";
                    else if constexpr (std::is_same_v<Field, VteCursorShape Config::*> ||
                                       std::is_same_v<Field, VteCursorBlinkMode Config::*>)
                            return "word";
                    else
                            return "colour";
            },
            key.field);
}

// A test's name for the key: "misc_font".
std::string test_name(const testing::TestParamInfo<ConfigKey>& info)
{
        std::string name;
        for (auto c : name_of(info.param))
                name += g_ascii_isalnum(c) ? c : '_';
        return name;
}

// Whether the field `key` sets is the same in both.
bool same_field(const ConfigKey& key, const Config& a, const Config& b)
{
        return std::visit(
            [&](auto field) {
                    using Field = decltype(field);
                    if constexpr (std::is_same_v<Field, PaletteEntry>)
                            return bool(gdk_rgba_equal(&a.palette[field.index],
                                                       &b.palette[field.index]));
                    else if constexpr (std::is_same_v<Field, FontPtr Config::*>)
                            return bool(pango_font_description_equal((a.*field).get(),
                                                                     (b.*field).get()));
                    else if constexpr (std::is_same_v<Field, std::optional<GdkRGBA> Config::*>)
                            return same_colour(a.*field, b.*field);
                    else
                            return a.*field == b.*field;
            },
            key.field);
}

// The keys whose fields differ in two configurations, and "open-with".
std::vector<std::string> differences(const Config& a, const Config& b)
{
        std::vector<std::string> keys;
        for (auto const& key : config_keys())
                if (!same_field(key, a, b))
                        keys.push_back(name_of(key));
        if (a.open_with != b.open_with)
                keys.push_back("open-with");
        return keys;
}

// A scratch configuration file, removed with the object.
class ConfigFile {
public:
        explicit ConfigFile(const std::string& text)
        {
                Error error;
                char* name = nullptr;
                auto fd = g_file_open_tmp("brackenfold-config-XXXXXX", &name, error.out());
                if (fd < 0)
                        throw std::runtime_error{error.message()};
                m_path = CharPtr{name}.get();
                g_close(fd, nullptr);
                std::ofstream{m_path, std::ios::binary | std::ios::trunc} << text;
        }
        ~ConfigFile() { g_unlink(m_path.c_str()); }
        ConfigFile(ConfigFile const&) = delete;
        ConfigFile& operator=(ConfigFile const&) = delete;
        const std::string& path() const { return m_path; }

private:
        std::string m_path;
};

// The configuration every field of which is at its default.
const Config& defaults()
{
        static ConfigFile empty{""};
        static Config config{empty.path()};
        return config;
}

std::string joined(const std::vector<std::string>& lines)
{
        std::string text;
        for (auto const& line : lines)
                text += line + "\n";
        return text;
}

TEST(ExampleConfig, LoadsWithoutWarningsAndChangesNothing)
{
        Config example{example_path()};
        EXPECT_EQ(example.get_warnings(), std::vector<std::string>{});
        EXPECT_EQ(differences(example, defaults()), std::vector<std::string>{});
        ASSERT_TRUE(defaults().get_warnings().empty());
}

// A valid value of `key` other than its default.
std::string other_value(const ConfigKey& key)
{
        auto type = type_of(key);
        if (type == "boolean")
                return std::string_view{key.def} == "true" ? "false" : "true";
        if (type == "integer")
                return "123";
        if (type == "text")
                return "Sans Bold 7";
        if (type == "word")
                return std::string_view{key.key} == "cursor-shape" ? "beam" : "false";
        return "#010203";
}

std::vector<std::string> lines_of(const std::string& text)
{
        std::vector<std::string> lines;
        std::istringstream in{text};
        for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        return lines;
}

// The example's line for `key`, set or commented out, within its group.
std::optional<size_t> find_key(const std::vector<std::string>& lines, const ConfigKey& key)
{
        std::string group;
        std::string set = std::string{key.key} + "=";
        std::string commented = "#" + set;
        for (size_t i = 0; i < lines.size(); ++i) {
                auto const& line = lines[i];
                if (line.starts_with("["))
                        group = line;
                else if (group == "[" + std::string{key.group} + "]" &&
                         (line.starts_with(set) || line.starts_with(commented)))
                        return i;
        }
        return std::nullopt;
}

class ExampleKey : public testing::TestWithParam<ConfigKey> {};

// The example sets a key with a default to it, and shows the others
// commented out. Changing the example's value proves the key is spelt as
// the program reads it, in the right group, and feeds a field of its own.
TEST_P(ExampleKey, IsPresentAndReadIntoItsField)
{
        auto key = GetParam();
        auto lines = lines_of(read_text(example_path()));
        auto index = find_key(lines, key);
        ASSERT_TRUE(index) << name_of(key) << " is missing from the example";
        if (key.def)
                EXPECT_EQ(lines[*index], std::string{key.key} + "=" + key.def);
        else
                EXPECT_TRUE(lines[*index].starts_with("#")) << lines[*index];

        lines[*index] = std::string{key.key} + "=" + other_value(key);
        ConfigFile changed{joined(lines)};
        Config config{changed.path()};
        EXPECT_EQ(config.get_warnings(), std::vector<std::string>{});
        EXPECT_EQ(differences(config, defaults()), std::vector<std::string>{name_of(key)});
}

INSTANTIATE_TEST_SUITE_P(EveryKey, ExampleKey, testing::ValuesIn(config_keys()),
                         test_name);

// The commented-out samples are ready to use: removing their "#" gives
// valid settings.
TEST(ExampleConfig, CommentedSamplesAreValid)
{
        auto lines = lines_of(read_text(example_path()));
        int uncommented = 0;
        for (auto& line : lines) {
                auto eq = line.find('=');
                if (line.starts_with("#") && eq != std::string::npos &&
                    line.find(' ') > eq) {
                        line.erase(0, 1);
                        ++uncommented;
                }
        }
        EXPECT_EQ(uncommented, 6);

        ConfigFile file{joined(lines)};
        Config config{file.path()};
        EXPECT_EQ(config.get_warnings(), std::vector<std::string>{});
        EXPECT_EQ(differences(config, defaults()),
                  (std::vector<std::string>{"colours.foreground", "colours.background",
                                            "colours.cursor.foreground",
                                            "colours.cursor.background", "colours.bold",
                                            "open-with"}));
        ASSERT_EQ(config.open_with.size(), 1u);
        EXPECT_EQ(config.open_with[0].name, "Firefox");
        EXPECT_EQ(config.open_with[0].argv,
                  (std::vector<std::string>{"firefox", "--new-window", "%"}));
}

// The default of the palette colour `name` ("red"), normal and bright.
std::pair<std::string, std::string> palette_defaults(std::string_view name)
{
        std::pair<std::string, std::string> defaults;
        for (auto const& key : config_keys()) {
                std::string_view written = key.key;
                if (written == "normal." + std::string{name})
                        defaults.first = key.def;
                else if (written == "bright." + std::string{name})
                        defaults.second = key.def;
        }
        return defaults;
}

// What the README and the manual page write for `key`: a row of a table
// with its type and default, or, for a colour without a default, its name.
struct Documented {
        std::string readme;
        std::string manual;
};

Documented documented(const ConfigKey& key)
{
        std::string name = key.key;
        std::string type = type_of(key);
        if (!key.def)
                return {"`" + name + "`", name};
        if (type == "colour") {
                auto colour = name.substr(name.find('.') + 1);
                auto [normal, bright] = palette_defaults(colour);
                return {"| `" + colour + "` | `" + normal + "` | `" + bright + "` |",
                        colour + "\t" + normal + "\t" + bright + "\n"};
        }
        std::string escaped;
        for (auto c : name)
                escaped += c == '-' ? "\\-" : std::string(1, c);
        std::string def = key.def;
        return {"| `" + name + "` | " + type + " | `" + def + "` |",
                ".BR " + escaped + " \" (" + type + ", default \" " +
                    (def.find(' ') != std::string::npos ? "\"" + def + "\"" : def) + " )\n"};
}

class DocumentedKey : public testing::TestWithParam<ConfigKey> {};

TEST_P(DocumentedKey, WithItsTypeAndDefault)
{
        auto expected = documented(GetParam());
        EXPECT_NE(read_text(source_path("README.md")).find(expected.readme), std::string::npos)
            << expected.readme;
        EXPECT_NE(read_text(source_path("data/brackenfold.1")).find(expected.manual),
                  std::string::npos)
            << expected.manual;
}

INSTANTIATE_TEST_SUITE_P(EveryKey, DocumentedKey, testing::ValuesIn(config_keys()),
                         test_name);

// Every row of the README's tables of keys and palette colours is one the
// program reads.
TEST(ConfigDocs, TheReadmeTablesNameNoOtherKey)
{
        std::vector<std::string> rows;
        for (auto const& key : config_keys())
                if (key.def)
                        rows.push_back(documented(key).readme);
        std::string section;
        int checked = 0;
        for (auto const& line : lines_of(read_text(source_path("README.md")))) {
                if (line.starts_with("### "))
                        section = line;
                else if ((section == "### `[misc]`" || section == "### `[colours]`") &&
                         line.starts_with("| `")) {
                        EXPECT_TRUE(std::ranges::any_of(
                            rows, [&](auto const& row) { return line.starts_with(row); }))
                            << line;
                        ++checked;
                }
        }
        EXPECT_EQ(checked, 18);
}

} // namespace
