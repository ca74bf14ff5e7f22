// SPDX-License-Identifier: BSD-2-Clause
// Clicks on links, the two context menus, the child's working directory and
// the programs started from them, on a real terminal.
#include "fixture.hh"

#include <glib/gstdio.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using EventPtr = Owned<GdkEvent, gdk_event_free>;

// Joins the name under the user data directory. CharPtr owns the string from g_build_filename and
// frees it once the std::string has been copied from it.
std::string data_path(const char* name)
{
        return CharPtr{g_build_filename(g_get_user_data_dir(), name, nullptr)}.get();
}

// Creates or truncates the file and writes the bytes unchanged. The temporary stream closes at the
// end of its statement, so the text is on disk before g_chmod runs. Scripts pass 0755 so that PATH
// lookup and the desktop entries' Exec lines can run them.
void write_file(const std::string& path, const std::string& text, int mode = 0644)
{
        std::ofstream{path, std::ios::binary | std::ios::trunc} << text;
        g_chmod(path.c_str(), mode);
}

// A script that appends one line per start: its working directory and its
// arguments, separated by tabs. One write per line, so a reader never sees
// half a record.
std::string recorder_script(const std::string& record)
{
        // For a start in /tmp with arguments "a" and "b c", the line is "/tmp\ta\tb c". The record
        // path sits inside single quotes in the script, so it must not contain one.
        return "#!/bin/sh\nline=$(pwd)\nfor a; do line=\"$line\t$a\"; done\n"
               "printf '%s\\n' \"$line\" >> '" + record + "'\n";
}

// What the terminal started: programs through PATH ("brackenfold" and the
// open-with program "record-args") and the desktop's default handler for
// web links, directories, and the links a click must not open: other
// schemes, programs and desktop entries. Text files are documents. A
// handler of every file: link stands apart: a file is opened by the
// handler of the type it was checked to be, never by that one.
class Recorders {
public:
        // The function-local static is built on the first call and only then. LinksTest::SetUp
        // makes that call before the terminal exists, so the files below are in place before GIO
        // reads them.
        static Recorders& get()
        {
                static Recorders recorders;
                return recorders;
        }

        // Three logs: spawned for programs found through PATH, launched for the default handler of
        // every type in handled_types, and file_scheme for the handler of file: URIs.
        std::string spawned = data_path("spawned");
        std::string launched = data_path("launched");
        std::string file_scheme = data_path("file-scheme");

        // Each test starts from empty logs. A log that does not exist makes g_unlink fail, and
        // that result is ignored.
        void clear()
        {
                g_unlink(spawned.c_str());
                g_unlink(launched.c_str());
                g_unlink(file_scheme.c_str());
        }

        // The log exists only after open-file-uri has appended to it, because clear removed it.
        bool file_scheme_handler_ran() const
        {
                return g_file_test(file_scheme.c_str(), G_FILE_TEST_EXISTS);
        }

private:
        // Each of these types is listed in links-recorder.desktop and made its default. A refused
        // link therefore has a handler that would have run, and an empty log shows refusal, not a
        // missing handler.
        static constexpr std::array handled_types{
            "x-scheme-handler/http", "x-scheme-handler/https", "inode/directory",
            "x-scheme-handler/javascript", "x-scheme-handler/data", "x-scheme-handler/x-evil",
            "text/plain", "application/x-desktop", "application/x-shellscript",
            "application/x-ms-dos-executable", "application/x-msdownload"};

        // Written before GIO first looks at the desktop's applications: it
        // caches what it found.
        Recorders()
        {
                // Both directories are created with their parents, private to the user, before any
                // file is written into them.
                auto bin = data_path("bin");
                auto apps = data_path("applications");
                g_mkdir_with_parents(bin.c_str(), 0700);
                g_mkdir_with_parents(apps.c_str(), 0700);
                // brackenfold and record-args share the spawned log, so a test tells them apart by
                // the arguments recorded.
                write_file(bin + "/brackenfold", recorder_script(spawned), 0755);
                write_file(bin + "/record-args", recorder_script(spawned), 0755);
                write_file(bin + "/open-uri", recorder_script(launched), 0755);
                write_file(bin + "/open-file-uri", recorder_script(file_scheme), 0755);
                // For every type, types gains "type;" for the MimeType key and defaults gains
                // "type=links-recorder.desktop".
                std::string types;
                std::string defaults = "[Default Applications]\n";
                for (auto type : handled_types) {
                        types += std::string{type} + ";";
                        defaults += std::string{type} + "=links-recorder.desktop\n";
                }
                // %u hands the handler one URI or local path per start, which becomes the record's
                // second field, at(1).
                write_file(apps + "/links-recorder.desktop",
                           "[Desktop Entry]\nType=Application\nName=Recorder\n"
                           "Exec=" + bin + "/open-uri %u\nMimeType=" + types + "\n");
                // A separate entry for the file: scheme lets tests check that local files go to
                // the handler of their own type, not to this one.
                write_file(apps + "/file-scheme-recorder.desktop",
                           "[Desktop Entry]\nType=Application\nName=File recorder\n"
                           "Exec=" + bin + "/open-file-uri %u\nMimeType=x-scheme-handler/file;\n");
                // Added after the loop, so the file: scheme maps to the file recorder and not to
                // links-recorder.desktop.
                defaults += "x-scheme-handler/file=file-scheme-recorder.desktop\n";
                // mimeapps.list in the user config directory picks the defaults. It is written
                // last, once defaults holds every line.
                auto config = CharPtr{g_build_filename(g_get_user_config_dir(), "mimeapps.list", nullptr)};
                write_file(config.get(), defaults);
        }
};

