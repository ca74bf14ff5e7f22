// SPDX-License-Identifier: BSD-2-Clause
// The notification bar: one message at a time, dismissed by the user or,
// for a timed message, by its own timer.
#include "fixture.hh"

#include <gdk/gdkkeysyms.h>

#include <string>

namespace {

class InfobarTest : public TerminalTest {
protected:
        // Each accessor reads the widgets' live state, so a call made just after infobar_show
        // already sees the new message.
        std::string text() const { return gtk_label_get_text(terminal->infobar_label); }
        bool revealed() const { return gtk_info_bar_get_revealed(terminal->infobar); }
        bool close_button() const
        {
                return gtk_info_bar_get_show_close_button(terminal->infobar);
        }
        GtkMessageType type() const
        {
                return gtk_info_bar_get_message_type(terminal->infobar);
        }
        // Empty while the terminal holds no timer id; the tests pair it with pending() to tell a
        // held id from a source still in the main loop.
        std::optional<guint> timer() const { return terminal->priv->infobar_timeout.id(); }
        GtkWidget* focus() const { return gtk_window_get_focus(window); }
};

// Whether the main loop still holds the source with this id.
bool pending(guint id)
{
        // Looks in the default main context; a timeout that has fired for the last time or was
        // removed is no longer found by its id.
        return g_main_context_find_source_by_id(nullptr, id) != nullptr;
}

gint64 ready_time(guint id)
{
        // Gives -1 when the source is gone, so the tests only compare deadlines of sources they
        // have just seen pending.
        auto source = g_main_context_find_source_by_id(nullptr, id);
        return source ? g_source_get_ready_time(source) : -1;
}

// The revealer inside the info bar, which slides it in and out.
GtkRevealer* sliding_part(GtkInfoBar* bar)
{
        GtkRevealer* found = nullptr;
        // Only the bar's direct children are searched, and the loop stops at the first revealer;
        // the list is freed but its children are not, as they belong to the bar.
        auto children = gtk_container_get_children(GTK_CONTAINER(bar));
        for (auto l = children; l && !found; l = l->next)
                if (GTK_IS_REVEALER(l->data))
                        found = GTK_REVEALER(l->data);
        g_list_free(children);
        return found;
}

// The bar is kept hidden until its first message: each message, the first
// included, must still slide in and end up on screen with its text.
TEST_F(InfobarTest, EveryMessageSlidesOntoTheScreen)
{
        auto label = GTK_WIDGET(terminal->infobar_label);
        // Before any message the label is not even mapped, so the first pass of the loop checks
        // that showing a message maps it.
        EXPECT_FALSE(gtk_widget_get_mapped(label));
        auto revealer = sliding_part(terminal->infobar);
        ASSERT_NE(revealer, nullptr);
        for (auto message : {"first", "second"}) {
                SCOPED_TRACE(message);
                infobar_show(terminal, message, GTK_MESSAGE_WARNING, std::nullopt);
                EXPECT_TRUE(revealed());
                // The reveal flag is set at once, but the child counts as revealed only once the
                // slide animation has finished, so this must still be false here.
                EXPECT_FALSE(gtk_revealer_get_child_revealed(revealer))
                    << "the bar slides in rather than appearing at once";
                ASSERT_TRUE(iterate_until([&] { return gtk_revealer_get_child_revealed(revealer); }));
                EXPECT_TRUE(gtk_widget_get_mapped(label));
                // A height above one pixel shows the label was given real room, not merely mapped.
                EXPECT_GT(gtk_widget_get_allocated_height(label), 1);
                EXPECT_EQ(text(), message);

                gtk_info_bar_response(terminal->infobar, GTK_RESPONSE_CLOSE);
                // Waiting for the slide-out to finish makes the second message start from a hidden
                // bar, as the first did.
                ASSERT_TRUE(iterate_until([&] { return !gtk_revealer_get_child_revealed(revealer); }));
                EXPECT_FALSE(gtk_widget_get_mapped(label));
        }
}

// Where `widget` is, in the terminal's coordinates.
GdkRectangle place_in(Terminal* terminal, GtkWidget* widget)
{
        // Width and height come from the allocation; only the origin is translated into the
        // terminal's coordinates.
        GdkRectangle where{0, 0, gtk_widget_get_allocated_width(widget),
                           gtk_widget_get_allocated_height(widget)};
        gtk_widget_translate_coordinates(widget, GTK_WIDGET(terminal), 0, 0, &where.x, &where.y);
        return where;
}

// The message bar is drawn above the search bar and spans the width: the
// search bar must stand on top of it rather than vanish behind it, and go
// back to the corner when the message goes.
TEST_F(InfobarTest, TheSearchBarStaysInSightAboveAMessage)
{
        auto revealer = sliding_part(terminal->infobar);
        ASSERT_NE(revealer, nullptr);
        infobar_show(terminal, "a message", GTK_MESSAGE_ERROR, std::nullopt);
        ASSERT_TRUE(iterate_until([&] { return gtk_revealer_get_child_revealed(revealer); }));
        gtk_revealer_set_reveal_child(terminal->search_revealer, true);
        ASSERT_TRUE(iterate_until(
            [&] { return gtk_revealer_get_child_revealed(terminal->search_revealer); }));

        auto entry = GTK_WIDGET(terminal->search_entry);
        auto bar = GTK_WIDGET(terminal->infobar);
        auto height = gtk_widget_get_allocated_height(GTK_WIDGET(terminal));
        EXPECT_TRUE(iterate_until([&] {
                auto e = place_in(terminal, entry);
                // Holds once the entry is wholly inside the terminal and its bottom is at or above
                // the bar's top, so the two never overlap.
                return e.y >= 0 && e.y + e.height <= place_in(terminal, bar).y;
        })) << "the entry's bottom at " << place_in(terminal, entry).y + place_in(terminal, entry).height
            << ", the bar's top at " << place_in(terminal, bar).y;
        EXPECT_GT(place_in(terminal, bar).y, height / 2) << "the bar stays at the bottom";

        gtk_info_bar_response(terminal->infobar, GTK_RESPONSE_CLOSE);
        ASSERT_TRUE(iterate_until([&] { return !gtk_revealer_get_child_revealed(revealer); }));
        // Back in the corner: only the search bar's own margin below it.
        EXPECT_TRUE(iterate_until([&] {
                auto e = place_in(terminal, entry);
                // Ten pixels is the room allowed for the search bar's own margin below the entry.
                return height - (e.y + e.height) <= 10;
        })) << "the entry's bottom at " << place_in(terminal, entry).y + place_in(terminal, entry).height
            << " of " << height;
}

TEST_F(InfobarTest, TimedMessageHasNoCloseButtonAndATimer)
{
        infobar_show(terminal, "timed", GTK_MESSAGE_INFO, 3u);
        EXPECT_TRUE(revealed());
        EXPECT_EQ(text(), "timed");
        EXPECT_EQ(type(), GTK_MESSAGE_INFO);
        EXPECT_FALSE(close_button());
        ASSERT_TRUE(timer());
        EXPECT_TRUE(pending(*timer()));
}

TEST_F(InfobarTest, UntimedMessageOverTimedOneReplacesEverythingAndCancelsTheTimer)
{
        infobar_show(terminal, "timed", GTK_MESSAGE_INFO, 3u);
        ASSERT_TRUE(timer());
        // Kept now because timer() is empty once the untimed message has replaced the timed one.
        auto old_timer = *timer();

        infobar_show(terminal, "stays", GTK_MESSAGE_WARNING, std::nullopt);
        EXPECT_TRUE(revealed());
        EXPECT_EQ(text(), "stays");
        EXPECT_EQ(type(), GTK_MESSAGE_WARNING);
        EXPECT_TRUE(close_button());
        EXPECT_FALSE(timer());
        EXPECT_FALSE(pending(old_timer));
}

TEST_F(InfobarTest, TimedMessageOverTimedOneRestartsTheCountdown)
{
        infobar_show(terminal, "first", GTK_MESSAGE_INFO, 3u);
        ASSERT_TRUE(timer());
        auto first = *timer();
        // Both messages get the same duration and the second is set later, so its deadline can be
        // no earlier than this one.
        auto first_deadline = ready_time(first);

        infobar_show(terminal, "second", GTK_MESSAGE_ERROR, 3u);
        ASSERT_TRUE(timer());
        auto second = *timer();
        EXPECT_NE(second, first);
        EXPECT_FALSE(pending(first));
        EXPECT_TRUE(pending(second));
        EXPECT_GE(ready_time(second), first_deadline);
        EXPECT_EQ(text(), "second");
        EXPECT_EQ(type(), GTK_MESSAGE_ERROR);
        EXPECT_FALSE(close_button());
}

TEST_F(InfobarTest, TimerHidesItsMessageOnceWithoutMovingTheFocus)
{
        // Clearing the focus and flushing pending work first means any focus seen later comes from
        // the bar, not from setup.
        gtk_window_set_focus(window, nullptr);
        iterate_pending();
        infobar_show(terminal, "brief", GTK_MESSAGE_INFO, 1u);
        ASSERT_TRUE(timer());
        auto id = *timer();
        EXPECT_EQ(focus(), nullptr) << "showing a message leaves the focus alone";

        // timer() becomes empty only when the firing timer clears its own id, which this loop
        // waits for.
        ASSERT_TRUE(iterate_until([&] { return !timer(); }));
        EXPECT_FALSE(revealed());
        EXPECT_FALSE(pending(id));
        EXPECT_EQ(focus(), nullptr);

        // Nothing left to cancel: a stale id here would be a critical.
        infobar_show(terminal, "next", GTK_MESSAGE_WARNING, std::nullopt);
        EXPECT_TRUE(revealed());
        EXPECT_EQ(text(), "next");
}

TEST_F(InfobarTest, TimerFiringAfterADismissalHidesNothingNew)
{
        infobar_show(terminal, "brief", GTK_MESSAGE_INFO, 1u);
        ASSERT_TRUE(timer());
        auto id = *timer();
        // A dismissal hides the bar but keeps the id: the timer is left to fire on its own.
        gtk_info_bar_response(terminal->infobar, GTK_RESPONSE_CLOSE);
        EXPECT_FALSE(revealed());
        ASSERT_EQ(timer(), id) << "dismissing leaves the timer alone";

        ASSERT_TRUE(iterate_until([&] { return !timer(); }));
        EXPECT_FALSE(revealed());

        // A later message cancels any timer still pending from an earlier
        // one, so no old countdown can take it away.
        infobar_show(terminal, "brief again", GTK_MESSAGE_INFO, 1u);
        ASSERT_TRUE(timer());
        auto again = *timer();
        gtk_info_bar_response(terminal->infobar, GTK_RESPONSE_CLOSE);
        // Replacing a dismissed timed message with an untimed one must cancel the countdown that
        // was still pending.
        infobar_show(terminal, "stays", GTK_MESSAGE_ERROR, std::nullopt);
        EXPECT_FALSE(pending(again));
        EXPECT_FALSE(timer());
        EXPECT_TRUE(revealed());
}

// The two ways a user dismisses the bar: its close button ("response") and
// its own Escape binding ("close").
struct Dismissal {
        const char* name;
        void (*dismiss)(GtkInfoBar* bar);
};

// Lets gtest name the case in its messages instead of printing the struct's bytes.
void PrintTo(Dismissal const& d, std::ostream* out)
{
        *out << d.name;
}

GtkButton* find_button(GtkWidget* widget)
{
        // The widget itself counts; otherwise containers are searched depth first, and the first
        // button found wins.
        if (GTK_IS_BUTTON(widget))
                return GTK_BUTTON(widget);
        if (!GTK_IS_CONTAINER(widget))
                return nullptr;
        GtkButton* found = nullptr;
        // forall also visits internal children, which is where an info bar keeps its close button;
        // the captureless lambda converts to the plain callback GTK needs.
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                    auto found = static_cast<GtkButton**>(data);
                    if (!*found)
                            *found = find_button(child);
            },
            &found);
        return found;
}

