// SPDX-License-Identifier: BSD-2-Clause
// The pure parts of links: the readable form of a link, which links a click
// opens, which OSC 7 reports are trusted, and the arguments handed to an
// open-with program.
#include "terminal-private.hh"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct DisplayCase {
        const char* name;
        const char* uri;
        std::optional<std::string> expected;
};

void PrintTo(DisplayCase const& c, std::ostream* out)
{
        *out << c.name;
}

class DisplayUriTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayUriTest, ShowsTheLinkAsAPersonReadsIt)
{
        EXPECT_EQ(Utils::display_uri(GetParam().uri), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayUriTest,
    testing::Values(
        DisplayCase{"Absent", nullptr, std::nullopt},
        DisplayCase{"Unescaped", "https://example.com/a%20b%2Fc", "https://example.com/a b/c"},
        // An invalid escape keeps the raw text, but the host is still shown
        // in Unicode.
        DisplayCase{"InvalidEscape", "https://xn--bcher-kva.de%zz/x%20y",
                    "https://bücher.de%zz/x%20y"},
        DisplayCase{"NulEscape", "https://xn--bcher-kva.de/a%00b%20c",
                    "https://bücher.de/a%00b%20c"},
        DisplayCase{"CapitalScheme", "HTTPS://xn--bcher-kva.de/a%20b",
                    "HTTPS://xn--bcher-kva.de/a b"},
        DisplayCase{"OtherScheme", "mailto:j%C3%BCrgen@xn--bcher-kva.de",
                    "mailto:jürgen@xn--bcher-kva.de"},
        DisplayCase{"FileScheme", "file:///tmp/xn--bcher-kva.de/a%20b",
                    "file:///tmp/xn--bcher-kva.de/a b"},
        DisplayCase{"PortAndQueryWithoutPath", "http://www.xn--bcher-kva.de:8080?q=%C3%BC",
                    "http://www.bücher.de:8080?q=ü"},
        DisplayCase{"UserPortPathQuery",
                    "ftp://user@www.xn--bcher-kva.de:21/p%20q?x=1#f",
                    "ftp://user@www.bücher.de:21/p q?x=1#f"},
        // The user information sticks to the first label, which is then no
        // longer an encoded one: shown as it is.
        DisplayCase{"UserOnEncodedLabel", "https://user@xn--bcher-kva.de/p",
                    "https://user@xn--bcher-kva.de/p"},
        DisplayCase{"Gopher", "gopher://xn--bcher-kva.de", "gopher://bücher.de"},
        DisplayCase{"Rtmp", "rtmp://xn--bcher-kva.de/live", "rtmp://bücher.de/live"},
        DisplayCase{"PlainHost", "https://example.com:443/", "https://example.com:443/"},
        DisplayCase{"EmptyHost", "http://", "http://"},
        // Escapes that decode to bytes which are not UTF-8: the link as
        // written, so that neither the host conversion nor the tooltip sees
        // invalid text. (GLib's conversion writes an ASCII host in lower case.)
        DisplayCase{"EscapedLeadBytesInHost",
                    "http://%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0%F0/x",
                    "http://%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0%f0/x"},
        DisplayCase{"EscapedInvalidByteInPath", "http://xn--bcher-kva.de/%FF",
                    "http://bücher.de/%FF"},
        DisplayCase{"EscapedInvalidByteOtherScheme", "mailto:%E9t%E9@example.org",
                    "mailto:%E9t%E9@example.org"},
        // Raw bytes that are not UTF-8 become replacement characters.
        DisplayCase{"RawInvalidBytes", "http://ex\xff" "ample.org/a%20b",
                    "http://ex\xef\xbf\xbd" "ample.org/a%20b"},
        // A label whose Unicode form is no UTF-8 stays as written; so does
        // one that would hide a direction override; the others are still
        // converted, each on its own.
        DisplayCase{"LabelDecodingToNonUtf8",
                    "https://a.xn--nxa00q000s00006b.b@attacker.example/login",
                    "https://a.xn--nxa00q000s00006b.b@attacker.example/login"},
        DisplayCase{"NonUtf8LabelBesideIdn",
                    "https://xn--bcher-kva.xn--nxa00q000s00006b.example/",
                    "https://bücher.xn--nxa00q000s00006b.example/"},
        DisplayCase{"DirectionOverrideLabel", "https://xn--abc-4q0a.xn--bcher-kva.de/",
                    "https://xn--abc-4q0a.bücher.de/"},
        // The user information, host and port stay as written: decoded, an
        // escaped "/", "?" or "@" would show another host than the one a
        // click opens (here attacker.example). What follows is decoded.
        // (GLib's conversion writes a label's escapes in lower case.)
        DisplayCase{"EscapedSlashInUserInformation",
                    "https://bank.example%2F@attacker.example/a%20b",
                    "https://bank.example%2F@attacker.example/a b"},
        DisplayCase{"EscapedQuestionMarkInHost",
                    "https://bank.example%3F.attacker.example/",
                    "https://bank.example%3f.attacker.example/"},
        DisplayCase{"EscapedAtInHostOfOtherScheme", "ssh://bank.example%40attacker.example/",
                    "ssh://bank.example%40attacker.example/"},
        // A label whose Unicode form holds an "@" would move the host a
        // person reads (to "r.de" here): shown as written.
        DisplayCase{"EncodedLabelDecodingToAnAt", "ftp://user:pw@www.xn--bch@r-kva.de:21/p",
                    "ftp://user:pw@www.xn--bch@r-kva.de:21/p"},
        // An empty encoded label decodes to nothing: shown as written.
        DisplayCase{"EmptyEncodedLabel", "https://xn--.xn--bcher-kva.de/",
                    "https://xn--.bücher.de/"},
        // Hidden characters are shown escaped, decoded or not, wherever they
        // are: the tooltip reads in the order the link is, on one line.
        DisplayCase{"EscapedRightToLeftOverride", "https://example.com/%E2%80%AEfdp.exe",
                    "https://example.com/%E2%80%AEfdp.exe"},
        DisplayCase{"EscapedLineBreaks",
                    "file:///etc/passwd#%0A%0A%0A%0Ahttps://docs.example.com/manual",
                    "file:///etc/passwd#%0A%0A%0A%0Ahttps://docs.example.com/manual"},
        DisplayCase{"EscapesInCapitals", "https://example.com/%e2%80%aea%0d%c2%85b",
                    "https://example.com/%E2%80%AEa%0D%C2%85b"},
        DisplayCase{"RawControls", "https://example.com/a\tb\x7f\r\nc",
                    "https://example.com/a%09b%7F%0D%0Ac"},
        DisplayCase{"RawOverrideInHost", "https://ex\u202Eample.com/",
                    "https://ex%E2%80%AEample.com/"},
        DisplayCase{"RawIsolateInUserInformation", "https://bank\u2067@example.com/",
                    "https://bank%E2%81%A7@example.com/"},
        DisplayCase{"HiddenCharactersOfAnInvalidEscape", "mailto:%zz\u200F%E2%80%8E",
                    "mailto:%zz%E2%80%8F%E2%80%8E"},
        DisplayCase{"OtherCharactersDecoded", "https://example.com/%C2%A0%D8%9B%E2%80%90%E2%80%B0",
                    "https://example.com/\u00A0\u061B\u2010\u2030"}),
    [](auto const& info) { return std::string{info.param.name}; });

// Each hidden character, decoded or raw, in the escapes of its bytes.
TEST(DisplayUriHidden, EveryHiddenCharacterIsShownEscaped)
{
        auto hidden = std::vector<gunichar>{0x061c, 0x200e, 0x200f, 0x2028, 0x2029};
        for (gunichar c = 1; c < 0x20; ++c)
                hidden.push_back(c);
        for (gunichar c = 0x7f; c <= 0x9f; ++c)
                hidden.push_back(c);
        for (gunichar c = 0x202a; c <= 0x202e; ++c)
                hidden.push_back(c);
        for (gunichar c = 0x2066; c <= 0x2069; ++c)
                hidden.push_back(c);
        for (auto c : hidden) {
                std::array<char, 8> bytes{};
                auto raw = std::string{bytes.data(), size_t(g_unichar_to_utf8(c, bytes.data()))};
                std::string escaped;
                for (unsigned char byte : raw)
                        escaped += CharPtr{g_strdup_printf("%%%02X", byte)}.get();
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
                auto expected = "https://example.com/a" + escaped + "b";
                EXPECT_EQ(Utils::display_uri(("https://example.com/a" + escaped + "b").c_str()),
                          expected);
                EXPECT_EQ(Utils::display_uri(("https://example.com/a" + raw + "b").c_str()),
                          expected);
        }
}

// A new directory of its own, in its resolved form; "" when none is made.
std::string fresh_directory(const char* pattern)
{
        auto made = CharPtr{g_dir_make_tmp(pattern, nullptr)};
        auto resolved = MallocPtr{made ? realpath(made.get(), nullptr) : nullptr};
        return resolved ? resolved.get() : "";
}

struct DirectoryCase {
        const char* name;
        // DIR stands for a fresh directory that holds a directory "a b", a
        // file "file" and links "link" to the one and "file-link" to the
        // other.
        std::string uri;
        GUriFlags flags;
        // Below DIR; nullopt when the report is not believed.
        std::optional<std::string> expected;
};

void PrintTo(DirectoryCase const& c, std::ostream* out)
{
        *out << c.name;
}

class TrustedDirectoryTest : public testing::TestWithParam<DirectoryCase> {
protected:
        void SetUp() override
        {
                m_dir = fresh_directory("osc7-XXXXXX");
                ASSERT_FALSE(m_dir.empty());
                ASSERT_EQ(g_mkdir((m_dir + "/a b").c_str(), 0700), 0);
                ASSERT_TRUE(g_file_set_contents((m_dir + "/file").c_str(), "", 0, nullptr));
                ASSERT_EQ(symlink("a b", (m_dir + "/link").c_str()), 0);
                ASSERT_EQ(symlink("file", (m_dir + "/file-link").c_str()), 0);
        }
        void TearDown() override
        {
                for (auto name : {"/file-link", "/link", "/file"})
                        g_unlink((m_dir + name).c_str());
                g_rmdir((m_dir + "/a b").c_str());
                g_rmdir(m_dir.c_str());
        }

