/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A stand-in for FreeBSD's <sys/user.h>, so that src/kern-proc-cwd.cc
 * compiles and runs on a system that is not FreeBSD. It declares exactly
 * what that unit takes from the real header, with FreeBSD's values, and
 * nothing more.
 *
 * Written from FreeBSD's documented interface, not from its sources:
 * - struct kinfo_file is the record of one file of a process, as the
 *   kern.proc.filedesc and kern.proc.cwd sysctls give it and procstat -f
 *   shows it. It begins with kf_structsize (the size of the record as the
 *   kernel wrote it), kf_type and kf_fd, and ends with kf_path[PATH_MAX],
 *   PATH_MAX being 1024 on FreeBSD (<sys/syslimits.h>). The whole record is
 *   KINFO_FILE_SIZE, 1392 bytes, so kf_path begins at byte 368; it holds
 *   64-bit members. The members in between (reference count, flags, offset,
 *   the union of per-type details, status, capability rights) are not used
 *   by the unit and are left unnamed here, with the same size and
 *   alignment.
 * - A record may come back packed: cut behind the NUL of kf_path and
 *   rounded up to a multiple of 8 bytes, with kf_structsize saying so.
 * - kf_type KF_TYPE_VNODE, 1: the file is a vnode (a file or a directory).
 * - kf_fd KF_FD_TYPE_CWD, -1: the record is the process's current
 *   directory, not an open descriptor; procstat -f shows it as "cwd".
 * - kf_path is empty when the kernel cannot name the file.
 */
#ifndef BRACKENFOLD_STAND_IN_SYS_USER_H
#define BRACKENFOLD_STAND_IN_SYS_USER_H

#include <sys/types.h>

#define KF_TYPE_VNODE 1
#define KF_FD_TYPE_CWD -1

struct kinfo_file {
        int kf_structsize;
        int kf_type;
        int kf_fd;
        int kf_unnamed_ints_[3];
        int64_t kf_unnamed_rest_[43];
        char kf_path[1024];
};

#endif
