// SPDX-License-Identifier: GPL-3.0-or-later
// startwatch: how long programs take from being started to having a window on the screen.
//   startwatch [--runs N] [--pause MS] [--refs K] [--log FILE] NAME=COMMAND ...
//   startwatch --map-window
// Each run spawns COMMAND (split at blanks, no quoting) and waits for the X server's
// MapNotify of the first top-level window that is not override-redirect, then for the
// first drawing into that window (a DamageNotify of the X DAMAGE extension: the first
// frame the program painted, so what a user first sees of it; Qt leaves the window's
// background unpainted by the server, so it is the program's own pixels). The program
// is then killed (SIGKILL, so its CPU time stops at the first frame) and reaped before
// the next one starts. Medians of both wall times and of the CPU time (all threads,
// user + system). Runs are interleaved (every program once, then every program again)
// so a busy moment of the machine hits all alike, after one untimed round. The first K NAMEs (default 1) are the references: every
// other program's ratio is given to each of them, and each later reference's to the first.
// --log appends "NAME PID SPAWN MAP PAINT" per timed run, the times in CLOCK_MONOTONIC
// seconds (PAINT -1 when no frame came), so a profile taken with `perf record -k CLOCK_MONOTONIC` can be cut to the
// stretch before the window was mapped.
// --map-window is the floor: a bare X client that maps one window and fills it at its
// first Expose, so its times are what exec, linking libxcb, connecting and this
// watcher's own event delivery cost together.
// Meant for a private X server without a window manager (tests/e2e/with-xvfb.sh): with
// one, the top-level's MapNotify goes to the manager's frame instead of the root.
#include "bench_support.h"

#include <xcb/damage.h>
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

using namespace bench;

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> ms, painted, cpu;
    int failures = 0;
};

struct Start {
    double ms = -1, painted = -1, cpu = -1;
};

// The first event code of the DAMAGE extension, 0 when the server has none.
uint8_t damageEvent = 0;

int MapWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, XCB_GC_FOREGROUND, &screen->white_pixel);
    xcb_map_window(c, w);
    xcb_flush(c);
    // Stays until the watcher's SIGKILL, like the real programs.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_EXPOSE) {
            const xcb_rectangle_t all{0, 0, 200, 100};
            xcb_poly_fill_rectangle(c, w, gc, 1, &all);
            xcb_flush(c);
        }
        std::free(e);
    }
    return 0;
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

// One start: milliseconds from spawn to MapNotify and to the first drawing after it (-1
// when there was none) and the CPU time it took.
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
    const auto since = [t0](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - t0).count(); };
    Start s;
    Clock::time_point mapped, painted;
    xcb_window_t window = XCB_NONE;
    // A frame that does not come within two seconds of the map is not waited for.
    auto until = t0 + std::chrono::seconds(20);
    while (s.painted < 0 && Clock::now() < until && !xcb_connection_has_error(c)) {
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, 10);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY && damageEvent) {
                // Watched from its creation: the program draws as soon as it is exposed.
                const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (!create->override_redirect) {
                    xcb_damage_create(c, xcb_generate_id(c), create->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(c);
                }
            } else if (type == XCB_MAP_NOTIFY && s.ms < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!map->override_redirect) {
                    mapped = Clock::now();
                    s.ms = since(mapped);
                    window = map->window;
                    until = std::min(until, mapped + std::chrono::seconds(2));
                }
            } else if (damageEvent && type == damageEvent + XCB_DAMAGE_NOTIFY && s.ms >= 0) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                if (damage->drawable == window) {
                    painted = Clock::now();
                    s.painted = since(painted);
                }
            }
            std::free(e);
        }
        int status;
        if (s.painted < 0 && waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startwatch: %s ended before %s\n", p.name.c_str(),
                         s.ms < 0 ? "mapping a window" : "drawing into its window");
            return {};
        }
    }
    if (s.ms >= 0 && log)
        std::fprintf(log, "%s %d %.6f %.6f %.6f\n", p.name.c_str(), int(pid), Monotonic(t0), Monotonic(mapped),
                     s.painted < 0 ? -1.0 : Monotonic(painted));
    s.cpu = Kill(pid);
    return s;
}

