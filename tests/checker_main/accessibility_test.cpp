// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's windows as a screen-reader or keyboard-only user meets them, and their
// texts under light and dark palettes and at other scale factors. Offscreen.
#include "../a11y_support/a11y_support.h"
#include "../support/loaded_main_window.h"
#include "../support/test_files.h"

#include "about_box.h"
#include "compare_dialog.h"
#include "dialogs.h"
#include "main_window.h"
#include "options_dialog.h"
#include "progress_strip.h"
#include "settings.h"
#include "palette.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Looks at any depth below the parent. The result is null when no descendant has both this object
// name and the type T, so a renamed control shows up here first. The parent keeps ownership.
template <class T = QWidget> T* Child(const QObject* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

// The order carries meaning. windowsReadByScreenReader takes values up to MainString as the main
// window, and textsReadable_data counts from 0 to Message and uses the value as an index into its
// table of window names. A new window therefore belongs between MainString and Message, with its
// name at the same place in that table.
enum class Which { MainFile, MainString, Options, Compare, About, Message };


} // namespace

// Drives the real windows and checks what they expose through QAccessible, where the keyboard
// focus goes and which pixels are painted. The tests build their own main window, or just a
// message box, so no row depends on the state another row left in a window. Tests that run over
// several windows carry a Which value as an int column and turn it into a window with openWindow.
// The hooks set in initTestCase stay in place for the whole run, and what they record is emptied
// before each row.
class CheckerAccessibilityTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the sample inside it stays readable for every row; the
    // directory is removed when the object is destroyed.
    QTemporaryDir dir_;
    QString sample_;
    QStringList openedUrls_;
    QStringList messages_;

    // An empty file name means the shared sample, so initTestCase must have written it first. The
    // caller owns the window, which is destroyed when the test function ends, also when a failed
    // check returns early.
    std::unique_ptr<MainWindow> openMain(bool stringView = false, const QString& file = QString()) {
        return OpenLoadedMainWindow(dir_.path(), stringView, file.isEmpty() ? sample_ : file);
    }
    // Keyboard focus belongs to the active window: without this, hasFocus() would be false and
    // focusWidget() would not name the control under test. Returns false if the window does not
    // become active within Qt's default wait, so callers wrap it in QVERIFY.
    static bool activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowActive(window);
    }
    // The window the row stands for, over (or as) the main window.
    QWidget* openWindow(Which which, MainWindow& main, std::unique_ptr<QMessageBox>& box) {
        // Only the message box is handed to the caller, through box, because it must outlive this
        // call. Callers declare box after the main window, so it is destroyed first; the other way
        // round its parent would delete it and the unique_ptr would delete it again.
        switch (which) {
        case Which::MainFile:
        case Which::MainString: return &main;
        case Which::Options: return main.openOptions();
        case Which::Compare: return main.openCompare();
        case Which::About: return OpenAboutBox(&main);
        case Which::Message:
            box = dialogs::BuildMessageBox(&main, QStringLiteral("哈希值不同"), QStringLiteral("提示"), dialogs::MsgIcon::None);
            box->show();
            return box.get();
        }
        // Reached only for a value that is not an enumerator, since each case above returns.
        return nullptr;
    }
    // The window is stored as an int, which QFETCH can read without registering a metatype; the
    // tests cast it back with Which(which).
    static void addWindowRows() {
        QTest::addColumn<int>("which");
        QTest::newRow("main, file view") << int(Which::MainFile);
        QTest::newRow("main, string view") << int(Which::MainString);
        QTest::newRow("options") << int(Which::Options);
        QTest::newRow("compare") << int(Which::Compare);
        QTest::newRow("about") << int(Which::About);
        QTest::newRow("message box") << int(Which::Message);
    }

