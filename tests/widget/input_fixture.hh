// SPDX-License-Identifier: BSD-2-Clause
// A real Terminal whose child records every byte the terminal sends it,
// and synthesized key and wheel events for it: the fixture of the tests of
// what the user's input does.
#pragma once

#include "fixture.hh"

#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <string>

using EventPtr = Owned<GdkEvent, gdk_event_free>;

inline constexpr auto ctrl = GDK_CONTROL_MASK;
inline constexpr auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

class InputTest : public TerminalTest {
protected:
        void SetUp() override
        {
                dir = CharPtr{g_dir_make_tmp("input-XXXXXX", nullptr)};
                ASSERT_TRUE(dir);
                record = std::string{dir.get()} + "/record";
                auto ready = std::string{dir.get()} + "/ready";
                command = {"sh", "-c", "stty raw -echo && : > \"$1\" && exec cat > \"$0\"",
                           record, ready};
                TerminalTest::SetUp();
                ASSERT_TRUE(iterate_until(
                    [&] { return g_file_test(ready.c_str(), G_FILE_TEST_EXISTS); }));
                g_remove(ready.c_str());
                // The clipboard outlives each test's terminal.
                gtk_clipboard_set_text(terminal->priv->clipboard.get(), "", 0);
        }

        void TearDown() override
        {
                // A reload's bar hides itself later, when this terminal is
                // long gone: stop its timer.
                if (terminal)
                        terminal->priv->infobar_timeout.reset();
                TerminalTest::TearDown();
                if (!dir)
                        return;
                g_remove(record.c_str());
                g_rmdir(dir.get());
        }

        static std::string escaped(const std::string& text)
        {
                return CharPtr{g_strescape(text.c_str(), nullptr)}.get();
        }

        std::string recorded() const
        {
                std::ifstream in{record, std::ios::binary};
                std::ostringstream text;
                text << in.rdbuf();
                return text.str();
        }

        // Waits until the child has received exactly `expected`; a marker
        // sent last proves that nothing else came before it.
        ::testing::AssertionResult received(const std::string& expected)
        {
                if (iterate_until([&] { return recorded() == expected; }))
                        return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure()
                       << "child received \"" << escaped(recorded()) << "\", expected \""
                       << escaped(expected) << "\"";
        }

        EventPtr event(GdkEventType type, guint state)
        {
                auto event = EventPtr{gdk_event_new(type)};
                auto window = gtk_widget_get_window(GTK_WIDGET(terminal->vte));
                auto seat = gdk_display_get_default_seat(gdk_window_get_display(window));
                gdk_event_set_device(event.get(), type == GDK_SCROLL
                                                      ? gdk_seat_get_pointer(seat)
                                                      : gdk_seat_get_keyboard(seat));
                if (type == GDK_SCROLL) {
                        event->scroll.window = GDK_WINDOW(g_object_ref(window));
                        event->scroll.state = state;
                } else {
                        event->key.window = GDK_WINDOW(g_object_ref(window));
                        event->key.state = state;
                }
                return event;
        }

        // Sends the event through the widget's signal, as the toolkit does;
        // true if a handler stopped it before the terminal's own handling.
        bool emit(const char* signal, GdkEvent* e)
        {
                bool reached = false;
                auto spy = g_signal_connect_swapped(
                    terminal->vte, signal,
                    G_CALLBACK(+[](bool* reached) noexcept -> gboolean {
                            *reached = true;
                            return false;
                    }),
                    &reached);
                gboolean handled = false;
                g_signal_emit_by_name(terminal->vte, signal, e, &handled);
                g_signal_handler_disconnect(terminal->vte, spy);
                return !reached;
        }

        bool key(guint keyval, guint state)
        {
                auto e = event(GDK_KEY_PRESS, state);
                e->key.keyval = keyval;
                return emit("key-press-event", e.get());
        }

        bool scroll(GdkScrollDirection direction, double dx, double dy, guint state)
        {
                auto e = event(GDK_SCROLL, state);
                e->scroll.direction = direction;
                e->scroll.delta_x = dx;
                e->scroll.delta_y = dy;
                return emit("scroll-event", e.get());
        }

        double scale() const { return vte_terminal_get_font_scale(terminal->vte); }

        // Feeds a line and waits until the terminal has shown it.
        void feed_line(const char* text)
        {
                vte_terminal_feed(terminal->vte, text, -1);
                vte_terminal_feed(terminal->vte, "\r\n", -1);
                ASSERT_TRUE(iterate_until([&] {
                        long column = -1, row = -1;
                        vte_terminal_get_cursor_position(terminal->vte, &column, &row);
                        return row == 1;
                }));
        }

        void feed(const char* text) { vte_terminal_feed(terminal->vte, text, -1); }

        CharPtr dir;
        std::string record;
};
