// SPDX-License-Identifier: BSD-2-Clause
// Finding and starting the programs the user asks for: looked up in this
// process's PATH and working directory, never in the directory they start
// in, and started on their own.
#include "launch.hh"
#include "../tools/started-program.hh"

#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

void write_file(const std::string& path, const std::string& text, int mode)
{
        std::ofstream{path, std::ios::binary | std::ios::trunc} << text;
        g_chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path)
{
        std::ifstream in{path, std::ios::binary};
        return {std::istreambuf_iterator<char>{in}, {}};
}

std::string real_path(const std::string& path)
{
        auto resolved = MallocPtr{realpath(path.c_str(), nullptr)};
        return resolved ? resolved.get() : "";
}

// Waits until the file at `path` holds a whole line.
std::string wait_for_line(const std::string& path)
{
        std::string text;
        for (int i = 0; i < 500 && !text.ends_with('\n'); ++i) {
                g_usleep(20000);
                text = read_file(path);
        }
        return text;
}

// A scratch tree, and this process working in its "work" directory with
// PATH as a case sets it. Each "prog" appends its directory's name to the
// file "started":
//   work/prog, work/bin/prog, other/prog, evil/prog: executables
//   work/data: a file nobody may run; work/folder: a directory
class ProgramTest : public testing::Test {
protected:
        void SetUp() override
        {
                auto made = CharPtr{g_dir_make_tmp("programs-XXXXXX", nullptr)};
                ASSERT_TRUE(made);
                m_root = real_path(made.get());
                for (auto dir : {"/work", "/work/bin", "/work/folder", "/other", "/evil"})
                        ASSERT_EQ(g_mkdir((m_root + dir).c_str(), 0700), 0);
                for (auto dir : {"/work", "/work/bin", "/other", "/evil"})
                        write_file(m_root + dir + "/prog",
                                   "#!/bin/sh\necho " + std::string{dir + 1} + " >> '" +
                                       started() + "'\n",
                                   0755);
                write_file(m_root + "/work/data", "#!/bin/sh\n", 0644);
                m_saved_cwd = CharPtr{g_get_current_dir()}.get();
                ASSERT_EQ(chdir(work().c_str()), 0);
        }

        void TearDown() override
        {
                EXPECT_EQ(chdir(m_saved_cwd.c_str()), 0);
                if (m_saved_path)
                        g_setenv("PATH", m_saved_path->c_str(), true);
                else
                        g_unsetenv("PATH");
                for (auto file : {"/work/prog", "/work/bin/prog", "/other/prog", "/evil/prog",
                                  "/work/data", "/started"})
                        g_unlink((m_root + file).c_str());
                for (auto dir : {"/work/bin", "/work/folder", "/work", "/other", "/evil", ""})
                        g_rmdir((m_root + dir).c_str());
        }

        // WORK, OTHER and EVIL in `text` stand for those directories.
        std::string expand(std::string text) const
        {
                using namespace std::string_view_literals;
                constexpr std::array names{std::pair{"WORK"sv, "/work"sv},
                                           std::pair{"OTHER"sv, "/other"sv},
                                           std::pair{"EVIL"sv, "/evil"sv}};
                for (auto [name, dir] : names) {
                        auto replacement = m_root + std::string{dir};
                        for (auto at = text.find(name); at != std::string::npos;
                             at = text.find(name, at + replacement.size()))
                                text.replace(at, name.size(), replacement);
                }
                return text;
        }

        void set_path(const std::optional<std::string>& path)
        {
                if (path)
                        g_setenv("PATH", expand(*path).c_str(), true);
                else
                        g_unsetenv("PATH");
        }

        std::string work() const { return m_root + "/work"; }
        std::string started() const { return m_root + "/started"; }

        std::string m_root;

private:
        std::string m_saved_cwd;
        std::optional<std::string> m_saved_path = optional_string(g_getenv("PATH"));
};

struct FindCase {
        const char* name;
        const char* program;
        // PATH, with the directories' names; nullopt unsets it.
        std::optional<std::string> path;
        // The program found, with the directories' names.
        std::optional<std::string> found;
};

void PrintTo(FindCase const& c, std::ostream* out)
{
        *out << c.name;
}