// Puts the recorders first on PATH for the life of a test.
class RecordersOnPath {
public:
        // The saved PATH is restored on destruction. The recorders' bin directory comes first, so
        // brackenfold and record-args resolve to the scripts.
        RecordersOnPath() : m_saved{g_getenv("PATH")}
        {
                g_setenv("PATH", (data_path("bin") + ":" + m_saved).c_str(), true);
        }
        // Restores the exact PATH saved at construction.
        ~RecordersOnPath() { g_setenv("PATH", m_saved.c_str(), true); }

private:
        std::string m_saved;
};

using Record = std::vector<std::string>;

// A missing log opens as a failed stream and yields no records. Fields split on tabs, so "/tmp\tx"
// gives {"/tmp", "x"}. A trailing empty field is dropped, because getline extracts nothing after
// the last tab.
std::vector<Record> read_records(const std::string& path)
{
        std::ifstream in{path};
        std::vector<Record> records;
        for (std::string line; std::getline(in, line);) {
                Record record;
                std::istringstream fields{line};
                for (std::string field; std::getline(fields, field, '\t');)
                        record.push_back(field);
                records.push_back(record);
        }
        return records;
}

// Waits until `count` programs have recorded their start.
std::vector<Record> wait_for_records(const std::string& path, size_t count)
{
        // Re-reads the whole log on each poll. The last read is returned whether or not count was
        // reached, and may hold more than count, so callers check the size themselves.
        std::vector<Record> records;
        iterate_until([&] {
                records = read_records(path);
                return records.size() >= count;
        }, 10.0);
        return records;
}

std::string real_path(const std::string& path)
{
        // realpath with a null buffer allocates the result, which MallocPtr frees. On failure the
        // empty string returned is what callers assert against.
        auto resolved = MallocPtr{realpath(path.c_str(), nullptr)};
        return resolved ? resolved.get() : "";
}

std::string this_host()
{
        // The zero-filled buffer and the size minus one keep a terminating NUL even if gethostname
        // truncates the name.
        std::array<char, 256> name{};
        gethostname(name.data(), name.size() - 1);
        return name.data();
}

class LinksTest : public TerminalTest {
protected:
        void SetUp() override
        {
                // Clears the logs, and on the first test writes the desktop files, before
                // TerminalTest::SetUp builds the terminal.
                Recorders::get().clear();
                TerminalTest::SetUp();
                // button_event needs the terminal's input-only window, which exists only once the
                // widget is realized, so SetUp waits for it.
                gtk_widget_grab_focus(GTK_WIDGET(terminal->vte));
                ASSERT_TRUE(iterate_until([&] { return event_window() != nullptr; }));
        }

        // As a member, it is constructed before SetUp and destroyed after TearDown, so the PATH
        // change spans the whole test.
        RecordersOnPath on_path;

        void TearDown() override
        {
                // A menu a test left up would otherwise still be shown when the next test checks
                // shown().
                gtk_menu_popdown(terminal->uri_context_menu);
                gtk_menu_popdown(terminal->standard_context_menu);
                TerminalTest::TearDown();
                // g_rmdir removes only an empty directory. start_child_elsewhere unlinked its
                // ready file for this reason.
                if (!child_directory.empty())
                        g_rmdir(child_directory.c_str());
        }

        // Restarts the child in a fresh directory of its own, so that its
        // directory cannot be mistaken for this program's.
        void start_child_elsewhere()
        {
                // Resolved with realpath so that it compares equal to the resolved paths the
                // terminal reports, even when the temporary directory is reached through a
                // symlink.
                child_directory = real_path(CharPtr{g_dir_make_tmp("child-XXXXXX", nullptr)}.get());
                ASSERT_FALSE(child_directory.empty());
                // If the child ran in the test's own directory, a test could not tell the child's
                // directory from this program's.
                ASSERT_NE(child_directory, real_path(CharPtr{g_get_current_dir()}.get()));
                auto ready = child_directory + "/ready";
                // sh receives the directory as $0. The ready file appears only after cd succeeds,
                // and exec keeps the same process alive in that directory.
                command = {"sh", "-c", "cd \"$0\" && : > ready && exec sleep 1000",
                           child_directory};
                recreate();
                // Waiting for ready ensures the child has changed directory before any test reads
                // it.
                ASSERT_TRUE(iterate_until(
                    [&] { return g_file_test(ready.c_str(), G_FILE_TEST_EXISTS); }));
                g_unlink(ready.c_str());
        }

