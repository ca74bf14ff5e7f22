// SPDX-License-Identifier: BSD-2-Clause
#include "child-directory.hh"
#include "utils.hh"

#include <sys/stat.h>

#include <cstdlib>

#if defined(HAVE_KERN_PROC_CWD)
#include "kern-proc-cwd.hh"
#endif

// "/etc/passwd/" names no directory: stat() fails with ENOTDIR, yet GIO
// drops the slash and opens the file. Resolving first leaves nothing for a
// later step to reinterpret.
std::optional<std::string> existing_directory(const std::string& path)
{
        // A relative answer would be read against this program's directory.
        if (path.empty() || path.front() != '/')
                return std::nullopt;
        auto resolved = MallocPtr{realpath(path.c_str(), nullptr)};
        struct stat status;
        if (!resolved || stat(resolved.get(), &status) != 0 || !S_ISDIR(status.st_mode))
                return std::nullopt;
        return std::string{resolved.get()};
}

DirectorySources system_directory_sources(
    std::function<std::optional<std::string>()> reported)
{
        DirectorySources sources{std::move(reported), {"/proc", "/compat/linux/proc"}, {}};
#if defined(HAVE_KERN_PROC_CWD)
        sources.kernel = kern_proc_cwd;
#endif
        return sources;
}

std::optional<std::string> child_directory(pid_t pid, bool prefer_report,
                                           const DirectorySources& sources)
{
        auto as_directory = [](std::optional<std::string> const& answer) {
                return answer ? existing_directory(*answer) : std::nullopt;
        };
        if (prefer_report && sources.reported)
                if (auto directory = as_directory(sources.reported()))
                        return directory;
        for (auto const& root : sources.process_file_systems)
                if (auto directory = existing_directory(root + "/" + std::to_string(pid) + "/cwd"))
                        return directory;
        if (sources.kernel)
                return as_directory(sources.kernel(pid));
        return std::nullopt;
}
