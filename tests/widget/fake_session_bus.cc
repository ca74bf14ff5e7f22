// SPDX-License-Identifier: BSD-2-Clause
#include "fake_session_bus.hh"

#include <glib/gstdio.h>

namespace {

constexpr const char* interfaces = R"(<node>
  <interface name="org.freedesktop.DBus">
    <method name="Hello"><arg type="s" direction="out"/></method>
    <method name="GetNameOwner">
      <arg type="s" direction="in"/><arg type="s" direction="out"/>
    </method>
    <method name="AddMatch"><arg type="s" direction="in"/></method>
    <method name="RemoveMatch"><arg type="s" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.portal.FileTransfer">
    <method name="RetrieveFiles">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="as" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* portal_name = "org.freedesktop.portal.Documents";
// The unique name the bus gives its one client, and the portal's.
constexpr const char* client_name = ":1.1";
constexpr const char* portal_owner = ":1.0";

using NodeInfoPtr = Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

} // namespace

// Starts the server thread and blocks until serve has either started listening or failed. On
// failure, the exception serve stored is rethrown here after the thread is joined and the
// directory removed, so a constructed object always has a running server and an address.
FakeSessionBus::FakeSessionBus(Files files)
    : m_files(std::move(files)), m_dir(g_dir_make_tmp("bus-XXXXXX", nullptr)),
      m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context.get(), false))
{
        if (!m_dir)
                throw std::runtime_error("no directory for the session bus");
        // The thread captures `ready` by reference, which works because serve touches it only
        // once, before `started.get()` returns, and never after.
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, &ready] { serve(ready); });
        try {
                started.get();
        } catch (...) {
                m_thread.join();
                g_rmdir(m_dir.get());
                throw;
        }
}

// The quit is queued into the server thread's own context rather than called from here, so the
// loop stops in its own thread. The join then waits for all of serve's cleanup before the socket
// file and directory are removed.
FakeSessionBus::~FakeSessionBus()
{
        g_main_context_invoke(m_context.get(), +[](gpointer loop) noexcept {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
        }, m_loop.get());
        m_thread.join();
        g_remove((std::string{m_dir.get()} + "/bus").c_str());
        g_rmdir(m_dir.get());
}

// answer appends to m_retrieved on the server thread, so the read takes the same mutex and returns
// a copy.
std::vector<std::string> FakeSessionBus::retrieved_keys() const
{
        std::lock_guard lock{m_mutex};
        return m_retrieved;
}

void FakeSessionBus::serve(std::promise<void>& ready) noexcept
{
        // With m_context as this thread's default, the server's new-connection signal and every
        // connection's method calls are dispatched by the loop run below.
        g_main_context_push_thread_default(m_context.get());
        auto guid = CharPtr{g_dbus_generate_guid()};
        auto listen = std::string{"unix:path="} + m_dir.get() + "/bus";
        Error error;
        auto server = RefPtr<GDBusServer>{g_dbus_server_new_sync(
            listen.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid.get(), nullptr, nullptr, error.out())};
        // The error message travels through the promise, so the constructor throws it.
        if (!server) {
                ready.set_exception(std::make_exception_ptr(std::runtime_error(error.get()->message)));
                g_main_context_pop_thread_default(m_context.get());
                return;
        }
        // m_address is written before set_value, so the constructor sees it once `started.get()`
        // returns.
        m_address = g_dbus_server_get_client_address(server.get());
        g_signal_connect(server.get(), "new-connection", G_CALLBACK(accept), this);
        g_dbus_server_start(server.get());
        ready.set_value();

        // Runs until the destructor's quit is dispatched.
        g_main_loop_run(m_loop.get());

        // Stops accepting first, so no client can be added while the rest are closed and released.
        g_dbus_server_stop(server.get());
        for (auto& client : m_clients)
                g_dbus_connection_close_sync(client.get(), nullptr, nullptr);
        m_clients.clear();
        server.reset();
        // What closing left pending is released before the context goes.
        while (g_main_context_iteration(m_context.get(), false))
                ;
        g_main_context_pop_thread_default(m_context.get());
}

gboolean FakeSessionBus::accept(GDBusServer*, GDBusConnection* connection,
                                FakeSessionBus* self) noexcept
{
        // Every registered object gets `self` as user data, so call can route each method to this
        // bus.
        static const GDBusInterfaceVTable vtable{call, nullptr, nullptr, {}};
        auto info = NodeInfoPtr{g_dbus_node_info_new_for_xml(interfaces, nullptr)};
        // Both interfaces are registered on each new connection, so any client reaches the bus
        // methods and the portal alike.
        for (auto [path, interface] :
             {std::pair{"/org/freedesktop/DBus", "org.freedesktop.DBus"},
              std::pair{"/org/freedesktop/portal/documents", "org.freedesktop.portal.FileTransfer"}})
                g_dbus_connection_register_object(
                    connection, path, g_dbus_node_info_lookup_interface(info.get(), interface),
                    &vtable, self, nullptr, nullptr);
        // Holding a reference keeps the connection alive until serve closes it; returning true
        // claims it.
        self->m_clients.push_back(share_ref(connection));
        return true;
}

void FakeSessionBus::call(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) noexcept
{
        static_cast<FakeSessionBus*>(self)->answer(method, parameters, invocation);
}

void FakeSessionBus::answer(const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation)
{
        auto method_is = [&](const char* name) { return g_strcmp0(method, name) == 0; };
        // Always hands out the same unique name, which fits a bus with a single client.
        if (method_is("Hello")) {
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(s)", client_name));
        } else if (method_is("GetNameOwner")) {
                const char* name = nullptr;
                g_variant_get(parameters, "(&s)", &name);
                // Only portal_name has an owner, so a client sees the portal as present and any
                // other name as absent.
                if (g_strcmp0(name, portal_name) == 0)
                        g_dbus_method_invocation_return_value(
                            invocation, g_variant_new("(s)", portal_owner));
                else
                        g_dbus_method_invocation_return_dbus_error(
                            invocation, "org.freedesktop.DBus.Error.NameHasNoOwner", name);
        } else if (method_is("RetrieveFiles")) {
                const char* key = nullptr;
                // The key is borrowed from `parameters`, and the options dictionary is skipped.
                g_variant_get(parameters, "(&s@a{sv})", &key, nullptr);
                {
                        std::lock_guard lock{m_mutex};
                        // Keys are recorded in call order, duplicates included, even when m_files
                        // has no entry for them.
                        m_retrieved.push_back(key);
                }
                GVariantBuilder files;
                g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
                // An unknown key yields an empty list rather than an error.
                if (auto found = m_files.find(key); found != m_files.end())
                        for (auto& file : found->second)
                                g_variant_builder_add(&files, "s", file.c_str());
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(as)", &files));
        } else if (method_is("AddMatch") || method_is("RemoveMatch")) {
                // Match rules are accepted and ignored, since this bus never emits signals.
                g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        }
}
