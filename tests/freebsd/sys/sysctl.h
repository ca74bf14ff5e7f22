/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A stand-in for FreeBSD's <sys/sysctl.h>, so that src/kern-proc-cwd.cc
 * compiles and runs on a system that is not FreeBSD. It declares exactly
 * what that unit takes from the real header, with FreeBSD's values, and
 * nothing more: a name the unit used that FreeBSD does not give would fail
 * to compile here as well.
 *
 * Written from FreeBSD's documented interface, not from its sources:
 * - sysctl(3): the prototype below; 0 on success, otherwise -1 with errno
 *   set; *oldlenp holds the room at oldp on the way in and the bytes stored
 *   on the way out; ENOMEM when the answer does not fit.
 * - sysctl(3), its table of top-level names: CTL_KERN, "kern", is 1.
 * - The kern.proc node, KERN_PROC, is 14; its child kern.proc.cwd,
 *   KERN_PROC_CWD, is 42. kern.proc.cwd takes the process id as the fourth
 *   name and answers one struct kinfo_file (<sys/user.h>) that describes
 *   the process's current directory.
 *
 * The tests define sysctl() themselves (tests/freebsd/fake_sysctl.cc).
 */
#ifndef BRACKENFOLD_STAND_IN_SYS_SYSCTL_H
#define BRACKENFOLD_STAND_IN_SYS_SYSCTL_H

#include <sys/types.h>

#define CTL_KERN 1
#define KERN_PROC 14
#define KERN_PROC_CWD 42

#ifdef __cplusplus
extern "C" {
#endif

int sysctl(const int *name, u_int namelen, void *oldp, size_t *oldlenp,
           const void *newp, size_t newlen);

#ifdef __cplusplus
}
#endif

#endif
