// SPDX-License-Identifier: BSD-2-Clause
// Key chords, zoom, clipboard, drag-and-drop, the window title and the bell.
#include "input-logic.hh"
#include "terminal-private.hh"
#include "vte-compat.hh"

#include <utility>

void vte_copy(Terminal* self, VteFormat format)
{
        g_return_if_fail(self != NULL);
        if (vte_terminal_get_has_selection(self->vte))
                vte_terminal_copy_clipboard_format(self->vte, format);
}

static void zoom(Terminal* self, ZoomStep step)
{
        self->priv->geometry.zoom(zoom_scale_step(vte_terminal_get_font_scale(self->vte), step));
}

// The bar may already be shown with the focus elsewhere: the chord always
// ends with the focus in the entry. A closed bar maps the entry only with its
// first frame of sliding in, while the chord's own key releases and the
// first keys typed come at once: the entry must be realised to take them.
static void reveal_search(Terminal* self)
{
        if (!gtk_revealer_get_reveal_child(self->search_revealer))
                gtk_revealer_set_reveal_child(self->search_revealer, true);
        gtk_widget_realize(GTK_WIDGET(self->search_entry));
        gtk_window_set_focus(self->priv->window.get(), GTK_WIDGET(self->search_entry));
}

// Control+Shift chords; any further modifiers held do not matter.
static bool run_application_chord(Terminal* self, guint keyval)
{
        switch (keyval) {
        case GDK_KEY_C:
                vte_copy(self, VTE_FORMAT_TEXT);
                return true;
        case GDK_KEY_F:
                reveal_search(self);
                return true;
        case GDK_KEY_O:
                open_directory_here(self);
                return true;
        case GDK_KEY_R:
                load_config(self, true);
                return true;
        case GDK_KEY_T:
                open_terminal_here(self);
                return true;
        case GDK_KEY_V:
                vte_terminal_paste_clipboard(self->vte);
                return true;
        default:
                return false;
        }
}

static bool run_zoom_chord(Terminal* self, guint keyval)
{
        switch (zoom_key(keyval)) {
        case ZoomKey::out:
                zoom(self, ZoomStep::out);
                return true;
        case ZoomKey::in:
                zoom(self, ZoomStep::in);
                return true;
        case ZoomKey::reset:
                self->priv->geometry.zoom(zoom_scale_reset);
                return true;
        case ZoomKey::none:
                break;
        }
        return false;
}

// The pressed key's keyval in another group of the keymap, with the
// press's Shift and Caps Lock.
static std::optional<unsigned> keyval_in_group(GdkKeymap* keymap, const GdkEventKey& event,
                                               int group)
{
        guint keyval = 0;
        if (!gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                                 GdkModifierType(event.state), group, &keyval,
                                                 nullptr, nullptr, nullptr))
                return std::nullopt;
        return keyval;
}

static bool run_key_chord(Terminal* self, const GdkEventKey& event)
{
        if (!(event.state & GDK_CONTROL_MASK))
                return false;
        auto keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(self->vte)));
        auto keyval = chord_keyval(event.keyval, [&](int group) {
                return keyval_in_group(keymap, event, group);
        });
        // With Caps Lock on, Shift gives the lower-case letter: without this
        // Control+Shift+C would reach the child as ^C.
        constexpr auto both = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK);
        if ((event.state & both) == both &&
            run_application_chord(self, gdk_keyval_to_upper(keyval)))
                return true;
        return run_zoom_chord(self, keyval);
}

gboolean vte_key_press(GtkWidget*, GdkEventKey* event, Terminal* self) noexcept
{
        g_return_val_if_fail(self != NULL, FALSE);
        g_return_val_if_fail(event != NULL, FALSE);
        // A chord whose action failed was still meant for us, not the child.
        return guard_exceptions("vte_key_press", TRUE,
                                [&]() -> gboolean { return run_key_chord(self, *event); });
}

gboolean vte_scroll(GtkWidget*, GdkEventScroll* event, Terminal* self) noexcept
{
        g_return_val_if_fail(self != NULL, FALSE);
        g_return_val_if_fail(event != NULL, FALSE);
        if (!(event->state & GDK_CONTROL_MASK))
                return false;
        // Only smooth scrolling carries deltas; a plain wheel click, or a
        // sideways scroll, adds nothing.
        double dx = 0.0, dy = 0.0;
        if (!gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy))
                dy = 0.0;
        auto step = accumulate_wheel_delta(self->priv->scroll_accumulator, dy);
        if (step != ZoomStep::none)
                zoom(self, step);
        return true;
}

void vte_paste(GtkMenuItem*, Terminal* self) noexcept
{
        g_return_if_fail(self != NULL);
        vte_terminal_paste_clipboard(self->vte);
}

void window_set_title(VteTerminal*, Terminal* self) noexcept
{
        g_return_if_fail(self != NULL);
        g_return_if_fail(self->priv->window != nullptr);
        guard_exceptions("window_set_title", [&] {
                auto title = vte_compat_window_title(self->vte);
                auto window = self->priv->window.get();
                if (!title || title->empty()) {
                        gtk_window_set_title(window, program_name);
                        return;
                }
                auto text = CharPtr{g_strdup_printf("%s - %s", title->c_str(), program_name)};
                gtk_window_set_title(window, text.get());
        });
}

// Switching the hint off first makes every bell a fresh request, even
// when the previous one is still pending.
void window_toggle_urgency(VteTerminal*, Terminal* self) noexcept
{
        g_return_if_fail(self != NULL);
        g_return_if_fail(self->priv->window != nullptr);
        gtk_window_set_urgency_hint(self->priv->window.get(), false);
        gtk_window_set_urgency_hint(self->priv->window.get(), true);
}

enum DropInfo : guint { drop_text = 0, drop_uri_list = 1 };

using TargetListPtr = Owned<GtkTargetList, gtk_target_list_unref>;

// GTK takes the first of these that the source offers. File managers offer
// files as text too, unquoted: the URI list must come first, or a dropped
// "my file" would reach the shell as two words. GTK's URI targets include
// those of its file transfer portal, through which a sandboxed program
// hands over its files.
void install_drop_targets(Terminal* self)
{
        auto targets = TargetListPtr{gtk_target_list_new(nullptr, 0)};
        gtk_target_list_add_uri_targets(targets.get(), drop_uri_list);
        gtk_target_list_add_text_targets(targets.get(), drop_text);
        auto vte = GTK_WIDGET(self->vte);
        gtk_drag_dest_set(vte, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_set_target_list(vte, targets.get());
}

static void paste_dropped_uris(Terminal* self, GtkSelectionData* data)
{
        auto uris = StrvPtr{gtk_selection_data_get_uris(data)};
        auto text = dropped_uris_text(uris.get());
        vte_terminal_paste_text(self->vte, text.c_str());
}

static void paste_dropped_text(Terminal* self, GtkSelectionData* data)
{
        auto text = CharPtr{reinterpret_cast<char*>(gtk_selection_data_get_text(data))};
        if (text)
                vte_terminal_paste_text(self->vte, text.get());
}

void vte_drag_data_received(GtkWidget*, GdkDragContext*, int, int,
                            GtkSelectionData* data, guint info, guint,
                            Terminal* self) noexcept
{
        g_return_if_fail(self != NULL);
        g_return_if_fail(data != NULL);
        guard_exceptions("vte_drag_data_received", [&] {
                if (info == drop_uri_list)
                        paste_dropped_uris(self, data);
                else if (info == drop_text)
                        paste_dropped_text(self, data);
        });
}
