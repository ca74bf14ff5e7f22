// SPDX-License-Identifier: BSD-2-Clause
// Copying the selection as text and as HTML, and pasting the clipboard,
// by chord and by menu.
#include "input_fixture.hh"

#include <string>

namespace {

class Clipboard : public InputTest {};

using SelectionPtr = Owned<GtkSelectionData, gtk_selection_data_free>;

// Returns an empty string when the clipboard holds no text, so callers can compare or call
// starts_with without a null check.
std::string clipboard_text(GtkClipboard* clipboard)
{
        auto text = CharPtr{gtk_clipboard_wait_for_text(clipboard)};
        return text ? text.get() : "";
}

TEST_F(Clipboard, CopyNeedsASelection)
{
        auto clipboard = terminal->priv->clipboard.get();
        // Seeding a known value lets the test see that neither the chord nor the item below
        // changed the clipboard while nothing is selected.
        gtk_clipboard_set_text(clipboard, "before", -1);
        feed_line("copied words");
        EXPECT_TRUE(key(GDK_KEY_C, ctrl_shift));
        gtk_menu_item_activate(GTK_MENU_ITEM(terminal->copy_item_text));
        EXPECT_EQ(clipboard_text(clipboard), "before");

        vte_terminal_select_all(terminal->vte);
        // With a selection, the copy chord still works when Alt is held as well as Ctrl and Shift.
        EXPECT_TRUE(key(GDK_KEY_C, ctrl_shift | GDK_MOD1_MASK));
        EXPECT_TRUE(clipboard_text(clipboard).starts_with("copied words"));
        // A plain key is not handled by the window. The check after it reads the child's input,
        // which should contain no copy chord.
        EXPECT_FALSE(key(GDK_KEY_z, 0));
        EXPECT_TRUE(received("z")) << "no copy chord reached the child";
}

TEST_F(Clipboard, CopyItemsCopyTextAndHtml)
{
        auto clipboard = terminal->priv->clipboard.get();
        feed_line("copied words");
        vte_terminal_select_all(terminal->vte);

        gtk_menu_item_activate(GTK_MENU_ITEM(terminal->copy_item_html));
        auto html = SelectionPtr{gtk_clipboard_wait_for_contents(
            clipboard, gdk_atom_intern_static_string("text/html"))};
        ASSERT_TRUE(html);
        // The terminal offers HTML in UTF-16, as browsers expect it.
        auto utf16 = reinterpret_cast<const gunichar2*>(gtk_selection_data_get_data(html.get()));
        // The selection length is in bytes and each UTF-16 unit takes two, so 40 bytes give 20
        // units.
        auto length = gtk_selection_data_get_length(html.get()) / 2;
        auto utf8 = CharPtr{g_utf16_to_utf8(utf16, length, nullptr, nullptr, nullptr)};
        ASSERT_TRUE(utf8);
        std::string markup{utf8.get()};
        EXPECT_NE(markup.find("copied words"), std::string::npos) << markup;
        EXPECT_NE(markup.find('<'), std::string::npos) << markup;

        // Overwriting the clipboard first shows that the text item copies anew rather than leaving
        // the earlier HTML content in place.
        gtk_clipboard_set_text(clipboard, "before", -1);
        gtk_menu_item_activate(GTK_MENU_ITEM(terminal->copy_item_text));
        EXPECT_TRUE(clipboard_text(clipboard).starts_with("copied words"));
        EXPECT_FALSE(gtk_clipboard_wait_is_target_available(
            clipboard, gdk_atom_intern_static_string("text/html")));
}

// Matches the label exactly, mnemonic underscore included. Returns the last matching item, or
// null. Only the list nodes are freed; the children stay with the menu.
GtkMenuItem* menu_item(GtkMenu* menu, const char* label)
{
        GtkMenuItem* found = nullptr;
        auto children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (auto l = children; l; l = l->next)
                if (GTK_IS_MENU_ITEM(l->data) &&
                    g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0)
                        found = GTK_MENU_ITEM(l->data);
        g_list_free(children);
        return found;
}

TEST_F(Clipboard, PasteChordAndItemPasteTheClipboard)
{
        auto clipboard = terminal->priv->clipboard.get();
        gtk_clipboard_set_text(clipboard, "one", -1);
        EXPECT_TRUE(key(GDK_KEY_V, ctrl_shift));
        EXPECT_TRUE(received("one"));
        gtk_clipboard_set_text(clipboard, "two", -1);
        auto paste = menu_item(terminal->standard_context_menu, "_Paste");
        ASSERT_NE(paste, nullptr);
        gtk_menu_item_activate(paste);
        // The child's input accumulates, so "onetwo" shows both pastes arrived in order.
        EXPECT_TRUE(received("onetwo"));
}

} // namespace
