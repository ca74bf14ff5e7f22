// SPDX-License-Identifier: BSD-2-Clause
// The search bar over a real terminal: typing patterns, stepping through
// matches with keys and buttons, and the entry's looks.
#include "fixture.hh"

#include <algorithm>
#include <string>

namespace {

using EventPtr = Owned<GdkEvent, gdk_event_free>;

// Each test starts with the search bar revealed, its entry focused and mapped, and four known
// lines on screen; the fixture counts the entry's "search-changed" emissions so that type() can
// wait for the delayed search instead of sleeping.
class SearchTest : public TerminalTest {
protected:
        void SetUp() override
        {
                TerminalTest::SetUp();
                // The unary plus turns the capture-less lambda into a plain function pointer, and
                // the swapped connection hands it &changes as its first argument.
                changes_handler = g_signal_connect_swapped(
                    terminal->search_entry, "search-changed",
                    G_CALLBACK(+[](int* n) { ++*n; }), &changes);
                gtk_revealer_set_reveal_child(terminal->search_revealer, true);
                gtk_widget_grab_focus(GTK_WIDGET(terminal->search_entry));
                // Key events sent by key() need the entry's GdkWindow, which only exists once the
                // entry is mapped; a failed ASSERT here ends SetUp, and gtest then skips the test
                // body.
                ASSERT_TRUE(iterate_until([&] {
                        return gtk_widget_get_mapped(GTK_WIDGET(terminal->search_entry));
                }));
                // Lower-case "alpha" begins only the first and fourth lines, so a case-sensitive
                // "alpha \w+" has exactly two matches and "ALPHA three" is left out.
                show_text("alpha one\r\nbeta two\r\nALPHA three\r\nalpha four\r\n", "mark");
        }

        void TearDown() override
        {
                // Disconnected first, while terminal->search_entry is still reachable, so that no
                // later emission writes to this fixture's counter.
                g_signal_handler_disconnect(terminal->search_entry, changes_handler);
                TerminalTest::TearDown();
        }

        // Types a pattern the way the user does: the entry reports the
        // change a moment later, and the search runs then.
        void type(const char* pattern)
        {
                // Waiting for the count to pass this snapshot means the search has run by the time
                // type() returns.
                auto before = changes;
                gtk_entry_set_text(GTK_ENTRY(terminal->search_entry), pattern);
                ASSERT_TRUE(iterate_until([&] { return changes > before; }));
        }

        std::string selected()
        {
                // No selection and an empty selection both come back as "", which the tests read
                // as "nothing selected".
                if (!vte_terminal_get_has_selection(terminal->vte))
                        return "";
                auto text = CharPtr{vte_terminal_get_text_selected(terminal->vte, VTE_FORMAT_TEXT)};
                return text ? text.get() : "";
        }