class FindProgramTest : public ProgramTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindProgramTest, FindsTheProgramByAnAbsolutePath)
{
        auto const& c = GetParam();
        set_path(c.path);
        auto found = find_program(expand(c.program));
        if (!c.found) {
                EXPECT_EQ(found, std::nullopt);
                return;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(g_path_is_absolute(found->c_str())) << *found;
        EXPECT_EQ(real_path(*found), expand(*c.found));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindProgramTest,
    testing::Values(
        // GLib's own fallback when PATH is unset ends in ".".
        FindCase{"PathUnset", "prog", std::nullopt, "WORK/prog"},
        FindCase{"DotEntry", "prog", ".:/usr/bin:/bin", "WORK/prog"},
        FindCase{"EmptyEntryAtTheEnd", "prog", "/usr/bin:/bin:", "WORK/prog"},
        FindCase{"EmptyEntryAtTheStart", "prog", ":/usr/bin:/bin", "WORK/prog"},
        FindCase{"RelativeEntry", "prog", "bin:/usr/bin", "WORK/bin/prog"},
        FindCase{"AbsoluteEntryFirst", "prog", "OTHER:.", "OTHER/prog"},
        FindCase{"NowhereOnPath", "prog", "/usr/bin:/bin", std::nullopt},
        FindCase{"NotExecutable", "data", ".", std::nullopt},
        FindCase{"ADirectory", "folder", ".", std::nullopt},
        FindCase{"NameWithASlash", "bin/prog", "OTHER", "WORK/bin/prog"},
        FindCase{"AbsoluteName", "EVIL/prog", "OTHER", "EVIL/prog"}),
    [](auto const& info) { return std::string{info.param.name}; });

// The lookup happens here, not in the directory the program starts in,
// whatever PATH holds: that directory may be one the program in the
// terminal chose and filled.
TEST_F(ProgramTest, StartsTheProgramOfThisDirectoryInAnother)
{
        for (auto path : {std::optional<std::string>{}, std::optional<std::string>{"."},
                          std::optional<std::string>{"/usr/bin:/bin:"}}) {
                SCOPED_TRACE(path.value_or("unset"));
                g_unlink(started().c_str());
                set_path(path);
                Error error;
                ASSERT_TRUE(start_program(expand("EVIL").c_str(), {"prog"}, error.out()))
                    << error.message();
                EXPECT_EQ(wait_for_line(started()), "work\n");
        }
}

TEST_F(ProgramTest, AProgramNotFoundFailsAsGLibSays)
{
        set_path("/usr/bin:/bin");
        Error error;
        EXPECT_FALSE(start_program(nullptr, {"prog", "a"}, error.out()));
        EXPECT_TRUE(error.matches(G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT));
        EXPECT_STREQ(error.message(),
                     "Failed to execute child process \u201cprog\u201d (No such file or directory)");
        EXPECT_EQ(read_file(started()), "");
}

TEST_F(ProgramTest, AStartedProgramHasASessionAndSignalsOfItsOwn)
{
        auto srcdir = g_getenv("TEST_SRCDIR");
        ASSERT_TRUE(srcdir) << "TEST_SRCDIR names the tests' sources";
        auto state = m_root + "/state";
        {
                InheritedSignals inherited;
                Error error;
                ASSERT_TRUE(start_program(
                    nullptr, {std::string{srcdir} + "/tools/record-state", state}, error.out()))
                    << error.message();
        }
        auto started = StartState::parse(wait_for_line(state));
        g_unlink(state.c_str());
        ASSERT_TRUE(started);
        EXPECT_EQ(started->session, started->pid);
        EXPECT_EQ(started->group, started->pid);
        EXPECT_NE(started->session, getsid(0));
        EXPECT_EQ(StartState::changeable(started->ignored), 0u);
        EXPECT_EQ(started->blocked, 0u);
        EXPECT_EQ(started->descriptors, "-");
}

// A click checks what a local file is, and hands it to the handler of the
// type it checked: a file swapped for another kind meanwhile still goes to
// the handler of what was checked. Without a type the handler is the one
// GIO chooses for the file as it is then.
TEST(DefaultHandler, IsTheOneOfTheTypeChecked)
{
        auto made = CharPtr{g_dir_make_tmp("handlers-XXXXXX", nullptr)};
        ASSERT_TRUE(made);
        std::string dir = made.get();
        auto data = g_getenv("XDG_DATA_HOME"), config = g_getenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(data && config) << "the tests run with XDG directories of their own";
        auto applications = std::string{data} + "/applications";
        g_mkdir_with_parents(applications.c_str(), 0700);
        g_mkdir_with_parents(config, 0700);
        // Each handler records what it is given.
        for (auto [name, type] : {std::pair{"viewer", "text/plain"}, {"runner", "text/html"}}) {
                auto program = dir + "/" + name;
                write_file(program,
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + program + "-got'\n", 0755);
                write_file(applications + "/brackenfold-test-" + name + ".desktop",
                           "[Desktop Entry]\nType=Application\nName=" + std::string{name} +
                               "\nExec=" + program + " %u\nMimeType=" + type + ";\n",
                           0644);
        }
        auto mimeapps = std::string{config} + "/mimeapps.list";
        write_file(mimeapps,
                   "[Default Applications]\ntext/plain=brackenfold-test-viewer.desktop\n"
                   "text/html=brackenfold-test-runner.desktop\n",
                   0644);
        auto page = dir + "/page.html";
        write_file(page, "<html></html>\n", 0644);
        auto uri = std::string{CharPtr{g_filename_to_uri(page.c_str(), nullptr, nullptr)}.get()};

        Error error;
        EXPECT_TRUE(launch_default_handler(uri.c_str(), nullptr, error.out(), "text/plain"))
            << error.message();
        // GIO hands a local file over by its path.
        EXPECT_EQ(wait_for_line(dir + "/viewer-got"), page + "\n");
        EXPECT_TRUE(launch_default_handler(uri.c_str(), nullptr, error.out())) << error.message();
        EXPECT_EQ(wait_for_line(dir + "/runner-got"), page + "\n");
        EXPECT_EQ(read_file(dir + "/viewer-got"), page + "\n") << "the viewer was started twice";

        EXPECT_FALSE(launch_default_handler(uri.c_str(), nullptr, error.out(),
                                            "application/x-brackenfold-nothing"));
        EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED));
        EXPECT_STREQ(error.message(), "No application is registered as handling this file");

        for (auto name : {"viewer", "runner"}) {
                g_unlink((applications + "/brackenfold-test-" + name + ".desktop").c_str());
                for (auto suffix : {"", "-got"})
                        g_unlink((dir + "/" + name + suffix).c_str());
        }
        g_unlink(mimeapps.c_str());
        g_unlink(page.c_str());
        g_rmdir(dir.c_str());
}

} // namespace