int Usage() {
    std::fprintf(stderr, "usage: startwatch [--runs N] [--pause MS] [--refs K] [--log FILE] NAME=COMMAND ...\n"
                         "       startwatch --map-window\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--map-window") == 0) return MapWindow();
    int runs = 20, pauseMs = 100, refs = 1;
    FILE* log = nullptr;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--runs" || a == "--pause") && i + 1 < argc) {
            (a == "--runs" ? runs : pauseMs) = std::max(a == "--runs" ? 1 : 0, std::atoi(argv[++i]));
            continue;
        }
        if (a == "--refs" && i + 1 < argc) {
            refs = std::atoi(argv[++i]);
            if (refs < 1) return Usage();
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
        Program p{a.substr(0, eq), {}, {}, {}, {}, 0};
        std::size_t from = eq + 1;
        while (from < a.size()) {
            const std::size_t blank = std::min(a.find(' ', from), a.size());
            if (blank > from) p.argv.push_back(a.substr(from, blank - from));
            from = blank + 1;
        }
        if (p.argv.empty()) return Usage();
        programs.push_back(std::move(p));
    }
    if (programs.empty() || std::size_t(refs) > programs.size()) return Usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startwatch: cannot connect to the X server (DISPLAY=%s)\n", std::getenv("DISPLAY"));
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id); ext && ext->present) {
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        damageEvent = ext->first_event;
    } else {
        std::fprintf(stderr, "startwatch: the X server has no DAMAGE extension: no first-frame times\n");
    }

    const std::string loadBefore = LoadAverage();
    // One untimed round first: the first start of each reads its libraries from disk.
    for (int r = -1; r < runs; ++r) {
        for (Program& p : programs) {
            const Start s = Once(c, p, r >= 0 ? log : nullptr);
            if (s.ms < 0 || (damageEvent && s.painted < 0)) {
                ++p.failures;
            } else if (r >= 0) {
                p.ms.push_back(s.ms);
                p.painted.push_back(s.painted);
                p.cpu.push_back(s.cpu);
            }
            usleep(useconds_t(pauseMs) * 1000);
        }
    }
    std::printf("%d runs each after a warm-up round, interleaved; spawn to MapNotify of the first top-level window "
                "(median, min, max) and to its first frame (painted), ms; load average %s before, %s after\n",
                runs, loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-20s %8s %8s %8s %8s %9s %6s\n", "program", "median", "min", "max", "painted", "cpu-ms", "failed");
    for (const Program& p : programs) {
        const bool any = !p.ms.empty();
        std::printf("%-20s %8.1f %8.1f %8.1f %8.1f %9.1f %6d\n", p.name.c_str(), Median(p.ms),
                    any ? *std::min_element(p.ms.begin(), p.ms.end()) : -1.0,
                    any ? *std::max_element(p.ms.begin(), p.ms.end()) : -1.0, Median(p.painted), Median(p.cpu),
                    p.failures);
    }
    int status = 0;
    const auto ratio = [&status](const Program& p, const Program& ref) {
        const double m = Median(p.ms), cpu = Median(p.cpu), r = Median(ref.ms), rCpu = Median(ref.cpu);
        const double paint = Median(p.painted), rPaint = Median(ref.painted);
        if (m < 0 || r <= 0) status = 1;
        else
            std::printf("ratio %s / %s = %.2f (painted %.2f, cpu %.2f)\n", p.name.c_str(), ref.name.c_str(), m / r,
                        paint > 0 && rPaint > 0 ? paint / rPaint : 0.0, rCpu > 0 ? cpu / rCpu : 0.0);
    };
    for (std::size_t i = 1; i < std::size_t(refs); ++i) ratio(programs[i], programs.front());
    for (std::size_t i = std::size_t(refs); i < programs.size(); ++i)
        for (std::size_t k = 0; k < std::size_t(refs); ++k) ratio(programs[i], programs[k]);
    for (const Program& p : programs)
        if (p.failures) status = 1;
    xcb_disconnect(c);
    if (log) std::fclose(log);
    return status;
}
