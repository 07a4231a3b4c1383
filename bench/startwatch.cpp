// SPDX-License-Identifier: GPL-3.0-or-later
// startwatch: how long programs take from being started to having a window on the screen.
//   startwatch [--runs N] [--pause MS] [--log FILE] NAME=COMMAND ...
//   startwatch --map-window
// Each run spawns COMMAND (split at blanks, no quoting) and waits for the X server's
// MapNotify of the first top-level window that is not override-redirect; the program is
// then killed (SIGKILL, so its CPU time stops at the map) and reaped before the next
// one starts. Medians of the wall time and of the CPU time (all threads, user + system). Runs are interleaved (every
// program once, then every program again) so a busy moment of the machine hits all
// alike, after one untimed round. The first NAME is the reference the ratios are taken
// against.
// --log appends "NAME PID SPAWN MAP" per timed run, the two times in CLOCK_MONOTONIC
// seconds, so a profile taken with `perf record -k CLOCK_MONOTONIC` can be cut to the
// stretch before the window was mapped.
// --map-window is the floor: a bare X client that maps one window, so its time is what
// exec, linking libxcb, connecting and this watcher's own event delivery cost together.
// Meant for a private X server without a window manager (tests/e2e/with-xvfb.sh): with
// one, the top-level's MapNotify goes to the manager's frame instead of the root.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> ms, cpu;
    int failures = 0;
};

struct Start {
    double ms = -1, cpu = -1;
};

int MapWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);
    // Stays until the watcher's SIGTERM, like the real programs.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
    return 0;
}

std::string LoadAverage() {
    char buf[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    const std::size_t cut = s.find(' ', s.find(' ', s.find(' ') + 1) + 1); // the three averages
    return s.substr(0, cut);
}

double Monotonic(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Killed outright, so its CPU time is what it used up to the map (and the few
// microseconds until the signal lands), not its orderly shutdown. Milliseconds of CPU,
// all threads, user and system.
double Kill(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// One start: milliseconds from spawn to MapNotify (-1 when there was none) and the CPU
// time it took.
Start Once(xcb_connection_t* c, const Program& p, FILE* log) {
    // Anything left from the previous program (its unmap and destroy) is not ours.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    std::vector<char*> args;
    for (const auto& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        std::fprintf(stderr, "startwatch: cannot start %s: %s\n", args[0], std::strerror(rc));
        return {};
    }
    const int fd = xcb_get_file_descriptor(c);
    double ms = -1;
    const auto until = t0 + std::chrono::seconds(20);
    while (ms < 0 && Clock::now() < until && !xcb_connection_has_error(c)) {
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, 10);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!map->override_redirect) {
                    const auto t1 = Clock::now();
                    ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                    if (log) std::fprintf(log, "%s %d %.6f %.6f\n", p.name.c_str(), int(pid), Monotonic(t0), Monotonic(t1));
                }
            }
            std::free(e);
        }
        int status;
        if (ms < 0 && waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startwatch: %s ended before mapping a window\n", p.name.c_str());
            return {};
        }
    }
    return {ms, Kill(pid)};
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Usage() {
    std::fprintf(stderr, "usage: startwatch [--runs N] [--pause MS] [--log FILE] NAME=COMMAND ...\n"
                         "       startwatch --map-window\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--map-window") == 0) return MapWindow();
    int runs = 20, pauseMs = 100;
    FILE* log = nullptr;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--runs" || a == "--pause") && i + 1 < argc) {
            (a == "--runs" ? runs : pauseMs) = std::max(a == "--runs" ? 1 : 0, std::atoi(argv[++i]));
            continue;
        }
        if (a == "--log" && i + 1 < argc) {
            log = std::fopen(argv[++i], "a");
            if (!log) {
                std::perror(argv[i]);
                return 1;
            }
            continue;
        }
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) return Usage();
        Program p{a.substr(0, eq), {}, {}, {}, 0};
        std::size_t from = eq + 1;
        while (from < a.size()) {
            const std::size_t blank = std::min(a.find(' ', from), a.size());
            if (blank > from) p.argv.push_back(a.substr(from, blank - from));
            from = blank + 1;
        }
        if (p.argv.empty()) return Usage();
        programs.push_back(std::move(p));
    }
    if (programs.empty()) return Usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startwatch: cannot connect to the X server (DISPLAY=%s)\n", std::getenv("DISPLAY"));
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));

    const std::string loadBefore = LoadAverage();
    // One untimed round first: the first start of each reads its libraries from disk.
    for (int r = -1; r < runs; ++r) {
        for (Program& p : programs) {
            const Start s = Once(c, p, r >= 0 ? log : nullptr);
            if (s.ms < 0) {
                ++p.failures;
            } else if (r >= 0) {
                p.ms.push_back(s.ms);
                p.cpu.push_back(s.cpu);
            }
            usleep(useconds_t(pauseMs) * 1000);
        }
    }
    std::printf("%d runs each after a warm-up round, interleaved; spawn to MapNotify of the first top-level window, ms; "
                "load average %s before, %s after\n",
                runs, loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-20s %8s %8s %8s %9s %6s\n", "program", "median", "min", "max", "cpu-ms", "failed");
    for (const Program& p : programs) {
        const bool any = !p.ms.empty();
        std::printf("%-20s %8.1f %8.1f %8.1f %9.1f %6d\n", p.name.c_str(), Median(p.ms),
                    any ? *std::min_element(p.ms.begin(), p.ms.end()) : -1.0,
                    any ? *std::max_element(p.ms.begin(), p.ms.end()) : -1.0, Median(p.cpu), p.failures);
    }
    const double ref = Median(programs.front().ms), refCpu = Median(programs.front().cpu);
    int status = 0;
    for (std::size_t i = 1; i < programs.size(); ++i) {
        const double m = Median(programs[i].ms), cpu = Median(programs[i].cpu);
        if (m < 0 || ref <= 0) status = 1;
        else
            std::printf("ratio %s / %s = %.2f (cpu %.2f)\n", programs[i].name.c_str(), programs.front().name.c_str(),
                        m / ref, refCpu > 0 ? cpu / refCpu : 0.0);
    }
    for (const Program& p : programs)
        if (p.failures) status = 1;
    xcb_disconnect(c);
    if (log) std::fclose(log);
    return status;
}
