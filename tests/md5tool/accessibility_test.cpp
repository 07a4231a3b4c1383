// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow as a screen-reader and keyboard user meets it: the names and roles Qt's
// accessibility interfaces expose, the Tab stops and their visible focus, the contrast
// of every text under the light and a dark palette (at start and switched while the
// window is up), and whole captions at other scale factors.

#include "../a11y_support/a11y_support.h"

#include "batch_window.h"
#include "dialogs.h"
#include "options_dialog.h"
#include "results_view.h"
#include "settings.h"
#include "palette.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
enum class Which { Main, Options, About };
enum class Theme { Light, DarkAtStart, DarkSwitched };

// How many pixels of the 2-pixel band just outside the control differ between two
// pictures of its window (taken with and without its focus), and how many the band has.
std::pair<int, int> BandChanges(QWidget* window, QWidget* control, const QImage& before, const QImage& after) {
    const qreal dpr = after.devicePixelRatio();
    const QRect inner(control->mapTo(window, QPoint(0, 0)), control->size());
    const QRect outer = inner.adjusted(-2, -2, 2, 2);
    int changed = 0, total = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y)) continue;
            const QPoint at = QPointF(QPointF(x, y) * dpr).toPoint();
            if (!after.rect().contains(at)) continue;
            ++total;
            if (before.pixel(at) != after.pixel(at)) ++changed;
        }
    return {changed, total};
}

// Whether a control's caption fits in it as laid out.
QString CutCaption(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (check->sizeHint().width() > check->width()) return QStringLiteral("needs %1").arg(check->sizeHint().width());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        const int needed = fm.horizontalAdvance(button->text()) + 2 * margin;
        if (needed > button->width() || fm.height() > button->height())
            return QStringLiteral("needs %1x%2").arg(needed).arg(fm.height());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return {};
        const QSize hint = label->sizeHint();
        if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height() : hint.width() > label->width())
            return QStringLiteral("needs %1x%2").arg(hint.width()).arg(hint.height());
    }
    return {};
}
} // namespace

class PindlowAccessibilityTest : public QObject {
    Q_OBJECT
    QPalette lightPalette_;
    std::unique_ptr<BatchWindow> window_;
    std::unique_ptr<OptionsDialog> options_;
    std::unique_ptr<QMessageBox> about_;

    BatchWindow* openMain() {
        window_ = std::make_unique<BatchWindow>();
        window_->load();
        if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
        return window_.get();
    }
    // The window of the row, shown but never exec'd: the About box is the one the About
    // button asks the message seam for, built as the seam would show it.
    QWidget* open(Which which) {
        BatchWindow* main = openMain();
        if (which == Which::Main) return main;
        if (which == Which::Options) {
            options_ = std::make_unique<OptionsDialog>(main);
            options_->show();
            if (!QTest::qWaitForWindowExposed(options_.get())) qWarning("options not exposed");
            return options_.get();
        }
        struct Asked {
            QWidget* owner = nullptr;
            QString text, title;
            dialogs::MsgIcon icon = dialogs::MsgIcon::None;
        } asked;
        int calls = 0;
        dialogs::SetMessageHook([&](QWidget* owner, const QString& text, const QString& title, dialogs::MsgIcon icon) {
            asked = {owner, text, title, icon};
            ++calls;
        });
        main->findChild<QPushButton*>(QStringLiteral("cmdAbout"))->click();
        dialogs::SetMessageHook({});
        if (calls != 1) qWarning("the About button asked for %d boxes", calls);
        about_ = dialogs::BuildMessageBox(asked.owner, asked.text, asked.title, asked.icon);
        about_->show(); // lays the box out; no loop of its own
        if (!QTest::qWaitForWindowExposed(about_.get())) qWarning("about not exposed");
        return about_.get();
    }
    void addWindowRows() {
        QTest::addColumn<int>("which");
        QTest::newRow("main window") << int(Which::Main);
        QTest::newRow("options") << int(Which::Options);
        QTest::newRow("about box") << int(Which::About);
    }

private slots:
    void initTestCase() {
        lightPalette_ = QApplication::palette();
        // The tree a screen reader walks, without a bridge: the interfaces Qt builds.
        QAccessible::setActive(true);
    }
    void init() { ToolSettings = {}; }
    void cleanup() {
        about_.reset();
        options_.reset();
        window_.reset();
        dialogs::SetMessageHook({});
        QApplication::setPalette(lightPalette_);
    }