        std::string m_dir;
};

TEST_P(TrustedDirectoryTest, TrustsOnlyExistingDirectoriesOfThisHost)
{
        auto const& c = GetParam();
        auto text = c.uri;
        if (auto at = text.find("DIR"); at != std::string::npos)
                text.replace(at, 3, m_dir);
        Error error;
        auto uri = UriPtr{g_uri_parse(text.c_str(), c.flags, error.out())};
        ASSERT_TRUE(uri) << error.message();
        auto expected = c.expected ? std::optional{m_dir + *c.expected} : std::nullopt;
        EXPECT_EQ(Utils::trusted_directory(uri.get(), "here.example"), expected);
}

constexpr auto encoded = G_URI_FLAGS_ENCODED;
constexpr auto encoded_non_dns = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedDirectoryTest,
    testing::Values(
        DirectoryCase{"ThisHost", "file://here.exampleDIR/a%20b", encoded, "/a b"},
        DirectoryCase{"DecodedByParser", "file://here.exampleDIR/a%20b", G_URI_FLAGS_NONE,
                      "/a b"},
        DirectoryCase{"OtherHost", "file://there.exampleDIR", encoded, std::nullopt},
        DirectoryCase{"LongerHost", "file://here.example.orgDIR", encoded, std::nullopt},
        DirectoryCase{"EmptyHost", "file://DIR", encoded, std::nullopt},
        DirectoryCase{"NulInPath", "file://here.exampleDIR%00x", encoded, std::nullopt},
        DirectoryCase{"EscapedNonDnsHost", "file://here%2EexampleDIR", encoded_non_dns, ""},
        DirectoryCase{"BadEscapedNonDnsHost", "file://here%00exampleDIR", encoded_non_dns,
                      std::nullopt},
        // Only what resolves to an existing directory is believed, and it
        // is handed on resolved.
        DirectoryCase{"DoubledAndTrailingSlashes", "file://here.exampleDIR//a%20b//", encoded,
                      "/a b"},
        DirectoryCase{"DotsResolved", "file://here.exampleDIR/a%20b/./../a%20b/.", encoded,
                      "/a b"},
        DirectoryCase{"LinkToADirectory", "file://here.exampleDIR/link/", encoded, "/a b"},
        DirectoryCase{"AFile", "file://here.exampleDIR/file", encoded, std::nullopt},
        DirectoryCase{"AFileWithATrailingSlash", "file://here.exampleDIR/file/", encoded,
                      std::nullopt},
        DirectoryCase{"AFileWithADot", "file://here.exampleDIR/file/.", encoded, std::nullopt},
        DirectoryCase{"AFileReachedThroughDots", "file://here.exampleDIR/a%20b/../file/",
                      encoded, std::nullopt},
        DirectoryCase{"LinkToAFile", "file://here.exampleDIR/file-link/", encoded,
                      std::nullopt},
        DirectoryCase{"Missing", "file://here.exampleDIR/missing/", encoded, std::nullopt},
        DirectoryCase{"SystemFile", "file://here.example/etc/passwd/", encoded, std::nullopt},
        DirectoryCase{"DoubledSlashFile", "file://here.example//etc//passwd/", encoded,
                      std::nullopt}),
    [](auto const& info) { return std::string{info.param.name}; });

