// SPDX-License-Identifier: BSD-2-Clause
#include "launch.hh"

#include <gio/gdesktopappinfo.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// What a started program is given in place of this process's signal state,
// made ready before the fork: between fork and exec only async-signal-safe
// calls may run, and nothing may be allocated or initialised there.
struct ChildState {
        struct sigaction default_action;
        sigset_t no_signals;
        int last_signal;
};

ChildState child_state()
{
        ChildState state{};
        state.default_action.sa_handler = SIG_DFL;
        sigemptyset(&state.default_action.sa_mask);
        sigemptyset(&state.no_signals);
        state.last_signal = 31;
#if defined(NSIG)
        state.last_signal = std::max(state.last_signal, NSIG - 1);
#endif
#if defined(SIGRTMAX)
        state.last_signal = std::max(state.last_signal, int(SIGRTMAX));
#endif
        return state;
}

// Runs in the started program, between fork and exec. Handlers are reset
// by exec anyway; what survives it is an ignored signal and the blocked
// ones. Signals that cannot be changed (SIGKILL, SIGSTOP, those the C
// library keeps for itself) refuse, which leaves them as they must be.
void start_on_its_own(gpointer data) noexcept
{
        auto state = static_cast<const ChildState*>(data);
        setsid();
        for (int signo = 1; signo <= state->last_signal; ++signo)
                sigaction(signo, &state->default_action, nullptr);
        sigprocmask(SIG_SETMASK, &state->no_signals, nullptr);
}

// The handler g_app_info_launch_default_for_uri() would choose, or the one
// of `content_type`.
RefPtr<GAppInfo> default_handler(const char* uri, const std::optional<std::string>& content_type,
                                 GError** error)
{
        if (content_type) {
                if (auto handler = take_ref(g_app_info_get_default_for_type(content_type->c_str(), false)))
                        return handler;
                // GIO's own words for a file no handler takes.
                g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                    g_dgettext("glib20", "No application is registered as handling this file"));
                return nullptr;
        }
        auto scheme = CharPtr{g_uri_parse_scheme(uri)};
        if (scheme && *scheme)
                if (auto handler = take_ref(g_app_info_get_default_for_uri_scheme(scheme.get())))
                        return handler;
        auto file = take_ref(g_file_new_for_uri(uri));
        return take_ref(g_file_query_default_handler(file.get(), nullptr, error));
}

std::string absolute_path(const char* path)
{
        if (g_path_is_absolute(path))
                return path;
        return CharPtr{g_build_filename(CharPtr{g_get_current_dir()}.get(), path, nullptr)}.get();
}

} // namespace

std::optional<std::string> find_program(const std::string& name)
{
        if (name.find('/') != std::string::npos)
                return absolute_path(name.c_str());
        auto found = CharPtr{g_find_program_in_path(name.c_str())};
        if (!found)
                return std::nullopt;
        // GLib makes its answer absolute already; this lookup must stay the
        // only one, whatever directory the program starts in.
        return absolute_path(found.get());
}

bool start_program(const char* working_directory, const std::vector<std::string>& argv,
                   GError** error)
{
        g_return_val_if_fail(!argv.empty(), false);
        // Found here, before the program changes into its directory: a
        // relative entry of PATH ("." or an empty one) would otherwise be
        // looked up there, in a directory that the program in the terminal
        // may have chosen and filled.
        auto program = find_program(argv.front());
        if (!program) {
                // GLib's own words, in its own translation: the message a
                // failed start has always shown.
                g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT,
                            g_dgettext("glib20", "Failed to execute child process “%s” (%s)"),
                            argv.front().c_str(), g_strerror(ENOENT));
                return false;
        }
        // The program sees its name as it was given.
        std::vector<std::string> words{*program};
        words.insert(words.end(), argv.begin(), argv.end());
        auto c_argv = vector_to_argv(words);
        auto state = child_state();
        GPid pid = 0;
        if (!g_spawn_async(working_directory, c_argv.data(), nullptr,
                           G_SPAWN_FILE_AND_ARGV_ZERO, start_on_its_own, &state, &pid, error))
                return false;
        g_spawn_close_pid(pid);
        return true;
}

bool launch_default_handler(const char* uri, GAppLaunchContext* context, GError** error,
                            const std::optional<std::string>& content_type)
{
        g_return_val_if_fail(uri != NULL, false);
        auto handler = default_handler(uri, content_type, error);
        if (!handler)
                return false;
        GList uris{const_cast<char*>(uri), nullptr, nullptr};
        // Every handler on this platform comes from a desktop entry. GLib
        // starts it in this process's working directory (or the one the
        // entry names) with GLib's own PATH lookup, and runs the setup in
        // it. A handler that the entry makes D-Bus activatable is asked to
        // open the URI over the session bus instead: the bus starts it, if
        // it does not run yet, outside this process's session and signal
        // state, and the setup has no process to run in.
        if (G_IS_DESKTOP_APP_INFO(handler.get())) {
                auto state = child_state();
                return g_desktop_app_info_launch_uris_as_manager(
                    G_DESKTOP_APP_INFO(handler.get()), &uris, context, G_SPAWN_SEARCH_PATH,
                    start_on_its_own, &state, nullptr, nullptr, error);
        }
        return g_app_info_launch_uris(handler.get(), &uris, context, error);
}