        std::string child_directory;

        // The terminal takes its mouse events on an input-only window of
        // its own, and reads pointer positions only from there.
        GdkWindow* event_window()
        {
                // A widget that is not realized has no window, and then there is no event window
                // either.
                auto parent = gtk_widget_get_window(GTK_WIDGET(terminal->vte));
                if (!parent)
                        return nullptr;
                for (auto l = gdk_window_peek_children(parent); l; l = l->next) {
                        auto window = GDK_WINDOW(l->data);
                        gpointer owner = nullptr;
                        gdk_window_get_user_data(window, &owner);
                        // Picks the child window that the terminal owns and that takes input only.
                        // Any other child window is skipped.
                        if (owner == terminal->vte && gdk_window_is_input_only(window))
                                return window;
                }
                return nullptr;
        }

        // Aims at the middle of the cell. With left padding 2, a cell width of 8 and column 10, x
        // = 2 + 10.5 × 8 = 86.
        EventPtr button_event(GdkEventType type, guint button, int column, int row,
                              guint state = 0)
        {
                GtkBorder padding{};
                auto widget = GTK_WIDGET(terminal->vte);
                gtk_style_context_get_padding(gtk_widget_get_style_context(widget),
                                              gtk_widget_get_state_flags(widget), &padding);
                auto width = vte_terminal_get_char_width(terminal->vte);
                auto height = vte_terminal_get_char_height(terminal->vte);

                auto event = EventPtr{gdk_event_new(type)};
                // gdk_event_free unrefs the event's window, so the event takes its own reference
                // here.
                event->button.window = GDK_WINDOW(g_object_ref(event_window()));
                event->button.send_event = true;
                event->button.time = GDK_CURRENT_TIME;
                event->button.x = padding.left + (column + 0.5) * width;
                event->button.y = padding.top + (row + 0.5) * height;
                event->button.state = state;
                event->button.button = button;
                auto seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
                // Attaches the default seat's pointer as the device, so the event carries a
                // pointer device.
                gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
                return event;
        }

        // Calls the terminal's handler directly rather than through gtk_widget_event, so the
        // result is that handler's own verdict on whether it took the press.
        gboolean press(guint button, int column, int row)
        {
                auto event = button_event(GDK_BUTTON_PRESS, button, column, row);
                return vte_button_press(GTK_WIDGET(terminal->vte), &event->button, terminal);
        }

        // Same as press, but the state argument lets a test add modifiers to the release.
        gboolean release(guint button, int column, int row, guint state = 0)
        {
                auto event = button_event(GDK_BUTTON_RELEASE, button, column, row, state);
                return vte_button_release(GTK_WIDGET(terminal->vte), &event->button, terminal);
        }

        // A menu is always "visible"; its popup window shows only while it
        // is up.
        bool shown(GtkMenu* menu)
        {
                // The menu widget itself stays visible, so this checks its toplevel popup window
                // instead.
                return gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(menu)));
        }

        bool sensitive(GtkWidget* item) { return gtk_widget_get_sensitive(item); }

        // Launches a link that proves the handler ran, so a test can tell
        // that an earlier click launched nothing.
        std::vector<Record> launches_after_marker()
        {
                // Column 2 of row 0 lies inside the marker. If an earlier click had launched
                // something, its record would come first, and the caller's size check of 1 fails.
                show_text("https://marker.example/");
                release(1, 2, 0);
                return wait_for_records(Recorders::get().launched, 1);
        }
};

// A line with a pattern link at columns 4..26 and an explicit hyperlink,
// itself a pattern match, at 33..52.
const std::string link_line =
    "see https://example.com/page and "
    "\033]8;;https://hyper.example/x\033\\https://text.example\033]8;;\033\\";

// Column 10 lies inside the pattern link. The link menu wins even though text is selected.
TEST_F(LinksTest, RightClickOnALinkOpensTheLinkMenu)
{
        show_text(link_line);
        vte_terminal_select_all(terminal->vte);

        // A press on a link fills match_uri. The plain text carries no hyperlink, so hyperlink_uri
        // stays empty.
        EXPECT_TRUE(press(3, 10, 0));
        EXPECT_TRUE(shown(terminal->uri_context_menu));
        EXPECT_FALSE(shown(terminal->standard_context_menu));
        EXPECT_EQ(terminal->priv->match_uri, "https://example.com/page");
        EXPECT_EQ(terminal->priv->hyperlink_uri, std::nullopt);
}

