// SPDX-License-Identifier: BSD-2-Clause
// The kernel's record of a process's directory, as the tests of the source
// order see it. The unit tests link a plain fake (unit/fake_kernel.cc); the
// FreeBSD leg links the real kern.proc.cwd code over a sysctl() the test
// controls (freebsd/sysctl_kernel.cc), so the same cases run through both.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

using KernelSource = std::function<std::optional<std::string>(pid_t)>;

// Has the kernel answer `path` about process `pid` (nothing: it knows no
// such process) and returns the source that asks it.
KernelSource kernel_answering(pid_t pid, std::optional<std::string> path);

// How often the kernel was asked since the last kernel_answering().
int kernel_questions();