// An ASSERT inside these void lambdas returns from the lambda only, so the test goes on and its
// later expectations report the failure as well.
const Dismissal dismissals[] = {
    {"CloseButton",
     [](GtkInfoBar* bar) {
             auto button = find_button(GTK_WIDGET(bar));
             ASSERT_NE(button, nullptr);
             gtk_button_clicked(button);
     }},
    {"EscapeBinding",
     [](GtkInfoBar* bar) {
             // True only if some binding on the bar handled Escape with no modifier held.
             ASSERT_TRUE(gtk_bindings_activate(G_OBJECT(bar), GDK_KEY_Escape, GdkModifierType(0)));
     }},
};

class InfobarDismissalTest : public InfobarTest,
                             public testing::WithParamInterface<Dismissal> {};

TEST_P(InfobarDismissalTest, HidesTheBarAndFocusesTheTerminal)
{
        infobar_show(terminal, "<b>bold</b>", GTK_MESSAGE_ERROR, std::nullopt);
        // The focus is cleared so that finding it on the terminal afterwards proves the dismissal
        // moved it there.
        gtk_window_set_focus(window, nullptr);
        ASSERT_TRUE(revealed());

        GetParam().dismiss(terminal->infobar);
        EXPECT_FALSE(revealed());
        EXPECT_EQ(focus(), GTK_WIDGET(terminal->vte));
}