// Column 36 lies in both the pattern match at 33..52 and the explicit hyperlink. Both are
// recorded, but copying and opening use the match.
TEST_F(LinksTest, TheMatchWinsOverTheHyperlinkItCovers)
{
        vte_terminal_set_allow_hyperlink(terminal->vte, true);
        show_text(link_line);

        EXPECT_TRUE(press(3, 36, 0));
        EXPECT_TRUE(shown(terminal->uri_context_menu));
        EXPECT_EQ(terminal->priv->match_uri, "https://text.example");
        EXPECT_EQ(terminal->priv->hyperlink_uri, "https://hyper.example/x");

        // The menu's first item is "_Copy URI".
        auto items = gtk_container_get_children(GTK_CONTAINER(terminal->uri_context_menu));
        // Activating "_Copy URI" writes the match to both the clipboard and the primary selection,
        // as the loop below checks.
        gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
        g_list_free(items);
        for (auto clipboard : {terminal->priv->clipboard.get(), terminal->priv->primary.get()}) {
                auto text = CharPtr{gtk_clipboard_wait_for_text(clipboard)};
                ASSERT_TRUE(text);
                EXPECT_STREQ(text.get(), "https://text.example");
        }

        gtk_menu_popdown(terminal->uri_context_menu);
        // The left release opens the same match the menu named, not the hyperlink's target.
        release(1, 36, 0);
        auto records = wait_for_records(Recorders::get().launched, 1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://text.example");
}

// Column 1 lies before the link, so the standard menu opens.
TEST_F(LinksTest, RightClickElsewhereOpensTheStandardMenu)
{
        show_text(link_line);

        // With nothing selected, both copy items are insensitive, while the directory items stay
        // sensitive.
        EXPECT_TRUE(press(3, 1, 0));
        EXPECT_TRUE(shown(terminal->standard_context_menu));
        EXPECT_FALSE(shown(terminal->uri_context_menu));
        EXPECT_EQ(terminal->priv->match_uri, std::nullopt);
        EXPECT_FALSE(sensitive(terminal->copy_item_text));
        EXPECT_FALSE(sensitive(terminal->copy_item_html));
        EXPECT_TRUE(sensitive(terminal->open_terminal_item));
        EXPECT_TRUE(sensitive(terminal->open_directory_item));
        gtk_menu_popdown(terminal->standard_context_menu);

        // After a selection, a press on the empty row 3 still opens the standard menu, now with
        // copying enabled.
        vte_terminal_select_all(terminal->vte);
        EXPECT_TRUE(press(3, 1, 3));
        EXPECT_TRUE(shown(terminal->standard_context_menu));
        EXPECT_TRUE(sensitive(terminal->copy_item_text));
        EXPECT_TRUE(sensitive(terminal->copy_item_html));
}

// The right button never reaches the terminal widget, whatever the running
// program asked for; the widget's own handler runs for every other button.
TEST_F(LinksTest, OnlyTheRightButtonIsHandled)
{
        show_text(link_line);
        // Sent through gtk_widget_event, as the toolkit would. TRUE means the right press stopped
        // there.
        auto right = button_event(GDK_BUTTON_PRESS, 3, 1, 0);
        EXPECT_TRUE(gtk_widget_event(GTK_WIDGET(terminal->vte), right.get()));
        EXPECT_TRUE(shown(terminal->standard_context_menu));
        gtk_menu_popdown(terminal->standard_context_menu);

        // Buttons 2 and 8 return FALSE, so the widget's own handler still runs and no menu
        // appears.
        for (guint button : {2u, 8u}) {
                EXPECT_FALSE(press(button, 10, 0)) << button;
                EXPECT_FALSE(release(button, 10, 0)) << button;
        }
        EXPECT_FALSE(shown(terminal->standard_context_menu));
        EXPECT_FALSE(shown(terminal->uri_context_menu));
        // A left press is not taken either. Only a left release opens a link.
        EXPECT_FALSE(press(1, 10, 0));

        auto records = launches_after_marker();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://marker.example/");
}

TEST_F(LinksTest, LeftClickOpensALinkWhateverTheModifiers)
{
        vte_terminal_set_allow_hyperlink(terminal->vte, true);
        show_text(link_line);

        // FALSE means the release still reaches the terminal widget while the link opens.
        EXPECT_FALSE(release(1, 10, 0, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK));
        // Waiting here keeps the two launches in click order in the log.
        wait_for_records(Recorders::get().launched, 1);
        // An explicit hyperlink over plain text.
        show_text("\033]8;;https://hyper.example/only\033\\plain text\033]8;;\033\\");
        EXPECT_FALSE(release(1, 3, 0));

        auto records = wait_for_records(Recorders::get().launched, 2);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].at(1), "https://example.com/page");
        EXPECT_EQ(records[1].at(1), "https://hyper.example/only");
}

