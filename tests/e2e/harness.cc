// SPDX-License-Identifier: BSD-2-Clause
#include "harness.hh"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <regex>
#include <stdexcept>

// POSIX has the program declare it; environment_with copies the test's variables from it.
extern char** environ;

TempDir::TempDir()
{
        // g_mkdtemp fills in the XXXXXX in place and creates the directory, so the buffer must be
        // writable.
        std::string templ = std::string{g_get_tmp_dir()} + "/brackenfold-e2e.XXXXXX";
        if (!g_mkdtemp(templ.data()))
                throw std::runtime_error{"cannot create a temporary directory"};
        m_path = templ;
}

TempDir::~TempDir()
{
        // run gets no status pointer, so rm's exit code is not looked at.
        run({"rm", "-rf", m_path});
}

std::string read_file(const std::string& path)
{
        // A file that cannot be opened yields an empty string, not an exception.
        std::ifstream in{path, std::ios::binary};
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
}

void write_file(const std::string& path, const std::string& text, int mode)
{
        {
                // Closing the stream at the block's end flushes the text before chmod sets the
                // mode.
                std::ofstream out{path, std::ios::binary | std::ios::trunc};
                out << text;
        }
        chmod(path.c_str(), mode_t(mode));
}

size_t count(const std::string& text, const std::string& part)
{
        size_t n = 0;
        // The search resumes one past each match, so overlaps count: "aa" in "aaa" gives 2.
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
                ++n;
        return n;
}

// The pointers point into the strings of `words`, which must outlive the result and stay
// unchanged; the final null ends the array for the spawn calls.
static std::vector<char*> c_vector(std::vector<std::string>& words)
{
        std::vector<char*> v;
        for (auto& w : words)
                v.push_back(w.data());
        v.push_back(nullptr);
        return v;
}

std::string take_text(char* text)
{
        // The returned std::string is built before owned frees the text; null gives an empty
        // string.
        auto owned = std::unique_ptr<char, decltype(&g_free)>{text, g_free};
        return owned ? owned.get() : "";
}

// Runs argv synchronously, found on PATH, and returns its standard output; standard error is not
// captured. Throws only when it cannot start; *status gets the exit code, or -1 after a signal.
std::string run(const std::vector<std::string>& argv, int* status)
{
        auto words = argv;
        auto c_argv = c_vector(words);
        char* out = nullptr;
        int wait_status = 0;
        GError* raw_error = nullptr;
        if (!g_spawn_sync(nullptr, c_argv.data(), nullptr, G_SPAWN_SEARCH_PATH,
                          nullptr, nullptr, &out, nullptr, &wait_status, &raw_error)) {
                auto error = std::unique_ptr<GError, decltype(&g_error_free)>{raw_error,
                                                                              g_error_free};
                throw std::runtime_error{"cannot run " + argv[0] + ": " + error->message};
        }
        auto text = take_text(out);
        if (status)
                *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        return text;
}

