// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessible_factory.h"

#include "link_label.h"
#include "screen_reader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {
// The factory below builds this only for an object that passed a dynamic_cast to LinkLabel, which
// is what makes the static_casts of widget() in it valid.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A name set on the widget wins; the label's own text stands in only when the base class
        // finds none.
        if (t == QAccessible::Name && text.isEmpty()) text = static_cast<LinkLabel*>(widget())->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* KestAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // Answer for the object's own class only, so Qt's interfaces for its base classes are
    // not consulted first.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    // LinkLabel declares no Q_OBJECT, so its meta-object reports QLabel as the class name. The
    // dynamic_cast is what tells it from a plain label.
    if (auto* link = dynamic_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    return ScreenReaderInterface(className, object);
}
} // namespace

void InstallAccessibleFactory() {
    // The static's initialiser runs once, so repeated calls leave one factory installed.
    static const bool installed = [] {
        QAccessible::installFactory(KestAccessibleFactory);
        return true;
    }();
    (void)installed;
}

