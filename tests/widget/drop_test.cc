// SPDX-License-Identifier: BSD-2-Clause
// Drops on the terminal: files pasted as quoted paths, text unchanged, and
// the drop targets a drag is taken by, from a file manager or through GTK's
// file transfer portal.
#include "fake_session_bus.hh"
#include "input_fixture.hh"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SelectionPtr = Owned<GtkSelectionData, gtk_selection_data_free>;

// A selection as a drop delivers it. GTK has no public way to make one, so
// it comes through a private selection this process owns.
struct Offer {
        std::vector<std::string> uris;
        std::string text;
        // What a source hands over through GTK's file transfer portal: the
        // key under which the portal keeps its files.
        std::string portal_key = {};
};

void offer_data(GtkClipboard*, GtkSelectionData* data, guint info, gpointer offer) noexcept
{
        auto o = static_cast<Offer*>(offer);
        if (info == 2) {
                gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                       reinterpret_cast<const guchar*>(o->portal_key.data()),
                                       int(o->portal_key.size()));
        } else if (info == 1) {
                std::vector<char*> uris;
                for (auto& uri : o->uris)
                        uris.push_back(uri.data());
                uris.push_back(nullptr);
                gtk_selection_data_set_uris(data, uris.data());
        } else {
                gtk_selection_data_set_text(data, o->text.data(), int(o->text.size()));
        }
}

SelectionPtr dropped(Offer& offer, const char* target)
{
        auto clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("BRACKENFOLD_DROP"));
        const GtkTargetEntry targets[] = {
            {const_cast<char*>("UTF8_STRING"), 0, 0},
            {const_cast<char*>("text/uri-list"), 0, 1},
            {const_cast<char*>("application/vnd.portal.filetransfer"), 0, 2}};
        gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), offer_data,
                                    nullptr, &offer);
        auto data = SelectionPtr{
            gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, false))};
        gtk_clipboard_clear(clipboard);
        return data;
}

struct Taken {
        std::string target;
        guint info;
        bool operator==(const Taken&) const = default;
};

void PrintTo(const Taken& taken, std::ostream* out)
{
        *out << taken.target << " (info " << taken.info << ")";
}

void drop(Terminal* terminal, GtkSelectionData* data, guint info)
{
        g_signal_emit_by_name(terminal->vte, "drag-data-received", nullptr, 1, 1, data,
                              info, guint(GDK_CURRENT_TIME));
}

// One selection dropped: what it offers, the target it is asked for, and
// the info GTK hands the terminal with it (1 for a URI list, 0 for text,
// anything else a target the terminal does not know).
struct Dropped {
        Offer offer;
        const char* target;
        guint info;
};

struct DropCase {
        const char* name;
        std::vector<Dropped> drops;
        std::string pasted;
};

class Drops : public InputTest, public testing::WithParamInterface<DropCase> {};

TEST_P(Drops, PasteWhatTheShellExpects)
{
        for (auto d : GetParam().drops) {
                auto data = dropped(d.offer, d.target);
                ASSERT_TRUE(data) << d.target;
                drop(terminal, data.get(), d.info);
        }
        EXPECT_TRUE(received(GetParam().pasted));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drops,
    testing::Values(
        DropCase{"FilesAsQuotedPaths",
                 {{{{"file:///tmp/a%20b", "", "https://example.org/x?y=1", "file:///tmp/it's"}, ""},
                   "text/uri-list", 1}},
                 "'/tmp/a b' https://example.org/x?y=1 '/tmp/it'\\''s'"},
        // The shell must get the very bytes of the name, or it names
        // another file; the text dropped after it shows where it ends.
        DropCase{"NonUtf8NameByteForByte",
                 {{{{"file:///tmp/%FF%FEx"}, ""}, "text/uri-list", 1},
                  {{{}, "|"}, "UTF8_STRING", 0}},
                 "'/tmp/\xff\xfex'|"},
        DropCase{"TextUnchanged", {{{{}, " two\twords "}, "UTF8_STRING", 0}}, " two\twords "},
        // A URI drop without a list pastes the empty text; an unknown
        // target pastes nothing. The text dropped last shows nothing came
        // before it.
        DropCase{"WithoutUrisOrOfUnknownKindNothing",
                 {{{{}, "plain"}, "UTF8_STRING", 1},
                  {{{}, "plain"}, "UTF8_STRING", 2},
                  {{{"", ""}, ""}, "text/uri-list", 1},
                  {{{}, "plain"}, "UTF8_STRING", 0}},
                 "plain"}),
    [](auto const& info) { return std::string{info.param.name}; });

// A drag over the terminal, from a source that offers `offered`.
class Drag {
public:
        Drag(Terminal* terminal, const std::vector<const char*>& offered) : m_terminal(terminal)
        {
                GList* targets = nullptr;
                for (auto target : offered)
                        targets = g_list_append(targets, gdk_atom_intern(target, false));
                m_context = RefPtr<GdkDragContext>{
                    gdk_drag_begin(gtk_widget_get_window(vte()), targets)};
                g_list_free(targets);
                if (!m_context)
                        throw std::runtime_error("no drag");
        }
        ~Drag() { gdk_drag_abort(m_context.get(), GDK_CURRENT_TIME); }
        Drag(const Drag&) = delete;
        Drag& operator=(const Drag&) = delete;

