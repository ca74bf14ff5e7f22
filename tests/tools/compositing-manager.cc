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
        ManagerWindow owner;
        if (!open_manager_window("compositing-manager", "_NET_WM_CM_S0", owner))
                return 1;
        auto [display, selection, manager] = owner;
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