        // The press goes straight to the entry through gtk_widget_event, so it reaches the entry's
        // handlers whether or not the window is active.
        void key(guint keyval, guint state = 0)
        {
                auto entry = GTK_WIDGET(terminal->search_entry);
                auto event = EventPtr{gdk_event_new(GDK_KEY_PRESS)};
                // gdk_event_free drops the event's reference to its window, so one is taken here
                // to balance it.
                event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
                event->key.send_event = true;
                event->key.time = GDK_CURRENT_TIME;
                event->key.state = state;
                event->key.keyval = keyval;
                GdkKeymapKey* keys = nullptr;
                int n_keys = 0;
                auto keymap = gdk_keymap_get_for_display(gtk_widget_get_display(entry));
                // The first keycode the keymap offers for the keyval is used; if there is none,
                // the hardware keycode stays 0.
                if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n_keys) && n_keys > 0)
                        event->key.hardware_keycode = guint16(keys[0].keycode);
                g_free(keys);
                auto seat = gdk_display_get_default_seat(gtk_widget_get_display(entry));
                // Gives the event the seat's keyboard as its device, which a real key press also
                // carries.
                gdk_event_set_device(event.get(), gdk_seat_get_keyboard(seat));
                gtk_widget_event(entry, event.get());
        }

        // Writes `text` below what the terminal holds and waits until it
        // has been parsed, wherever the view is.
        void write_lines(const std::string& text)
        {
                // Rows are absolute in the buffer, so the wait ends once the cursor has moved down
                // one row per newline: from row 4, a text with 402 newlines is done at row 406,
                // however far the view is scrolled.
                long column = 0, start = 0;
                vte_terminal_get_cursor_position(terminal->vte, &column, &start);
                auto lines = long(std::count(text.begin(), text.end(), '\n'));
                vte_terminal_feed(terminal->vte, text.data(), gssize(text.size()));
                ASSERT_TRUE(iterate_until([&] {
                        long row = 0;
                        vte_terminal_get_cursor_position(terminal->vte, &column, &row);
                        return row >= start + lines;
                }));
        }

        const char* icon()
        {
                return gtk_entry_get_icon_name(GTK_ENTRY(terminal->search_entry),
                                               GTK_ENTRY_ICON_SECONDARY);
        }

        std::string tooltip()
        {
                auto text = CharPtr{gtk_entry_get_icon_tooltip_text(
                    GTK_ENTRY(terminal->search_entry), GTK_ENTRY_ICON_SECONDARY)};
                return text ? text.get() : "";
        }

        bool error_style()
        {
                return gtk_style_context_has_class(
                    gtk_widget_get_style_context(GTK_WIDGET(terminal->search_entry)), "error");
        }

        // The entry has three looks: ready (here), no results, and a bad pattern, which
        // ABadPatternSwitchesTheSearchOff checks inline.
        void expect_ready()
        {
                EXPECT_STREQ(icon(), "edit-clear");
                EXPECT_EQ(tooltip(), "Clear search");
                EXPECT_FALSE(error_style());
        }

        void expect_no_results()
        {
                EXPECT_STREQ(icon(), "action-unavailable");
                EXPECT_EQ(tooltip(), "No results");
                EXPECT_TRUE(error_style());
        }

        // The two buttons, the terminal's has_search_regex flag and VTE's own regex must all agree
        // on whether a search is on.
        void expect_buttons(bool sensitive)
        {
                EXPECT_EQ(gtk_widget_get_sensitive(GTK_WIDGET(terminal->search_button_up)), sensitive);
                EXPECT_EQ(gtk_widget_get_sensitive(GTK_WIDGET(terminal->search_button_down)), sensitive);
                EXPECT_EQ(terminal->priv->has_search_regex, sensitive);
                EXPECT_EQ(vte_terminal_search_get_regex(terminal->vte) != nullptr, sensitive);
        }

        int changes = 0;
        gulong changes_handler = 0;
};

// Lower case does not find upper case, and the first match is selected
// as soon as the pattern is typed.
TEST_F(SearchTest, TypingSearchesCaseSensitively)
{
        type("alpha \\w+");
        expect_ready();
        expect_buttons(true);
        auto first = selected();
        // Which of the two matches comes first depends on where the search starts, so either one
        // is accepted.
        EXPECT_TRUE(first == "alpha one" || first == "alpha four") << first;

        // Three steps down over two matches that wrap go A, B, A, B: the first and second differ,
        // and the first and third are equal.
        std::vector<std::string> seen{first};
        for (int i = 0; i < 3; ++i) {
                gtk_button_clicked(terminal->search_button_down);
                seen.push_back(selected());
        }
        for (auto const& match : seen)
                EXPECT_TRUE(match == "alpha one" || match == "alpha four") << match;
        EXPECT_NE(seen[0], seen[1]);
        EXPECT_EQ(seen[0], seen[2]);
        expect_ready();
}

TEST_F(SearchTest, CaretAndDollarMatchAtEveryLine)
{
        // The caret and dollar only match inside the buffer if the pattern was compiled as
        // multiline.
        type("^beta two$");
        EXPECT_EQ(selected(), "beta two");
        expect_ready();
        type("^ALPHA");
        EXPECT_EQ(selected(), "ALPHA");
        type("three$");
        EXPECT_EQ(selected(), "three");
}

