// SPDX-License-Identifier: BSD-2-Clause
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string_view>

namespace {

// Warnings of the toolkit's own that a test cannot avoid: the log domain
// and how the message starts.
struct AllowedWarning {
        std::string_view domain;
        std::string_view message;
};

constexpr AllowedWarning allowed_warnings[] = {
    // GTK's word for an icon of the theme it cannot load.
    // WindowIconTest.AnUnreadableThemeIconGivesWayToTheProgramsOwn breaks
    // one on purpose.
    {"Gtk", "Could not load a pixbuf from icon theme."},
};

std::string_view field(const GLogField& field)
{
        auto value = static_cast<const char*>(field.value);
        return field.length < 0 ? std::string_view{value} : std::string_view{value, gsize(field.length)};
}

// Every warning fails the test it came in (or the run, outside a test):
// libraries say so when they are used wrongly, as VTE does of a search
// pattern without its multiline flag. Criticals are fatal besides
// (G_DEBUG=fatal-criticals).
GLogWriterOutput fail_on_warnings(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                                  gpointer) noexcept
{
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
                std::string_view domain, message;
                for (gsize i = 0; i < n_fields; ++i) {
                        if (std::string_view{fields[i].key} == "GLIB_DOMAIN")
                                domain = field(fields[i]);
                        else if (std::string_view{fields[i].key} == "MESSAGE")
                                message = field(fields[i]);
                }
                auto allowed = false;
                for (auto const& warning : allowed_warnings)
                        allowed = allowed || (domain == warning.domain &&
                                              message.starts_with(warning.message));
                if (!allowed)
                        ADD_FAILURE() << "a warning from " << domain << ": " << message;
        }
        return g_log_writer_default(level, fields, n_fields, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
        testing::InitGoogleTest(&argc, argv);
        g_log_set_writer_func(fail_on_warnings, nullptr, nullptr);
        gtk_init(nullptr, nullptr);
        return RUN_ALL_TESTS();
}
