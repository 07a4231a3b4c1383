// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_budget.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace threadbudget {
namespace {

// The whole of a small file under /proc or /sys; nothing when it cannot be read.
std::optional<std::string> ReadText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return text;
        }
        text.append(buf, std::size_t(n));
    }
}

std::optional<long long> Number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

int Clamp(long long room) { return int(std::clamp<long long>(room, 0, kUnlimited)); }

std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(by);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool Lists(std::string_view commaList, std::string_view item) {
    for (std::string_view part : Split(commaList, ','))
        if (part == item) return true;
    return false;
}

// mountinfo writes a blank, tab, newline or backslash in a path as \ and three octal digits.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

struct Mount {
    std::string root, point;
};

// The first mount of the v2 hierarchy (v1: the first of the one with `controller`).
std::optional<Mount> FindMount(std::string_view mountInfo, bool v2, std::string_view controller) {
    for (std::string_view line : Split(mountInfo, '\n')) {
        const std::vector<std::string_view> f = Split(line, ' ');
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 4) continue;
        const std::string_view type = dash[1], options = dash[3];
        if (v2 ? type != "cgroup2" : (type != "cgroup" || !Lists(options, controller))) continue;
        return Mount{Unescape(f[3]), Unescape(f[4])};
    }
    return std::nullopt;
}

// The group's folder and its parents up to the mount, innermost first. A group outside
// the mounted part of the hierarchy is not to be seen from here: none.
void AddFolders(std::vector<std::string>& out, const Mount& mount, std::string_view group) {
    if (group.empty() || group.front() != '/' || group.find("/..") != std::string_view::npos) return;
    std::string_view rel = group;
    if (mount.root != "/") {
        if (rel.substr(0, mount.root.size()) != mount.root) return;
        rel.remove_prefix(mount.root.size());
        if (!rel.empty() && rel.front() != '/') return;
    }
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    for (;;) {
        out.push_back(mount.point + std::string(rel));
        if (rel.empty()) return;
        rel = rel.substr(0, rel.rfind('/'));
    }
}

// Root, or a task holding CAP_SYS_ADMIN or CAP_SYS_RESOURCE, may go past RLIMIT_NPROC.
bool ExemptFromNproc() {
    if (::getuid() == 0) return true;
    const std::optional<std::string> status = ReadText("/proc/self/status");
    if (!status) return false;
    for (std::string_view line : Split(*status, '\n')) {
        if (line.substr(0, 7) != "CapEff:") continue;
        line.remove_prefix(7);
        while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
        unsigned long long caps = 0;
        if (std::from_chars(line.data(), line.data() + line.size(), caps, 16).ec != std::errc()) return false;
        constexpr unsigned long long kSysAdmin = 1ull << 21, kSysResource = 1ull << 24;
        return (caps & (kSysAdmin | kSysResource)) != 0;
    }
    return false;
}

// Every task on the system, as /proc/loadavg counts them; -1 when unknown.
long long SystemTasks() {
    const std::optional<std::string> text = ReadText("/proc/loadavg");
    if (!text) return -1;
    const std::size_t slash = text->find('/');
    if (slash == std::string::npos) return -1;
    return Number(std::string_view(*text).substr(slash + 1)).value_or(-1);
}

// Tasks (threads included) whose real user is uid; -1 when /proc cannot be listed.
long long UserTasks(uid_t uid) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    long long count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::optional<std::string> status = ReadText(std::string("/proc/") + entry->d_name + "/status");
        if (!status) continue; // gone meanwhile
        std::optional<long long> real, threads;
        for (std::string_view line : Split(*status, '\n')) {
            if (line.substr(0, 4) == "Uid:") real = Number(line.substr(4));
            else if (line.substr(0, 8) == "Threads:") threads = Number(line.substr(8));
        }
        if (real && threads && *real == (long long)uid) count += *threads;
    }
    ::closedir(proc);
    return count;
}

