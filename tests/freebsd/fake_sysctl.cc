// SPDX-License-Identifier: BSD-2-Clause
#include "fake_sysctl.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>

// The stand-in of <sys/user.h> has FreeBSD's layout: KINFO_FILE_SIZE bytes,
// the path at the end.
static_assert(sizeof(struct kinfo_file) == 1392);
static_assert(offsetof(struct kinfo_file, kf_path) == 368);

namespace fake_sysctl {
namespace {

struct State {
        pid_t pid = 0;
        int error = ESRCH;
        std::vector<unsigned char> bytes;
        size_t length = 0;
        std::vector<Question> questions;
};

State& state()
{
        static State s;
        return s;
}

} // namespace

size_t packed_size(const std::string& path)
{
        auto size = offsetof(struct kinfo_file, kf_path) + path.size() + 1;
        return (size + 7) / 8 * 8;
}

void answer(pid_t pid, const Record& record)
{
        struct kinfo_file k;
        std::memset(&k, 0, sizeof k);
        k.kf_type = record.type;
        k.kf_fd = record.fd;
        // Whatever the record claims, the path is there in full, and
        // bytes that are no NUL fill the rest: reading on past what the
        // answer holds finds something else than nothing.
        std::memset(k.kf_path, 'X', sizeof k.kf_path - 1);
        std::memcpy(k.kf_path, record.path.data(), std::min(record.path.size(), sizeof k.kf_path));
        if (record.path.size() < sizeof k.kf_path)
                k.kf_path[record.path.size()] = '\0';
        k.kf_structsize = record.structsize.value_or(int(packed_size(record.path)));

        auto& s = state();
        s = State{};
        s.pid = pid;
        s.error = 0;
        s.bytes.assign(reinterpret_cast<unsigned char*>(&k),
                       reinterpret_cast<unsigned char*>(&k) + sizeof k);
        s.length = record.length.value_or(size_t(k.kf_structsize));
}

void fail(pid_t pid, int error)
{
        auto& s = state();
        s = State{};
        s.pid = pid;
        s.error = error;
}

const std::vector<Question>& questions()
{
        return state().questions;
}

} // namespace fake_sysctl

// As FreeBSD's: an unknown name is ENOENT, a new value for kern.proc.cwd is
// refused, an answer that does not fit is ENOMEM.
extern "C" int sysctl(const int* name, u_int namelen, void* oldp, size_t* oldlenp,
                      const void* newp, size_t newlen)
{
        auto& s = fake_sysctl::state();
        s.questions.push_back({std::vector<int>(name, name + namelen),
                               oldlenp ? *oldlenp : 0, oldp != nullptr,
                               newp != nullptr || newlen != 0});
        auto fail_with = [](int error) {
                errno = error;
                return -1;
        };
        if (namelen != 4 || name[0] != CTL_KERN || name[1] != KERN_PROC ||
            name[2] != KERN_PROC_CWD)
                return fail_with(ENOENT);
        if (newp || newlen)
                return fail_with(EPERM);
        if (name[3] != s.pid)
                return fail_with(ESRCH);
        if (s.error)
                return fail_with(s.error);
        if (!oldlenp)
                return fail_with(EINVAL);
        if (oldp) {
                if (*oldlenp < s.bytes.size()) {
                        std::memcpy(oldp, s.bytes.data(), *oldlenp);
                        return fail_with(ENOMEM);
                }
                std::memcpy(oldp, s.bytes.data(), s.bytes.size());
        }
        *oldlenp = s.length;
        return 0;
}