struct ClickCase {
        const char* name;
        // DIR stands for a fresh directory that holds the files of
        // OpensOnClickTest, HOST for this host's name.
        std::string link;
        bool opens;
        // The content type a file's handler is chosen by; none for a web
        // link, whose handler is its scheme's.
        const char* type = nullptr;
};

void PrintTo(ClickCase const& c, std::ostream* out)
{
        *out << c.name;
}

class OpensOnClickTest : public testing::TestWithParam<ClickCase> {
protected:
        void SetUp() override
        {
                m_dir = fresh_directory("click-XXXXXX");
                ASSERT_FALSE(m_dir.empty());
                ASSERT_EQ(g_mkdir((m_dir + "/a dir").c_str(), 0700), 0);
                for (auto [name, text, mode] : files)
                        ASSERT_TRUE(write(name, text, mode)) << name;
                ASSERT_EQ(symlink("setup.exe", (m_dir + "/exe-link").c_str()), 0);
                ASSERT_EQ(symlink("notes.txt", (m_dir + "/notes.desktop").c_str()), 0);
                ASSERT_EQ(symlink("run.sh", (m_dir + "/run-link.txt").c_str()), 0);
                ASSERT_EQ(mkfifo((m_dir + "/fifo").c_str(), 0600), 0);
        }
        void TearDown() override
        {
                for (auto [name, text, mode] : files)
                        g_unlink((m_dir + "/" + name).c_str());
                for (auto name : {"/exe-link", "/notes.desktop", "/run-link.txt", "/fifo"})
                        g_unlink((m_dir + name).c_str());
                g_rmdir((m_dir + "/a dir").c_str());
                g_rmdir(m_dir.c_str());
        }