private slots:
    // Runs once before the other tests. If a check fails here Qt Test skips the rest, so no test
    // runs without a sample.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        sample_ = testfiles::WriteSample(dir_);
        QVERIFY(!sample_.isEmpty());
        // Keeps the addresses in order for aboutLinkFromTheKeyboard, which compares the whole
        // list.
        dialogs::SetUrlHook([this](const QString& url) {
            openedUrls_ << url;
            return true;
        });
        dialogs::SetMessageHook([this](QWidget*, const QString& text, const QString&, dialogs::MsgIcon) { messages_ << text; });
        // An empty list stands for a dialog left without choosing a file, so no test waits on a
        // real one.
        dialogs::SetFileDialogHook([](QWidget*, const QString&, const QString&, bool) { return QStringList(); });
    }
    // Qt Test calls this before every data row, not just once per function. Without it the second
    // row of aboutLinkFromTheKeyboard would still hold the addresses opened by the first and its
    // comparison with a single entry would fail.
    void init() {
        openedUrls_.clear();
        messages_.clear();
    }

    // ---- the accessibility tree ----

    void windowsReadByScreenReader_data() { addWindowRows(); }
    void windowsReadByScreenReader() {
        QFETCH(int, which);
        auto main = openMain(which == int(Which::MainString));
        std::unique_ptr<QMessageBox> box;
        QWidget* window = openWindow(Which(which), *main, box);
        QVERIFY(window);
        // Depends on the order of Which: 0 and 1 are the main window in its two views, 5 is the
        // message box, and the values between them are dialogs.
        const QAccessible::Role role = which <= int(Which::MainString) ? QAccessible::Window
                                       : which == int(Which::Message)  ? QAccessible::AlertMessage
                                                                       : QAccessible::Dialog;
        const QStringList problems = a11y::WindowProblems(window, role);
        // Joins the problems into one message, so a failing row lists them all instead of stopping
        // at the first.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The main window goes with its unique_ptr; a window opened over it is closed while its
        // parent still exists.
        if (window != main.get()) window->close();
    }

    void controlNames_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const int mainFile = int(Which::MainFile), compare = int(Which::Compare);
        // Plain literals become QString values in a QString column, read as UTF-8, so this source
        // must stay saved as UTF-8 for the Chinese names to match.
        QTest::newRow("MD menu button") << mainFile << "cmdMDType" << "MD 算法";
        QTest::newRow("SHA menu button") << mainFile << "cmdSHAType" << "SHA 算法";
        QTest::newRow("MD box") << mainFile << "txtMd5" << "MD5";
        QTest::newRow("SHA box") << mainFile << "txtSha1" << "SHA1";
        QTest::newRow("CRC box") << mainFile << "txtCrc32" << "CRC32";
        QTest::newRow("copy MD") << mainFile << "cmdCopyHash_0" << "复制 MD5";
        QTest::newRow("copy SHA") << mainFile << "cmdCopyHash_1" << "复制 SHA1";
        QTest::newRow("copy CRC") << mainFile << "cmdCopyHash_2" << "复制 CRC32";
        QTest::newRow("file") << mainFile << "txtFileName" << "文件";
        QTest::newRow("created") << mainFile << "txtCreateTime" << "创建时间";
        QTest::newRow("modified") << mainFile << "txtModifyTime" << "修改时间";
        // The switch is named after the view it leads to, not the one on show: in the file view it
        // offers the string calculation, and in the string view it offers the file calculation.
        QTest::newRow("view switch") << mainFile << "cmdType" << "计算字符串";
        QTest::newRow("string") << int(Which::MainString) << "txtString" << "字符串";
        QTest::newRow("view switch back") << int(Which::MainString) << "cmdType" << "计算文件";
        // The names in this dialog end with a colon, unlike those of the main window's boxes. The
        // comparison is exact, so the colon is part of what is expected.
        QTest::newRow("compare MD") << compare << "txtHash_0" << "MD5:";
        QTest::newRow("compare SHA") << compare << "txtHash_1" << "SHA1:";
        QTest::newRow("compare CRC") << compare << "txtHash_2" << "CRC32:";
        QTest::newRow("compare value") << compare << "txtComp" << "对比值:";
        QTest::newRow("about link") << int(Which::About) << "lblURL" << KESTRUNE_HOMEPAGE_STR;
        QTest::newRow("about ok") << int(Which::About) << "cmdOk" << "确定";
    }
    void controlNames() {
        QFETCH(int, which);
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto main = openMain(which == int(Which::MainString));
        std::unique_ptr<QMessageBox> box;
        QWidget* window = openWindow(Which(which), *main, box);
        // The temporary from toLatin1() lives until the end of this statement, long enough for the
        // lookup. Object names here must stay within Latin-1.
        QWidget* w = Child(window, control.toLatin1().constData());
        QVERIFY(w);
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name), name);
        if (window != main.get()) window->close();
    }

    // The names follow the algorithm menus, and the file view's box tells the size.
    void namesFollowTheMenus_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("copyButton");
        QTest::addColumn<QString>("menuButton");
        QTest::addColumn<QString>("algorithm");
        // The rows pick items other than the first, which is the one already checked when the
        // window opens; choosing that one would change no name. MD4 is at index 1 of its menu,
        // SHA512 at index 3, the last of the four SHA items.
        QTest::newRow("MD4") << "mnuMDType_1" << "txtMd5" << "cmdCopyHash_0" << "cmdMDType" << "MD4";
        QTest::newRow("MD2") << "mnuMDType_2" << "txtMd5" << "cmdCopyHash_0" << "cmdMDType" << "MD2";
        QTest::newRow("SHA256") << "mnuSHAType_1" << "txtSha1" << "cmdCopyHash_1" << "cmdSHAType" << "SHA256";
        QTest::newRow("SHA512") << "mnuSHAType_3" << "txtSha1" << "cmdCopyHash_1" << "cmdSHAType" << "SHA512";
    }
    void namesFollowTheMenus() {
        QFETCH(QString, item);
        QFETCH(QString, box);
        QFETCH(QString, copyButton);
        QFETCH(QString, menuButton);
        QFETCH(QString, algorithm);
        auto main = openMain();
        // Triggers the action directly, so the menu itself never opens.
        Child<QAction>(main.get(), item.toLatin1().constData())->trigger();
        // A new algorithm may start a new calculation. The loop keeps handling events so that it
        // can finish; after 30 seconds it gives up without failing, and the comparisons below then
        // report what is wrong.
        QDeadlineTimer deadline(30000);
        while (main->isBusy() && !deadline.hasExpired()) QTest::qWait(2);
        const auto iface = [&](const QString& name) {
            return QAccessible::queryAccessibleInterface(Child(main.get(), name.toLatin1().constData()));
        };
        QCOMPARE(iface(box)->text(QAccessible::Name), algorithm);
        QCOMPARE(iface(copyButton)->text(QAccessible::Name), QStringLiteral("复制 ") + algorithm);
        // The button's name stays that of the menu, so the chosen algorithm is told in its
        // description.
        QCOMPARE(iface(menuButton)->text(QAccessible::Description), QStringLiteral("当前: ") + algorithm);
        // The size is told once, with the frame the focus enters, not again by the box.
        QCOMPARE(iface(QStringLiteral("fraCalcFile"))->text(QAccessible::Name), QStringLiteral("计算文件哈希 [3字节]"));
        QVERIFY(!iface(QStringLiteral("txtFileName"))->text(QAccessible::Description).contains(QStringLiteral("字节")));
    }

    // A read-only box's text is one attribute run as long as the text (Orca joins runs
    // into the part it reads), and Tab leaves it unselected (Orca would read the selection
    // before the box, and its removal after it).
    void readOnlyBoxesReadWhole_data() {
        QTest::addColumn<QString>("box");
        // The object name doubles as the row name, so a failure names the box.
        for (const char* name : {"txtMd5", "txtSha1", "txtCrc32", "txtFileName", "txtCreateTime", "txtModifyTime",
                                 "txtHash_0", "txtHash_1", "txtHash_2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void readOnlyBoxesReadWhole() {
        QFETCH(QString, box);
        auto main = openMain();
        QVERIFY(activate(main.get()));
        // The compare dialog's boxes hold the shown digests the same way.
        QWidget* holder = main.get();
        // The name's prefix decides the window: txtHash_ boxes are in the compare dialog, which
        // has to be opened and made active before it can take the focus.
        if (box.startsWith(QLatin1String("txtHash_"))) {
            holder = main->openCompare();
            QVERIFY(holder);
            QVERIFY(activate(holder));
        }
        auto* edit = Child<QLineEdit>(holder, box.toLatin1().constData());
        // The text must not be empty: with a count of 0 the offset count - 1 below would be -1,
        // and there would be no character to place.
        QVERIFY(edit && !edit->text().isEmpty());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        const int count = text->characterCount();
        QCOMPARE(count, int(edit->text().size()));
        QCOMPARE(text->text(0, count), edit->text());
        // First, middle and last character: for a 32-digit MD5 the offsets are 0, 16 and 31, and
        // each must report the same run from 0 to 32, the end being exclusive.
        for (int offset : {0, count / 2, count - 1}) {
            // Neither start value is a possible answer, so an implementation that leaves them
            // untouched fails.
            int start = -2, end = -2;
            text->attributes(offset, &start, &end);
            QCOMPARE(start, 0);
            QCOMPARE(end, count);
        }
        QVERIFY(iface->state().readOnly);
        QCOMPARE(iface->text(QAccessible::Value), edit->text());
        // Each character's place is inside the box, left to right.
        const QRect first = text->characterRect(0), last = text->characterRect(count - 1);
        QVERIFY(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(first.center()));
        // Also needs at least two characters, since a single one would be compared with itself.
        QVERIFY(last.left() > first.left());
        QCOMPARE(text->offsetAtPoint(first.center()), 0);

        // A QLineEdit selects all its text when Tab brings the focus, so the reason matters: with
        // another one the check for no selection could pass without testing anything.
        edit->setFocus(Qt::TabFocusReason);
        QVERIFY(edit->hasFocus());
        QVERIFY(!edit->hasSelectedText());
        QCOMPARE(text->selectionCount(), 0);
        // The text can still be selected from the keyboard and copied.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), edit->text());
        int start = -1, end = -1;
        // Asks for the first selection range; after Ctrl+A it must span the whole text.
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, count);
    }

    // The strip is a progress bar from 0 to 100 whose value is what is drawn.
    void stripIsAProgressBar() {
        // The order matters: the full bar left by the read is checked before the drawing is
        // cleared and replaced.
        auto main = openMain();
        auto* bar = Child(main.get(), "picProgress");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(iface->role(), QAccessible::ProgressBar);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("进度"));
        QAccessibleValueInterface* value = iface->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(value->currentValue().toInt(), 100); // the read filled it
        // The cast is unchecked and relies on picProgress being a ProgressPicture.
        auto* picture = static_cast<ProgressPicture*>(bar);
        picture->clearDrawing();
        QCOMPARE(value->currentValue().toInt(), 0);
        picture->drawBar(0.375);
        // 0.375 of the bar is 37.5, and 37 is expected: the value is cut down to a whole number,
        // where rounding would give 38.
        QCOMPARE(value->currentValue().toInt(), 37);
    }

    // The end of a read and a list's outcome are said as a notification that shows itself,
    // with the focus left where it was.
    void endOfReadAnnounced_data() {
        QTest::addColumn<QString>("listed"); // the list's digest of "abc"; empty: no list
        QTest::addColumn<QString>("said");
        QTest::newRow("no list") << QString() << QStringLiteral("完成");
        QTest::newRow("matching list")
            << QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
            << QStringLiteral("完成，abc.txt.sha256 相符");
        // As many digits as the list in the row above, so the two lists differ in the digest and
        // not in their form.
        QTest::newRow("mismatching list") << QString(64, QLatin1Char('0'))
                                          << QStringLiteral("完成，abc.txt.sha256 不相符");
    }
    void endOfReadAnnounced() {
        QFETCH(QString, listed);
        QFETCH(QString, said);
        // A folder of its own for each row: in a shared one, the list written for one row would
        // still lie beside the file when the row without a list runs.
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("abc.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        // Closing writes the buffered bytes out, so the window reads all three of them.
        f.close();
        if (!listed.isEmpty()) {
            QFile list(file + QStringLiteral(".sha256"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            // The line layout of sha256sum: the digest, two spaces, the file name.
            list.write((listed + QStringLiteral("  abc.txt\n")).toUtf8());
        }
        auto main = openMain(); // the sample was read
        QVERIFY(activate(main.get()));
        // Takes the focus before the read starts, so the check further down can tell that the
        // announcement did not move it.
        auto* focused = Child(main.get(), "cmdCopy");
        focused->setFocus(Qt::TabFocusReason);
        auto* announcer = main->findChild<QWidget*>(QStringLiteral("kest_announcer"));
        QVERIFY(announcer);
        // Attached only after the sample has been read, so what was said for that read is not
        // counted.
        auto* shows = new a11y::ShowRecorder(announcer);
        main->hashFile(file);
        QTRY_VERIFY(!main->isBusy());
        // Keeps handling events until the text arrives, since the announcement may come after
        // isBusy() has turned false. Comparing the whole list also catches a text said twice.
        QTRY_COMPARE(shows->said, QStringList{said});
        QCOMPARE(QApplication::focusWidget(), focused);
        // Nothing is drawn for it, and a pointer goes through it.
        QVERIFY(announcer->size().isEmpty());
        QVERIFY(announcer->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        // The same outcome again is said again.
        main->hashFile(file);
        // Two equal entries are expected: an announcer that reacts only to a changed text would
        // stay at one.
        QTRY_COMPARE(shows->said, (QStringList{said, said}));
    }

    // The algorithm menus say which menu and which item, and are among the window's
    // children while they are open, so that a screen reader finds where they are.
    void menusSayWhereAnItemIs_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("items");
        QTest::newRow("MD") << "mnuMDHash" << "MD 算法" << 3;
        QTest::newRow("SHA") << "mnuSHAHash" << "SHA 算法" << 4;
    }
    void menusSayWhereAnItemIs() {
        QFETCH(QString, menu);
        QFETCH(QString, name);
        QFETCH(int, items);
        auto main = openMain(true);
        auto* m = Child<QMenu>(main.get(), menu.toLatin1().constData());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(main.get());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(m);
        QCOMPARE(iface->role(), QAccessible::PopupMenu);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->parent(), window);
        // The two directions differ on purpose while the menu is closed: it already names the
        // window as its parent, but the window does not list it as a child.
        QCOMPARE(window->indexOfChild(iface), -1); // closed
        // popup() returns at once, where exec() would block the test until the menu closes.
        m->popup(main->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(m->isVisible());
        // Where the menu stands among the children is left open; what counts is that indexOfChild
        // and child agree on it.
        const int at = window->indexOfChild(iface);
        QVERIFY(at >= 0);
        QCOMPARE(window->child(at), iface);
        // The count covers all entries of the menu, and the loop matches accessible child i with
        // action i, so a separator would upset both.
        QCOMPARE(iface->childCount(), items);
        for (int i = 0; i < items; ++i) {
            QAccessibleInterface* item = iface->child(i);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::MenuItem);
            QCOMPARE(item->parent(), iface);
            QCOMPARE(iface->indexOfChild(item), i);
            QCOMPARE(item->text(QAccessible::Name), m->actions().at(i)->text());
            // For the second MD item, i is 1 and the text reads "MD 算法 菜单，第 2 项，共 3 项": positions
            // are told from 1, while the index starts at 0.
            QCOMPARE(item->text(QAccessible::Description),
                     QStringLiteral("%1 菜单，第 %2 项，共 %3 项").arg(name).arg(i + 1).arg(items));
            QCOMPARE(item->state().checked, i == 0);
            QVERIFY(item->state().checkable);
            // Moves the highlight without choosing the item, as the arrow keys do; the accessible
            // focus must follow it.
            m->setActiveAction(m->actions().at(i));
            QVERIFY(item->state().focused);
            QCOMPARE(iface->focusChild(), item);
            QVERIFY(!item->rect().isEmpty());
        }
        m->close();
        // Closing must take the menu out of the window's children again, or a screen reader would
        // still find it there.
        QTRY_COMPARE(window->indexOfChild(iface), -1);
    }

    // The option buttons are named by their captions, not labelled by their frame, whose
    // caption the screen reader says once as the focus enters it.
    void optionsWithoutTheFrameCaption_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("name");
        QTest::newRow("ANSI") << "optChar_0" << "ANSI";
        QTest::newRow("Unicode") << "optChar_1" << "Unicode";
    }
    void optionsWithoutTheFrameCaption() {
        QFETCH(QString, option);
        QFETCH(QString, name);
        auto main = openMain(true);
        auto* button = Child<QRadioButton>(main.get(), option.toLatin1().constData());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QVERIFY(iface->state().checkable);
        QCOMPARE(iface->state().checked, button->isChecked());
        // Walks all label relations of the button. The cast is null for anything but a group box,
        // so a label of another kind passes and the frame fails with its caption in the message.
        for (const auto& relation : iface->relations(QAccessible::Label))
            QVERIFY2(!qobject_cast<QGroupBox*>(relation.first->object()), qPrintable(relation.first->text(QAccessible::Name)));
        // Presses the button through the accessibility interface, the way a screen reader does,
        // without mouse or key events.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(button->isChecked());
        QVERIFY(iface->state().checked);
    }

    // Orca reads a dialog's free-standing lines of three words or more: the version line
    // carries its date, so both are read.
    void aboutVersionLineRead() {
        auto main = openMain();
        AboutBox* about = OpenAboutBox(main.get());
        auto* version = Child<QLabel>(about, "lblVer");
        const QString name = QAccessible::queryAccessibleInterface(version)->text(QAccessible::Name);
        QCOMPARE(name, version->text() + QStringLiteral(" ") + Child<QLabel>(about, "lblDate")->text());
        // Splits at spaces and ignores empty parts: the caption with its colon is one word, the
        // version a second, and the date brings the third that Orca needs.
        QVERIFY(name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3);
        QVERIFY(name.startsWith(QStringLiteral("版本号: ")));
        about->close();
    }

    void messageBoxReadsAsTheInterface() {
        auto box = dialogs::BuildMessageBox(nullptr, QStringLiteral("请先计算哈希值"), QStringLiteral("提示"), dialogs::MsgIcon::None);
        QCOMPARE(box->buttons().size(), 1);
        // The caption is set by the program: Qt's own text for this button would be "OK" when no
        // translation is loaded.
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(QAccessible::queryAccessibleInterface(box.get())->role(), QAccessible::AlertMessage);
    }

    // ---- keyboard ----

    void tabOrder_data() {
        QTest::addColumn<bool>("stringView");
        QTest::addColumn<QStringList>("order");
        // Each digest row runs from its menu button over the box to its copy button; the CRC row
        // has no menu and so begins at the box.
        const QStringList digests{"cmdMDType", "txtMd5",   "cmdCopyHash_0", "cmdSHAType",
                                  "txtSha1",   "cmdCopyHash_1", "txtCrc32", "cmdCopyHash_2"};
        const QStringList buttons{"cmdOpen", "cmdCopy", "cmdCompare", "cmdSet", "cmdType", "cmdAbout"};
        QTest::newRow("file view") << false
                                   << digests + QStringList{"txtFileName", "txtCreateTime", "txtModifyTime"} + buttons;
        // The option buttons are one group: Tab enters it at the chosen one.
        QTest::newRow("string view") << true << digests + QStringList{"txtString", "cmdClear", "cmdPaste", "optChar_0"} + buttons;
    }
    void tabOrder() {
        QFETCH(bool, stringView);
        QFETCH(QStringList, order);
        auto main = openMain(stringView);
        QVERIFY(activate(main.get()));
        // The walk has to start at the first entry of the expected order, because names are
        // recorded from here on.
        Child(main.get(), "cmdMDType")->setFocus(Qt::TabFocusReason);
        QStringList seen;
        // One step more than there are stops, to show that the order closes. In the file view 8 +
        // 3 + 6 = 17 controls give 18 names, the last being the first again.
        for (int i = 0; i <= order.size(); ++i) {
            // The name is taken before Tab is pressed, so the starting control is the first entry.
            seen << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(seen, order + QStringList{order.first()}); // and round again
    }

    void menuOpensBelowItsButtonFromTheKeyboard_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("chosen"); // after Down, Enter
        // A single Down lands on the second item, MD4, which holds only if the first item is
        // already active when the keyboard opens the menu. With no active item, Down would go to
        // the first.
        QTest::newRow("MD, Space") << "cmdMDType" << "mnuMDHash" << int(Qt::Key_Space) << "MD4";
        QTest::newRow("MD, Enter") << "cmdMDType" << "mnuMDHash" << int(Qt::Key_Return) << "MD4";
        QTest::newRow("SHA, Space") << "cmdSHAType" << "mnuSHAHash" << int(Qt::Key_Space) << "SHA256";
        // The keypad's Enter has a key code of its own, apart from Return, and has to open the
        // menu too.
        QTest::newRow("SHA, keypad Enter") << "cmdSHAType" << "mnuSHAHash" << int(Qt::Key_Enter) << "SHA256";
    }
    void menuOpensBelowItsButtonFromTheKeyboard() {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(int, key);
        QFETCH(QString, chosen);
        auto main = openMain(true);
        QVERIFY(activate(main.get()));
        auto* b = Child<QPushButton>(main.get(), button.toLatin1().constData());
        auto* m = Child<QMenu>(main.get(), menu.toLatin1().constData());
        // The pointer is elsewhere: the menu must not go there.
        QCursor::setPos(main->mapToGlobal(QPoint(main->width() - 5, main->height() - 5)));
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key(key));
        QTRY_VERIFY(m->isVisible());
        // The menu's top left corner meets the button's bottom left corner, both in global
        // coordinates.
        QCOMPARE(m->pos(), b->mapToGlobal(QPoint(0, b->height())));
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
        QTRY_VERIFY(!m->isVisible());
        // The choice must also reach the label of its own row: lblMain_0 for MD and lblMain_1 for
        // SHA.
        QCOMPARE(Child<QLabel>(main.get(), button == "cmdMDType" ? "lblMain_0" : "lblMain_1")->text(), chosen);
    }

    void menuOpensAtThePointerOnAClick() {
        auto main = openMain(true);
        auto* b = Child<QPushButton>(main.get(), "cmdMDType");
        auto* m = Child<QMenu>(main.get(), "mnuMDHash");
        const QPoint pointer = b->mapToGlobal(QPoint(3, 4));
        // The pointer is placed where the click is sent, so the cursor and the event agree on the
        // spot. The offset (3, 4) also differs from the place below the button where the keyboard
        // opens the menu.
        QCursor::setPos(pointer);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 4));
        QTRY_VERIFY(m->isVisible());
        QCOMPARE(m->pos(), pointer);
        m->close();
    }

    void aboutLinkFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void aboutLinkFromTheKeyboard() {
        QFETCH(int, key);
        auto main = openMain();
        AboutBox* about = OpenAboutBox(main.get());
        QVERIFY(activate(about));
        auto* ok = Child(about, "cmdOk");
        auto* link = Child(about, "lblURL");
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(link, Qt::Key(key));
        // Compares the whole list, so one key press must open the address exactly once. The
        // literals join at compile time, the homepage text itself being without a scheme.
        QCOMPARE(openedUrls_, QStringList{QStringLiteral("https://" KESTRUNE_HOMEPAGE_STR)});
        QVERIFY(about->isVisible()); // the link is not the default button
        // The box has just two stops, so Tab from the link leads back to the button.
        QTest::keyClick(link, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        // A screen reader's press action opens it as well.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
        QVERIFY(iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // One address from the key and one from the press action.
        QCOMPARE(openedUrls_.size(), 2);
        about->close();
    }

    // Focus shows on every focusable control: a ring in the highlight colour around it.
    void focusIsVisible_data() {
        addWindowRows(); // the message box is Qt's own, shown as Qt draws it
    }
    void focusIsVisible() {
        QFETCH(int, which);
        // This row passes without checking anything.
        if (which == int(Which::Message)) return;
        auto main = openMain(which == int(Which::MainString));
        std::unique_ptr<QMessageBox> box;
        QWidget* window = openWindow(Which(which), *main, box);
        QVERIFY(activate(window));
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !a11y::Focusable(w)) continue;
            // Qt's style draws the focus of check and option buttons itself.
            if (w->inherits("QCheckBox") || w->inherits("QRadioButton")) continue;
            // Focus is given one control at a time, and the picture is taken while that control
            // holds it.
            w->setFocus(Qt::TabFocusReason);
            QVERIFY2(w->hasFocus(), qPrintable(w->objectName()));
            // Grabs the whole window instead of the control, because the ring lies outside the
            // control's own rectangle.
            const QImage shot = window->grab().toImage();
            const qreal dpr = shot.devicePixelRatio();
            // The point is one pixel left of the control at half its height. Positions are in
            // logical pixels and the picture in device pixels, hence the factor: at a ratio of 2,
            // (9, 20) is read at (18, 40).
            const QPoint corner = w->mapTo(window, QPoint(-1, w->height() / 2));
            QCOMPARE(shot.pixelColor(QPointF(corner * dpr).toPoint()), w->palette().color(QPalette::Highlight));
        }
        if (window != main.get()) window->close();
    }

    // ---- colours ----

    void textsReadable_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("theme"); // 0 light, 1 dark at start, 2 dark switched to while open
        const char* const themes[] = {"light", "dark at start", "dark switched"};
        // In the order of Which, whose value is the index. Three themes times six windows make 18
        // rows.
        const char* const windows[] = {"main, file view", "main, string view", "options", "compare", "about", "message box"};
        for (int theme = 0; theme < 3; ++theme)
            for (int which = 0; which <= int(Which::Message); ++which)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(windows[which]), QLatin1String(themes[theme]))))
                    << which << theme;
    }
    void textsReadable() {
        QFETCH(int, which);
        QFETCH(int, theme);
        // The palette belongs to the whole application, so a change would leak into later tests.
        // The guard also runs when a failed check returns early, and as it is declared before the
        // main window, it restores the palette after that window is gone.
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        // Set before any window exists, so the windows are built dark; the switch further down
        // instead reaches windows that are already open and have to follow the change.
        if (theme == 1) QApplication::setPalette(a11y::DarkerPalette());
        auto main = openMain(which == int(Which::MainString));
        std::unique_ptr<QMessageBox> box;
        QWidget* window = openWindow(Which(which), *main, box);
        if (theme == 2) QApplication::setPalette(a11y::DarkerPalette());
        QTest::qWait(1); // lets queued polish and palette events land
        const QStringList problems = a11y::LowContrast(window);
        // Logged for passing rows too, so a shrinking margin can be seen before it fails.
        qInfo("least contrast %.2f:1", a11y::LeastContrast(window));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // What is painted agrees: a read-only box shows the face colour it reports.
        if (auto* md = Child<QLineEdit>(window, "txtMd5")) {
            const QImage shot = md->grab().toImage();
            // The pixel must lie clear of both the frame and the digits, or this would compare the
            // wrong colour; it is taken near the right end at half height.
            QCOMPARE(shot.pixelColor(shot.width() - 4, shot.height() / 2), a11y::ColoursOf(md).background);
            QCOMPARE(a11y::ColoursOf(md).background, QApplication::palette().color(QPalette::Button));
            // and the digest's glyphs, drawn on it, stand out from it.
            if (!md->text().isEmpty()) {
                const QColor background = a11y::ColoursOf(md).background;
                // 1 is the lowest possible ratio, that of two equal colours, so any pixel that
                // differs raises it.
                double drawn = 1;
                // Takes the strongest pixel and not an average, as smoothed glyph edges blend into
                // the background and would pull the result down. The left half is enough, since
                // the text starts there.
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width() / 2; ++x)
                        drawn = std::max(drawn, ContrastRatio(shot.pixelColor(x, y), background));
                QVERIFY2(drawn >= kReadableContrast, qPrintable(QString::number(drawn)));
            }
        }
        if (window != main.get()) window->close();
    }

    // On the default light palette the link keeps its classic blue.
    void linkColour_data() {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QColor>("expected"); // invalid: any colour readable on the dark window
        QTest::newRow("light") << 0 << QColor(0, 0, 255);
        QTest::newRow("dark at start") << 1 << QColor();
        QTest::newRow("dark switched") << 2 << QColor();
    }
    void linkColour() {
        QFETCH(int, theme);
        QFETCH(QColor, expected);
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        if (theme == 1) QApplication::setPalette(a11y::DarkerPalette());
        auto main = openMain();
        AboutBox* about = OpenAboutBox(main.get());
        if (theme == 2) QApplication::setPalette(a11y::DarkerPalette());
        QTest::qWait(1); // lets queued palette events land
        auto* link = Child(about, "lblURL");
        // The link's colour is read from its palette, not from painted pixels, and set against the
        // background of the box around it.
        const QColor colour = link->palette().color(QPalette::WindowText);
        const double ratio = ContrastRatio(colour, about->palette().color(QPalette::Window));
        qInfo("link %s on %s: %.2f:1", qPrintable(colour.name()), qPrintable(about->palette().color(QPalette::Window).name()), ratio);
        // An invalid colour means no exact one is expected; the ratio check below still applies to
        // all rows.
        if (expected.isValid()) QCOMPARE(colour, expected);
        QVERIFY(ratio >= kReadableContrast);
        about->close();
    }

    void contrastRatio_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The two ends of the scale: black on white gives 21 and equal colours give 1.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same") << QColor(0x42, 0x42, 0x45) << QColor(0x42, 0x42, 0x45) << 1.0;
        // The classic link blue hardly stands out from a near-black window.
        QTest::newRow("blue on near-black") << QColor(0, 0, 255) << QColor(0x22, 0x20, 0x20) << 1.887;
        QTest::newRow("grey 767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    }
    void contrastRatio() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The tolerance allows for expected values written with two or three decimals.
        QVERIFY2(qAbs(ContrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(ContrastRatio(a, b))));
        // Swapping the colours must not change the ratio, so callers need not know which of them
        // is lighter.
        QVERIFY(qAbs(ContrastRatio(b, a) - ratio) < 0.01);
    }

    // ---- scale ----

    // Run also with QT_SCALE_FACTOR=2 and 1.5: every caption fits its control.
    void textsWhole_data() { addWindowRows(); }
    void textsWhole() {
        QFETCH(int, which);
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
        auto main = openMain(which == int(Which::MainString));
        std::unique_ptr<QMessageBox> box;
        QWidget* window = openWindow(Which(which), *main, box);
        // Makes sure the factor from the environment really took effect; otherwise a run at 2 or
        // 1.5 would only repeat the check at 1. The comparison needs 1.5 to reach the window
        // unrounded.
        QCOMPARE(window->devicePixelRatioF(), scale);
        QStringList cut;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Leaves out controls hidden within this window, whose size says nothing about what
            // the user sees.
            if (!w->isVisibleTo(window)) continue;
            const QFontMetrics fm = w->fontMetrics();
            QString text;
            int room = 0;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // The width of a single line does not apply to wrapped text, and rich text would
                // be measured with its markup.
                if (label->wordWrap() || label->textFormat() == Qt::RichText) continue;
                text = label->text();
                room = label->contentsRect().width();
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
                // Keeps one pixel free on each side: a button 60 wide has room for a caption of
                // 58.
                room = button->width() - 2;
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // A line edit scrolls text that is too wide, so only the height of a line is
                // checked, again with a pixel spared above and below.
                if (fm.height() > edit->height() - 2) cut << edit->objectName() + QStringLiteral(" (height)");
                continue;
            } else {
                continue;
            }
            if (fm.horizontalAdvance(text) > room)
                cut << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(fm.horizontalAdvance(text)).arg(room);
        }
        // Lists all cut texts at once, each with the width it needs and the width it has.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        if (window != main.get()) window->close();
    }
};

// Supplies main() with a QApplication and runs the private slots in order. The class and its
// Q_OBJECT live in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(CheckerAccessibilityTest)
#include "accessibility_test.moc"