        // The target the terminal would take the drop by, and its info.
        std::optional<Taken> target() const
        {
                auto chosen = gtk_drag_dest_find_target(vte(), m_context.get(), nullptr);
                guint info = 99;
                if (chosen == GDK_NONE ||
                    !gtk_target_list_find(gtk_drag_dest_get_target_list(vte()), chosen, &info))
                        return std::nullopt;
                return Taken{CharPtr{gdk_atom_name(chosen)}.get(), info};
        }

        // The pointer moves on with the drag, over the terminal.
        void move()
        {
                gboolean handled = false;
                g_signal_emit_by_name(vte(), "drag-motion", m_context.get(), 10, 10,
                                      guint(GDK_CURRENT_TIME), &handled);
        }

private:
        GtkWidget* vte() const { return GTK_WIDGET(m_terminal->vte); }

        Terminal* m_terminal;
        RefPtr<GdkDragContext> m_context;
};

// GTK takes the first of the terminal's targets that the source offers, so a
// file manager offering the files both as a URI list and as text must have
// them pasted as quoted paths.
struct OfferedTargets {
        const char* name;
        std::vector<const char*> offered;
        const char* chosen;  // nullptr: the drop is refused
        guint info;
};

class DropTargets : public InputTest, public testing::WithParamInterface<OfferedTargets> {};

TEST_P(DropTargets, FilesWinOverTheirTextForm)
{
        auto const& c = GetParam();
        Drag drag{terminal, c.offered};
        auto expected = c.chosen ? std::optional{Taken{c.chosen, c.info}} : std::nullopt;
        EXPECT_EQ(drag.target(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, DropTargets,
    testing::Values(
        OfferedTargets{"FilesAsUrisThenText",
                       {"text/uri-list", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"},
                       "text/uri-list", 1},
        OfferedTargets{"FilesAsTextThenUris",
                       {"UTF8_STRING", "text/plain", "text/uri-list"}, "text/uri-list", 1},
        OfferedTargets{"OnlyUris", {"text/uri-list"}, "text/uri-list", 1},
        OfferedTargets{"OnlyText", {"text/plain", "UTF8_STRING"}, "UTF8_STRING", 0},
        OfferedTargets{"NothingWeTake", {"image/png"}, nullptr, 0},
        // Without a file transfer portal on the session bus (these tests
        // have no bus; PortalDropTest has one).
        OfferedTargets{"FilesOnlyThroughThePortal",
                       {"application/vnd.portal.filetransfer", "application/vnd.portal.files"},
                       nullptr, 0}),
    [](auto const& info) { return std::string{info.param.name}; });

// --- Files through GTK's file transfer portal ---------------------------------

constexpr const char* portal_transfer = "application/vnd.portal.filetransfer";
constexpr const char* portal_files = "application/vnd.portal.files";

// GTK asks the session bus for its file transfer portal once in a process,
// when the first terminal's drop targets are made: this test runs in a
// process of its own (tests/meson.build), with a bus of its own that is
// there before its terminal.
class PortalDropTest : public InputTest {
protected:
        void SetUp() override
        {
                // The class exists from the first terminal on.
                if (g_type_class_peek(terminal_get_type()))
                        GTEST_SKIP() << "a terminal was built in this process before: "
                                        "GTK has asked for its portal already";
                bus.emplace(FakeSessionBus::Files{{"key-1", {"/tmp/a b", "/tmp/it's"}}});
                if (auto address = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
                        saved_address = address;
                g_setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), true);
                InputTest::SetUp();
        }

        void TearDown() override
        {
                if (bus) {
                        // The bus goes with the test; the program need not.
                        auto connection = RefPtr<GDBusConnection>{
                            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
                        if (connection)
                                g_dbus_connection_set_exit_on_close(connection.get(), false);
                }
                InputTest::TearDown();
                bus.reset();
                if (saved_address)
                        g_setenv("DBUS_SESSION_BUS_ADDRESS", saved_address->c_str(), true);
        }

        std::optional<FakeSessionBus> bus;
        std::optional<std::string> saved_address;
};

// A drag that offers files through the portal only is taken, and the files
// GTK gets from the portal are pasted as quoted paths; a file manager's
// drag still gives its URI list.
TEST_F(PortalDropTest, FilesOfferedOnlyThroughThePortalArePasted)
{
        {
                Drag drag{terminal, {"UTF8_STRING", portal_transfer, "text/uri-list"}};
                EXPECT_EQ(drag.target(), (Taken{"text/uri-list", 1}));
        }
        Drag drag{terminal, {portal_transfer, portal_files}};
        EXPECT_EQ(drag.target(), (Taken{portal_transfer, 1}));

        Offer offer{{}, "", "key-1"};
        auto data = dropped(offer, portal_transfer);
        ASSERT_TRUE(data);
        drop(terminal, data.get(), 1);
        EXPECT_TRUE(received("'/tmp/a b' '/tmp/it'\\''s'"));
        EXPECT_EQ(bus->retrieved_keys(), std::vector<std::string>{"key-1"});
}

} // namespace