// Under any text a program can write a hyperlink of any kind. A click
// hands to the default handler only those that it shows rather than runs,
// although every one of these has a handler here.
TEST_F(LinksTest, AClickOpensOnlyHyperlinksThatTheirHandlerShows)
{
        // Lets the terminal honor the explicit hyperlinks that click writes.
        vte_terminal_set_allow_hyperlink(terminal->vte, true);
        auto dir = real_path(CharPtr{g_dir_make_tmp("click-XXXXXX", nullptr)}.get());
        ASSERT_FALSE(dir.empty());
        struct File {
                const char* name;
                const char* text;
                int mode;
        };
        // Text, an MZ-headed file, a desktop entry and an executable script. Their names mirror
        // types in handled_types.
        const std::array files{File{"notes.txt", "notes\n", 0644},
                               File{"setup.exe", "MZ\x90", 0644},
                               File{"app.desktop", "[Desktop Entry]\nExec=true\n", 0644},
                               File{"run.sh", "#!/bin/sh\n", 0755}};
        for (auto [name, text, mode] : files)
                write_file(dir + "/" + name, text, mode);
        auto file_link = [&](const char* name) {
                // Names this host, so the link is local.
                return "file://" + this_host() + dir + "/" + name;
        };
        // Checks that the terminal saw the hyperlink, so an empty log means it refused to open it,
        // not that it missed it.
        auto click = [&](const std::string& link) {
                show_text("\033]8;;" + link + "\033\\click here\033]8;;\033\\");
                EXPECT_FALSE(release(1, 2, 0));
                EXPECT_EQ(terminal->priv->hyperlink_uri, link);
        };

        for (auto const& link : {std::string{"javascript:alert(1)"},
                                 std::string{"data:text/html,<script>alert(1)</script>"},
                                 std::string{"x-evil:payload"}, file_link("app.desktop"),
                                 file_link("setup.exe"), file_link("run.sh")})
                click(link);
        // Only the marker is logged, so none of the six clicks launched anything.
        auto records = launches_after_marker();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://marker.example/");

        // The user can still copy such a link.
        show_text("\033]8;;x-evil:payload\033\\click here\033]8;;\033\\");
        // The press sets the link under the pointer, which uri_copy then reads.
        press(3, 2, 0);
        uri_copy(nullptr, terminal);
        gtk_menu_popdown(terminal->uri_context_menu);
        auto copied = CharPtr{gtk_clipboard_wait_for_text(terminal->priv->clipboard.get())};
        ASSERT_TRUE(copied);
        EXPECT_STREQ(copied.get(), "x-evil:payload");

        // A text file is opened by its type's handler, which may receive it as a path or a file:
        // URI.
        click(file_link("notes.txt"));
        records = wait_for_records(Recorders::get().launched, 2);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_THAT(records[1].at(1),
                    testing::AnyOf(dir + "/notes.txt", file_link("notes.txt")));
        EXPECT_FALSE(Recorders::get().file_scheme_handler_ran());

        // Removes the files so the g_rmdir below can succeed.
        for (auto const& file : files)
                g_unlink((dir + "/" + file.name).c_str());
        g_rmdir(dir.c_str());
}

