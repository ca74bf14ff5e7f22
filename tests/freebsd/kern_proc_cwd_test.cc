// SPDX-License-Identifier: BSD-2-Clause
// FreeBSD's record of a process's current directory, read through the real
// code against the stand-in headers and a sysctl() that answers as told.
#include "child-directory.hh"
#include "fake_sysctl.hh"
#include "kern-proc-cwd.hh"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using fake_sysctl::Record;

constexpr pid_t pid = 4321;
constexpr size_t path_at = offsetof(struct kinfo_file, kf_path);
constexpr size_t whole = sizeof(struct kinfo_file);
const std::string home = "/usr/home/me";

TEST(KernProcCwd, AsksTheKernelAboutTheProcess)
{
        fake_sysctl::answer(pid, {.path = home});
        EXPECT_EQ(kern_proc_cwd(pid), home);
        ASSERT_EQ(fake_sysctl::questions().size(), 1u);
        auto const& asked = fake_sysctl::questions()[0];
        EXPECT_EQ(asked.name, (std::vector<int>{CTL_KERN, KERN_PROC, KERN_PROC_CWD, pid}));
        EXPECT_TRUE(asked.reads);
        EXPECT_FALSE(asked.writes);
        EXPECT_GE(asked.room, whole) << "room for a whole record";
}

TEST(KernProcCwd, AFailedQuestionGivesNothing)
{
        for (int error : {ESRCH, EPERM, ENOMEM, EINVAL}) {
                fake_sysctl::fail(pid, error);
                EXPECT_EQ(kern_proc_cwd(pid), std::nullopt) << "errno " << error;
        }
        fake_sysctl::answer(pid, {.path = home});
        EXPECT_EQ(kern_proc_cwd(pid + 1), std::nullopt) << "another process";
}

struct RecordCase {
        const char* name;
        Record record;
        std::optional<std::string> expected;
};

void PrintTo(RecordCase const& c, std::ostream* out)
{
        *out << c.name;
}

class KernProcCwdRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(KernProcCwdRecord, TakesThePathOnlyFromAWholeRecordOfTheDirectory)
{
        fake_sysctl::answer(pid, GetParam().record);
        EXPECT_EQ(kern_proc_cwd(pid), GetParam().expected);
}

const std::string longest = "/" + std::string(1022, 'a');
const std::string too_long = "/" + std::string(1023, 'a');

INSTANTIATE_TEST_SUITE_P(
    Records, KernProcCwdRecord,
    testing::Values(
        RecordCase{"Packed", {.path = home}, home},
        RecordCase{"Whole", {.path = home, .structsize = int(whole), .length = whole}, home},
        RecordCase{"LongestPath", {.path = longest, .structsize = int(whole), .length = whole},
                   longest},
        RecordCase{"PathWithoutNul",
                   {.path = too_long, .structsize = int(whole), .length = whole}, std::nullopt},
        // The kernel could not name the directory.
        RecordCase{"EmptyPath", {.path = ""}, std::nullopt},
        // An open descriptor's record, or another kind of file, is not the
        // current directory.
        RecordCase{"ADescriptor", {.path = home, .fd = 3}, std::nullopt},
        RecordCase{"NotAVnode", {.path = home, .type = 2}, std::nullopt},
        // Answers shorter than what they need to hold.
        RecordCase{"AnswerEndsBeforeThePath", {.path = home, .length = path_at}, std::nullopt},
        RecordCase{"AnswerShorterThanTheRecord",
                   {.path = home, .length = fake_sysctl::packed_size(home) - 8}, std::nullopt},
        RecordCase{"AnswerOfTwoBytes", {.path = home, .length = 2}, std::nullopt},
        RecordCase{"AnswerBeyondTheRoom",
                   {.path = home, .structsize = int(whole + 8), .length = whole + 8},
                   std::nullopt},
        // A record whose own size ends before its path's NUL, or before
        // its path, or that has no size.
        RecordCase{"RecordEndsInThePath",
                   {.path = home, .structsize = int(path_at + 4), .length = whole}, std::nullopt},
        RecordCase{"RecordEndsBeforeThePath", {.path = home, .structsize = 8, .length = whole},
                   std::nullopt},
        RecordCase{"NegativeSize", {.path = home, .structsize = -1, .length = whole},
                   std::nullopt}),
    [](auto const& info) { return std::string{info.param.name}; });

// Where no process file system knows the process, as on a FreeBSD desktop,
// the system's sources end with the kernel's record.
TEST(KernProcCwd, IsTheSystemsLastSource)
{
        // No process file system has an entry for this id.
        constexpr pid_t unlisted = 2147483647;
        auto directory = std::filesystem::canonical(std::filesystem::temp_directory_path());
        fake_sysctl::answer(unlisted, {.path = directory.string()});
        EXPECT_EQ(child_directory(unlisted, true, system_directory_sources({})), directory.string());
        EXPECT_EQ(fake_sysctl::questions().size(), 1u);
}

} // namespace
