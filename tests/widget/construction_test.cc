// SPDX-License-Identifier: BSD-2-Clause
#include "fixture.hh"

#include <gmock/gmock.h>
#include <glib/gstdio.h>
#include <gtest/gtest-spi.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include <cstring>

namespace {

// A freshly constructed terminal shows the terminal and nothing else.
TEST_F(TerminalTest, StartsWithOnlyTheTerminalShown)
{
        EXPECT_FALSE(gtk_revealer_get_reveal_child(terminal->search_revealer));
        // The bar's placeholder text is never on screen: the bar is hidden
        // until a real message replaces it.
        EXPECT_FALSE(gtk_info_bar_get_revealed(terminal->infobar));
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(terminal->search_button_up)));
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(terminal->search_button_down)));
        EXPECT_EQ(terminal_get_window(terminal), window);
        EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(terminal)), GTK_WIDGET(window));
        EXPECT_GT(terminal->priv->child_pid, 0);
}

// What the file at `path` holds, once the main loop has run until it
// exists.
std::optional<std::string> contents_once_there(const std::string& path)
{
        std::optional<std::string> contents;
        iterate_until([&] {
                gchar* text = nullptr;
                if (g_file_get_contents(path.c_str(), &text, nullptr, nullptr))
                        contents = CharPtr{text}.get();
                return contents.has_value();
        });
        return contents;
}

// A child whose first act is to look at its terminal's modes, and stay.
class ChildStartTest : public TerminalTest {
protected:
        void SetUp() override
        {
                dir = CharPtr{g_dir_make_tmp("child-start-XXXXXX", nullptr)};
                ASSERT_TRUE(dir);
                modes = std::string{dir.get()} + "/modes";
                command = {"sh", "-c", "stty -a > \"$0.new\" && mv \"$0.new\" \"$0\"; exec sleep 1000",
                           modes};
                TerminalTest::SetUp();
        }
        void TearDown() override
        {
                TerminalTest::TearDown();
                if (!dir)
                        return;
                g_remove(modes.c_str());
                g_rmdir(dir.get());
        }

        CharPtr dir;
        std::string modes;
};

// The terminal sets its pty up before the child runs, not while the child
// may be setting modes of its own (which it would undo): the child's first
// look finds it done, the terminal's UTF-8 input mode among it.
TEST_F(ChildStartTest, FindsItsTerminalSetUpAtItsFirstLook)
{
        auto seen = contents_once_there(modes);
        ASSERT_TRUE(seen);
        EXPECT_THAT(*seen, testing::ContainsRegex("(^|[ \n])iutf8([ \n]|$)"));
}

TEST_F(TerminalTest, LinkMenuHasOnlyCopyUri)
{
        auto children = gtk_container_get_children(GTK_CONTAINER(terminal->uri_context_menu));
        std::vector<std::string> visible;
        for (auto l = children; l; l = l->next)
                if (gtk_widget_get_visible(GTK_WIDGET(l->data)))
                        visible.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
        g_list_free(children);
        EXPECT_EQ(visible, std::vector<std::string>{"_Copy URI"});
        EXPECT_FALSE(gtk_widget_get_visible(terminal->open_with_separator));
}

TEST_F(TerminalTest, WindowPropertyNotifiesOnlyOnChange)
{
        int notified = 0;
        auto id = g_signal_connect_swapped(terminal, "notify::window",
                                           G_CALLBACK(+[](int* n) { ++*n; }), &notified);
        g_object_set(terminal, "window", window, nullptr);
        EXPECT_EQ(notified, 0);
        auto other = GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
        g_object_set(terminal, "window", other, nullptr);
        EXPECT_EQ(notified, 1);
        GtkWindow* read = nullptr;
        g_object_get(terminal, "window", &read, nullptr);
        EXPECT_EQ(read, other);
        g_object_unref(read);
        terminal_set_window(terminal, window);
        EXPECT_EQ(notified, 2);
        g_signal_handler_disconnect(terminal, id);
        gtk_widget_destroy(GTK_WIDGET(other));
        g_object_unref(other);
}

