// SPDX-License-Identifier: BSD-2-Clause
// A sysctl() of the tests' making, for running the FreeBSD unit's real code
// against the stand-in headers: it knows kern.proc.cwd of one process and
// records every question.
#pragma once

#include <sys/types.h>

#include <sys/sysctl.h>
#include <sys/user.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fake_sysctl {

// The record the kernel hands back, and how.
struct Record {
        std::string path;
        int fd = KF_FD_TYPE_CWD;
        int type = KF_TYPE_VNODE;
        // kf_structsize; by default the packed size: the path's NUL rounded
        // up to 8 bytes.
        std::optional<int> structsize{};
        // The length the answer claims; by default kf_structsize. The whole
        // record is written whatever it claims.
        std::optional<size_t> length{};
};

// The packed size of a record of `path`.
size_t packed_size(const std::string& path);

// From now on kern.proc.cwd of `pid` answers `record`; any other process
// is unknown (ESRCH).
void answer(pid_t pid, const Record& record);

// From now on kern.proc.cwd of `pid` fails with `error`.
void fail(pid_t pid, int error);

struct Question {
        std::vector<int> name;
        size_t room;
        bool reads;  // an answer was asked for (oldp given)
        bool writes; // a new value was given
};

// The questions asked since the last answer() or fail().
const std::vector<Question>& questions();

} // namespace fake_sysctl
