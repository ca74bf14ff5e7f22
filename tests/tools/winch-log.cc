// SPDX-License-Identifier: BSD-2-Clause
// winch-log FILE: run in a terminal, appends the terminal's size ("rows
// columns") to FILE when it starts and again at every SIGWINCH, one line
// each: every grid a program in the terminal is told of. The signal is
// taken synchronously and the size read at once, so two resizes in quick
// succession make two lines, each with its own grid.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

static bool log_size(int tty, int log)
{
        winsize size{};
        if (ioctl(tty, TIOCGWINSZ, &size) != 0)
                return false;
        auto line = std::to_string(size.ws_row) + " " + std::to_string(size.ws_col) + "\n";
        return write(log, line.data(), line.size()) == ssize_t(line.size());
}

int main(int argc, char** argv)
{
        if (argc != 2) {
                std::fprintf(stderr, "usage: winch-log FILE\n");
                return 2;
        }
        sigset_t winch;
        sigemptyset(&winch);
        sigaddset(&winch, SIGWINCH);
        sigprocmask(SIG_BLOCK, &winch, nullptr);
        auto tty = open("/dev/tty", O_RDONLY | O_NOCTTY);
        auto log = open(argv[1], O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (tty < 0 || log < 0 || !log_size(tty, log)) {
                std::perror("winch-log");
                return 1;
        }
        for (;;) {
                int signo = 0;
                if (sigwait(&winch, &signo) != 0 || !log_size(tty, log)) {
                        std::perror("winch-log");
                        return 1;
                }
        }
}