// The test's environment with `env` added; an empty value removes the
// variable.
static std::vector<std::string> environment_with(const std::map<std::string, std::string>& env)
{
        std::map<std::string, std::string> merged;
        // Split at the first '=', so a value may hold '='.
        for (auto e = environ; *e; ++e) {
                std::string entry = *e;
                auto eq = entry.find('=');
                merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // An empty value removes the variable, as Weston does with WAYLAND_DISPLAY, so none can be
        // set to the empty string here.
        for (auto const& [k, v] : env) {
                if (v.empty())
                        merged.erase(k);
                else
                        merged[k] = v;
        }
        std::vector<std::string> words;
        for (auto const& [k, v] : merged)
                words.push_back(k + "=" + v);
        return words;
}

// Standard input reads /dev/null; standard output and error go, truncated, to files in m_dir that
// out() and err() read. m_dir is initialised before this body runs.
Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& cwd)
{
        auto words = argv;
        auto c_argv = c_vector(words);
        auto env_words = environment_with(env);
        auto c_env = c_vector(env_words);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_dir.file("stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_dir.file("stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // An empty cwd leaves the child in the test's working directory.
        if (!cwd.empty())
                posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        // posix_spawnp returns an error number rather than setting errno, hence strerror(rc).
        auto rc = posix_spawnp(&m_pid, c_argv[0], &actions, nullptr, c_argv.data(),
                               c_env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
                throw std::runtime_error{"cannot run " + argv[0] + ": " + std::strerror(rc)};
}

Process::~Process()
{
        // Killed outright, then waited for up to five seconds, which reaps it.
        if (running()) {
                kill(m_pid, SIGKILL);
                wait_exit(5);
        }
}

bool Process::running()
{
        // Once reaped, the code is in m_status: waitpid cannot report the child again.
        if (m_status)
                return false;
        int status = 0;
        auto rc = waitpid(m_pid, &status, WNOHANG);
        if (rc == 0)
                return true;
        // A signal gives 128 plus its number, as shells report it: SIGKILL gives 137; a waitpid
        // error gives -1.
        if (rc == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status)
                                             : 128 + WTERMSIG(status);
        else
                m_status = -1;
        return false;
}

std::optional<int> Process::wait_exit(double seconds)
{
        // m_status stays empty when `seconds` pass with the child still running.
        wait_until([&] { return !running(); }, seconds);
        return m_status;
}

void Process::send_signal(int signo)
{
        // Only an unreaped child: a reaped one's pid may belong to another process.
        if (running())
                kill(m_pid, signo);
}

void Process::stop(double seconds)
{
        // SIGKILL only if SIGTERM has not ended the child within `seconds`, so this can take twice
        // `seconds`.
        send_signal(SIGTERM);
        if (!wait_exit(seconds))
                send_signal(SIGKILL);
        wait_exit(seconds);
}

std::string Process::out() const
{
        // Read afresh, so it shows what the child has written so far.
        return read_file(m_dir.file("stdout"));
}

std::string Process::err() const
{
        return read_file(m_dir.file("stderr"));
}

static std::vector<std::string> brackenfold_argv(const std::vector<std::string>& args)
{
        // A path, or a name that posix_spawnp finds on PATH.
        auto binary = g_getenv("BRACKENFOLD");
        if (!binary)
                throw std::runtime_error{"BRACKENFOLD is not set"};
        std::vector<std::string> words{binary};
        words.insert(words.end(), args.begin(), args.end());
        return words;
}

Brackenfold::Brackenfold(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& cwd)
    : Process{brackenfold_argv(args), env, cwd}
{
}

unsigned long Brackenfold::wait_for_window(double seconds)
{
        unsigned long window = 0;
        // Returns 0 if the child exits or `seconds` pass first. xdotool exits non-zero when it
        // finds nothing; with several windows stoul reads the first id, stopping at the newline.
        wait_until(
            [&] {
                    if (!running())
                            return true;
                    int status = 0;
                    auto ids = run({"xdotool", "search", "--onlyvisible", "--pid",
                                    std::to_string(pid())},
                                   &status);
                    if (status == 0 && !ids.empty())
                            window = std::stoul(ids);
                    return window != 0;
            },
            seconds);
        return window;
}

// The window a running window manager names on the root window and on
// itself (its root property outlives it); "" without one.
static std::string supporting_wm_check()
{
        // E.g. "0x400001" from "_NET_SUPPORTING_WM_CHECK: window id # 0x400001"; empty when the
        // label is missing.
        auto check = [](const std::string& text) -> std::string {
                const std::string label = "window id # ";
                auto at = text.find(label);
                if (at == std::string::npos)
                        return "";
                at += label.size();
                return text.substr(at, text.find('\n', at) - at);
        };
        auto named = check(run({"xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"}));
        if (named.empty())
                return "";
        // The named window must exist (xprop fails otherwise) and name itself, or the root
        // property is a leftover.
        int status = 0;
        auto own = check(
            run({"xprop", "-id", named, "-notype", "_NET_SUPPORTING_WM_CHECK"}, &status));
        return status == 0 && own == named ? named : "";
}

// What a window manager leaves on the root window when it goes (the
// display is never reset): the tests after it must find no trace of one.
static void remove_wm_root_properties()
{
        std::istringstream lines{run({"xprop", "-root"})};
        for (std::string line; std::getline(lines, line);) {
                // The name ends at the "(" of its type or at ":".
                auto name = line.substr(0, line.find_first_of("(:"));
                if (name.starts_with("_NET_") || name.starts_with("_OB_"))
                        run({"xprop", "-root", "-remove", name});
        }
}

WindowManager::WindowManager()
{
        // Failures here and below go to m_failure; no exception leaves the constructor.
        if (!supporting_wm_check().empty()) {
                m_failure = "another window manager runs on the display";
                return;
        }
        try {
                m_process.emplace(std::vector<std::string>{"openbox", "--sm-disable"});
        } catch (std::exception const& e) {
                m_failure = e.what();
                return;
        }
        // The work area comes last in its start, just before it takes the
        // windows there are and starts to answer requests.
        auto started = [&] {
                return !supporting_wm_check().empty() &&
                       run({"xprop", "-root", "_NET_WORKAREA"}).find(" = ") != std::string::npos;
        };
        // false from wait_until is a timeout; an exit counts as failure even after readiness was
        // seen.
        if (!wait_until([&] { return !m_process->running() || started(); }) ||
            !m_process->running())
                m_failure = "openbox did not start:\n" + m_process->err();
}

WindowManager::~WindowManager()
{
        if (!m_process)
                return;
        // The properties are cleared only once openbox has stopped, so the next check finds no
        // manager.
        m_process->stop();
        remove_wm_root_properties();
}

bool WindowManager::manages(unsigned long window)
{
        // Listed in _NET_CLIENT_LIST, in hex such as 0x1c00003, and framed, with
        // _NET_FRAME_EXTENTS set; false if wait_until gives up first.
        return wait_until([&] {
                auto listed = run({"xprop", "-root", "_NET_CLIENT_LIST"});
                return listed.find(take_text(g_strdup_printf("0x%lx", window))) !=
                           std::string::npos &&
                       xprop(window, {"_NET_FRAME_EXTENTS"}).find(" = ") != std::string::npos;
        });
}

std::string xprop(unsigned long window, const std::vector<std::string>& props)
{
        std::vector<std::string> argv{"xprop", "-id", std::to_string(window)};
        argv.insert(argv.end(), props.begin(), props.end());
        return run(argv);
}

// xprop prints one field a line, e.g.
//     program specified minimum size: 284 by 73
// and nothing for a field that is not set.
SizeHints size_hints(unsigned long window)
{
        SizeHints h;
        auto text = xprop(window, {"WM_NORMAL_HINTS"});
        // Only the first line holding `label` counts: "minimum size: 284 by 73" sets 284 and 73;
        // numbers that do not parse leave the fields as they were.
        auto field = [&](const std::string& label, int& width, int& height) {
                std::istringstream lines{text};
                for (std::string line; std::getline(lines, line);) {
                        auto at = line.find(label);
                        if (at == std::string::npos)
                                continue;
                        int w = -1, ht = -1;
                        if (std::sscanf(line.c_str() + at + label.size(), "%d by %d", &w, &ht) == 2) {
                                width = w;
                                height = ht;
                        }
                        return;
                }
        };
        field("minimum size: ", h.min_width, h.min_height);
        field("resize increment: ", h.inc_width, h.inc_height);
        field("base size: ", h.base_width, h.base_height);
        return h;
}

int labelled_number(const std::string& text, const std::string& label)
{
        // stoi skips leading spaces and stops at the first non-digit: "Width: 804\n" gives 804.
        auto at = text.find(label);
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size()));
}