TEST_P(InfobarDismissalTest, LeavesAPendingTimerAlone)
{
        infobar_show(terminal, "timed", GTK_MESSAGE_INFO, 3u);
        ASSERT_TRUE(timer());
        auto id = *timer();
        // Dismissed before the timer fires (for the close button: a click
        // that was on its way when the message changed).
        GetParam().dismiss(terminal->infobar);
        EXPECT_FALSE(revealed());
        EXPECT_EQ(timer(), id);
        EXPECT_TRUE(pending(id));
}

// The name generator gives the instances readable names, CloseButton and EscapeBinding.
INSTANTIATE_TEST_SUITE_P(Ways, InfobarDismissalTest, testing::ValuesIn(dismissals),
                         [](auto const& info) { return std::string{info.param.name}; });

TEST_F(InfobarTest, MarkupIsShownFormatted)
{
        infobar_show(terminal, "<b>Header:</b>\n• a &lt;tag&gt; &amp; more",
                     GTK_MESSAGE_WARNING, std::nullopt);
        // The label's text has the markup stripped and the entities decoded, so the tags appear
        // only as attributes.
        EXPECT_EQ(text(), "Header:\n• a <tag> & more");

        auto layout = gtk_label_get_layout(terminal->infobar_label);
        auto attrs = pango_layout_get_attributes(layout);
        ASSERT_NE(attrs, nullptr);
        bool bold_header = false;
        auto iter = pango_attr_list_get_iterator(attrs);
        // The do-while reads the iterator's first range before advancing, so a run starting at
        // index zero is not skipped.
        do {
                int start = 0, end = 0;
                pango_attr_iterator_range(iter, &start, &end);
                auto weight = reinterpret_cast<PangoAttrInt*>(
                    pango_attr_iterator_get(iter, PANGO_ATTR_WEIGHT));
                // Pango ranges are in bytes: the header's seven bytes make the range [0, 7), and
                // it must carry a weight of at least bold.
                if (weight && weight->value >= PANGO_WEIGHT_BOLD && start == 0 &&
                    end == int(std::string_view{"Header:"}.size()))
                        bold_header = true;
        } while (pango_attr_iterator_next(iter));
        pango_attr_iterator_destroy(iter);
        EXPECT_TRUE(bold_header);
}