// The keyboard goes to the terminal from the start, also when a warning
// shows the bar and its close button at construction, and also for a
// terminal built into a window already on screen. The window must never
// keep pointing at a terminal that is gone.
TEST_F(TerminalTest, TheTerminalHasTheKeyboardFromTheStart)
{
        EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(terminal->vte));

        write_config("[misc]\nno-such-key=1\n");
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
                recreate();
                ASSERT_TRUE(gtk_info_bar_get_revealed(terminal->infobar));
                EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(terminal->vte));
        }
        testing::internal::GetCapturedStderr();

        // A window built the way the program builds its own: the terminal
        // first, then the window shown.
        auto other = RefPtr<GtkWindow>{
            GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)))};
        testing::internal::CaptureStderr();
        char* argv[] = {const_cast<char*>("brackenfold"), const_cast<char*>("sleep"),
                        const_cast<char*>("1000"), nullptr};
        auto second = terminal_new(3, argv, GTK_CONTAINER(other.get()), other.get());
        testing::internal::GetCapturedStderr();
        g_signal_handlers_disconnect_by_func(second->vte, (gpointer)gtk_main_quit, second);
        gtk_widget_show_all(GTK_WIDGET(other.get()));
        EXPECT_EQ(gtk_window_get_focus(other.get()), GTK_WIDGET(second->vte));
        ASSERT_TRUE(iterate_until([&] { return second->priv->child_pid != 0; }));
        gtk_widget_destroy(GTK_WIDGET(second));
        EXPECT_EQ(gtk_window_get_focus(other.get()), nullptr);
        gtk_widget_destroy(GTK_WIDGET(other.get()));
}

// The terminal takes dropped files and text as soon as it is built, before
// it is ever on screen.
TEST_F(TerminalTest, TakesDropsFromConstruction)
{
        auto other = RefPtr<GtkWindow>{
            GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)))};
        char* argv[] = {const_cast<char*>("brackenfold"), const_cast<char*>("sleep"),
                        const_cast<char*>("1000"), nullptr};
        auto second = terminal_new(3, argv, GTK_CONTAINER(other.get()), other.get());
        g_signal_handlers_disconnect_by_func(second->vte, (gpointer)gtk_main_quit, second);
        auto targets = gtk_drag_dest_get_target_list(GTK_WIDGET(second->vte));
        ASSERT_NE(targets, nullptr);
        for (auto [target, expected] : {std::pair{"text/uri-list", 1u}, {"UTF8_STRING", 0u},
                                        {"text/plain", 0u}}) {
                guint info = 99;
                EXPECT_TRUE(gtk_target_list_find(targets, gdk_atom_intern(target, false), &info))
                    << target;
                EXPECT_EQ(info, expected) << target;
        }
        ASSERT_TRUE(iterate_until([&] { return second->priv->child_pid != 0; }));
        gtk_widget_destroy(GTK_WIDGET(other.get()));
        iterate_pending();
}

