// SPDX-License-Identifier: BSD-2-Clause
// Where the directory of the terminal's child is read from, and in what
// order: "Open terminal" and "Open directory" work there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// `path` with every symbolic link, ".", ".." and extra slash resolved, if it
// is absolute and names an existing directory; otherwise nothing.
std::optional<std::string> existing_directory(const std::string& path);

// The places that may know the current directory of a process. Each answer
// is only a candidate: it counts once it resolves to an existing directory.
struct DirectorySources {
        // The shell's own report (OSC 7), if there is one to believe.
        std::function<std::optional<std::string>()> reported;
        // Process file systems, each with a link "PID/cwd" for every process.
        std::vector<std::string> process_file_systems;
        // The kernel's own record, on systems that keep one to ask.
        std::function<std::optional<std::string>(pid_t)> kernel;
};

// The sources of the system the program runs on: /proc, then the Linux
// compatibility layer's /compat/linux/proc, then, on FreeBSD, the kernel's
// record (kern.proc.cwd), which needs no mounted file system.
DirectorySources system_directory_sources(
    std::function<std::optional<std::string>()> reported);

// The directory of process `pid`: the shell's report first when
// `prefer_report` says so, then each process file system in turn, then the
// kernel. The first answer that resolves to an existing directory wins;
// later sources are not asked.
std::optional<std::string> child_directory(pid_t pid, bool prefer_report,
                                           const DirectorySources& sources);