        bool write(const char* name, const char* text, int mode)
        {
                auto path = m_dir + "/" + name;
                return g_file_set_contents(path.c_str(), text, -1, nullptr) &&
                       g_chmod(path.c_str(), mode) == 0;
        }

        struct File {
                const char* name;
                const char* text;
                int mode;
        };
        // Documents, and files that a click must not hand to their handler:
        // one that may be executed, and kinds that handlers run, by their
        // name or by what they hold.
        static constexpr std::array files{
            File{"notes.txt", "notes\n", 0644},
            File{"page.html", "<html></html>\n", 0644},
            File{"run.sh", "#!/bin/sh\necho hello\n", 0755},
            File{"tool", "notes\n", 0744},
            File{"script", "#!/bin/sh\necho hello\n", 0644},
            File{"setup.exe", "MZ\x90", 0644},
            File{"app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n", 0644},
            File{"APP.DESKTOP", "[Desktop Entry]\nType=Application\nExec=true\n", 0644},
            File{"tool.jar", "PK\x03\x04", 0644},
        };

        std::string m_dir;
};

TEST_P(OpensOnClickTest, OpensOnlyWhatAHandlerShows)
{
        auto text = GetParam().link;
        for (auto [from, to] : {std::pair{"DIR", m_dir}, std::pair{"HOST", std::string{"here.example"}}})
                if (auto at = text.find(from); at != std::string::npos)
                        text.replace(at, std::string_view{from}.size(), to);
        auto target = Utils::opens_on_click(text.c_str(), "here.example");
        ASSERT_EQ(target.has_value(), GetParam().opens) << text;
        if (target)
                EXPECT_EQ(target->content_type, optional_string(GetParam().type)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpensOnClickTest,
    testing::Values(
        // The schemes of the link pattern, in any case.
        ClickCase{"Https", "https://example.com/a?b#c", true},
        ClickCase{"Http", "http://example.com", true},
        ClickCase{"CapitalScheme", "HTTPS://EXAMPLE.COM/", true},
        ClickCase{"Ftp", "ftp://example.com/f", true},
        ClickCase{"Gopher", "gopher://example.com/1", true},
        ClickCase{"Rtmp", "rtmp://example.com/live", true},
        // Any other.
        ClickCase{"JavaScript", "javascript:alert(1)", false},
        ClickCase{"Data", "data:text/html,<script>alert(1)</script>", false},
        ClickCase{"CustomScheme", "x-evil:payload", false},
        ClickCase{"Mailto", "mailto:someone@example.com", false},
        ClickCase{"SchemeWithAPrefix", "httpx://example.com/", false},
        ClickCase{"SchemeInside", "x-evil:https://example.com/", false},
        ClickCase{"NoScheme", "example.com/a", false},
        ClickCase{"Empty", "", false},
        // Documents and directories of this host.
        ClickCase{"Document", "file://HOSTDIR/notes.txt", true, "text/plain"},
        ClickCase{"Page", "file://HOSTDIR/page.html", true, "text/html"},
        ClickCase{"CapitalFileScheme", "FILE://HOSTDIR/notes.txt", true, "text/plain"},
        ClickCase{"Directory", "file://HOSTDIR/a%20dir", true, "inode/directory"},
        ClickCase{"DirectoryWithATrailingSlash", "file://HOSTDIR/a%20dir/", true,
                  "inode/directory"},
        // Another host, or none.
        ClickCase{"NoHost", "file://DIR/notes.txt", false},
        ClickCase{"OtherHost", "file://there.exampleDIR/notes.txt", false},
        ClickCase{"LongerHost", "file://HOST.orgDIR/notes.txt", false},
        ClickCase{"NoAuthority", "file:DIR/notes.txt", false},
        // Anything but the plain form.
        ClickCase{"Fragment", "file://HOSTDIR/notes.txt#x", false},
        ClickCase{"Query", "file://HOSTDIR/notes.txt?x", false},
        ClickCase{"UserInformation", "file://me@HOSTDIR/notes.txt", false},
        ClickCase{"Port", "file://HOST:80DIR/notes.txt", false},
        ClickCase{"NulInPath", "file://HOSTDIR/notes.txt%00", false},
        ClickCase{"Missing", "file://HOSTDIR/missing.txt", false},
        ClickCase{"Fifo", "file://HOSTDIR/fifo", false},
        // Programs, and what a handler runs.
        ClickCase{"ExecutableScript", "file://HOSTDIR/run.sh", false},
        ClickCase{"ExecutableByItsOwnerOnly", "file://HOSTDIR/tool", false},
        ClickCase{"ScriptByItsText", "file://HOSTDIR/script", false},
        ClickCase{"WindowsProgram", "file://HOSTDIR/setup.exe", false},
        ClickCase{"DesktopEntry", "file://HOSTDIR/app.desktop", false},
        ClickCase{"DesktopEntryInCapitals", "file://HOSTDIR/APP.DESKTOP", false},
        ClickCase{"JavaArchive", "file://HOSTDIR/tool.jar", false},
        // A link resolves to what it names; either may be one.
        ClickCase{"LinkToAProgram", "file://HOSTDIR/exe-link", false},
        ClickCase{"LinkNamedAsADesktopEntry", "file://HOSTDIR/notes.desktop", false},
        ClickCase{"LinkNamedAsADocument", "file://HOSTDIR/run-link.txt", false},
        ClickCase{"DotsToAProgram", "file://HOSTDIR/a%20dir/../run.sh", false}),
    [](auto const& info) { return std::string{info.param.name}; });

TEST(OpensOnClick, WithoutAHostNameNoFileOpens)
{
        EXPECT_TRUE(Utils::opens_on_click("https://example.com/", nullptr));
        EXPECT_FALSE(Utils::opens_on_click("file:///etc/hostname", nullptr));
        EXPECT_FALSE(Utils::opens_on_click("file:///", nullptr));
}

TEST(OpenWithArgv, ReplacesOnlyWholePercentArguments)
{
        std::vector<std::string> argv{"prog", "--url=%", "%", "-x", "%", "%%"};
        EXPECT_EQ(open_with_argv(argv, "https://a.example/?q=%25"),
                  (std::vector<std::string>{"prog", "--url=%", "https://a.example/?q=%25",
                                            "-x", "https://a.example/?q=%25", "%%"}));
}

} // namespace
