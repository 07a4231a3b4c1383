// SPDX-License-Identifier: GPL-3.0-or-later
#include "session_platform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A null pointer here means the variable is absent, while "" means it is present with an empty
// value. The tables need both, since an empty QT_QPA_PLATFORM counts as no choice but must still
// be set up as a present variable.
constexpr const char* kUnset = nullptr;

void Put(const char* name, const char* value) {
    if (value) qputenv(name, value);
    else qunsetenv(name);
}

// qgetenv alone can't serve here: an unset and an empty variable give byte arrays that compare
// equal. Asking first whether the variable is set keeps the two apart, as nullopt and an engaged
// empty array.
std::optional<QByteArray> Get(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

// Turns a table cell into the form Get returns, so that EXPECT_EQ compares the two directly:
// kUnset becomes nullopt, "" an engaged empty array.
std::optional<QByteArray> Value(const char* value) {
    return value ? std::optional<QByteArray>(value) : std::nullopt;
}

// Puts the named variables back as they were when the test began.
class SavedEnvironment {
public:
    // Copies the values but keeps just the pointers to the names, so the names must outlive this
    // object. String literals do.
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) saved_.emplace_back(name, Get(name));
    }
    // Runs when the fixture is destroyed, also after a failed assertion, so one test's environment
    // does not leak into the next. A variable that was absent at the start is removed again rather
    // than set to an empty value.
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) Put(name, value ? value->constData() : kUnset);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// One row: four environment variables and two probe answers go in, and the last four fields are
// what must come out. A kUnset in xAsked demands that the X probe is not called at all, which
// differs from being called with an empty name.
struct Case {
    const char* name;
    const char* qpa;         // QT_QPA_PLATFORM before the call (kUnset: not in the environment)
    const char* wayland;     // WAYLAND_DISPLAY
    const char* sessionType; // XDG_SESSION_TYPE
    const char* display;     // DISPLAY
    bool xUp;                // what the X probe answers
    bool compositorUp;       // what the Wayland probe answers
    ClipboardPlatform want;
    const char* qpaAfter;    // QT_QPA_PLATFORM after the call
    const char* xAsked;      // the display the X probe was asked about (kUnset: not asked)
    bool compositorAsked;    // whether the Wayland probe ran
};

// GoogleTest finds this overload by argument type. Without it, a failure would print the raw bytes
// of the struct instead of the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PrepareClipboardPlatformTest : public testing::TestWithParam<Case> {
protected:
    SavedEnvironment saved_{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
};

TEST_P(PrepareClipboardPlatformTest, ForcesXcbOnlyInAWaylandSessionWithAnXDisplay) {
    const Case& c = GetParam();
    // Each row sets or removes all four variables, so the session the tests are started from has
    // no influence on the result.
    Put("QT_QPA_PLATFORM", c.qpa);
    Put("WAYLAND_DISPLAY", c.wayland);
    Put("XDG_SESSION_TYPE", c.sessionType);
    Put("DISPLAY", c.display);
    // Recording the arguments, not just a flag, lets the check below catch a second call or a call
    // about the wrong display. Both probes capture by reference, which holds because they are used
    // only within this test body.
    std::vector<QByteArray> xAsked;
    int compositorAsked = 0;
    SessionProbes probes;
    probes.xDisplay = [&](const QByteArray& display) {
        xAsked.push_back(display);
        return c.xUp;
    };
    probes.waylandDisplay = [&] {
        ++compositorAsked;
        return c.compositorUp;
    };
    EXPECT_EQ(PrepareClipboardPlatform(probes), c.want);
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), Value(c.qpaAfter));
    // The whole list is compared: for DISPLAY ":1" it must be exactly one ":1". The two rows with
    // an absent or empty DISPLAY expect an empty list although their probe would answer Up.
    EXPECT_EQ(xAsked, c.xAsked ? std::vector<QByteArray>{c.xAsked} : std::vector<QByteArray>{});
    EXPECT_EQ(compositorAsked, c.compositorAsked ? 1 : 0);
    EXPECT_EQ(Get("DISPLAY"), Value(c.display)); // the X display itself is never changed
}

