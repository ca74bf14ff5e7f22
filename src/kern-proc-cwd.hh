// SPDX-License-Identifier: BSD-2-Clause
// FreeBSD's own record of a process's current directory. Built on FreeBSD
// only (src/meson.build).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// The path the kernel records as the current directory of process `pid`
// (the kern.proc.cwd sysctl, the record `procstat -f` shows as "cwd"), as
// the kernel gives it: nothing when the process is gone or not ours, when
// the kernel knows no path for the directory, or when the answer is not a
// whole record of the current directory.
std::optional<std::string> kern_proc_cwd(pid_t pid);
