// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_reader.h"

#include "accessible_factory.h"
#include "menu_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace {

// These dynamic properties hold all the state on the widget itself, so an interface can be deleted
// and rebuilt without losing anything. Mark sets the flags and ScreenReaderInterface reads them to
// choose a class. kProgressValue and kProgressTold hold numbers instead: the percentage, and the
// time in milliseconds of the last change told.
constexpr const char* kWholeText = "kest_wholeText";
constexpr const char* kNoFrameCaption = "kest_noFrameCaption";
constexpr const char* kMenuPlaces = "kest_menuPlaces";
constexpr const char* kProgressBar = "kest_progressBar";
constexpr const char* kProgressValue = "kest_progressValue";
constexpr const char* kProgressTold = "kest_progressTold";

// --- read-only boxes ----------------------------------------------------------------------

class WholeLineAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit WholeLineAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The text interface is a second base class at another address inside the object, so the cast
    // has to go through static_cast. Returning plain this as void* would give the caller the wrong
    // part of the object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = box()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // The outputs are set to 0 beforehand, so an unknown index or an empty selection still
        // gives defined values. A line edit has at most one selection, which is index 0.
        if (index != 0 || !box()->hasSelectedText()) return;
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { box()->deselect(); }
    // The accessibility call gives an end offset, but QLineEdit wants a length: 2 to 5 becomes
    // setSelection(2, 3). addSelection comes through here too, so it replaces the present
    // selection.
    void setSelection(int, int start, int end) override { box()->setSelection(start, end - start); }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        const QString all = box()->text();
        // Offsets from outside are clamped, not rejected, and a negative end means up to the end
        // of the text. For "abcdef", text(2, -1) gives "cdef", and text(4, 2) raises end to 4 and
        // gives an empty string.
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->text().size()); }
    // Returns screen coordinates. The offset equal to the text's length has no character after it
    // and gives an empty rectangle, although it is a valid cursor position.
    QRect characterRect(int offset) const override {
        const QString all = box()->text();
        if (offset < 0 || offset >= all.size()) return {};
        // Measured from the cursor, whose place the box knows with its scrolling.
        const QRect cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics = box()->fontMetrics();
        const int cursorAdvance = metrics.horizontalAdvance(all.left(box()->cursorPosition()));
        // The distance from the cursor is the difference of two text widths, negative for
        // characters before it. With 7-pixel characters, the cursor at position 5 and x 40, offset
        // 2 lies at 40 + 14 - 35 = 19.
        const int x = cursor.x() + metrics.horizontalAdvance(all.left(offset)) - cursorAdvance;
        const QRect r(x, cursor.y(), metrics.horizontalAdvance(all.at(offset)), cursor.height());
        return QRect(box()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    // The box scrolls only to keep its cursor visible, so bringing text into view moves the cursor
    // to the end of that text.
    void scrollToSubstring(int, int end) override { box()->setCursorPosition(end); }
    QString attributes(int offset, int* start, int* end) const override {
        // A plain box's text looks the same along its whole length: one run.
        const int count = characterCount();
        // An offset equal to the length is accepted, since the cursor can stand behind the last
        // character. Outside that range -1 for both ends says that there is no run.
        if (offset < 0 || offset > count) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = count;
        return {};
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }
};

// Tab gives the box the focus without selecting its text, as a click does.
class PlainFocus final : public QObject {
public:
    // The box owns the filter, so it needs no other reference and goes when the box does.
    explicit PlainFocus(QLineEdit* box) : QObject(box) {
        setObjectName(QStringLiteral("kest_plainFocus"));
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // These are the reasons for which QLineEdit selects its whole text when it gets the focus.
        // Focus given for other reasons passes through untouched.
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        // The replacement passes through this filter as well, but its reason is not one of the
        // three above, so it reaches the box and does not loop. Returning true then drops the
        // original, so the box handles one FocusIn and not two.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

// --- option buttons -----------------------------------------------------------------------

class OptionAccessible final : public QAccessibleWidget {
public:
    explicit OptionAccessible(QAbstractButton* option) : QAccessibleWidget(option, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        // Qt would name an option without a name of its own after its frame.
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return MenuCaptionText(button()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // The base class knows only general widget state, so what belongs to a button is added
        // here.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto all = QAccessibleWidget::relations(match);
        // Replacing the name is not enough: Qt also reports a titled group box as a label of the
        // controls in it, and a reader may speak that relation. Other labels, such as a QLabel
        // whose buddy is the option, are kept.
        all.removeIf([](const QPair<QAccessibleInterface*, QAccessible::Relation>& r) {
            return r.second == QAccessible::Label && r.first && qobject_cast<QGroupBox*>(r.first->object());
        });
        return all;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        // Both actions go through click(), so the button's signals and its exclusive group behave
        // as for a mouse click, and a disabled button ignores them.
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// --- menus --------------------------------------------------------------------------------

QList<QAction*> ShownItems(const QMenu* menu) {
    QList<QAction*> items;
    // Separators and hidden actions are left out, so the places counted here are those a user
    // sees. With Open, a separator, a hidden Save and Quit, the list is Open and Quit.
    for (QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator()) items.append(action);
    return items;
}

QString MenuName(const QMenu* menu) {
    return menu->accessibleName().isEmpty() ? MenuCaptionText(menu->title()) : menu->accessibleName();
}

// Stands for one action in a menu. The accessible object is the QAction, which has no geometry or
// parent widget, so position, visibility and highlight are asked of the menu.
// MenuAccessible::child makes these on demand.
class MenuItemAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* menu, QAction* action) : QAccessibleObject(action), menu_(menu) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    // The action may outlive the menu. The QPointer then turns null and the item reports itself
    // invalid.
    bool isValid() const override { return QAccessibleObject::isValid() && menu_; }
    QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return MenuCaptionText(action()->text());
        case QAccessible::Description: {
            const QList<QAction*> items = ShownItems(menu_);
            const qsizetype at = items.indexOf(action());
            // A separator or hidden action is not among the shown items and gets no description.
            // For the others the zero-based index is raised by one: index 1 of 2 reads as item 2
            // of 2.
            if (at < 0) return {};
            return QStringLiteral("%1 菜单，第 %2 项，共 %3 项").arg(MenuName(menu_)).arg(at + 1).arg(items.size());
        }
        case QAccessible::Accelerator: return action()->shortcut().toString(QKeySequence::NativeText);
        default: return {};
        }
    }
    QRect rect() const override {
        if (!menu_) return {};
        // The geometry is relative to the menu, while accessibility works in screen coordinates.
        const QRect r = menu_->actionGeometry(action());
        return QRect(menu_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return action()->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QAction* a = action();
        // An action can be visible in itself while its menu is closed, so both are checked. The
        // focus depends on this too: an active action left over in a closed menu is not reported
        // as focused.
        const bool shown = menu_ && menu_->isVisible() && a->isVisible();
        s.invisible = !shown;
        s.disabled = !a->isEnabled();
        s.focusable = a->isEnabled();
        s.focused = shown && menu_->activeAction() == a;
        s.active = s.focused;
        s.hotTracked = s.focused;
        s.checkable = a->isCheckable();
        s.checked = a->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        if (!action()->isEnabled()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        // Checked again here, because the item may have been disabled since its action names were
        // read.
        if (name == pressAction() && action()->isEnabled()) action()->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAction* action() const { return static_cast<QAction*>(object()); }
    QPointer<QMenu> menu_;
};

// Child indexes are positions in menu()->actions(), with separators and hidden actions counted.
// childCount, child, indexOfChild, focusChild and childAt must all keep to that numbering. It
// differs from the place spoken in an item's description, which counts shown items only.
class MenuAccessible final : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return MenuName(menu());
        return QAccessibleWidget::text(t);
    }
    // Among the children of the window it belongs to, which lists it while it is open.
    QAccessibleInterface* parent() const override {
        QWidget* owner = menu()->parentWidget();
        // A menu without a parent widget is placed under the application object instead.
        return QAccessible::queryAccessibleInterface(owner ? owner->window() : static_cast<QObject*>(qApp));
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAction*> actions = menu()->actions();
        if (index < 0 || index >= actions.size()) return nullptr;
        QAction* action = actions.at(index);
        // An item made earlier is found again here, so an action keeps one interface, tied to the
        // menu that first made it.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(action)) return made;
        auto* item = new MenuItemAccessible(menu(), action);
        // Registering hands the item over to Qt's cache, which deletes it with the action. It is
        // also what lets the query above and ForgetAccessible find it.
        QAccessible::registerAccessibleInterface(item);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        // If the child is not an action the cast gives null, which is not in the list, so the
        // result is -1.
        return int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())));
    }
    QAccessibleInterface* focusChild() const override {
        if (QAction* active = menu()->activeAction()) return child(int(menu()->actions().indexOf(active)));
        return nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // A point over no action gives null here, and so no child.
        QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action ? child(int(menu()->actions().indexOf(action))) : nullptr;
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

// --- progress -----------------------------------------------------------------------------

class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        // The last percent sign has no digit after it and stays as text, so 40 reads "40%".
        if (t == QAccessible::Value) return QStringLiteral("%1%").arg(ProgressValue(widget()));
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return ProgressValue(widget()); }
    void setCurrentValue(const QVariant&) override {} // shows progress, takes none
    // The limits match the range to which SetProgressValue clamps.
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// --- announcements ------------------------------------------------------------------------

class NotificationAccessible final : public QAccessibleWidget {
public:
    // The base class supplies the text from the widget's accessible name, which
    // Announcer::showText sets before each showing.
    explicit NotificationAccessible(QWidget* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}
};

// --- windows ------------------------------------------------------------------------------

constexpr const char* kWindow = "kest_accessibleWindow";

// Finds only menus whose parent is the window itself and which DescribeMenuPlaces has marked. The
// list is built afresh at each call, so it follows menus as they open and close.
QList<QMenu*> OpenMenus(const QWidget* window) {
    QList<QMenu*> open;
    for (QMenu* menu : window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (menu->isVisible() && menu->property(kMenuPlaces).toBool()) open.append(menu);
    return open;
}

// A window, as Qt exposes QMainWindow, with its open menus after its controls.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(OpenMenus(widget()).size()); }
    // Qt leaves menus out of a widget's children, so they are numbered after the controls. With 5
    // controls and one open menu, childCount is 6, index 5 is the menu and index 6 gives null.
    QAccessibleInterface* child(int index) const override {
        const int controls = QAccessibleWidget::childCount();
        if (index < controls) return QAccessibleWidget::child(index);
        const QList<QMenu*> menus = OpenMenus(widget());
        index -= controls;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object()) {
            // Must give the same numbers as child(): a menu's place among the open ones plus the
            // number of controls.
            const qsizetype at = OpenMenus(widget()).indexOf(qobject_cast<QMenu*>(child->object()));
            if (at >= 0) return QAccessibleWidget::childCount() + int(at);
        }
        return QAccessibleWidget::indexOfChild(child);
    }
};