// Drawn, "https://example.com/" U+202E "fdp.exe" reads
// "https://example.com/exe.pdf": the link ends before the override.
TEST_F(LinksTest, APatternLinkEndsBeforeADirectionOverride)
{
        // The override character sits at column 20, and column 5 lies inside the text before it.
        show_text("https://example.com/\u202Efdp.exe");
        EXPECT_TRUE(press(3, 5, 0));
        EXPECT_EQ(terminal->priv->match_uri, "https://example.com/");
        gtk_menu_popdown(terminal->uri_context_menu);

        // The left click opens only the part before the override.
        release(1, 5, 0);
        auto records = wait_for_records(Recorders::get().launched, 1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://example.com/");
}

TEST_F(LinksTest, LeftClickWithASelectionOpensNothing)
{
        // Lets the hyperlink at 33..52 count, so the release at column 36 tests it too.
        vte_terminal_set_allow_hyperlink(terminal->vte, true);
        show_text(link_line);
        vte_terminal_select_all(terminal->vte);
        // With a selection, releases over the match and over the hyperlink both open nothing.
        EXPECT_FALSE(release(1, 10, 0));
        EXPECT_FALSE(release(1, 36, 0));
        // A click away from any link opens nothing either.
        vte_terminal_unselect_all(terminal->vte);
        // Column 1 holds no link, so the release leaves match_uri empty.
        EXPECT_FALSE(release(1, 1, 0));
        EXPECT_EQ(terminal->priv->match_uri, std::nullopt);

        // Only the marker is logged, so none of the releases above opened anything.
        auto records = launches_after_marker();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://marker.example/");
}

TEST_F(LinksTest, HoveringAHyperlinkShowsItReadably)
{
        // Emitted directly, without a pointer. The host is decoded from its xn-- form, and %20
        // shows as a space.
        g_signal_emit_by_name(terminal->vte, "hyperlink-hover-uri-changed",
                              "https://xn--bcher-kva.de/a%20b", nullptr);
        auto tooltip = CharPtr{gtk_widget_get_tooltip_text(GTK_WIDGET(terminal->vte))};
        ASSERT_TRUE(tooltip);
        EXPECT_STREQ(tooltip.get(), "https://bücher.de/a b");

        // A null URI clears the tooltip.
        g_signal_emit_by_name(terminal->vte, "hyperlink-hover-uri-changed", nullptr, nullptr);
        EXPECT_FALSE(CharPtr{gtk_widget_get_tooltip_text(GTK_WIDGET(terminal->vte))});
}

// The tooltip reads in the order the link is, on one line: controls, line
// breaks and direction overrides stay escaped.
TEST_F(LinksTest, ATooltipShowsHiddenCharactersEscapedOnOneLine)
{
        // Each URI must come back unchanged: the override and the %0A line breaks stay escaped,
        // not decoded.
        for (auto uri : {"https://example.com/%E2%80%AEfdp.exe",
                         "file:///etc/passwd#%0A%0A%0A%0Ahttps://docs.example.com/manual"}) {
                g_signal_emit_by_name(terminal->vte, "hyperlink-hover-uri-changed", uri,
                                      nullptr);
                auto tooltip = CharPtr{gtk_widget_get_tooltip_text(GTK_WIDGET(terminal->vte))};
                ASSERT_TRUE(tooltip) << uri;
                EXPECT_STREQ(tooltip.get(), uri);
        }
}

// A link whose host cannot be shown in Unicode must still replace the
// tooltip of the one before: a stale tooltip would name another address
// than the one a click opens.
TEST_F(LinksTest, EachHoveredLinkReplacesTheTooltipWhateverItsHost)
{
        // Pairs of hovered URI and expected tooltip. The second host cannot be decoded, so it
        // shows raw. The third has its host decoded while %FF, which would not be valid UTF-8,
        // stays escaped in the path.
        const std::array<std::pair<const char*, const char*>, 3> links{{
            {"https://bank.example/login", "https://bank.example/login"},
            {"https://a.xn--nxa00q000s00006b.b@attacker.example/login",
             "https://a.xn--nxa00q000s00006b.b@attacker.example/login"},
            {"https://xn--bcher-kva.example/%FF%20", "https://bücher.example/%FF%20"},
        }};
        // Each tooltip must be replaced, be valid UTF-8 and read exactly as expected.
        for (auto [uri, shown] : links) {
                g_signal_emit_by_name(terminal->vte, "hyperlink-hover-uri-changed", uri,
                                      nullptr);
                auto tooltip = CharPtr{gtk_widget_get_tooltip_text(GTK_WIDGET(terminal->vte))};
                ASSERT_TRUE(tooltip) << uri;
                EXPECT_TRUE(g_utf8_validate(tooltip.get(), -1, nullptr)) << uri;
                EXPECT_STREQ(tooltip.get(), shown);
        }
}

// The right press at column 10 picks the pattern link, which uri_open_with then uses.
TEST_F(LinksTest, OpenWithReplacesWholePercentArguments)
{
        show_text(link_line);
        press(3, 10, 0);
        gtk_menu_popdown(terminal->uri_context_menu);

        // Only arguments that are exactly "%" become the link. "--url=%" passes through. The
        // record's first field is the working directory of the started program, compared below
        // with the test's current directory.
        uri_open_with(terminal, {"Record", {"record-args", "--url=%", "%", "%"}});
        auto records = wait_for_records(Recorders::get().spawned, 1);
        ASSERT_EQ(records.size(), 1u);
        // Expects the current directory, then "--url=%" unchanged, then the link twice.
        EXPECT_EQ(records[0], (Record{real_path(CharPtr{g_get_current_dir()}.get()), "--url=%",
                                      "https://example.com/page", "https://example.com/page"}));
}

// The press at column 1 leaves no link, so both calls below have nothing to act on.
TEST_F(LinksTest, OpenOrCopyWithoutALinkDoesNothing)
{
        show_text(link_line);
        press(3, 1, 0);
        gtk_menu_popdown(terminal->standard_context_menu);
        // Filled with a sentinel so the test can see that uri_copy left both clipboards alone.
        std::array clipboards{terminal->priv->clipboard.get(), terminal->priv->primary.get()};
        for (auto clipboard : clipboards)
                gtk_clipboard_set_text(clipboard, "kept", -1);

        // Standard error is captured so the test can check that both calls stay silent.
        testing::internal::CaptureStderr();
        uri_open_with(terminal, {"Nothing", {"no-such-program", "%"}});
        uri_copy(nullptr, terminal);
        // No output and no bar: both calls did nothing without a link.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(gtk_info_bar_get_revealed(terminal->infobar));
        for (auto clipboard : clipboards) {
                auto text = CharPtr{gtk_clipboard_wait_for_text(clipboard)};
                ASSERT_TRUE(text);
                EXPECT_STREQ(text.get(), "kept");
        }
}

// The error names the program as given, with characters that markup would
// take for tags and entities: the bar must show it as written.
TEST_F(LinksTest, AProgramThatCannotStartIsReportedAndTheBarStays)
{
        // The right press at column 10 picks the pattern link, which uri_open_with then uses.
        show_text(link_line);
        press(3, 10, 0);
        gtk_menu_popdown(terminal->uri_context_menu);

        testing::internal::CaptureStderr();
        // The name contains <, & and >, which markup would parse as a tag and an entity.
        uri_open_with(terminal, {"Broken", {"no-such-<b>-&-program", "%"}});
        auto err = testing::internal::GetCapturedStderr();

        const std::string message =
            "Failed to execute child process \u201cno-such-<b>-&-program\u201d "
            "(No such file or directory)";
        // Standard error gets the same message with a "brackenfold: " prefix.
        EXPECT_EQ(err, "brackenfold: " + message + "\n");
        EXPECT_TRUE(gtk_info_bar_get_revealed(terminal->infobar));
        EXPECT_EQ(gtk_info_bar_get_message_type(terminal->infobar), GTK_MESSAGE_ERROR);
        EXPECT_TRUE(gtk_info_bar_get_show_close_button(terminal->infobar));
        // The bar has no timeout, so it stays until the user closes it.
        EXPECT_EQ(terminal->priv->infobar_timeout.id(), std::nullopt);
        // The label's text equals the message exactly, so the name was not read as markup.
        EXPECT_EQ(gtk_label_get_text(terminal->infobar_label), message);
}

// A directory the child reported need not be UTF-8: the bar shows the
// error with the stray bytes replaced, not the message before it, and
// standard error shows them as escapes.
TEST_F(LinksTest, AnErrorNamingANonUtf8PathIsStillShown)
{
        // The older message must be replaced by the error.
        infobar_show(terminal, "an older message", GTK_MESSAGE_INFO, std::nullopt);
        testing::internal::CaptureStderr();
        // Fails on the missing directory whose bytes are not valid UTF-8.
        spawn_detached(terminal, "/nonexistent/\xff\xfe", {"true"});
        auto err = testing::internal::GetCapturedStderr();
        // Each stray byte appears as a \x escape in standard error.
        EXPECT_NE(err.find("/nonexistent/\\xff\\xfe"), std::string::npos) << err;
        EXPECT_EQ(err.find("\xff"), std::string::npos) << "standard error gets a raw byte";
        std::string shown = gtk_label_get_text(terminal->infobar_label);
        EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
        // Each stray byte becomes U+FFFD in the bar.
        EXPECT_NE(shown.find("/nonexistent/\uFFFD\uFFFD"), std::string::npos) << shown;
        EXPECT_EQ(gtk_info_bar_get_message_type(terminal->infobar), GTK_MESSAGE_ERROR);
}

TEST_F(LinksTest, OpenTerminalAndDirectoryWorkInTheChildsDirectory)
{
        // The child now runs in child_directory, distinct from the test's own directory.
        ASSERT_NO_FATAL_FAILURE(start_child_elsewhere());
        auto const& directory = child_directory;
        // open_terminal starts brackenfold through PATH with no arguments, so its record holds
        // only its working directory.
        open_terminal(nullptr, terminal);
        auto spawned = wait_for_records(Recorders::get().spawned, 1);
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0], Record{directory});

        // The directory goes to the inode/directory handler as a path, never through the file:
        // scheme handler.
        open_directory_here(terminal);
        auto launched = wait_for_records(Recorders::get().launched, 1);
        ASSERT_EQ(launched.size(), 1u);
        // The handler takes local files as paths.
        EXPECT_EQ(launched[0].at(1), directory);
        EXPECT_FALSE(Recorders::get().file_scheme_handler_ran());
}

