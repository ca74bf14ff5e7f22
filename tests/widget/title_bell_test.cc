// SPDX-License-Identifier: BSD-2-Clause
// What the window manager is told from the terminal: the window's title
// follows the terminal's, and every bell asks for attention.
#include "input_fixture.hh"
#include "x11_client.hh"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>


namespace {

class TitleAndBell : public InputTest {};

TEST_F(TitleAndBell, WindowTitleFollowsTheTerminalTitle)
{
        struct {
                const char* sequence;
                const char* title;
        } const cases[] = {
            {"\033]2;first\007", "first - brackenfold"},
            {"\033]0;second one\033\\", "second one - brackenfold"},
            {"\033]2;\007", "brackenfold"},
            {"\033]2;%s\007", "%s - brackenfold"},
        };
        for (auto& c : cases) {
                feed(c.sequence);
                EXPECT_TRUE(iterate_until(
                    [&] { return g_strcmp0(gtk_window_get_title(window), c.title) == 0; }))
                    << gtk_window_get_title(window) << " instead of " << c.title;
        }
}

// What a window manager sees of a window's hints: the changes of its
// WM_HINTS, read over a connection of its own.
class WindowManagerView {
public:
        explicit WindowManagerView(GtkWindow* window)
            : m_display{connect_beside(window)}, m_window{x_window_of(window)}
        {
                m_hints = XInternAtom(m_display.get(), "WM_HINTS", False);
                XSelectInput(m_display.get(), m_window, PropertyChangeMask);
                XSync(m_display.get(), False);
        }

        // How often WM_HINTS changed since the last call.
        int hint_changes()
        {
                XSync(m_display.get(), False);
                int changes = 0;
                while (XPending(m_display.get())) {
                        XEvent event;
                        XNextEvent(m_display.get(), &event);
                        if (event.type == PropertyNotify && event.xproperty.atom == m_hints)
                                ++changes;
                }
                return changes;
        }

        bool urgent()
        {
                auto hints = Owned<XWMHints, XFree>{XGetWMHints(m_display.get(), m_window)};
                return hints && (hints->flags & XUrgencyHint);
        }

private:
        DisplayPtr m_display;
        Window m_window;
        Atom m_hints = None;
};

// A window manager learns of the urgency hint from a change of WM_HINTS,
// and setting a hint that is still set changes nothing: the second bell
// must reach it as a change too, with the hint set.
TEST_F(TitleAndBell, EveryBellReachesTheWindowManager)
{
        WindowManagerView manager{window};
        EXPECT_FALSE(manager.urgent());
        // The terminal drops bells that follow each other too closely, so
        // each one rings until it gets through.
        for (int bell = 0; bell < 2; ++bell) {
                EXPECT_TRUE(iterate_until([&] {
                        feed("\007");
                        iterate_pending();
                        return manager.hint_changes() > 0;
                })) << "bell " << bell << " did not change the window's hints";
                EXPECT_TRUE(manager.urgent()) << "bell " << bell;
        }
}

} // namespace