// Qt tells screen readers that a window became active whenever its native window gets
// the focus back, also from its own pop-up menu, which never made it inactive: Orca then
// says the window's name once the menu is open and again after it closed. The focus
// changes between the window and its pop-ups do not reach the window's accessibility.
class PopupFocusFilter final : public QObject {
public:
    explicit PopupFocusFilter(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("kest_popupFocus"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            // The native window may not exist yet when the filter is made, and Qt can replace it
            // later. Both events are chances to pick up the current one.
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) attach();
            return false;
        }
        if (watched != native_) return false;
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // The loss of focus to a pop-up is swallowed and remembered. Any other loss clears the
            // flag and goes through, so that switching to another program and back is still
            // announced.
            if (reason == Qt::PopupFocusReason || QApplication::activePopupWidget()) {
                inPopup_ = true;
                return true;
            }
            inPopup_ = false;
        } else if (event->type() == QEvent::FocusIn && inPopup_) {
            inPopup_ = false;
            // Swallowed only if Qt still counts this window as the active one, as after its own
            // menu closes. Otherwise the event must go through, or Qt would not learn that the
            // window became active.
            return QApplication::activeWindow() == window_;
        }
        return false;
    }

private:
    void attach() {
        QWindow* native = window_->windowHandle();
        // There is no handle before the native window is created, and the same handle needs no
        // second installation.
        if (!native || native == native_) return;
        if (native_) native_->removeEventFilter(this);
        native_ = native;
        native_->installEventFilter(this);
    }
    QWidget* window_;
    // The native window can be destroyed before the widget, so this pointer has to clear itself.
    // window_ can be a plain pointer because the window owns this filter.
    QPointer<QWindow> native_;
    bool inPopup_ = false;
};

} // namespace

