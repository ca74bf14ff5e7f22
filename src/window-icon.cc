// SPDX-License-Identifier: BSD-2-Clause
#include "window-icon.hh"

#include "utils.hh"

// Decoded by type, not by sniffing the data: sniffing needs the desktop's
// MIME database, and the program's own icon must show where there is none.
static RefPtr<GdkPixbuf> load_own_icon(GError** error) noexcept
{
        auto png = BytesPtr{
            g_resources_lookup_data(own_icon_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, error)};
        if (!png)
                return nullptr;
        auto loader = take_ref(gdk_pixbuf_loader_new_with_type("png", error));
        if (!loader)
                return nullptr;
        gsize size = 0;
        auto data = static_cast<const guchar*>(g_bytes_get_data(png.get(), &size));
        auto written = gdk_pixbuf_loader_write(loader.get(), data, size, error);
        // A loader must be closed, even after a failed write.
        auto closed = gdk_pixbuf_loader_close(loader.get(), written ? error : nullptr);
        if (!written || !closed)
                return nullptr;
        return share_ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

void window_set_terminal_icon(GtkWindow* window)
{
        g_return_if_fail(GTK_IS_WINDOW(window));

        // GTK shows the default icon where the theme cannot give the name.
        Error error;
        if (auto own = load_own_icon(error.out()))
                gtk_window_set_default_icon(own.get());
        else
                warning(CharPtr{g_strdup_printf("cannot load the program's own icon: %s",
                                                error.message())}.get());
        gtk_window_set_icon_name(window, terminal_icon_name);
}