WindowSize window_size(unsigned long window)
{
        // The X window's own size, without a frame the window manager adds.
        auto info = run({"xwininfo", "-id", std::to_string(window)});
        return {labelled_number(info, "Width: "), labelled_number(info, "Height: ")};
}

void close_window(unsigned long window)
{
        // CLOSE_WINDOW names a helper program from the environment.
        run({g_getenv("CLOSE_WINDOW"), std::to_string(window)});
}

void close_window_through_wm(unsigned long window)
{
        run({g_getenv("CLOSE_WINDOW"), "--through-wm", std::to_string(window)});
}

void set_window_state(unsigned long window, bool add, const std::vector<std::string>& states)
{
        // The WINDOW_STATE helper gets "add" or "remove", the window, then the state names.
        std::vector<std::string> argv{g_getenv("WINDOW_STATE"), add ? "add" : "remove",
                                      std::to_string(window)};
        argv.insert(argv.end(), states.begin(), states.end());
        run(argv);
}

void send_keys(unsigned long window, const std::vector<std::string>& keys)
{
        // --sync waits until the window has the focus; --clearmodifiers lifts held modifiers so
        // they do not combine with the keys.
        run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        run(argv);
}

void type_text(unsigned long window, const std::string& text)
{
        run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        run({"xdotool", "type", "--delay", "5", text});
}

// The x11 backend's screen, in the test's X display.
static constexpr WindowSize output{1600, 1000};

