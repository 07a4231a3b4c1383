// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a window laid out by hand shows every caption whole in the fonts it is drawn
// in: each text fits the room its control's style leaves it, each control lies inside
// its parent, and no two controls side by side (nor a control and its frame's title)
// share a pixel. Header-only, for the window tests of both programs.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFocusFrame>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace fit {

// The point size the windows are built under, as a desktop sets it, for as long as this
// lives.
class DesktopFont {
public:
    explicit DesktopFont(int points) : before_(QApplication::font()) {
        QFont font = before_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(before_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont before_;
};

// Why the desktop font cannot be qt6ct's here (the suite runs the test under
// QT_QPA_PLATFORMTHEME=qt6ct with a qt6ct.conf of 16 pt), or nothing.
inline const char* WhyNoQt6ctFont() {
    if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME") != QLatin1String("qt6ct"))
        return "runs under QT_QPA_PLATFORMTHEME=qt6ct";
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so")))
        return "qt6ct is not installed";
    return nullptr;
}

inline QString Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Plain widgets, frames and group boxes hold controls; anything else is one.
inline bool IsContainer(const QWidget* w) {
    const char* cls = w->metaObject()->className();
    return qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0 || qobject_cast<const QGroupBox*>(w);
}

// The controls and containers a window's author placed in parent: what is shown and
// not a focus ring (which is drawn around its control on purpose).
inline QList<QWidget*> Placed(const QWidget* parent) {
    QList<QWidget*> placed;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(parent) || qobject_cast<QFocusFrame*>(child)) continue;
        placed << child;
    }
    return placed;
}

// The rectangle the style draws the control's caption in, and the caption; an empty
// text when the control shows none.
struct TextRoom {
    QString text;
    QRect room;
};

inline TextRoom RoomOf(QWidget* w) {
    w->ensurePolished();
    QStyle* style = w->style();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button)) element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button)) element = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<QPushButton*>(button)) return {};
        return {button->text(), style->subElementRect(element, &opt, button)};
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText || label->text().isEmpty()) return {};
        return {label->text(), label->contentsRect()};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty()) return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // The title starts at the style's indent and may run to the same indent short of
        // the right edge.
        return {box->title(), QRect(label.left(), label.top(), box->width() - 2 * label.left(), label.height())};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        // The height of a line is what must fit; "M" stands for any one line.
        return {QStringLiteral("M"), style->subElementRect(QStyle::SE_LineEditContents, &opt, edit)};
    }
    return {};
}

// What is wrong with the control's caption, or nothing.
inline QString CaptionProblem(QWidget* w) {
    const TextRoom tr = RoomOf(w);
    if (tr.text.isEmpty()) return {};
    const QFontMetrics fm = w->fontMetrics();
    const QSize need = fm.size(Qt::TextShowMnemonic, tr.text);
    const bool lineEdit = qobject_cast<QLineEdit*>(w);
    QStringList wrong;
    if (!lineEdit && need.width() > tr.room.width())
        wrong << QStringLiteral("%1 wide in %2").arg(need.width()).arg(tr.room.width());
    if (need.height() > tr.room.height())
        wrong << QStringLiteral("%1 high in %2").arg(need.height()).arg(tr.room.height());
    if (wrong.isEmpty()) return {};
    return QStringLiteral("%1 \"%2\" (%3 %4pt): %5")
        .arg(Name(w), lineEdit ? QStringLiteral("a line") : tr.text, w->font().family())
        .arg(w->font().pointSizeF())
        .arg(wrong.join(QStringLiteral(", ")));
}

// Where the control draws something, in its parent's coordinates: the bounds of the
// pixels it paints itself (without its children) on a clear image. A frame's line lies
// inside its rectangle, below a title's room; a check box draws its mark and its text
// only; a label its text.
inline QRect DrawnRect(QWidget* w) {
    const qreal ratio = w->devicePixelRatioF();
    QImage image((QSizeF(w->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        w->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    // Device pixels back to the widget's: any part of a widget pixel counts.
    const QRect drawn(QPoint(int(std::floor(left / ratio)), int(std::floor(top / ratio))),
                      QPoint(int(std::ceil((right + 1) / ratio)) - 1, int(std::ceil((bottom + 1) / ratio)) - 1));
    return drawn.translated(w->pos());
}

inline QString Rect(const QRect& r) { return QStringLiteral("[%1,%2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// Everything wrong below parent (recursively), each as one line.
inline void CollectProblems(QWidget* parent, QStringList& problems) {
    // Qt's own boxes lay themselves out; their captions are checked, their places not.
    const bool byHand = !parent->layout();
    const QList<QWidget*> placed = Placed(parent);
    QRect title;
    if (auto* box = qobject_cast<QGroupBox*>(parent); box && !box->title().isEmpty()) {
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        const QRect room = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        title = box->style()->itemTextRect(box->fontMetrics(), room, Qt::AlignCenter | Qt::TextShowMnemonic, true,
                                           box->title());
    }
    QList<QRect> drawn;
    for (QWidget* w : placed) drawn << DrawnRect(w);
    for (int i = 0; i < placed.size(); ++i) {
        QWidget* w = placed[i];
        if (const QString p = CaptionProblem(w); !p.isEmpty()) problems << p;
        if (byHand) {
            if (!parent->rect().contains(w->geometry()))
                problems << QStringLiteral("%1 %2 leaves %3 (%4x%5)")
                                .arg(Name(w), Rect(w->geometry()), Name(parent))
                                .arg(parent->width())
                                .arg(parent->height());
            if (title.isValid() && drawn[i].intersects(title))
                problems << QStringLiteral("%1 %2 covers the title of %3 %4").arg(Name(w), Rect(drawn[i]), Name(parent), Rect(title));
            for (int j = i + 1; j < placed.size(); ++j)
                if (drawn[i].intersects(drawn[j]))
                    problems << QStringLiteral("%1 %2 and %3 %4 overlap")
                                    .arg(Name(w), Rect(drawn[i]), Name(placed[j]), Rect(drawn[j]));
        }
        if (IsContainer(w) || w->layout()) CollectProblems(w, problems);
    }
}

inline QStringList Problems(QWidget* window) {
    QStringList problems;
    if (const QString p = CaptionProblem(window); !p.isEmpty()) problems << p;
    CollectProblems(window, problems);
    return problems;
}

} // namespace fit