TEST_F(SearchTest, ReturnStepsDownAndShiftReturnUp)
{
        show_text("m1\r\nm2\r\nm3\r\nm4\r\n", "mark");
        type("m[1-4]");
        auto start = selected();
        ASSERT_EQ(start.size(), 2u);
        // number() turns "m3" into 3, and 0 when nothing is selected; next() steps round 1..4,
        // where the +4 keeps the remainder non-negative: next(1, -1) = (0 - 1 + 4) % 4 + 1 = 4.
        auto number = [&] { return selected().empty() ? 0 : selected()[1] - '0'; };
        auto next = [](int n, int step) { return (n - 1 + step + 4) % 4 + 1; };

        auto n = number();
        key(GDK_KEY_Return);
        EXPECT_EQ(number(), next(n, 1));
        key(GDK_KEY_Return, GDK_SHIFT_MASK);
        EXPECT_EQ(number(), n);
        // Only Shift counts.
        key(GDK_KEY_Return, GDK_SHIFT_MASK | GDK_CONTROL_MASK);
        EXPECT_EQ(number(), next(n, -1));
        // The keypad's Enter is no Return.
        auto enter = EventPtr{gdk_event_new(GDK_KEY_PRESS)};
        enter->key.keyval = GDK_KEY_KP_Enter;
        enter->key.state = GDK_SHIFT_MASK;
        // The handler is called directly with a bare keypad Enter; returning false leaves the key
        // to other handlers, and the selection does not move.
        EXPECT_FALSE(search_entry_key_press(GTK_WIDGET(terminal->search_entry),
                                            &enter->key, terminal));
        EXPECT_EQ(number(), next(n, -1));
        gtk_button_clicked(terminal->search_button_up);
        EXPECT_EQ(number(), next(n, -2));
        // These are the entry's keybinding signals, emitted here without a key; each steps from
        // the current match, like the buttons.
        g_signal_emit_by_name(terminal->search_entry, "next-match");
        EXPECT_EQ(number(), next(n, -1));
        g_signal_emit_by_name(terminal->search_entry, "previous-match");
        EXPECT_EQ(number(), next(n, -2));
        // Stepping keeps the entry the window's focus widget. (Whether it
        // has the keyboard too depends on the window being active, which
        // without a window manager means the pointer happens to be over it.)
        EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(terminal->search_entry)));
}

TEST_F(SearchTest, ABadPatternSwitchesTheSearchOff)
{
        type("alpha");
        expect_buttons(true);
        type("(alpha");
        EXPECT_STREQ(icon(), "dialog-error");
        // The offset is 6, the full length of "(alpha", where the missing closing parenthesis is
        // noticed.
        EXPECT_EQ(tooltip(), "Failed to compile pattern to regex at offset 6:missing closing parenthesis");
        EXPECT_TRUE(error_style());
        expect_buttons(false);
        EXPECT_EQ(selected(), "");

        // A select-all gives a known selection, and with the search off none of the steps that
        // follow may change it.
        vte_terminal_select_all(terminal->vte);
        auto all = selected();
        search_down(nullptr, terminal);
        search_up(nullptr, terminal);
        key(GDK_KEY_Return, GDK_SHIFT_MASK);
        EXPECT_EQ(selected(), all);
        EXPECT_STREQ(icon(), "dialog-error");
}

TEST_F(SearchTest, AnEmptyPatternSwitchesTheSearchOff)
{
        type("alpha");
        ASSERT_EQ(selected(), "alpha");
        // Unlike a bad pattern, an empty one keeps the ready look, but it still turns the buttons
        // off and clears the selection.
        type("");
        expect_ready();
        expect_buttons(false);
        EXPECT_EQ(selected(), "");

        vte_terminal_select_all(terminal->vte);
        auto all = selected();
        key(GDK_KEY_Return);
        key(GDK_KEY_Return, GDK_SHIFT_MASK);
        search_up(nullptr, terminal);
        EXPECT_EQ(selected(), all);
        expect_ready();
}

