// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_platform.h"

#include <QByteArrayList>
#include <QLibrary>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// QT_QPA_PLATFORM holds one backend or a ";" list that Qt tries in turn, each entry
// "name" or "name:options" ("wayland", "wayland-egl", "xcb", "offscreen", ...).
bool NamesWayland(const QByteArray& platforms) {
    for (const QByteArray& entry : platforms.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.first(colon)).trimmed();
        if (name.startsWith("wayland")) return true;
    }
    return false;
}

} // namespace

bool CanConnectToXDisplay(const QByteArray& display) {
    if (display.isEmpty()) return false;
    // Loaded at run time like Qt's xcb backend, which is a plugin: without libxcb there
    // is no X backend either, and the program itself needs no X library to start.
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !disconnect) return false;
    // Never null: a failed connection is an object in an error state, freed the same way.
    void* connection = connect(display.constData(), nullptr);
    const bool ok = hasError(connection) == 0;
    disconnect(connection);
    return ok;
}

bool CanConnectToWaylandDisplay() {
    // Handed over by the compositor that started us: there is one.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;
    QByteArray path = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("wayland-0") : qgetenv("WAYLAND_DISPLAY");
    if (!path.startsWith('/')) {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return false;
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Qt's Wayland backend cannot own the clipboard without a window of its own that has
// the keyboard focus: a Wayland selection is set with the serial of an input event, so
// a program that shows no window has none to give, and compositors (GNOME's among them)
// refuse offers from clients without focus; Qt sets it anyway and says nothing, so the
// digest would silently never reach the clipboard, and no other program's copy would
// end the hold. Through Xwayland the program owns the X11 CLIPBOARD selection instead,
// which needs no focus, and the compositor hands it on to Wayland clients (and tells
// us when one of them takes the clipboard over).
ClipboardPlatform PrepareClipboardPlatform(const SessionProbes& probes) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    bool wayland;
    if (!platform.trimmed().isEmpty()) {
        // Named explicitly: xcb, offscreen (the tests), minimal, vnc, ... stay as they are.
        wayland = NamesWayland(platform);
    } else {
        wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                  qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland";
    }
    if (!wayland) return ClipboardPlatform::Unchanged;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty() && probes.xDisplay(display)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return ClipboardPlatform::Xcb;
    }
    // With no compositor either there is no session to speak of: the usual no-display line.
    return probes.waylandDisplay() ? ClipboardPlatform::NoXDisplay : ClipboardPlatform::Unchanged;
}