using P = ClipboardPlatform;
constexpr bool Up = true, Down = false, Asked = true, NotAsked = false;
// The compositor matters only once X has failed. In XwaylandNotAnswering the X probe is asked
// about ":1" and says no, the compositor answers, and the result is NoXDisplay. StaleWaylandNoX
// differs just in a silent compositor and gives Unchanged. In both, QT_QPA_PLATFORM stays as it
// was.
const Case kCases[] = {
    // name                   QT_QPA_PLATFORM  WAYLAND_DISPLAY  XDG_SESSION_TYPE  DISPLAY  X  compositor  want  QT_QPA_PLATFORM after  X asked  compositor asked
    {"X11Session",            kUnset,       kUnset,      "x11",     ":0",   Up,   Up,   P::Unchanged,  kUnset,      kUnset, NotAsked},
    {"NoWindowSystemAtAll",   kUnset,       kUnset,      kUnset,    kUnset, Down, Down, P::Unchanged,  kUnset,      kUnset, NotAsked},
    {"EmptyWaylandDisplay",   kUnset,       "",          "tty",     ":0",   Up,   Up,   P::Unchanged,  kUnset,      kUnset, NotAsked},
    {"WaylandWithXwayland",   kUnset,       "wayland-0", "wayland", ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"WaylandDisplayOnly",    kUnset,       "wayland-0", kUnset,    ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"SessionTypeOnly",       kUnset,       kUnset,      "Wayland", ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"EmptyQpaIsNoChoice",    "",           "wayland-0", kUnset,    ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"QpaWayland",            "wayland",    kUnset,      kUnset,    ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"QpaWaylandEgl",         "wayland-egl", "wayland-0", kUnset,   ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    {"QpaListWithWayland",    "xcb;wayland", "wayland-0", kUnset,   ":1",   Up,   Up,   P::Xcb,        "xcb",       ":1",   NotAsked},
    // A compositor that went away leaves the X display usable.
    {"StaleWaylandWithX",     kUnset,       "wayland-9", "wayland", ":0",   Up,   Down, P::Xcb,        "xcb",       ":0",   NotAsked},
    {"XwaylandNotAnswering",  kUnset,       "wayland-0", "wayland", ":1",   Down, Up,   P::NoXDisplay, kUnset,      ":1",   Asked},
    {"QpaWaylandNoX",         "wayland",    "wayland-0", kUnset,    ":7",   Down, Up,   P::NoXDisplay, "wayland",   ":7",   Asked},
    {"WaylandWithoutDisplay", kUnset,       "wayland-0", "wayland", kUnset, Up,   Up,   P::NoXDisplay, kUnset,      kUnset, Asked},
    {"WaylandEmptyDisplay",   kUnset,       "wayland-0", "wayland", "",     Up,   Up,   P::NoXDisplay, kUnset,      kUnset, Asked},
    // Neither answers: not a session at all, Qt's start reports the missing display.
    {"NoCompositorNoX",       "wayland",    kUnset,      kUnset,    kUnset, Down, Down, P::Unchanged,  "wayland",   kUnset, Asked},
    {"StaleWaylandNoX",       kUnset,       "wayland-9", "wayland", ":1",   Down, Down, P::Unchanged,  kUnset,      ":1",   Asked},
    // A backend named explicitly stays, whatever the session: the tests' offscreen above all.
    {"QpaOffscreen",          "offscreen",  "wayland-0", "wayland", ":1",   Up,   Up,   P::Unchanged,  "offscreen", kUnset, NotAsked},
    {"QpaOffscreenNoX",       "offscreen",  "wayland-0", "wayland", kUnset, Down, Up,   P::Unchanged,  "offscreen", kUnset, NotAsked},
    {"QpaXcb",                "xcb",        "wayland-0", "wayland", ":1",   Up,   Up,   P::Unchanged,  "xcb",       kUnset, NotAsked},
    {"QpaMinimalWithOptions", "minimal:enable_fonts", "wayland-0", kUnset, ":1", Up, Up, P::Unchanged,  "minimal:enable_fonts", kUnset, NotAsked},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Sessions, PrepareClipboardPlatformTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// No display server is needed: these are displays nobody serves.
TEST(CanConnectToXDisplay, FalseForADisplayNobodyServes) {
    // An absent name, a well-formed one with an unserved number, and text without a colon. DISPLAY
    // is left alone here, so the absent name must give false even when the tests run inside a
    // working X session.
    EXPECT_FALSE(CanConnectToXDisplay(QByteArray()));
    EXPECT_FALSE(CanConnectToXDisplay(":65001"));
    EXPECT_FALSE(CanConnectToXDisplay("not a display"));
}

// A Unix socket at path; listening, or left behind with nobody listening (a compositor
// that died).
int MakeSocket(const QByteArray& path, bool listening) {
    // Zeroing the whole structure supplies the terminator that memcpy leaves out, as long as the
    // path is shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    // With a backlog, the kernel completes a connection on its own, so the test needs no thread
    // that calls accept.
    if (listening && ::listen(fd, 4) != 0) return -1;
    // Closing a bound socket leaves its file in place, and connecting to it is then refused. The 0
    // means success without a descriptor, so callers test for >= 0 to see success and > 0 to know
    // whether there is something to close.
    if (!listening) {
        ::close(fd);
        return 0;
    }
    return fd;
}

struct WaylandCase {
    const char* name;
    const char* socketName;  // made inside the runtime folder, or kUnset
    bool listening;
    const char* waylandDisplay; // "@" stands for the runtime folder
    bool runtimeDirSet;
    const char* waylandSocket;
    bool want;
};

void PrintTo(const WaylandCase& c, std::ostream* os) { *os << c.name; }

class CanConnectToWaylandDisplayTest : public testing::TestWithParam<WaylandCase> {
protected:
    SavedEnvironment saved_{"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"};
};

TEST_P(CanConnectToWaylandDisplayTest, AnswersWhetherTheCompositorAcceptsAConnection) {
    const WaylandCase& c = GetParam();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray folder = QFile::encodeName(runtime.path());
    int fd = -1;
    if (c.socketName) {
        fd = MakeSocket(folder + '/' + c.socketName, c.listening);
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    // For a runtime folder /tmp/r, "@/wayland-kest" becomes "/tmp/r/wayland-kest". The folder's
    // name is random, so the table can't spell it out.
    QByteArray display = c.waylandDisplay ? QByteArray(c.waylandDisplay) : QByteArray();
    display.replace('@', folder);
    Put("WAYLAND_DISPLAY", c.waylandDisplay ? display.constData() : kUnset);
    Put("XDG_RUNTIME_DIR", c.runtimeDirSet ? folder.constData() : kUnset);
    Put("WAYLAND_SOCKET", c.waylandSocket);
    // The listening descriptor must stay open until this call has returned, since closing it
    // earlier would turn a live socket into an abandoned one.
    EXPECT_EQ(CanConnectToWaylandDisplay(), c.want);
    if (fd > 0) ::close(fd);
}

// DefaultName shows that an absent WAYLAND_DISPLAY means wayland-0 in the runtime folder.
// AbsolutePath works without that folder, while NoRuntimeFolder fails although its socket listens,
// because a bare name can't be located. HandedOverSocket has no socket file at all: WAYLAND_SOCKET
// alone makes the answer true.
const WaylandCase kWaylandCases[] = {
    // name                socket           listening  WAYLAND_DISPLAY          XDG_RUNTIME_DIR  WAYLAND_SOCKET  want
    {"NamedSocket",        "wayland-kest",  true,      "wayland-kest",          true,            kUnset,         true},
    {"DefaultName",        "wayland-0",     true,      kUnset,                  true,            kUnset,         true},
    {"AbsolutePath",       "wayland-kest",  true,      "@/wayland-kest",        false,           kUnset,         true},
    {"HandedOverSocket",   kUnset,          false,     kUnset,                  false,           "3",            true},
    {"NoSuchSocket",       "wayland-0",     true,      "wayland-1",             true,            kUnset,         false},
    {"NobodyListens",      "wayland-0",     false,     "wayland-0",             true,            kUnset,         false},
    {"NoRuntimeFolder",    "wayland-0",     true,      "wayland-0",             false,           kUnset,         false},
};

INSTANTIATE_TEST_SUITE_P(Sockets, CanConnectToWaylandDisplayTest, testing::ValuesIn(kWaylandCases),
                         [](const testing::TestParamInfo<WaylandCase>& row) { return std::string(row.param.name); });

} // namespace