namespace {
// Marks the object for the factory and drops an interface made before; false when it was
// marked already.
bool Mark(QObject* object, const char* key) {
    InstallAccessibleFactory();
    // The false return for a second call also keeps callers from adding another event filter to
    // the same object.
    if (!object || object->property(key).toBool()) return false;
    // The mark is set before the old interface goes, so the next query already finds it and builds
    // the matching class.
    object->setProperty(key, true);
    ForgetAccessible(object);
    return true;
}
} // namespace

void ExposeWindowToScreenReaders(QWidget* window) {
    // The filter is a child of the window, which deletes it, so the pointer need not be kept.
    if (Mark(window, kWindow)) new PopupFocusFilter(window);
}

void ReadAsWhole(QLineEdit* box) {
    if (Mark(box, kWholeText)) new PlainFocus(box);
}

void LeaveOutFrameCaption(QAbstractButton* option) { Mark(option, kNoFrameCaption); }

void DescribeMenuPlaces(QMenu* menu) {
    if (!Mark(menu, kMenuPlaces)) return;
    // Items may have had interfaces before the menu was marked. Dropping them lets
    // MenuAccessible::child make its own; actions added later get theirs when first asked for.
    for (QAction* action : menu->actions()) ForgetAccessible(action);
}

void ExposeAsProgressBar(QWidget* bar) {
    // SetProgressValue may have been called before the bar was exposed. A value already stored is
    // kept.
    if (Mark(bar, kProgressBar) && !bar->property(kProgressValue).isValid()) bar->setProperty(kProgressValue, 0);
}

