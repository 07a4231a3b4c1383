// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFocusFrame>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QWidget>

#include <vector>

void ApplyWindowFont(QWidget* window) {
    if (!window) return;
    QFont font(QStringLiteral("Tahoma"));
    // Where Tahoma is missing, fontconfig picks the nearest sans face and Qt falls back
    // per glyph for the Chinese captions.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(false);
    font.setItalic(false);
    window->setFont(font);
    for (QWidget* child : window->findChildren<QWidget*>()) child->setFont(font);
}

QSize CaptionFit(QWidget* control) {
    if (!control) return {};
    control->ensurePolished();
    QStyle* style = control->style();
    const QFontMetrics fm = control->fontMetrics();
    const QSize now = control->size();
    // The room the style leaves the caption at the present size: what is around it (a
    // border, a frame, margins) stays as it is, the room grows to the text.
    const auto around = [&now](const QRect& room, const QSize& text) {
        return QSize(std::max(now.width(), text.width() + now.width() - room.width()),
                     std::max(now.height(), text.height() + now.height() - room.height()));
    };
    if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
        auto* button = static_cast<QAbstractButton*>(control);
        // Across, the caption has its focus ring's margins too, which only the style's
        // size hint counts; upright, the text must fit (the ring may touch the edges, as
        // in the layouts).
        return {std::max(now.width(), button->sizeHint().width()),
                std::max(now.height(), fm.size(Qt::TextShowMnemonic, button->text()).height())};
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        if (button->text().isEmpty()) return now;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        return around(style->subElementRect(QStyle::SE_PushButtonContents, &opt, button),
                      fm.size(Qt::TextShowMnemonic, button->text()));
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText || label->text().isEmpty()) return now;
        return around(label->contentsRect(), fm.size(Qt::TextShowMnemonic, label->text()));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        return {now.width(), std::max(now.height(), fm.height() + now.height() - room.height())};
    }
    return now;
}

namespace {
// A control as the layout placed it and where it goes.
struct Placed {
    QWidget* widget;
    QRect laid;
    QRect fitted;
};

bool HoldsControls(const QWidget* w) {
    const char* cls = w->metaObject()->className();
    return !w->layout() && (qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0 || qobject_cast<const QGroupBox*>(w));
}

bool Overlap(int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; }
// a begins and ends before b along one axis and they share a band across it. Frames
// laid edge on edge (sharing a line) still count as one after the other; two laid in
// one place (views shown in turn) do not.
bool LeftOf(const QRect& a, const QRect& b) {
    return a.left() < b.left() && a.right() < b.right() && Overlap(a.top(), a.bottom(), b.top(), b.bottom());
}
bool Above(const QRect& a, const QRect& b) {
    return a.top() < b.top() && a.bottom() < b.bottom() && Overlap(a.left(), a.right(), b.left(), b.right());
}

// Fits the controls of one container; returns how much further right and down its
// contents now reach than the farthest of them did as laid out: a control that grows
// into room the layout left free needs no more of it.
QSize FitChildren(QWidget* container) {
    std::vector<Placed> placed;
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || qobject_cast<QFocusFrame*>(child)) continue;
        const QRect laid = child->geometry();
        if (HoldsControls(child)) {
            const QSize grown = FitChildren(child);
            placed.push_back({child, laid, QRect(laid.topLeft(), laid.size() + grown)});
        } else {
            placed.push_back({child, laid, QRect(laid.topLeft(), CaptionFit(child))});
        }
    }
    // Each control moves by the most that one before it (to its left, or above it) has
    // come to reach further than it was laid; repeated until nothing moves, which the
    // strict order of LeftOf and Above guarantees within as many rounds as there are
    // controls.
    for (std::size_t round = 0; round <= placed.size(); ++round) {
        bool moved = false;
        for (Placed& b : placed) {
            int dx = 0, dy = 0;
            for (const Placed& a : placed) {
                if (&a == &b) continue;
                if (LeftOf(a.laid, b.laid)) dx = std::max(dx, a.fitted.right() - a.laid.right());
                if (Above(a.laid, b.laid)) dy = std::max(dy, a.fitted.bottom() - a.laid.bottom());
            }
            const QPoint to = b.laid.topLeft() + QPoint(dx, dy);
            if (to != b.fitted.topLeft()) {
                b.fitted.moveTopLeft(to);
                moved = true;
            }
        }
        if (!moved) break;
    }
    QPoint laidReach(0, 0), fittedReach(0, 0);
    for (const Placed& p : placed) {
        if (p.fitted != p.widget->geometry()) p.widget->setGeometry(p.fitted);
        laidReach = QPoint(std::max(laidReach.x(), p.laid.right()), std::max(laidReach.y(), p.laid.bottom()));
        fittedReach = QPoint(std::max(fittedReach.x(), p.fitted.right()), std::max(fittedReach.y(), p.fitted.bottom()));
    }
    return {std::max(0, fittedReach.x() - laidReach.x()), std::max(0, fittedReach.y() - laidReach.y())};
}
} // namespace

void FitCaptions(QWidget* window) {
    if (!window || window->layout()) return;
    const QSize grown = FitChildren(window);
    if (grown.isNull()) return;
    const QSize size = window->size() + grown;
    if (window->minimumSize() == window->maximumSize()) window->setFixedSize(size);
    else window->resize(size);
}
