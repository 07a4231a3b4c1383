// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_drop.h"

#include "paths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace file_drop {
namespace {

// Lets a window take a single dropped local file and be moved by its bare background. Accept puts
// one event filter on the window and the controls it holds at that moment; the filter answers file
// drags and drops itself and hands the path on through a queued call. The filter is the window's
// child and is found again by this name, which is how Accept avoids a second one and Refuse ends
// both features.
const char kFilterName[] = "fileDropFilter";

class DropFilter : public QObject {
public:
    DropFilter(QWidget* window, DropTarget target) : QObject(window), window_(window), target_(std::move(target)) {
        setObjectName(QLatin1String(kFilterName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false; // text drags into txtString
            // Copy is set whatever the source proposed, so a proposed move can't lead the source
            // to remove its file.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // A drop of two files, say, has been accepted by now but yields no path, so the target
            // isn't called and the event still ends here.
            if (const auto path = DroppedFile(drop->mimeData())) {
                // Queued on the filter: once drops are refused, a drop already answered
                // goes with it.
                QMetaObject::invokeMethod(
                    this, [this, bytes = *path] { target_(bytes); }, Qt::QueuedConnection);
            }
            return true;
        }
        case QEvent::MouseButtonPress:
            if (watched == window_ && IsBackgroundDrag(window_, *static_cast<QMouseEvent*>(event))) {
                if (QWindow* handle = window_->windowHandle()) handle->startSystemMove();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* window_;
    DropTarget target_;
};

} // namespace

void Accept(QWidget* window, DropTarget target) {
    // A second call changes nothing: the first target stays in force until Refuse.
    if (!window || window->findChild<QObject*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly)) return;
    auto* filter = new DropFilter(window, std::move(target));
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        child->setAcceptDrops(true);
        child->installEventFilter(filter);
    }
}

void Refuse(QWidget* window) {
    if (!window) return;
    // Deleting the filter takes it off every widget it watches.
    delete window->findChild<QObject*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly);
}

std::optional<QByteArray> DroppedFile(const QMimeData* data) {
    if (!data) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
    const QByteArray path = LocalFileBytes(urls.first());
    // System calls end a path at the first NUL, so such a name could open a different file.
    if (path.isEmpty() || path.contains('\0')) return std::nullopt;
    return path;
}

bool IsBackgroundDrag(QWidget* window, const QMouseEvent& event) {
    if (!window || event.button() != Qt::LeftButton || event.buttons() != Qt::LeftButton) return false;
    if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    // A press that a control ignored travels up to the window, so the position is checked as well
    // as the receiver.
    return window->childAt(event.position().toPoint()) == nullptr;
}

} // namespace file_drop