TEST_F(LinksTest, WithoutADirectoryNothingOpens)
{
        // With this pid set, get_working_directory must find no directory, as the next line
        // asserts.
        terminal->priv->child_pid = G_MAXINT32;
        EXPECT_EQ(get_working_directory(terminal), std::nullopt);
        show_text(link_line);
        EXPECT_TRUE(press(3, 1, 0));
        // Both directory items are disabled when there is no directory.
        EXPECT_FALSE(sensitive(terminal->open_terminal_item));
        EXPECT_FALSE(sensitive(terminal->open_directory_item));
        gtk_menu_popdown(terminal->standard_context_menu);

        // Called directly, both still stay silent and show no bar.
        testing::internal::CaptureStderr();
        open_terminal(nullptr, terminal);
        open_directory(nullptr, terminal);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(gtk_info_bar_get_revealed(terminal->infobar));

        // The marker is the only launch, and nothing was spawned.
        auto records = launches_after_marker();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at(1), "https://marker.example/");
        EXPECT_EQ(read_records(Recorders::get().spawned).size(), 0u);
}

// --- Which directory reports are believed --------------------------------

struct ReportCase {
        // Printed as the case's name by PrintTo and used as the test name.
        const char* name;
        // The report, with HOST and DIR standing for this host's name and a
        // fresh directory; "" sends none.
        std::string uri;
        // Copied into the Config that the test installs.
        bool prefer_osc7;
        // Whether the report is believed: DIR (with "/a b" when the report
        // names that) rather than the child's own directory, a third one.
        bool believed;
        // When true, a believed report names DIR's "a b" subdirectory rather than DIR itself.
        bool subdirectory = false;
};

