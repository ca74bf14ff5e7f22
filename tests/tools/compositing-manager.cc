// SPDX-License-Identifier: BSD-2-Clause
// compositing-manager: what a program sees of a compositing manager, and
// nothing more. Takes screen 0's _NET_WM_CM_S0 selection, by which a
// compositing manager announces itself, says "ready" on standard output and
// holds it until it is killed or another manager takes it over. It
// composites nothing: the tests read what a window asks for, not pixels.
#include "selection.hh"

#include <cstdio>

int main()
{
        auto display = XOpenDisplay(nullptr);
        if (!display) {
                std::fprintf(stderr, "compositing-manager: cannot open display\n");
                return 1;
        }
        auto root = DefaultRootWindow(display);
        auto selection = XInternAtom(display, "_NET_WM_CM_S0", False);
        auto manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, selection, manager, CurrentTime);
        if (XGetSelectionOwner(display, selection) != manager) {
                std::fprintf(stderr, "compositing-manager: could not take the selection\n");
                return 1;
        }
        XSync(display, False);
        std::printf("ready\n");
        std::fflush(stdout);

        hold_until_taken(display, selection, manager);
        return 0;
}
