// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader and a keyboard user meet in a window, checked through Qt's
// accessibility interfaces (no display or bridge needed) and the widgets' palettes.
// Header-only, for the window tests of both programs.

#include "palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <functional>

namespace a11y {

inline QString RoleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Window: return QStringLiteral("Window");
    case QAccessible::Dialog: return QStringLiteral("Dialog");
    case QAccessible::AlertMessage: return QStringLiteral("AlertMessage");
    case QAccessible::Client: return QStringLiteral("Client (filler)");
    case QAccessible::Link: return QStringLiteral("Link");
    default: return QStringLiteral("role 0x%1").arg(int(role), 0, 16);
    }
}

// Every interface below root, depth first, as a screen reader walks the tree.
inline void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!root) return;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        visit(child);
        Walk(child, visit);
    }
}

inline bool Focusable(const QWidget* w) { return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); }

// A name a listener can tell apart: something besides punctuation such as ">".
inline bool Meaningful(const QString& name) {
    for (QChar c : name)
        if (c.isLetterOrNumber()) return true;
    return false;
}

inline QString Describe(QAccessibleInterface* iface) {
    const QObject* o = iface->object();
    return QStringLiteral("%1 \"%2\"").arg(o ? o->objectName() : QStringLiteral("?"), iface->text(QAccessible::Name));
}

// What is wrong with the window for a screen-reader user: the window's role, focusable
// controls without a meaningful name, focusable controls sharing a name (unless listed
// in sameAction, which do the same thing), and controls that look clickable (a pointing
// hand) without being focusable links with a press action.
inline QStringList WindowProblems(QWidget* window, QAccessible::Role expectedRole, const QStringList& sameAction = {}) {
    QStringList problems;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root) return {QStringLiteral("no accessible interface for the window")};
    if (root->role() != expectedRole)
        problems << QStringLiteral("window role is %1, not %2").arg(RoleName(root->role()), RoleName(expectedRole));
    if (!Meaningful(root->text(QAccessible::Name))) problems << QStringLiteral("window has no name");
    QHash<QString, QStringList> byName;
    Walk(root, [&](QAccessibleInterface* iface) {
        auto* w = qobject_cast<QWidget*>(iface->object());
        if (!w) return;
        const QString name = iface->text(QAccessible::Name).trimmed();
        if (Focusable(w)) {
            if (!Meaningful(name)) problems << QStringLiteral("focusable %1 has no name").arg(Describe(iface));
            else if (!sameAction.contains(w->objectName())) byName[name] << w->objectName();
        }
        const bool looksClickable = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
        if (looksClickable || iface->role() == QAccessible::Link) {
            QAccessibleActionInterface* actions = iface->actionInterface();
            if (iface->role() != QAccessible::Link) problems << QStringLiteral("%1 looks like a link but is exposed as %2").arg(Describe(iface), RoleName(iface->role()));
            if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                problems << QStringLiteral("link %1 offers no press action").arg(Describe(iface));
            if (!Focusable(w)) problems << QStringLiteral("link %1 takes no focus").arg(Describe(iface));
        }
    });
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.value().size() > 1)
            problems << QStringLiteral("name \"%1\" shared by %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    return problems;
}

// --- contrast -----------------------------------------------------------------------

struct TextColours {
    QColor text;
    QColor background;
};

// The colour a control's text is drawn in and the colour behind it, as the style draws
// them from the control's palette (a style sheet's colours land in that palette when it
// is polished). Controls that paint no background of their own sit on their window's.
inline TextColours ColoursOf(const QWidget* w) {
    const QPalette& p = w->palette();
    const auto group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w))
        return {p.color(group, QPalette::Text), p.color(group, QPalette::Base)};
    if (w->inherits("QPushButton") || w->inherits("QToolButton"))
        return {p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)};
    // Labels, check and option buttons, frame captions: window text on the colour of the
    // nearest parent that fills its background, else the window's.
    const QWidget* under = w->parentWidget();
    while (under && !under->isWindow() && !under->autoFillBackground()) under = under->parentWidget();
    const QColor background = (under ? under : w)->palette().color(QPalette::Window);
    return {p.color(group, QPalette::WindowText), background};
}

inline bool ShowsText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return !button->text().isEmpty();
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) return !box->title().isEmpty();
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
        return true;
    // A text box of our own: it offers its text to screen readers.
    QAccessibleInterface* iface = qobject_cast<const QAbstractScrollArea*>(w)
                                      ? QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))
                                      : nullptr;
    return iface && iface->textInterface();
}

// Every visible text of the window whose contrast is below minimum, with its ratio.
inline QStringList LowContrast(QWidget* window, double minimum = kReadableContrast) {
    QStringList problems;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) || !ShowsText(w)) continue;
        const TextColours c = ColoursOf(w);
        const double ratio = ContrastRatio(c.text, c.background);
        if (ratio < minimum)
            problems << QStringLiteral("%1: %2 on %3 is %4:1")
                            .arg(w->objectName(), c.text.name(), c.background.name())
                            .arg(ratio, 0, 'f', 2);
    }
    return problems;
}

// The least contrast among the window's visible texts.
inline double LeastContrast(QWidget* window) {
    double least = 21;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) || !ShowsText(w)) continue;
        const TextColours c = ColoursOf(w);
        least = std::min(least, ContrastRatio(c.text, c.background));
    }
    return least;
}

// The "darker" colour scheme of qt6ct, as a user picks it with the Fusion style.
inline QPalette DarkerPalette() {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const char* colour) { p.setColor(role, QColor(QLatin1String(colour))); };
    set(QPalette::WindowText, "#ffffff");
    set(QPalette::Button, "#424245");
    set(QPalette::Light, "#979797");
    set(QPalette::Midlight, "#5e5c5b");
    set(QPalette::Dark, "#302f2e");
    set(QPalette::Mid, "#4a4947");
    set(QPalette::Text, "#ffffff");
    set(QPalette::BrightText, "#ffffff");
    set(QPalette::ButtonText, "#ffffff");
    set(QPalette::Base, "#3d3d3d");
    set(QPalette::Window, "#222020");
    set(QPalette::Shadow, "#e7e4e0");
    set(QPalette::Highlight, "#12608a");
    set(QPalette::HighlightedText, "#f9f9f9");
    set(QPalette::Link, "#0986d3");
    set(QPalette::LinkVisited, "#a70b06");
    set(QPalette::AlternateBase, "#5c5b5a");
    set(QPalette::ToolTipBase, "#3f3f36");
    set(QPalette::ToolTipText, "#ffffff");
    set(QPalette::PlaceholderText, "#f9f9f9");
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// What a notification said each time it showed itself (what makes a screen reader speak
// it), by its accessible name at the time.
class ShowRecorder : public QObject {
public:
    explicit ShowRecorder(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    QStringList said;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(watched);
            said << (iface && iface->role() == QAccessible::Notification ? iface->text(QAccessible::Name)
                                                                          : QStringLiteral("(not a notification)"));
        }
        return false;
    }
};

} // namespace a11y
