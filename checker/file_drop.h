// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

class QMimeData;
class QMouseEvent;
class QWidget;

// Files dropped on the main window, and moving the window by its bare background.
namespace file_drop {

// Receives the native path of a dropped file. Runs from the event loop after the drop
// has been answered, so the file manager is never kept waiting.
using DropTarget = std::function<void(const QByteArray& nativePath)>;

// Makes the window and every control in it a target for dropped files (a drop on a text
// box reaches the window too, as it would on the window's background).
void Accept(QWidget* window, DropTarget target);
// Drops are refused again; a drop already answered but not yet handed on is dropped.
void Refuse(QWidget* window);

// The raw path of the one local file a drop carries; nothing unless the drop holds exactly
// one item and it is a local file. The bytes come from the URL as sent, so a name that is
// not valid UTF-8 keeps its bytes.
std::optional<QByteArray> DroppedFile(const QMimeData* data);

// A press that moves the window: left button alone, neither Shift nor Ctrl, on no control.
bool IsBackgroundDrag(QWidget* window, const QMouseEvent& event);

} // namespace file_drop