// Gives each case its name in failure output, not a dump of the struct.
void PrintTo(ReportCase const& c, std::ostream* out)
{
        *out << c.name;
}

class DirectoryReportTest : public LinksTest,
                            public testing::WithParamInterface<ReportCase> {
protected:
        // Runs the base TearDown first, then removes the file, then the subdirectory, then DIR, so
        // each g_rmdir finds its directory empty.
        void TearDown() override
        {
                LinksTest::TearDown();
                g_unlink((directory + "/file").c_str());
                g_rmdir((directory + "/a b").c_str());
                g_rmdir(directory.c_str());
        }

        // The fresh DIR that the report names, made by the test.
        std::string directory;
};

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return text;
}

TEST_P(DirectoryReportTest, BelievesOnlyThisHostsReports)
{
        auto const& c = GetParam();
        // The child's own directory, the expected answer whenever a report is not believed,
        // differs from DIR.
        ASSERT_NO_FATAL_FAILURE(start_child_elsewhere());
        directory = real_path(CharPtr{g_dir_make_tmp("cwd-XXXXXX", nullptr)}.get());
        g_mkdir((directory + "/a b").c_str(), 0700);
        ASSERT_TRUE(g_file_set_contents((directory + "/file").c_str(), "", 0, nullptr));

        // Installs a Config with prefer_osc7 set from the case. The configuration path comes from
        // data_path("no-config"), a name the recorders never create.
        auto config = std::make_shared<Config>(data_path("no-config"));
        config->prefer_osc7 = c.prefer_osc7;
        terminal->priv->config = config;

        auto uri = replace_all(replace_all(c.uri, "HOST", this_host()), "DIR", directory);
        // The report goes out as an OSC 7 sequence ended by BEL.
        show_text("\033]7;" + uri + "\a");

        // Either DIR, with "/a b" added for the subdirectory cases, or the child's own directory.
        auto expected = c.believed ? directory + (c.subdirectory ? "/a b" : "")
                                   : child_directory;
        // Captured across every call below: none of them may print anything.
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_working_directory(terminal), expected);
        open_terminal_here(terminal);
        open_directory_here(terminal);
        // Both the terminal and the directory handler must have started in the expected directory.
        auto records = wait_for_records(Recorders::get().spawned, 1);
        auto launched = wait_for_records(Recorders::get().launched, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], Record{expected});
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0].at(1), expected);
        // Neither path raised the bar.
        EXPECT_FALSE(gtk_info_bar_get_revealed(terminal->infobar));
}

// HostPrefix adds a character after the host name. The ResolvedBeforeUse case is believed only
// because "..", "." and the double slash resolve back to "a b".
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryReportTest,
    testing::Values(
        ReportCase{"ThisHost", "file://HOSTDIR", true, true},
        ReportCase{"EscapedPath", "file://HOSTDIR/a%20b", true, true, true},
        ReportCase{"NotPreferred", "file://HOSTDIR", false, false},
        ReportCase{"OtherHost", "file://other.invalidDIR", true, false},
        ReportCase{"HostPrefix", "file://HOSTxDIR", true, false},
        ReportCase{"EmptyHost", "file://DIR", true, false},
        ReportCase{"LocalhostIsNotThisHost", "file://localhostDIR", true, false},
        ReportCase{"NulInPath", "file://HOSTDIR%00/x", true, false},
        ReportCase{"BadEscape", "file://HOSTDIR%zz", true, false},
        ReportCase{"NoReport", "", true, false},
        // A program must not get a file of its choosing opened with its
        // default application by "Open directory".
        ReportCase{"AFileIsNotADirectory", "file://HOSTDIR/file", true, false},
        ReportCase{"AFileWithATrailingSlash", "file://HOSTDIR/file/", true, false},
        ReportCase{"AFileWithADot", "file://HOSTDIR/file/.", true, false},
        ReportCase{"ASystemFile", "file://HOST/etc/passwd/", true, false},
        // Nothing to open there yet: the child's own directory is used.
        ReportCase{"AMissingDirectory", "file://HOSTDIR/missing/", true, false},
        ReportCase{"ResolvedBeforeUse", "file://HOSTDIR//a%20b/../a%20b/./", true, true, true}),
    [](auto const& info) { return std::string{info.param.name}; });

} // namespace