TEST_F(SearchTest, NoMatchShowsNoResultsUntilTheTextChanges)
{
        type("gamma");
        expect_no_results();
        // With no match on screen the regex is still set, so the buttons stay sensitive.
        expect_buttons(true);

        // A later match is found, but the look stays.
        show_text("gamma\r\n", "mark");
        key(GDK_KEY_Return);
        EXPECT_EQ(selected(), "gamma");
        expect_no_results();

        type("gamm");
        expect_ready();
}

// Past the last match the step starts again from nothing selected, and
// only if that finds nothing either is there no result.
TEST_F(SearchTest, TheLastMatchIsFollowedByOneRetry)
{
        // With VTE's own wrap-around off, the only way back to an earlier match is the retry from
        // nothing selected.
        vte_terminal_search_set_wrap_around(terminal->vte, false);
        type("alpha \\w+");
        auto first = selected();
        ASSERT_FALSE(first.empty());
        std::string previous = first;
        bool wrapped = false;
        for (int i = 0; i < 4 && !wrapped; ++i) {
                key(GDK_KEY_Return);
                ASSERT_FALSE(selected().empty());
                // Each step must select something; landing on the previous or the first match
                // again shows that the retry went round.
                wrapped = selected() == previous || selected() == first;
                previous = selected();
        }
        EXPECT_TRUE(wrapped);
        expect_ready();
}

// A step down starts at the top of the view, and a step up at its bottom:
// a match only in the scrollback above the view is found downwards, and one
// only below the view upwards, by going round the end.
TEST_F(SearchTest, StepsGoRoundTheEndOfTheScrollback)
{
        std::string filler;
        for (int line = 0; line < 200; ++line)
                filler += "filler " + std::to_string(line) + "\r\n";
        // 200 filler lines on each side put "needle above" in the scrollback and "needle below"
        // beneath the bottom of the view, which stays at the end of the text.
        write_lines("needle above\r\n" + filler + "needle below\r\n" + filler);
        auto scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(terminal->vte));
        auto scroll_to = [&](double value) {
                gtk_adjustment_set_value(scroll, value);
                iterate_pending();
        };

        // The adjustment clamps the value to upper minus the page size, so this scrolls to the
        // very bottom.
        scroll_to(gtk_adjustment_get_upper(scroll));
        type("needle above");
        EXPECT_EQ(selected(), "needle above") << "searching down from the bottom";
        expect_ready();

        type("needle below");
        // Typing "needle below" may already select it; clearing the selection makes the step start
        // from the view's bottom.
        vte_terminal_unselect_all(terminal->vte);
        scroll_to(gtk_adjustment_get_lower(scroll));
        key(GDK_KEY_Return, GDK_SHIFT_MASK);
        EXPECT_EQ(selected(), "needle below") << "searching up from the top";
        expect_ready();
}

TEST_F(SearchTest, EscapeClosesTheBarAndKeepsTheSearch)
{
        type("alpha \\w+");
        auto match = selected();
        // Escape hides the bar and hands focus back to the terminal, but keeps the pattern, the
        // regex and the current match.
        key(GDK_KEY_Escape);
        EXPECT_FALSE(gtk_revealer_get_reveal_child(terminal->search_revealer));
        EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(terminal->vte));
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(terminal->search_entry)), "alpha \\w+");
        expect_buttons(true);
        EXPECT_EQ(selected(), match);
        expect_ready();

        // The kept regex still drives the buttons while the bar is hidden.
        gtk_button_clicked(terminal->search_button_down);
        EXPECT_NE(selected(), match);
        EXPECT_FALSE(selected().empty());
}

TEST_F(SearchTest, StopRestoresTheReadyLook)
{
        type("gamma");
        expect_no_results();
        // stop-search is what Escape triggers in a search entry; emitting it directly resets the
        // look and hides the bar while the regex stays set.
        g_signal_emit_by_name(terminal->search_entry, "stop-search");
        expect_ready();
        EXPECT_FALSE(gtk_revealer_get_reveal_child(terminal->search_revealer));
        EXPECT_EQ(terminal->priv->has_search_regex, true);
}

} // namespace