TEST_F(InfobarTest, NullMessageChangesNothing)
{
        infobar_show(terminal, "kept", GTK_MESSAGE_INFO, std::nullopt);
        // The pattern matches the critical of the precondition check;
        // g_test_assert_expected_messages fails if no such critical was logged.
        g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*message != NULL*");
        infobar_show(terminal, nullptr, GTK_MESSAGE_ERROR, 3u);
        g_test_assert_expected_messages();
        EXPECT_EQ(text(), "kept");
        EXPECT_EQ(type(), GTK_MESSAGE_INFO);
        // The close button and the missing timer are those of the untimed "kept" message, showing
        // the null call touched nothing.
        EXPECT_TRUE(close_button());
        EXPECT_FALSE(timer());
}

// A pending timer must not keep a destroyed terminal alive, nor fire on
// its widgets once they are gone.
TEST_F(InfobarTest, DestroyingTheTerminalDropsAPendingTimer)
{
        infobar_show(terminal, "timed", GTK_MESSAGE_INFO, 1u);
        ASSERT_TRUE(timer());
        auto id = *timer();
        gpointer watch = terminal;
        // GObject sets the weak pointer to null when the terminal is finalized, so a timer still
        // holding a reference would leave it set.
        g_object_add_weak_pointer(G_OBJECT(terminal), &watch);
        // The child's exit during the destruction is expected, so its failure handler is
        // disconnected first.
        forget_child();
        gtk_widget_destroy(GTK_WIDGET(terminal));
        // Cleared so that TearDown neither disconnects from nor destroys a terminal that is
        // already gone.
        terminal = nullptr;
        EXPECT_EQ(watch, nullptr);
        EXPECT_FALSE(pending(id));
}

} // namespace
