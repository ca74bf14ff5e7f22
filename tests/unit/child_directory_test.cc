// SPDX-License-Identifier: BSD-2-Clause
// Where the child's directory comes from: the shell's report, the process
// file systems and the kernel's record, in that order, each answer counting
// only once it resolves to an existing directory.
#include "child-directory.hh"
#include "kernel_source.hh"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What a source answers.
enum class Answer {
        none,      // nothing at all
        directory, // an existing directory, by way of a symbolic link
        file,      // a regular file
        missing,   // a path where nothing is
        relative,  // ".": a directory, but only relative to this program's
};

enum class Source { none, reported, proc, compat, kernel };

struct OrderCase {
        const char* name;
        bool prefer_report;
        Answer reported, proc, compat, kernel;
        // Whose directory is the result.
        Source expected;
};

void PrintTo(OrderCase const& c, std::ostream* out)
{
        *out << c.name;
}

constexpr pid_t child_pid = 4321;

// A scratch tree with a directory for each source to name, a file, and two
// process file systems whose "PID/cwd" links each case sets.
class ChildDirectoryTest : public testing::TestWithParam<OrderCase> {
protected:
        void SetUp() override
        {
                auto base = fs::temp_directory_path() / "child-directory-XXXXXX";
                auto name = base.string();
                ASSERT_NE(mkdtemp(name.data()), nullptr);
                m_root = fs::canonical(name);
                for (auto dir : {"reported", "proc", "compat", "kernel"}) {
                        fs::create_directory(m_root / dir);
                        fs::create_directory_symlink(m_root / dir, m_root / (std::string{"to-"} + dir));
                }
                fs::create_directory(m_root / "procfs");
                fs::create_directory(m_root / "compatfs");
                FILE* file = std::fopen((m_root / "file").c_str(), "w");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
        }

        void TearDown() override
        {
                std::error_code ignored;
                fs::remove_all(m_root, ignored);
        }

        // The path a reported or kernel answer names.
        std::optional<std::string> answer(Answer a, const char* own) const
        {
                switch (a) {
                case Answer::none: return std::nullopt;
                // With a trailing slash: resolving drops it.
                case Answer::directory: return (m_root / (std::string{"to-"} + own)).string() + "/";
                case Answer::file: return (m_root / "file").string();
                case Answer::missing: return (m_root / "gone").string();
                case Answer::relative: return ".";
                }
                return std::nullopt;
        }

        // Makes `filesystem`'s cwd link of the child point where `a` says.
        // (A link is absolute or relative to its own directory: a relative
        // answer has no meaning here.)
        void link_cwd(const char* filesystem, Answer a, const char* own)
        {
                ASSERT_NE(a, Answer::relative);
                if (a == Answer::none)
                        return;
                auto process = m_root / filesystem / std::to_string(child_pid);
                fs::create_directory(process);
                auto target = a == Answer::directory ? m_root / own
                              : a == Answer::file    ? m_root / "file"
                                                     : m_root / "gone";
                fs::create_symlink(target, process / "cwd");
        }

        std::optional<std::string> directory_of(Source s) const
        {
                switch (s) {
                case Source::none: return std::nullopt;
                case Source::reported: return (m_root / "reported").string();
                case Source::proc: return (m_root / "proc").string();
                case Source::compat: return (m_root / "compat").string();
                case Source::kernel: return (m_root / "kernel").string();
                }
                return std::nullopt;
        }

        fs::path m_root;
};

TEST_P(ChildDirectoryTest, TakesTheFirstSourceThatNamesADirectory)
{
        auto const& c = GetParam();
        link_cwd("procfs", c.proc, "proc");
        link_cwd("compatfs", c.compat, "compat");
        DirectorySources sources{
            [&] { return answer(c.reported, "reported"); },
            {(m_root / "procfs").string(), (m_root / "compatfs").string()},
            kernel_answering(child_pid, answer(c.kernel, "kernel"))};

        EXPECT_EQ(child_directory(child_pid, c.prefer_report, sources),
                  directory_of(c.expected));
        // The kernel is asked only when no source before it named a directory.
        auto reached_kernel = c.expected == Source::kernel || c.expected == Source::none;
        EXPECT_EQ(kernel_questions(), reached_kernel ? 1 : 0);
}

constexpr auto N = Answer::none;
constexpr auto D = Answer::directory;
constexpr auto F = Answer::file;
constexpr auto M = Answer::missing;
constexpr auto R = Answer::relative;

INSTANTIATE_TEST_SUITE_P(
    Order, ChildDirectoryTest,
    testing::Values(
        OrderCase{"ReportFirst", true, D, D, D, D, Source::reported},
        OrderCase{"ReportNotPreferred", false, D, D, D, D, Source::proc},
        OrderCase{"NoReport", true, N, D, D, D, Source::proc},
        OrderCase{"ReportOfAFile", true, F, D, D, D, Source::proc},
        OrderCase{"ReportOfNothingThere", true, M, D, D, D, Source::proc},
        OrderCase{"RelativeReport", true, R, D, D, D, Source::proc},
        OrderCase{"CompatWithoutProc", true, N, N, D, D, Source::compat},
        OrderCase{"ProcLinksToAFile", true, N, F, D, D, Source::compat},
        OrderCase{"ProcLinksToNothing", true, N, M, D, D, Source::compat},
        OrderCase{"KernelWithoutProcessFileSystems", true, N, N, N, D, Source::kernel},
        OrderCase{"KernelAfterFilesEverywhere", true, F, F, F, D, Source::kernel},
        OrderCase{"KernelWhenTheReportIsNotPreferred", false, D, N, N, D, Source::kernel},
        OrderCase{"KernelNamesAFile", true, N, N, N, F, Source::none},
        OrderCase{"KernelNamesNothingThere", true, N, N, N, M, Source::none},
        OrderCase{"KernelNamesARelativePath", true, N, N, N, R, Source::none},
        OrderCase{"KernelKnowsNoSuchProcess", true, N, N, N, N, Source::none},
        OrderCase{"OnlyAReportNotPreferred", false, D, N, N, N, Source::none}),
    [](auto const& info) { return std::string{info.param.name}; });

// The sources of the system the tests run on find the directory of a real
// process: this one's. On Linux /proc answers; on FreeBSD, without a process
// file system, the kernel's record does.
TEST(SystemDirectorySources, FindTheDirectoryOfThisProcess)
{
        auto sources = system_directory_sources({});
        EXPECT_EQ(sources.process_file_systems,
                  (std::vector<std::string>{"/proc", "/compat/linux/proc"}));
        EXPECT_EQ(child_directory(getpid(), true, sources), fs::canonical(fs::current_path()).string());
}

TEST(SystemDirectorySources, AProcessThatIsGoneHasNoDirectory)
{
        // Above any process id Linux or FreeBSD hands out.
        EXPECT_EQ(child_directory(2147483647, true, system_directory_sources({})), std::nullopt);
}

} // namespace