Weston::Weston(Backend backend)
{
        // libwayland expects the runtime directory private to the user.
        chmod(m_runtime.path().c_str(), 0700);
        // The pid keeps the sockets of tests that run at once apart.
        m_socket = "brackenfold-" + std::to_string(getpid());
        // A shell without a panel (whose launchers a stray click would
        // start) and without an input method (whose keyboard could take the
        // focus), that never locks the screen.
        auto config = m_runtime.file("weston.ini");
        write_file(config, "[core]\nidle-time=0\n"
                           "[shell]\npanel-position=none\nlocking=false\n"
                           "[input-method]\npath=\n");
        std::vector<std::string> argv{"weston", "--socket=" + m_socket, "--config=" + config};
        // Both large enough for the window at its first size: GTK makes no
        // window larger than the screen, its shadows included.
        if (backend == Backend::headless)
                argv.insert(argv.end(),
                            {"--backend=headless-backend.so", "--width=1920", "--height=1080"});
        else
                argv.insert(argv.end(), {"--backend=x11-backend.so", "--use-pixman",
                                         "--width=" + std::to_string(output.width),
                                         "--height=" + std::to_string(output.height)});
        try {
                m_process.emplace(argv, std::map<std::string, std::string>{
                                            {"XDG_RUNTIME_DIR", m_runtime.path()},
                                            {"WAYLAND_DISPLAY", ""}});
        } catch (std::exception const& e) {
                m_failure = e.what();
                return;
        }
        auto socket = m_runtime.file(m_socket);
        struct stat st;
        // With the x11 backend, ready only once weston's output window is visible, whose id serves
        // the pointer and keyboard.
        auto started = [&] {
                if (stat(socket.c_str(), &st) != 0)
                        return false;
                if (backend == Backend::headless)
                        return true;
                int status = 0;
                auto ids = run({"xdotool", "search", "--onlyvisible", "--classname", "^weston"},
                               &status);
                if (status == 0 && !ids.empty())
                        m_x_window = std::stoul(ids);
                return m_x_window != 0;
        };
        // As for openbox: an exit counts as failure even after readiness.
        if (!wait_until([&] { return !m_process->running() || started(); }) ||
            !m_process->running())
                m_failure = "weston did not start:\n" + m_process->out() + m_process->err();
}

Weston::~Weston()
{
        if (m_process)
                m_process->stop();
}

// weston's X11 backend follows the X pointer by its moves from where it
// came in: moved there from outside, it is where the X pointer is.
void Weston::point_at(WindowSize where)
{
        if (!m_x_window)
                throw std::runtime_error{"a headless weston has no pointer"};
        auto window = std::to_string(m_x_window);
        // The first move goes 10 pixels past the output's corner, outside weston's window; the
        // second enters it afresh at `where`, e.g. 800, 500 from middle().
        run({"xdotool", "mousemove", "--window", window, std::to_string(output.width + 10),
             std::to_string(output.height + 10), "mousemove", "--window", window,
             std::to_string(where.width), std::to_string(where.height)});
}

// In steps, as a hand moves: GTK starts an interactive resize only once the
// pointer has left the spot it pressed.
void Weston::drag(int dx, int dy)
{
        // Half, then the rest, so odd distances add up: dx 7 moves 3, then 4.
        run({"xdotool", "mousedown", "1", "sleep", "0.2", "mousemove_relative", "--",
             std::to_string(dx / 2), std::to_string(dy / 2), "sleep", "0.2",
             "mousemove_relative", "--", std::to_string(dx - dx / 2),
             std::to_string(dy - dy / 2), "sleep", "0.2", "mouseup", "1"});
}

// Seen here: weston's keyboard sometimes let go of the window just after
// the window got it, with the X focus still on weston, and took no key
// after that; focus that comes to weston anew brings the window's back.
void Weston::refocus()
{
        // -int prints the root's id in decimal for labelled_number; focus goes to the root and
        // back, so weston gets it anew.
        auto root = labelled_number(run({"xwininfo", "-root", "-int"}), "Window id: ");
        run({"xdotool", "windowfocus", "--sync", std::to_string(root)});
        run({"xdotool", "windowfocus", "--sync", std::to_string(m_x_window)});
}

void Weston::click()
{
        // Button 1, wherever the pointer is.
        run({"xdotool", "click", "1"});
}

void Weston::control_wheel(bool up)
{
        run({"xdotool", "windowfocus", "--sync", std::to_string(m_x_window)});
        // Buttons 4 and 5 are the X wheel's up and down, with ctrl held around the click.
        run({"xdotool", "keydown", "ctrl", "click", up ? "4" : "5", "keyup", "ctrl"});
}

WindowSize Weston::middle()
{
        // 800 by 500 for the 1600 by 1000 output.
        return {output.width / 2, output.height / 2};
}

std::string Weston::log() const
{
        // Empty for a weston that could not be started.
        return m_process ? m_process->out() + m_process->err() : "";
}

