// SPDX-License-Identifier: BSD-2-Clause
// The application's key chords on the real Terminal: what they take and
// what they leave to the program in the terminal, and the find bar's.
#include "input_fixture.hh"

#include <string>
#include <utility>
#include <vector>

namespace {

class KeyChords : public InputTest {};

struct ChordCase {
        guint keyval;
        guint state;
};

class ApplicationChords : public InputTest,
                          public testing::WithParamInterface<ChordCase> {};

// Whatever else is held, the chord never reaches the child. Control+Shift+T
// and O start programs: the end-to-end tests press them, with stand-ins.
TEST_P(ApplicationChords, AreConsumed)
{
        auto [keyval, state] = GetParam();
        EXPECT_TRUE(key(keyval, state));
        gtk_window_set_focus(window, GTK_WIDGET(terminal->vte));
        EXPECT_FALSE(key(GDK_KEY_z, 0));
        EXPECT_TRUE(received("z"));
}

INSTANTIATE_TEST_SUITE_P(
    Chords, ApplicationChords,
    testing::ValuesIn([] {
            std::vector<ChordCase> cases;
            for (auto keyval : {GDK_KEY_C, GDK_KEY_F, GDK_KEY_R, GDK_KEY_V}) {
                    for (guint extra : {0u, guint(GDK_MOD1_MASK), guint(GDK_MOD4_MASK)})
                            cases.push_back({guint(keyval), ctrl_shift | extra});
                    // With Caps Lock on, Shift gives the lower-case letter.
                    cases.push_back({gdk_keyval_to_lower(keyval), ctrl_shift | GDK_LOCK_MASK});
            }
            return cases;
    }()),
    [](auto const& info) {
            return std::string{gdk_keyval_name(info.param.keyval)} + "_" +
                   std::to_string(info.param.state);
    });

TEST_F(KeyChords, OtherKeysReachTheChild)
{
        EXPECT_FALSE(key(GDK_KEY_X, ctrl_shift));  // ^X
        EXPECT_FALSE(key(GDK_KEY_C, GDK_SHIFT_MASK));
        EXPECT_FALSE(key(GDK_KEY_c, ctrl));        // ^C
        EXPECT_FALSE(key(GDK_KEY_asterisk, ctrl_shift));
        EXPECT_FALSE(key(GDK_KEY_minus, 0));
        EXPECT_TRUE(received("\x18" "C" "\x03" "*-"));
        EXPECT_EQ(scale(), 1.0);
}

// A release goes to the terminal and stops there: the widgets around it
// have no use for it, and looking it up in their key bindings cost every
// key typed.
TEST_F(KeyChords, KeyReleasesStopAtTheTerminal)
{
        auto seen = [](GtkWidget* widget, bool after, int* count) {
                auto flags = after ? G_CONNECT_AFTER : GConnectFlags(0);
                return g_signal_connect_data(
                    widget, "key-release-event",
                    G_CALLBACK(+[](GtkWidget*, GdkEventKey*, int* count) noexcept -> gboolean {
                            ++*count;
                            return false;
                    }),
                    count, nullptr, flags);
        };
        int terminal_saw = 0, around_saw = 0;
        auto vte = GTK_WIDGET(terminal->vte);
        std::vector<std::pair<GtkWidget*, gulong>> spies{
            {vte, seen(vte, false, &terminal_saw)},
            {GTK_WIDGET(terminal->scrolled_window),
             seen(GTK_WIDGET(terminal->scrolled_window), false, &around_saw)},
            {GTK_WIDGET(terminal), seen(GTK_WIDGET(terminal), false, &around_saw)},
            {GTK_WIDGET(window), seen(GTK_WIDGET(window), true, &around_saw)}};
        ASSERT_EQ(gtk_window_get_focus(window), vte);

        auto release = event(GDK_KEY_RELEASE, 0);
        release->key.keyval = GDK_KEY_a;
        // Through the window, as the toolkit delivers it.
        gtk_widget_event(GTK_WIDGET(window), release.get());
        for (auto [widget, id] : spies)
                g_signal_handler_disconnect(widget, id);
        EXPECT_EQ(terminal_saw, 1);
        EXPECT_EQ(around_saw, 0);

        // The press of a key still reaches the child, untouched.
        EXPECT_FALSE(key(GDK_KEY_b, 0));
        EXPECT_TRUE(received("b"));
}

TEST_F(KeyChords, FindChordRevealsTheBarAndFocusesTheEntry)
{
        for (int round = 0; round < 2; ++round) {
                gtk_window_set_focus(window, GTK_WIDGET(terminal->vte));
                EXPECT_TRUE(key(GDK_KEY_F, ctrl_shift));
                EXPECT_TRUE(gtk_revealer_get_reveal_child(terminal->search_revealer));
                EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(terminal->search_entry));
        }
}

// The chord's own key releases, and the first keys typed, come before the
// bar's first frame of sliding in: the entry already takes them.
TEST_F(KeyChords, FindChordEntryTakesKeysAtOnce)
{
        EXPECT_TRUE(key(GDK_KEY_F, ctrl_shift));
        auto typed = event(GDK_KEY_PRESS, 0);
        typed->key.keyval = GDK_KEY_x;
        gtk_main_do_event(typed.get());
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(terminal->search_entry)), "x");
}

// The bar's content is shown only when it is first needed: the chord must
// still slide it in, on screen, with the focus in the entry.
TEST_F(KeyChords, FindChordSlidesTheBarOntoTheScreen)
{
        auto entry = GTK_WIDGET(terminal->search_entry);
        EXPECT_FALSE(gtk_widget_get_mapped(entry));
        EXPECT_TRUE(key(GDK_KEY_F, ctrl_shift));
        EXPECT_FALSE(gtk_revealer_get_child_revealed(terminal->search_revealer))
            << "the bar slides in rather than appearing at once";
        ASSERT_TRUE(iterate_until(
            [&] { return gtk_revealer_get_child_revealed(terminal->search_revealer); }));
        EXPECT_TRUE(gtk_widget_get_mapped(entry));
        EXPECT_GT(gtk_widget_get_allocated_height(entry), 1);
        EXPECT_EQ(gtk_window_get_focus(window), entry);
}

} // namespace