// The child's start completes in the main loop, possibly after its
// terminal is gone: no fault (a critical would end the tests), and the
// child is still reaped when it ends.
TEST_F(TerminalTest, AChildWhoseTerminalWentBeforeItStartedIsReaped)
{
        auto dir = CharPtr{g_dir_make_tmp("child-start-XXXXXX", nullptr)};
        ASSERT_TRUE(dir);
        auto pid_file = std::string{dir.get()} + "/pid";
        auto other = RefPtr<GtkWindow>{
            GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)))};
        char* argv[] = {const_cast<char*>("brackenfold"), const_cast<char*>("sh"),
                        const_cast<char*>("-c"),
                        const_cast<char*>("echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\""),
                        pid_file.data(), nullptr};
        auto gone = terminal_new(5, argv, GTK_CONTAINER(other.get()), other.get());
        // Kept open, the pty does not hang the child up before it tells
        // who it is.
        auto pty = share_ref(vte_terminal_get_pty(gone->vte));
        gtk_widget_destroy(GTK_WIDGET(other.get()));

        auto text = contents_once_there(pid_file);
        g_remove(pid_file.c_str());
        g_rmdir(dir.get());
        ASSERT_TRUE(text);
        auto pid = pid_t(g_ascii_strtoll(text->c_str(), nullptr, 10));
        ASSERT_GT(pid, 0) << *text;
        // A child that has ended but is not reaped can still be signalled.
        EXPECT_TRUE(iterate_until([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
}

std::string font_of(GtkWidget* widget)
{
        auto context = gtk_widget_get_style_context(widget);
        PangoFontDescription* font = nullptr;
        gtk_style_context_get(context, gtk_style_context_get_state(context), "font", &font,
                              nullptr);
        auto text = CharPtr{pango_font_description_to_string(font)};
        pango_font_description_free(font);
        return text.get();
}

// The context menus belong to the terminal widget but are part of the
// interface: they are written in the interface's font, with the program's
// style sheet installed as the program installs it.
TEST_F(TerminalTest, ContextMenusUseTheInterfaceFont)
{
        auto css = take_ref(gtk_css_provider_new());
        gtk_css_provider_load_from_resource(css.get(), "/brackenfold/css/terminal.css");
        auto screen = gtk_window_get_screen(window);
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css.get()),
                                                  GTK_STYLE_PROVIDER_PRIORITY_USER);

        auto plain_menu = GTK_MENU(g_object_ref_sink(gtk_menu_new()));
        auto plain_item = gtk_menu_item_new_with_label("plain");
        gtk_menu_shell_append(GTK_MENU_SHELL(plain_menu), plain_item);
        auto interface_font = font_of(plain_item);

        for (auto menu : {terminal->standard_context_menu, terminal->uri_context_menu}) {
                auto items = gtk_container_get_children(GTK_CONTAINER(menu));
                ASSERT_NE(items, nullptr);
                EXPECT_EQ(font_of(GTK_WIDGET(items->data)), interface_font)
                    << "the terminal's is " << font_of(GTK_WIDGET(terminal->vte));
                g_list_free(items);
        }

        gtk_widget_destroy(GTK_WIDGET(plain_menu));
        g_object_unref(plain_menu);
        gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css.get()));
}

TEST_F(TerminalTest, DestroyingTheWindowFinalizesTheTerminal)
{
        gpointer watch = terminal;
        g_object_add_weak_pointer(G_OBJECT(terminal), &watch);
        forget_child();
        gtk_widget_destroy(GTK_WIDGET(window));
        iterate_pending();
        EXPECT_EQ(watch, nullptr);
        terminal = nullptr;
}

// A child that exits while a test runs fails that test, saying so, and
// ends nothing else: the template's quit on the child's exit, with no main
// loop running, would have stopped every test after it.
class ChildExitTest : public TerminalTest {
protected:
        void SetUp() override
        {
                command = {"sh", "-c", "read line; exit 3"};
                TerminalTest::SetUp();
        }
};

TEST_F(ChildExitTest, FailsOnlyTheTestItHappensIn)
{
        testing::TestPartResultArray failures;
        {
                testing::ScopedFakeTestPartResultReporter reporter{
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                    &failures};
                vte_terminal_feed_child(terminal->vte, "\n", 1);
                iterate_until([&] { return child_exit_status.has_value(); });
        }
        ASSERT_TRUE(child_exit_status) << "the child never exited";
        EXPECT_TRUE(WIFEXITED(*child_exit_status) && WEXITSTATUS(*child_exit_status) == 3)
            << *child_exit_status;
        ASSERT_EQ(failures.size(), 1);
        EXPECT_THAT(failures.GetTestPartResult(0).message(),
                    testing::HasSubstr("the terminal's child exited during the test"));
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
}

} // namespace