std::map<std::string, std::string> Weston::client_environment() const
{
        // An empty DISPLAY removes it, so GTK cannot fall back to X11.
        return {{"XDG_RUNTIME_DIR", m_runtime.path()},
                {"WAYLAND_DISPLAY", m_socket},
                {"GDK_BACKEND", "wayland"},
                {"DISPLAY", ""}};
}

void Weston::send_keys(const std::vector<std::string>& keys)
{
        // Keys go to weston's X window, which passes them to the Wayland client with keyboard
        // focus.
        if (!m_x_window)
                throw std::runtime_error{"a headless weston has no keyboard"};
        run({"xdotool", "windowfocus", "--sync", std::to_string(m_x_window)});
        std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        run(argv);
}

// Lines such as
//     [1420037.165]  -> xdg_surface@13.set_window_geometry(26, 23, 804, 570)
// (libwayland 1.22 and later: "{Default Queue}  -> xdg_surface#13.…").
void ProtocolLog::update()
{
        // Groups: 1 interface, 2 id, 3 method; then new id 4 and 5 with an optional second object
        // 6 and 7, as get_xdg_surface names its wl_surface, or two to four integers 8 to 11.
        static const std::regex request{
            R"( -> (\w+)[@#](\d+)\.(\w+)\((?:new id (\w+)[@#](\d+)(?:, (\w+)[@#](\d+))?|(-?\d+), (-?\d+)(?:, (-?\d+), (-?\d+))?)?)"};
        // wl_pointer@12.enter(6, wl_surface@18, 505.00000000, 299.00000000)
        // wl_pointer@12.motion(1880407548, 505.00000000, 299.00000000)
        static const std::regex pointer{
            R"(\] (?:\{[^}]*\} *)?wl_pointer[@#]\d+\.(enter|motion)\(\d+, (?:(\w+)[@#](\d+), )?(-?[\d.]+), (-?[\d.]+)\))"};
        // Reads only what was appended since the last call; m_partial keeps a line without its
        // newline yet for a later call to complete.
        std::ifstream in{m_path, std::ios::binary};
        in.seekg(std::streamoff(m_read));
        std::string text{std::istreambuf_iterator<char>{in}, {}};
        m_read += text.size();
        m_partial += text;
        size_t start = 0;
        // start ends one past the last newline, so the erase below keeps only the unfinished tail.
        for (auto end = m_partial.find('\n'); end != std::string::npos;
             start = end + 1, end = m_partial.find('\n', start)) {
                std::smatch m;
                auto line = m_partial.substr(start, end - start);
                // Pointer groups: 1 enter or motion, 2 and 3 an entered surface, 4 and 5
                // surface-local coordinates; the cheap find spares other lines the regex.
                if (line.find("wl_pointer") != std::string::npos &&
                    std::regex_search(line, m, pointer)) {
                        // Motion is on the surface the pointer last entered.
                        if (m[1] == "enter")
                                m_pointer_in = m[2].str() + "@" + m[3].str() == m_wl_surface;
                        if (m_pointer_in) {
                                // Truncated to whole pixels: 505.75 gives 505.
                                m_pointer = {int(std::stod(m[4])), int(std::stod(m[5]))};
                                ++m_pointer_reports;
                        }
                        continue;
                }
                // Only requests the client sends to xdg_ objects are followed.
                if (line.find(" -> xdg_") == std::string::npos ||
                    !std::regex_search(line, m, request))
                        continue;
                auto object = m[1].str() + "@" + m[2].str();
                auto method = m[3].str();
                // Only the first xdg_surface is followed, with the wl_surface it wraps.
                if (method == "get_xdg_surface" && m_surface.empty()) {
                        m_surface = m[4].str() + "@" + m[5].str();
                        m_wl_surface = m[6].str() + "@" + m[7].str();
                } else if (method == "get_toplevel" && object == m_surface) {
                        // Its set_min_size requests give m_min_size.
                        m_toplevel = m[4].str() + "@" + m[5].str();
                } else if (method == "set_window_geometry" && object == m_surface &&
                           m[11].matched) {
                        // Needs all four numbers (m[11]): an offset such as 26, 23 within the
                        // surface, then a size such as 804 by 570.
                        m_offset = {std::stoi(m[8]), std::stoi(m[9])};
                        m_geometry = {std::stoi(m[10]), std::stoi(m[11])};
                } else if (method == "set_min_size" && object == m_toplevel && m[9].matched) {
                        m_min_size = {std::stoi(m[8]), std::stoi(m[9])};
                }
        }
        m_partial.erase(0, start);
}
