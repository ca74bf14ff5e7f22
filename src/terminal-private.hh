// SPDX-License-Identifier: BSD-2-Clause
// What the terminal's feature units share: the instance struct, the C++
// state it owns and the operations one feature calls in another.
#pragma once

#include "config.hh"
#include "terminal.hh"
#include "utils.hh"
#include "vte-compat.hh"
#include "window-geometry.hh"

#include <vte/vte.h>
// pcre2.h needs the code unit width set before it is included; 8 selects the 8-bit library, whose
// flags and error codes the search uses.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Allocated with new in terminal_init, before the template is built, and deleted in
// terminal_finalize; the widget keeps only this pointer.
struct TerminalPrivate {
        explicit TerminalPrivate(Terminal* terminal) : geometry(terminal) {}

        // Set through the "window" property and may be null, so search_stop checks it before
        // moving the focus.
        RefPtr<GtkWindow> window;
        // Both clipboards are taken from the window's display in terminal_new, and uri_copy writes
        // the link to each.
        RefPtr<GtkClipboard> clipboard;
        RefPtr<GtkClipboard> primary;
        RefPtr<GtkSettings> settings;
        // Readers test it for null first: with none, the working directory does not prefer the OSC
        // 7 report and the background counts as opaque.
        std::shared_ptr<const Config> config;
        std::vector<RefPtr<GtkWidget>> open_with_items;
        // Zero until child_started stores the spawned pid; get_working_directory passes it to
        // child_directory.
        GPid child_pid = 0;
        // Tracks whether a search pattern is installed: it gates search() and matches the
        // sensitivity of both arrow buttons.
        bool has_search_regex = false;
        // True only when GTK_OVERLAY_SCROLLING is exactly "0".
        bool overlay_scrolling_disabled = false;
        // Both are replaced together on every right-button press and left-button release; when
        // both are set, the pattern match wins.
        std::optional<std::string> match_uri;
        std::optional<std::string> hyperlink_uri;
        Timer infobar_timeout;
        double scroll_accumulator = 0.0;
        // Built with the terminal pointer; terminal_new calls follow() and dispose calls stop().
        WindowGeometry geometry;
};

// Template children are borrowed from the widget tree; everything with a
// constructor lives in `priv`.
struct _Terminal {
        // The parent instance comes first, as GObject requires, so a Terminal pointer is also a
        // GtkOverlay pointer.
        GtkOverlay parent_instance;

        GtkButton* search_button_down;
        GtkButton* search_button_up;
        GtkInfoBar* infobar;
        GtkLabel* infobar_label;
        // Both menus are attached to the vte widget and are destroyed, then nulled, at dispose;
        // the link menu opens with a link under the pointer, the standard one otherwise.
        GtkMenu* standard_context_menu;
        GtkMenu* uri_context_menu;
        // These four are made sensitive or not each time the standard menu opens: copying needs a
        // selection, the open items a working directory.
        GtkWidget* copy_item_text;
        GtkWidget* copy_item_html;
        GtkWidget* open_terminal_item;
        GtkWidget* open_directory_item;
        GtkRevealer* search_revealer;
        GtkScrolledWindow* scrolled_window;
        GtkSearchEntry* search_entry;
        GtkWidget* open_with_separator;
        VteTerminal* vte;

        // Owned, and deleted and nulled in terminal_finalize.
        TerminalPrivate* priv;
};

// Configuration and notification bar (terminal-config.cc)
void load_config(Terminal* self, bool notify);
// The message is parsed as markup, so any text that quotes paths or names must be escaped first.
void infobar_show(Terminal* self, const char* message, GtkMessageType type,
                  std::optional<guint> timeout);
void remove_open_with_items(Terminal* self);
void infobar_respond(GtkInfoBar* bar, int response, Terminal* self) noexcept;
void infobar_close(GtkInfoBar* bar, Terminal* self) noexcept;

// Links, menus and directories (terminal-links.cc)
void spawn_detached(Terminal* self, const char* working_directory,
                    const std::vector<std::string>& argv);
void launch_uri(Terminal* self, const char* uri,
                const std::optional<std::string>& content_type = std::nullopt);
std::optional<std::string> get_working_directory(Terminal* self);
void uri_open_with(Terminal* self, const OpenWithProgram& program);
void open_terminal_here(Terminal* self);
void open_directory_here(Terminal* self);
// An open-with program's arguments with every "%" replaced by the link.
std::vector<std::string> open_with_argv(const std::vector<std::string>& argv,
                                        const std::string& link);
gboolean vte_button_press(GtkWidget* widget, GdkEventButton* event,
                          Terminal* self) noexcept;
gboolean vte_button_release(GtkWidget* widget, GdkEventButton* event,
                            Terminal* self) noexcept;
void vte_hyperlink_hover(VteTerminal* vte, const char* uri,
                         GdkRectangle* bbox, Terminal* self) noexcept;
void uri_copy(GtkMenuItem* item, Terminal* self) noexcept;
void open_terminal(GtkMenuItem* item, Terminal* self) noexcept;
void open_directory(GtkMenuItem* item, Terminal* self) noexcept;

// Scrollback search (terminal-search.cc)
void search(Terminal* self, bool up);
void search_entry_reset(Terminal* self);
void search_entry_indicate(Terminal* self, const char* tooltip);
void search_changed(GtkSearchEntry* entry, Terminal* self) noexcept;
void search_up(GtkWidget* widget, Terminal* self) noexcept;
void search_down(GtkWidget* widget, Terminal* self) noexcept;
void search_stop(GtkSearchEntry* entry, Terminal* self) noexcept;
gboolean search_entry_key_press(GtkWidget* entry, GdkEventKey* event,
                                Terminal* self) noexcept;

// Keys, zoom, clipboard, drag-and-drop, title and bell (terminal-input.cc)
void vte_copy(Terminal* self, VteFormat format);
gboolean vte_key_press(GtkWidget* widget, GdkEventKey* event,
                       Terminal* self) noexcept;
gboolean vte_scroll(GtkWidget* widget, GdkEventScroll* event,
                    Terminal* self) noexcept;
void vte_paste(GtkMenuItem* item, Terminal* self) noexcept;
void window_set_title(VteTerminal* vte, Terminal* self) noexcept;
void window_toggle_urgency(VteTerminal* vte, Terminal* self) noexcept;
void vte_drag_data_received(GtkWidget* widget, GdkDragContext* context,
                            int x, int y, GtkSelectionData* data,
                            guint info, guint time, Terminal* self) noexcept;
// Makes the terminal take dropped files and text.
void install_drop_targets(Terminal* self);
