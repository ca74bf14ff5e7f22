// SPDX-License-Identifier: BSD-2-Clause
// A session bus of the test's own, served from a thread of its own, so that
// the main thread may call it synchronously.
#pragma once

#include "utils.hh"

#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Enough of a message bus for GDBus to connect and look a name up (Hello,
// GetNameOwner, AddMatch, RemoveMatch), and GTK's file transfer portal:
// RetrieveFiles hands out the files of a key.
class FakeSessionBus {
public:
        using Files = std::map<std::string, std::vector<std::string>>;

        explicit FakeSessionBus(Files files);
        ~FakeSessionBus();
        FakeSessionBus(const FakeSessionBus&) = delete;
        FakeSessionBus& operator=(const FakeSessionBus&) = delete;

        // The address for DBUS_SESSION_BUS_ADDRESS.
        const std::string& address() const { return m_address; }
        // The keys RetrieveFiles was asked for, in order.
        std::vector<std::string> retrieved_keys() const;

private:
        void serve(std::promise<void>& ready) noexcept;
        static gboolean accept(GDBusServer*, GDBusConnection* connection,
                               FakeSessionBus* self) noexcept;
        static void call(GDBusConnection*, const char* sender, const char* path,
                         const char* interface, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer self) noexcept;
        void answer(const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation);

        Files m_files;
        CharPtr m_dir;
        std::string m_address;
        mutable std::mutex m_mutex;
        std::vector<std::string> m_retrieved;
        Owned<GMainContext, g_main_context_unref> m_context;
        Owned<GMainLoop, g_main_loop_unref> m_loop;
        std::vector<RefPtr<GDBusConnection>> m_clients; // the server thread's own
        std::thread m_thread;
};
