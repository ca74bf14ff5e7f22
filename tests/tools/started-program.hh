// SPDX-License-Identifier: BSD-2-Clause
// Watching how a program started on request starts: the signal state its
// starter leaves behind, and what tests/tools/record-state says of it.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

// What a program's starter may leave it with, for as long as the object
// lives, in the calling thread: SIGINT and SIGQUIT ignored, as a shell
// leaves a command it runs in the background, and SIGUSR2 blocked. A
// program started from this thread inherits both.
class InheritedSignals {
public:
        InheritedSignals()
        {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigemptyset(&ignore.sa_mask);
                sigaction(SIGINT, &ignore, &m_int);
                sigaction(SIGQUIT, &ignore, &m_quit);
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, SIGUSR2);
                pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
        }
        ~InheritedSignals()
        {
                pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
                sigaction(SIGQUIT, &m_quit, nullptr);
                sigaction(SIGINT, &m_int, nullptr);
        }
        InheritedSignals(InheritedSignals const&) = delete;
        InheritedSignals& operator=(InheritedSignals const&) = delete;

private:
        struct sigaction m_int {};
        struct sigaction m_quit {};
        sigset_t m_mask{};
};

// One line of record-state.
struct StartState {
        pid_t pid = 0, session = 0, group = 0;
        // The signal sets, as bits for signals 1 to 64.
        std::uint64_t ignored = 0, blocked = 0;
        std::string descriptors;

        static std::optional<StartState> parse(const std::string& line)
        {
                StartState state;
                std::istringstream in{line};
                in >> state.pid >> state.session >> state.group >> std::hex >> state.ignored >>
                    state.blocked >> state.descriptors;
                if (!in)
                        return std::nullopt;
                return state;
        }

        // A set without the signals that the C library keeps for itself
        // below SIGRTMIN (glibc's 32 and 33): no program can change them,
        // and glibc's posix_spawn() leaves them ignored in what it starts.
        static std::uint64_t changeable(std::uint64_t set)
        {
#if defined(SIGRTMIN)
                for (int signo = 32; signo < SIGRTMIN; ++signo)
                        set &= ~(std::uint64_t{1} << (signo - 1));
#endif
                return set;
        }
};
