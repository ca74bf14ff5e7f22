// SPDX-License-Identifier: BSD-2-Clause
// Starting the programs the user asks for: a new terminal, the open-with
// programs and the desktop's default handlers. Each is found before it
// starts, in this process's own PATH and working directory, and starts on
// its own: in a session of its own, with every signal at its default and
// none blocked, so that a signal meant for this program (a Control+C in the
// shell that started it, a hang-up of its terminal) never reaches it, and
// a signal this program's starter ignored is not ignored there.
#pragma once

#include "utils.hh"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

// The absolute path of the program `name` stands for: a name with a slash
// is taken as it is, any other is looked up in PATH (GLib's "/bin:/usr/bin:."
// when PATH is unset). A relative name or result is taken in this process's
// working directory. Nothing when PATH holds no such program.
std::optional<std::string> find_program(const std::string& name);

// Starts `argv` (the program first, found with find_program) in
// `working_directory`, or this process's when none, and forgets it. A
// program that cannot be found fails with the error GLib gives for it.
bool start_program(const char* working_directory, const std::vector<std::string>& argv,
                   GError** error);

// Opens `uri` with the desktop's default handler for its scheme or, failing
// that, for what it names, as g_app_info_launch_default_for_uri() does, but
// started as start_program() starts a program. With a `content_type`, the
// handler is that type's: the type a file was checked to be.
bool launch_default_handler(const char* uri, GAppLaunchContext* context, GError** error,
                            const std::optional<std::string>& content_type = std::nullopt);
