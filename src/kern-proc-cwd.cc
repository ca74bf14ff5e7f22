// SPDX-License-Identifier: BSD-2-Clause
#include "kern-proc-cwd.hh"

#include <sys/param.h>
#include <sys/sysctl.h>
#include <sys/user.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

std::optional<std::string> kern_proc_cwd(pid_t pid)
{
        int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_CWD, int(pid)};
        struct kinfo_file record;
        std::memset(&record, 0, sizeof record);
        size_t length = sizeof record;
        if (sysctl(name, u_int(std::size(name)), &record, &length, nullptr, 0) != 0)
                return std::nullopt;

        // The kernel may hand the record back packed: cut behind the path's
        // NUL and rounded up, its size in kf_structsize. What counts is what
        // both the answer and the record itself say they hold: a record
        // bigger than the answer was cut short, and one that ends before its
        // path is not the record declared here.
        constexpr auto path_at = offsetof(struct kinfo_file, kf_path);
        if (length <= path_at || length > sizeof record)
                return std::nullopt;
        if (record.kf_structsize <= 0 || size_t(record.kf_structsize) <= path_at ||
            size_t(record.kf_structsize) > length)
                return std::nullopt;
        if (record.kf_fd != KF_FD_TYPE_CWD || record.kf_type != KF_TYPE_VNODE)
                return std::nullopt;

        auto room = std::min(size_t(record.kf_structsize) - path_at, sizeof record.kf_path);
        auto end = static_cast<const char*>(std::memchr(record.kf_path, '\0', room));
        // An empty path: the kernel could not name the directory.
        if (!end || end == record.kf_path)
                return std::nullopt;
        return std::string{record.kf_path, size_t(end - record.kf_path)};
}
