// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <functional>

// Which of Qt's window-system backends a program that must own the clipboard without
// showing a window (Pindlow's clipboard mode) should start with.
enum class ClipboardPlatform {
    // Not a Wayland session, or a backend other than Wayland was named, or no window
    // system answers at all (then Qt's start fails and DisplayCheck says so): Qt's own
    // choice stands.
    Unchanged,
    // A Wayland session with an X display (Xwayland): QT_QPA_PLATFORM is now "xcb".
    Xcb,
    // A Wayland compositor answers but no X display does: the clipboard cannot be served.
    NoXDisplay,
};

// Whether a connection to the X display named (a DISPLAY value) succeeds: through
// libxcb, the library Qt's xcb backend uses; false when libxcb cannot be loaded.
bool CanConnectToXDisplay(const QByteArray& display);

// Whether the Wayland compositor that Qt's Wayland backend would use accepts a
// connection: WAYLAND_SOCKET, else the socket WAYLAND_DISPLAY names ("wayland-0" when
// unset), an absolute path or one inside XDG_RUNTIME_DIR.
bool CanConnectToWaylandDisplay();

struct SessionProbes {
    std::function<bool(const QByteArray& display)> xDisplay = CanConnectToXDisplay;
    std::function<bool()> waylandDisplay = CanConnectToWaylandDisplay;
};

// Call before the QApplication is built, in the clipboard mode only. Reads
// QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY; on Xcb it has set
// QT_QPA_PLATFORM=xcb for this process. The probes run only in a Wayland session, the
// Wayland one only when no X display answers.
ClipboardPlatform PrepareClipboardPlatform(const SessionProbes& probes = {});
