// SPDX-License-Identifier: BSD-2-Clause
// The kernel of the tests of the source order, on the FreeBSD leg: the real
// kern.proc.cwd code, asking the fake sysctl().
#include "fake_sysctl.hh"
#include "kern-proc-cwd.hh"
#include "kernel_source.hh"

#include <cerrno>

KernelSource kernel_answering(pid_t pid, std::optional<std::string> path)
{
        if (path)
                fake_sysctl::answer(pid, {.path = *path});
        else
                fake_sysctl::fail(pid, ESRCH);
        return kern_proc_cwd;
}

int kernel_questions()
{
        return int(fake_sysctl::questions().size());
}