    // The role a screen reader announces each window with, and a name for every focusable
    // control, told apart from the others of its window.
    void windowsForScreenReaders_data() { addWindowRows(); }
    void windowsForScreenReaders() {
        QFETCH(int, which);
        const QAccessible::Role roles[] = {QAccessible::Window, QAccessible::Dialog, QAccessible::AlertMessage};
        QWidget* window = open(Which(which));
        const QStringList problems = a11y::WindowProblems(window, roles[which]);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        a11y::Walk(QAccessible::queryAccessibleInterface(window), [](QAccessibleInterface* iface) {
            auto* w = qobject_cast<QWidget*>(iface->object());
            if (w && a11y::Focusable(w))
                qInfo("%s: \"%s\" (%s)", qPrintable(w->objectName()), qPrintable(iface->text(QAccessible::Name)),
                      qPrintable(iface->text(QAccessible::Description)));
        });
        if (Which(which) == Which::About) {
            // The one button reads as the rest of the interface does.
            QAbstractButton* ok = about_->button(QMessageBox::Ok);
            QVERIFY(ok);
            QCOMPARE(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Name), QStringLiteral("确定"));
        }
    }

    // Tab walks the stops in the window's order, each named and with its focus shown by
    // a ring around it; Shift+Tab walks back.
    void tabStops_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("main window") << int(Which::Main)
                                     << QStringList{"txtMain", "cmdAbout", "cmdSet", "cmdCopy", "cmdClear", "cmdOpen"};
        QTest::newRow("options") << int(Which::Options)
                                 << QStringList{"chkAlwaysOnTop", "chkLowerMD5", "chkCalcMD5", "chkCopyMD5", "cmdOk",
                                                "cmdCancel", "chkEasyMode"};
    }
    void tabStops() {
        QFETCH(int, which);
        QFETCH(QStringList, stops);
        QWidget* window = open(Which(which));
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* first = window->findChild<QWidget*>(stops.first());
        first->setFocus(Qt::TabFocusReason);
        QStringList problems;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i <= stops.size(); ++i) {
                const int at = round == 0 ? i % stops.size() : (stops.size() - i) % stops.size();
                QWidget* focused = QApplication::focusWidget();
                QVERIFY(focused);
                QCOMPARE(focused->objectName(), stops.at(at));
                if (round == 0 && i < stops.size()) {
                    if (!a11y::Meaningful(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name)))
                        problems << focused->objectName() + QStringLiteral(" has no name");
                    // Qt draws the focus of check boxes itself; the rest get a ring.
                    if (!focused->inherits("QCheckBox")) {
                        const QImage with = window->grab().toImage();
                        focused->clearFocus();
                        const QImage without = window->grab().toImage();
                        focused->setFocus(Qt::TabFocusReason);
                        const auto [changed, total] = BandChanges(window, focused, without, with);
                        if (total == 0 || changed * 4 < total * 3)
                            problems << QStringLiteral("%1: %2 of %3 pixels around it change with the focus")
                                            .arg(focused->objectName())
                                            .arg(changed)
                                            .arg(total);
                    }
                }
                if (i < stops.size()) QTest::keyClick(focused, Qt::Key_Tab, round == 0 ? Qt::NoModifier : Qt::ShiftModifier);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The box's menu opens from the keyboard too, inside the box at the caret rather than
    // at the pointer: with the Menu key (the platform turns it into a keyboard context-menu
    // event at the caret of the focused box) and with Shift+F10.
    void boxMenuFromKeyboard_data() {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("Menu key") << true;
        QTest::newRow("Shift+F10") << false;
    }
    void boxMenuFromKeyboard() {
        QFETCH(bool, menuKey);
        BatchWindow* window = openMain();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* box = window->findChild<ResultsView*>(QStringLiteral("txtMain"));
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)));
        // Something in the box, so the menu has entries to choose.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        window->addFile(file.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 10000);
        box->setFocus(Qt::TabFocusReason);
        if (menuKey) {
            const QPoint caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, caret, box->mapToGlobal(caret));
            QApplication::sendEvent(box, &event);
        } else {
            QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 2000);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const QRect inBox(box->mapToGlobal(QPoint(0, 0)), box->size());
        QVERIFY2(inBox.contains(menu->pos()), qPrintable(QStringLiteral("menu at %1,%2").arg(menu->pos().x()).arg(menu->pos().y())));
        // The arrows walk its entries.
        QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // A screen reader reads the results box through its text interface, as Orca does: the
    // whole text, the line at an offset and the lines around it, a word, a character and
    // where it is on screen, every offset as Qt's own text box gave it; it moves the caret
    // and selects through it, and reads the blocks appended later.
    // The end of a batch changes only the caption: screen readers are told it without a
    // focus move, the summary line when the batch checked or wrote a list.
    void endOfBatchAnnounced_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said"); // {D}: the scratch folder
        QTest::newRow("drop") << "drop" << "完成";
        QTest::newRow("list check") << "check" << "校验完成: 正确 1 个, 错误 1 个, 无法读取 0 个";
        QTest::newRow("list written") << "create" << "已生成校验列表: {D}/sub/MD5SUMS (3 个文件)";
    }
    void endOfBatchAnnounced() {
        QFETCH(QString, what);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        for (const char* name : {"sub/a.txt", "sub/b.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("abc") == 3);
        }
        QFile list(dir.filePath(QStringLiteral("sub/check.md5")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("900150983cd24fb0d6963f7d28e17f72  a.txt\n00000000000000000000000000000000  b.txt\n");
        list.close();
        BatchWindow* window = openMain();
        QWidget* focused = window->findChild<QPushButton*>(QStringLiteral("cmdCopy"));
        focused->setFocus(Qt::TabFocusReason);
        auto* announcer = window->findChild<QWidget*>(QStringLiteral("kest_announcer"));
        QVERIFY(announcer);
        auto* shows = new a11y::ShowRecorder(announcer);
        const QString sub = dir.filePath(QStringLiteral("sub"));
        if (what == "drop") window->addEntries({sub + "/a.txt", sub + "/b.txt"});
        else if (what == "check") window->addCheckList(sub + "/check.md5");
        else window->addCreate({sub}, Algorithm::MD5);
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 10000);
        said.replace(QStringLiteral("{D}"), dir.path());
        QTRY_COMPARE(shows->said, QStringList{said});
        QCOMPARE(window->lastAnnouncement(), said);
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(announcer->size().isEmpty());
    }

    void resultsBoxText() {
        BatchWindow* window = openMain();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a b.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        window->addFile(file.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 10000);
        auto* box = window->findChild<ResultsView*>(QStringLiteral("txtMain"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().readOnly && iface->state().multiLine && iface->state().focusable);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("MD5 计算结果"));
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);

        const QString whole = box->toPlainText();
        const QString digest = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
        QCOMPARE(whole, file.fileName() + u'\n' + digest + QStringLiteral("\n文件大小 3字节\n"));
        QCOMPARE(text->characterCount(), int(whole.size()));
        QCOMPARE(text->text(0, text->characterCount()), whole);
        const QStringList lines = whole.split(u'\n'); // the last one empty
        int start = 0;
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QString& line = lines.at(i);
            int s = -1, e = -1;
            QCOMPARE(text->textAtOffset(start + 2, QAccessible::LineBoundary, &s, &e), line);
            QCOMPARE(std::pair(s, e), std::pair(start, start + int(line.size())));
            if (i > 0) QCOMPARE(text->textBeforeOffset(start + 2, QAccessible::LineBoundary, &s, &e), lines.at(i - 1));
            QCOMPARE(text->textAtOffset(start + 2, QAccessible::ParagraphBoundary, &s, &e), line);
            start += int(line.size()) + 1;
        }
        const int digestAt = int(lines.at(0).size()) + 1;
        int s = -1, e = -1;
        QCOMPARE(text->textAtOffset(digestAt + 5, QAccessible::WordBoundary, &s, &e), digest);
        QCOMPARE(std::pair(s, e), std::pair(digestAt, digestAt + 32));
        QCOMPARE(text->textAtOffset(digestAt + 1, QAccessible::CharBoundary, &s, &e), QStringLiteral("0"));
        QCOMPARE(text->textAtOffset(-1, QAccessible::NoBoundary, &s, &e), whole);
        QCOMPARE(text->textBeforeOffset(digestAt, QAccessible::CharBoundary, &s, &e), QStringLiteral("\n"));
        // Every offset and boundary as Qt's own box gave them, a QPlainTextEdit of the same
        // text, size and font. Its cursor warns where it is sent before the start.
        QPlainTextEdit before;
        before.setPlainText(whole);
        before.setFont(box->font());
        before.setGeometry(QRect(QPoint(0, 0), box->size()));
        before.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before));
        QAccessibleTextInterface* old = QAccessible::queryAccessibleInterface(&before)->textInterface();
        QVERIFY(old);
        QCOMPARE(old->characterCount(), text->characterCount());
        static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (!m.startsWith(QLatin1String("QTextCursor::setPosition"))) quiet(t, c, m);
        });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(quiet); });
        for (int offset = 0; offset <= text->characterCount(); ++offset) {
            for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                    QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
                const QString where = QStringLiteral(" at %1, boundary %2").arg(offset).arg(int(type));
                int s2 = -1, e2 = -1;
                QCOMPARE(text->textAtOffset(offset, type, &s, &e) + where, old->textAtOffset(offset, type, &s2, &e2) + where);
                QCOMPARE(std::pair(s, e), std::pair(s2, e2));
                QCOMPARE(text->textBeforeOffset(offset, type, &s, &e) + where,
                         old->textBeforeOffset(offset, type, &s2, &e2) + where);
                QCOMPARE(std::pair(s, e), std::pair(s2, e2));
                QCOMPARE(text->textAfterOffset(offset, type, &s, &e) + where,
                         old->textAfterOffset(offset, type, &s2, &e2) + where);
                QCOMPARE(std::pair(s, e), std::pair(s2, e2));
            }
        }

        text->setCursorPosition(digestAt);
        QCOMPARE(box->position(), qint64(digestAt));
        QCOMPARE(text->cursorPosition(), digestAt);
        text->setSelection(0, digestAt, digestAt + 33);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &s, &e);
        QCOMPARE(std::pair(s, e), std::pair(digestAt, digestAt + 33));
        QCOMPARE(box->selectedText(u"\r\n"), digest + QStringLiteral("\r\n"));
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);

        const QRect onScreen = text->characterRect(digestAt + 3);
        QVERIFY(onScreen.width() > 0 && onScreen.height() > 0);
        QVERIFY(QRect(box->viewport()->mapToGlobal(QPoint(0, 0)), box->viewport()->size()).contains(onScreen));
        QCOMPARE(text->offsetAtPoint(onScreen.center()), digestAt + 3);

        // An appended block is read where it went, nothing else moved.
        const int caret = text->cursorPosition();
        box->append("next block\r\n");
        QCOMPARE(text->characterCount(), int(whole.size()) + 11);
        QCOMPARE(text->cursorPosition(), caret);
        QCOMPARE(text->textAtOffset(int(whole.size()) + 1, QAccessible::LineBoundary, &s, &e), QStringLiteral("next block"));
    }

    // Every text against what it is drawn on, at least 4.5:1: the light palette, a dark
    // one set before the window is built, and the same dark one switched while it is up
    // (what qt6ct's own window does to a running program).
    void contrast_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("theme");
        const char* const windows[] = {"main window", "options", "about box"};
        const char* const themes[] = {"light", "dark at start", "dark switched"};
        for (int w = 0; w < 3; ++w)
            for (int t = 0; t < 3; ++t)
                QTest::addRow("%s, %s", windows[w], themes[t]) << w << t;
    }
    void contrast() {
        QFETCH(int, which);
        QFETCH(int, theme);
        if (Theme(theme) == Theme::DarkAtStart) QApplication::setPalette(a11y::DarkerPalette());
        QWidget* window = open(Which(which));
        if (Theme(theme) == Theme::DarkSwitched) QApplication::setPalette(a11y::DarkerPalette());
        QTest::qWait(1); // lets queued polish and palette events land
        const QStringList problems = a11y::LowContrast(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        qInfo("least contrast %.2f:1", a11y::LeastContrast(window));
        if (Which(which) != Which::Main) return;
        // The box is drawn in the colour the palette says: the button face of the palette
        // in force, not one kept from when the box was made.
        auto* box = window->findChild<ResultsView*>(QStringLiteral("txtMain"));
        const a11y::TextColours colours = a11y::ColoursOf(box);
        QCOMPARE(colours.background, QApplication::palette().color(QPalette::Button));
        const QImage shot = box->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor(QPointF(QPointF(box->viewport()->width() - 3, box->viewport()->height() - 3) * dpr).toPoint()),
                 colours.background);
        qInfo("results box %s on %s: %.2f:1", qPrintable(colours.text.name()), qPrintable(colours.background.name()),
              ContrastRatio(colours.text, colours.background));
    }

    // No caption is cut: each fits its control as laid out, at whatever scale factor the
    // test runs under (the suite runs it again at 2 and 1.5).
    void textsWhole_data() { addWindowRows(); }
    void textsWhole() {
        QFETCH(int, which);
        QWidget* window = open(Which(which));
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        if (!scale.isEmpty()) QCOMPARE(window->devicePixelRatioF(), scale.toDouble());
        QStringList cut;
        int captions = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window)) continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) ++captions;
            const QString problem = CutCaption(w);
            if (!problem.isEmpty()) cut << QStringLiteral("%1 (%2 wide): %3").arg(w->objectName()).arg(w->width()).arg(problem);
        }
        QVERIFY(captions > 0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(PindlowAccessibilityTest)
#include "accessibility_test.moc"