int ProgressValue(const QWidget* bar) { return bar ? bar->property(kProgressValue).toInt() : 0; }

void SetProgressValue(QWidget* bar, int percent) {
    if (!bar) return;
    percent = qBound(0, percent, 100);
    if (bar->property(kProgressValue).toInt() == percent) return;
    // Stored before any check for a screen reader, so one that starts later reads the current
    // value.
    bar->setProperty(kProgressValue, percent);
    if (!bar->property(kProgressBar).toBool() || !QAccessible::isActive()) return;
    // A screen reader that gets more than about a hundred events at once drops the rest,
    // an announcement among them (Orca: "deluge"); it says a bar's progress every few
    // seconds at most. So the full bar is told, the steps before it at most five times a
    // second, and the emptied one not at all: a cleared strip (a new read, the other view)
    // is nothing to hear. The value itself is always the current one.
    if (percent == 0) return;
    // The steady clock does not jump when the system time is changed, which could otherwise hold
    // back steps for long.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Steps passed over leave kProgressTold alone, so the wait counts from the last one told.
    // After one at 1000 ms, a step at 1150 is skipped and one at 1200 is told. 100 is told without
    // waiting.
    if (percent != 100 && now - bar->property(kProgressTold).toLongLong() < 200) return;
    bar->setProperty(kProgressTold, now);
    QAccessibleValueChangeEvent event(bar, percent);
    QAccessible::updateAccessibility(&event);
}

Announcer::Announcer(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    InstallAccessibleFactory();
    setObjectName(QStringLiteral("kest_announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The widget has no area and takes neither mouse nor focus. Only its being shown matters, as
    // that is what a screen reader notices.
    setGeometry(0, 0, 0, 0);
    hide();
    timer_->setSingleShot(true);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, [this] { showText(); });
    // While the QWidget constructor runs, the object is not yet an Announcer, so an interface made
    // then would be of a general kind. It is dropped here for ScreenReaderInterface to choose
    // again.
    ForgetAccessible(this);
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty()) return;
    pending_ = text;
    // Starting a running timer begins its 250 ms again, so of several texts in quick succession
    // only the last is spoken. With calls at 0 and 100 ms, the second text is shown at about 350
    // ms.
    timer_->start();
}

void Announcer::showText() {
    // The name has to be in place before show(), because the reader takes the text when the
    // notification appears.
    setAccessibleName(pending_);
    pending_.clear();
    // Each showing is a new notification, also for the same text again.
    hide();
    show();
}

// Chooses the interface for a widget from its marks; the first match wins. Null leaves the object
// to other factories and to Qt's own. Actions are turned away as they are not widgets: their items
// come from MenuAccessible::child.
QAccessibleInterface* ScreenReaderInterface(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // Qt asks again for each base class name up the chain. Answering only for the object's own
    // class means that the choice is made once.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The mark alone is not enough: a marked widget embedded in another one is not exposed as a
    // window.
    if (widget->isWindow() && widget->property(kWindow).toBool()) return new WindowAccessible(widget);
    if (auto* box = qobject_cast<QLineEdit*>(widget); box && box->property(kWholeText).toBool())
        return new WholeLineAccessible(box);
    if (auto* option = qobject_cast<QAbstractButton*>(widget); option && option->property(kNoFrameCaption).toBool())
        return new OptionAccessible(option);
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->property(kMenuPlaces).toBool())
        return new MenuAccessible(menu);
    if (widget->property(kProgressBar).toBool()) return new ProgressAccessible(widget);
    // Announcers carry no mark and are recognised by their type, so this works only once their
    // constructor has begun.
    if (dynamic_cast<Announcer*>(widget)) return new NotificationAccessible(widget);
    return nullptr;
}

void ForgetAccessible(QObject* object) {
    if (!object) return;
    // The query may build an interface just to have it deleted, which does no harm. Pointers to
    // the old interface are invalid afterwards, and the next query builds a new one from the marks
    // set by then.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