int NprocRoom(long long systemTasks, int enough) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    if (ExemptFromNproc()) return kUnlimited;
    const long long cap = (long long)std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnlimited));
    // The user's tasks are among the system's: when even all of those leave enough, no
    // need to walk every process.
    if (systemTasks >= 0 && cap - systemTasks >= enough) return Clamp(cap - systemTasks);
    const long long mine = UserTasks(::getuid());
    return mine < 0 ? kUnlimited : Clamp(cap - mine);
}

// The pids folders of the group the process is in now. A move to another group shows in
// /proc/self/cgroup; the cgroup mounts are taken to stay as they were, which spares
// reading the mount table on every call.
std::vector<std::string> CurrentFolders() {
    static std::mutex mu;
    static std::optional<std::string> seenGroup;
    static std::vector<std::string> folders;
    const std::optional<std::string> cgroup = ReadText("/proc/self/cgroup");
    if (!cgroup) return {};
    const std::lock_guard lock(mu);
    if (cgroup != seenGroup) {
        const std::optional<std::string> mounts = ReadText("/proc/self/mountinfo");
        if (!mounts) return {};
        folders = PidsGroupFolders(*cgroup, *mounts);
        seenGroup = cgroup;
    }
    return folders;
}

int ThreadsMaxRoom(long long systemTasks) {
    const std::optional<std::string> text = ReadText("/proc/sys/kernel/threads-max");
    const std::optional<long long> max = text ? Number(*text) : std::nullopt;
    return max && systemTasks >= 0 ? Clamp(*max - systemTasks) : kUnlimited;
}

} // namespace

std::vector<std::string> PidsGroupFolders(std::string_view procCgroup, std::string_view mountInfo) {
    std::vector<std::string> folders;
    for (std::string_view line : Split(procCgroup, '\n')) {
        // hierarchy-ID:controller-list:path; the path may hold ':' itself.
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string_view group = line.substr(second + 1);
        const bool v2 = id == "0" && controllers.empty();
        if (!v2 && !Lists(controllers, "pids")) continue;
        if (const std::optional<Mount> mount = FindMount(mountInfo, v2, "pids")) AddFolders(folders, *mount, group);
    }
    return folders;
}

int PidsRoom(const std::vector<std::string>& folders) {
    int room = kUnlimited;
    for (const std::string& folder : folders) {
        const std::optional<std::string> max = ReadText(folder + "/pids.max");
        if (!max || max->substr(0, 3) == "max") continue;
        const std::optional<long long> limit = Number(*max);
        const std::optional<std::string> current = ReadText(folder + "/pids.current");
        const std::optional<long long> used = current ? Number(*current) : std::nullopt;
        if (limit && used) room = std::min(room, Clamp(*limit - *used));
    }
    return room;
}

int StartableThreads(int enough) {
    const long long systemTasks = SystemTasks();
    const int room = std::min(NprocRoom(systemTasks, enough), ThreadsMaxRoom(systemTasks));
    return std::min(room, PidsRoom(CurrentFolders()));
}

int Affordable(int wanted) {
    if (wanted <= 0) return 0;
    const int enough = wanted > kUnlimited - kToolkitReserve ? kUnlimited : wanted + kToolkitReserve;
    const int room = StartableThreads(enough);
    return room <= kToolkitReserve ? 0 : std::min(wanted, room - kToolkitReserve);
}

void RequireRoom() {
    if (Affordable(1) < 1) throw std::system_error(EAGAIN, std::generic_category(), "no thread to spare");
}

void HoldToolkitPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool && pool->maxThreadCount() > kToolkitPoolThreads) pool->setMaxThreadCount(kToolkitPoolThreads);
}

} // namespace threadbudget

// Before the first window: its first paint may otherwise ask for a thread per core.
static void HoldToolkitPoolAtStart() { threadbudget::HoldToolkitPool(); }
Q_COREAPP_STARTUP_FUNCTION(HoldToolkitPoolAtStart)
