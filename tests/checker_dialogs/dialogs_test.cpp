// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's options, compare and About windows, driven offscreen over a stand-in main
// window, and over the real one where the main window's side is what counts.
#include "about_box.h"
#include "compare_dialog.h"
#include "dialogs.h"
#include "main_window.h"
#include "options_dialog.h"
#include "settings.h"
#include "kestrune_menu.h"
#include "menu_entries.h"
#include "window_topmost.h"
#include "../support/test_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

// Opens the options, compare and About dialogs, works their controls by object name, and checks
// the settings, stored menu files, messages and main window afterwards. Most tests go through
// WhileModal(), which takes one callback to open a dialog and one to act on it, then closes what
// is left and carries out pending deletions. Message and URL hooks collect what the dialogs would
// show or open in lists that the tests read. CheckerSettings and the menu stores are shared by the
// whole process, so init() resets them before each test, after initTestCase() has moved the stores
// to a temporary folder.
struct ShownMessage {
    QWidget* owner;
    QString text;
    QString title;
    dialogs::MsgIcon icon;
};

// The main window as the dialogs see it: the window they open over, and what it shows
// when 比较 is pressed.
struct StandInMain {
    QWidget window;
    // Handed to OpenCompareDialog() by the tests. SetDigests() replaces the three digest texts and
    // leaves the algorithm names alone, so a test that wants other names sets them itself.
    ShownDigests shown;

    StandInMain() {
        window.resize(460, 280);
        window.show();
    }
    void SetDigests(const QString& md, const QString& sha, const QString& crc) { shown.digests = {md, sha, crc}; }
    // Reads the flag on the window itself, not CheckerSettings.alwaysOnTop, so a test can tell
    // whether a saved setting really reached the window.
    bool Topmost() const { return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
};

// The real main window's start, with settings from loadConfig and nothing stored.
MainWindowSetup QuietSetup(std::function<void()> loadConfig) {
    // programFolder keeps its default here; a test that needs a folder sets it on the returned
    // value.
    MainWindowSetup setup;
    setup.loadConfig = std::move(loadConfig);
    setup.saveConfig = [] {};
    setup.quit = [] {};
    return setup;
}

// Both flags start false, and stay so when the opener returns null. That is how
// compareButtonNeedsMdDigest recognises a refused opening.
struct ModalRun {
    bool shown = false;    // a window-modal dialog came up over the main window, the opener back at once
    bool leftOpen = false; // the actions left it open, so it was closed for them
};

// Calls open(), which returns the dialog it opened (or null), and acts on that dialog.
// The dialogs never wait for their own end: the opener is back while the dialog is up,
// and the main window goes on meanwhile.
ModalRun WhileModal(const std::function<QDialog*()>& open, const std::function<void(QDialog*)>& act) {
    ModalRun run;
    // QPointer turns null if act causes the dialog to be deleted, so the checks after act never
    // touch a dead object.
    QPointer<QDialog> dialog = open();
    if (dialog) {
        // The opener counts as successful only if the dialog is visible, modal to its window, and
        // the active modal widget, all before any event loop has run here.
        run.shown = dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
                    QApplication::activeModalWidget() == dialog;
        // A QCOMPARE or QVERIFY that fails inside act returns from that callback, not from the
        // test, so the clean-up below still runs. Values the test has to check afterwards are
        // carried out in captured variables.
        act(dialog);
        if (dialog && dialog->isVisible()) {
            run.leftOpen = true;
            // A dialog left up would block input for later tests and trip the modal check in
            // cleanup().
            dialog->reject();
        }
    }
    // Objects handed to deleteLater() are normally deleted by the event loop. Sending those events
    // here destroys closed dialogs before the test goes on, which compareEachOpeningStartsFresh
    // relies on when it looks for leftover children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

// The type is part of the lookup: a child with the right name but another class counts as missing.
// Callers use the result unchecked, so the warning is what names the control when a lookup fails.
template <class T>
T* Child(QDialog* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QLatin1String(name));
    if (!child) qWarning("no child %s", name);
    return child;
}

// Clicks a main-window button and returns the dialog it opened.
QDialog* ClickOpener(QWidget& main, const char* button) {
    // The click is delivered synchronously, so a dialog opened by the button's handler is already
    // the active modal widget on the next line. If nothing opened, the cast gives null and
    // WhileModal() skips its act callback.
    QTest::mouseClick(main.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Sends a press and a release to the button, so the test takes the same path as a user's mouse and
// not a direct call to a slot.
void Click(QDialog* dialog, const char* button) { QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton); }

// Files of the checker's context-menu entry that exist in the per-user stores.
int StoredMenuFiles() {
    int count = 0;
    // An empty path means the store has no place for the entry under these roots; it is skipped,
    // not counted as a lost file.
    for (MenuStore store : kMenuStores) {
        const QString path = MenuFilePath(store, KestruneMenuEntry(), DefaultMenuRoots());
        if (!path.isEmpty() && QFile::exists(path)) ++count;
    }
    return count;
}
// Counts the stores that have a path for the entry, whether or not the file exists.
// StoredMenuFiles() reaches this number only when each of them holds the entry.
int MenuStoreCount() {
    int count = 0;
    for (MenuStore store : kMenuStores)
        if (!MenuFilePath(store, KestruneMenuEntry(), DefaultMenuRoots()).isEmpty()) ++count;
    return count;
}

// The three samples have 32, 40 and 8 digits and all contain letters, so a change of case shows in
// each of them and none can be taken for another.
const QString kMd5 = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
const QString kSha1 = QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
const QString kCrc = QStringLiteral("CBF43926");

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

    std::vector<ShownMessage> messages;
    QStringList openedUrls;
    // A member rather than a local, so the folder outlives every test slot and is removed with the
    // test object.
    QTemporaryDir storeRoot_;

    // Keeps the order in which the messages came, so one comparison checks their number, wording
    // and sequence.
    QStringList MessageTexts() const {
        QStringList texts;
        for (const ShownMessage& m : messages) texts << m.text;
        return texts;
    }

private slots:
    void initTestCase() {
        // Context-menu entries go to throwaway stores even when run outside ctest.
        QVERIFY(storeRoot_.isValid());
        // This has to come before the first init(), because RemoveMenuEntries() there would
        // otherwise work on the stores of the user running the tests. Qt Test calls initTestCase()
        // first.
        qputenv("XDG_DATA_HOME", QFile::encodeName(storeRoot_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(storeRoot_.filePath(QStringLiteral("config"))));
    }
    void init() {
        // The settings are a process-wide object, so values saved by one test would otherwise be
        // the starting point of the next.
        CheckerSettings = {};
        messages.clear();
        openedUrls.clear();
        // With the hook in place a message is recorded together with its owner, title and icon,
        // and the test goes on without anyone having to dismiss a box.
        dialogs::SetMessageHook([this](QWidget* owner, const QString& text, const QString& title,
                                          dialogs::MsgIcon icon) { messages.push_back({owner, text, title, icon}); });
        dialogs::SetUrlHook([this](const QString& url) {
            openedUrls << url;
            // Reports the address as opened. aboutLinkOpensOnceOverHttps installs its own hook to
            // get the opposite answer.
            return true;
        });
        // Entries written by an earlier test are removed, so the counts of stored files start from
        // zero.
        RemoveMenuEntries(KestruneMenuEntries());
    }
    void cleanup() {
        // The message hook captures this and the URL hook may too, so both are taken out again
        // after each test.
        dialogs::SetMessageHook({});
        dialogs::SetUrlHook({});
        // Catches a dialog that outlived its test; it would block the windows of the tests that
        // follow.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // ---- all three windows ----

    void windowsFollowTopmostSetting_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("topmost");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        const struct {
            const char* name;
            QString caption;
            QSize size;
        } windows[] = {{"options", QStringLiteral("选项"), {149, 147}},
                       {"compare", QStringLiteral("比较哈希值"), {365, 151}},
                       {"about", QStringLiteral("关于"), {225, 152}}};
        // Three windows times two settings give six rows, named like "options topmost" and "about
        // ordinary".
        for (int which = 0; which < 3; ++which)
            for (bool topmost : {true, false})
                QTest::addRow("%s %s", windows[which].name, topmost ? "topmost" : "ordinary")
                    << which << topmost << windows[which].caption << windows[which].size;
    }
    void windowsFollowTopmostSetting() {
        QFETCH(int, which);
        QFETCH(bool, topmost);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        StandInMain main;
        // The compare dialog opens only when there is an MD digest, so the digests are set for all
        // three windows.
        main.SetDigests(kMd5, kSha1, kCrc);
        CheckerSettings.alwaysOnTop = topmost;
        // The order matches the windows table in the data function: 0 options, 1 compare, 2 About.
        const std::function<QDialog*()> openers[] = {[&] { return OpenOptionsDialog(&main.window); },
                                                     [&] { return OpenCompareDialog(&main.window, main.shown); },
                                                     [&] { return OpenAboutBox(&main.window); }};
        const ModalRun run = WhileModal(openers[which], [&](QDialog* dialog) {
            QCOMPARE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint), topmost);
            QCOMPARE(dialog->windowTitle(), caption);
            // The About box grows wider than its layout for a copyright line that needs it.
            if (which == 2)
                QVERIFY(dialog->width() >= clientSize.width() && dialog->height() == clientSize.height());
            else
                QCOMPARE(dialog->size(), clientSize);
            // Equal minimum and maximum sizes are what keeps the user from resizing the window.
            // For the About box this also holds after it has grown.
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
            QCOMPARE(dialog->parentWidget(), &main.window);
            dialog->close();
        });
        QVERIFY(run.shown);
        QVERIFY(!run.leftOpen);
        QCOMPARE(main.Topmost(), false); // opening a window never changes the main window
    }

    void tabOrder_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("options") << 0
                                 << QStringList{"chkAlwaysOnTop", "chkCalcStr", "chkAddMenu", "chkLowerHash", "cmdSave"};
        QTest::newRow("compare") << 1
                                 << QStringList{"txtComp",   "cmdComp",   "cmdClose",  "txtHash_0",
                                                "txtHash_1", "txtHash_2", "cmdPaste",  "optHash_0",
                                                "optHash_1", "optHash_2", "cmdClear"};
    }
    void tabOrder() {
        QFETCH(int, which);
        QFETCH(QStringList, order);
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        // The explicit return type gives both branches the QDialog* that WhileModal() expects,
        // whatever the two open functions return.
        WhileModal([&]() -> QDialog* {
                       if (which == 0) return OpenOptionsDialog(&main.window);
                       return OpenCompareDialog(&main.window, main.shown);
                   },
                   [&](QDialog* dialog) {
                       // The walk below starts at the focused control, so the first expected name
                       // must also be where the focus is when the dialog opens.
                       QCOMPARE(dialog->focusWidget()->objectName(), order.first());
                       QStringList chain;
                       QWidget* w = dialog->focusWidget();
                       // The focus chain is a ring, so the loop ends when it is back at its start.
                       // Widgets that Tab does not stop at, such as labels, are in the ring too
                       // and are left out of the list.
                       do {
                           if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
                           w = w->nextInFocusChain();
                       } while (w != dialog->focusWidget());
                       QCOMPARE(chain, order);
                       dialog->close();
                   });
    }

    // ---- options ----

    void optionsShowSettings_data() {
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<bool>("addMenu");
        QTest::addColumn<bool>("calcString");
        QTest::addColumn<bool>("lowerHash");
        QTest::newRow("all off") << false << false << false << false;
        QTest::newRow("all on") << true << true << true << true;
        // With a single setting on, a check box wired to the wrong setting shows up; the rows with
        // all on or all off would not notice two boxes being swapped.
        QTest::newRow("on top only") << true << false << false << false;
        QTest::newRow("menu only") << false << true << false << false;
        QTest::newRow("string only") << false << false << true << false;
        QTest::newRow("lower only") << false << false << false << true;
    }
    void optionsShowSettings() {
        QFETCH(bool, onTop);
        QFETCH(bool, addMenu);
        QFETCH(bool, calcString);
        QFETCH(bool, lowerHash);
        CheckerSettings.alwaysOnTop = onTop;
        CheckerSettings.menuEntry = addMenu;
        CheckerSettings.startInStringView = calcString;
        CheckerSettings.lowerHash = lowerHash;
        StandInMain main;
        // The settings are filled in before the opening, because the dialog shows the values as
        // they are when it comes up.
        const ModalRun run = WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            QCOMPARE(Child<QCheckBox>(dialog, "chkAlwaysOnTop")->isChecked(), onTop);
            QCOMPARE(Child<QCheckBox>(dialog, "chkAddMenu")->isChecked(), addMenu);
            QCOMPARE(Child<QCheckBox>(dialog, "chkCalcStr")->isChecked(), calcString);
            QCOMPARE(Child<QCheckBox>(dialog, "chkLowerHash")->isChecked(), lowerHash);
            QCOMPARE(Child<QCheckBox>(dialog, "chkAddMenu")->text(), QStringLiteral("添加到右键菜单"));
            dialog->close();
        });
        QVERIFY(run.shown);
    }

    void optionsSaveTakesBoxesAndNextOpeningShowsThem() {
        StandInMain main;
        CheckerSettings.alwaysOnTop = true;
        // Collects what the saved signal carries, so that both the number of reports and their
        // content can be checked.
        QList<CheckerSettingsData> reported;
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            // The signal belongs to OptionsDialog, so the general QDialog pointer is cast back.
            // The captured list outlives the dialog, which is gone when WhileModal() returns.
            QObject::connect(qobject_cast<OptionsDialog*>(dialog), &OptionsDialog::saved,
                             [&](const CheckerSettingsData& saved) { reported << saved; });
            // Two boxes are changed and two left alone, so the checks below cover both what Save
            // takes over and what it must keep.
            Child<QCheckBox>(dialog, "chkAlwaysOnTop")->setChecked(false);
            Child<QCheckBox>(dialog, "chkCalcStr")->setChecked(true);
            Click(dialog, "cmdSave");
        });
        QCOMPARE(CheckerSettings.alwaysOnTop, false);
        QCOMPARE(CheckerSettings.startInStringView, true);
        QCOMPARE(CheckerSettings.menuEntry, false);
        QCOMPARE(CheckerSettings.lowerHash, false);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported[0].alwaysOnTop, false);
        QCOMPARE(reported[0].startInStringView, true);
        // This is a second dialog, built anew, so its boxes can show the changed values only if it
        // reads them from the settings.
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            QCOMPARE(Child<QCheckBox>(dialog, "chkAlwaysOnTop")->isChecked(), false);
            QCOMPARE(Child<QCheckBox>(dialog, "chkCalcStr")->isChecked(), true);
            dialog->close();
        });
        QVERIFY(messages.empty());
    }

    void optionsSaveSetsMainTopmost_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("ticked");
        // Each row gives the state before and the tick at saving; the last one makes sure that
        // saving an unchanged tick does not clear the flag.
        QTest::newRow("switched off") << true << false;
        QTest::newRow("switched on") << false << true;
        QTest::newRow("kept on") << true << true;
    }
    void optionsSaveSetsMainTopmost() {
        QFETCH(bool, before);
        QFETCH(bool, ticked);
        StandInMain main;
        CheckerSettings.alwaysOnTop = before;
        SetTopmost(&main.window, before);
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            Child<QCheckBox>(dialog, "chkAlwaysOnTop")->setChecked(ticked);
            Click(dialog, "cmdSave");
        });
        QCOMPARE(main.Topmost(), ticked);
        // Changing a widget's window flags in Qt hides it, so whatever switches topmost has to
        // show the window again.
        QVERIFY(main.window.isVisible());
    }

    void optionsSaveRecasesDigests_data() {
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to lower") << true << QStringList{kMd5, kSha1, kCrc}
                                  << QStringList{kMd5.toLower(), kSha1.toLower(), kCrc.toLower()};
        QTest::newRow("to upper") << false << QStringList{kMd5.toLower(), kSha1.toLower(), kCrc.toLower()}
                                  << QStringList{kMd5, kSha1, kCrc};
        QTest::newRow("None kept, lower") << true << QStringList{"None", kSha1, "None"}
                                          << QStringList{"None", kSha1.toLower(), "None"};
        // Here the marker stands next to a real digest that has to change, so leaving every box
        // alone would fail the row.
        QTest::newRow("None kept, upper") << false << QStringList{"None", "None", "cbf43926"}
                                          << QStringList{"None", "None", "CBF43926"};
        // Only the exact marker is spared; other spellings are ordinary text.
        QTest::newRow("none is not the marker") << false << QStringList{"none", "NONE", "None "}
                                                << QStringList{"NONE", "NONE", "NONE "};
        QTest::newRow("empty stays empty") << true << QStringList{"", "", ""} << QStringList{"", "", ""};
    }
    void optionsSaveRecasesDigests() {
        QFETCH(bool, lower);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, expected);
        MainWindow main(QuietSetup([lower] {
            CheckerSettings = {};
            CheckerSettings.lowerHash = !lower;
        }));
        main.load();
        const char* const names[] = {"txtMd5", "txtSha1", "txtCrc32"};
        QList<QLineEdit*> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes << main.findChild<QLineEdit*>(QLatin1String(names[i]));
            // The texts go straight into the boxes and nothing is hashed, which is what makes
            // values such as "none" or "None " possible.
            boxes[i]->setText(shown[i]);
        }
        const ModalRun run = WhileModal([&] { return ClickOpener(main, "cmdSet"); }, [&](QDialog* dialog) {
            Child<QCheckBox>(dialog, "chkLowerHash")->setChecked(lower);
            Click(dialog, "cmdSave");
        });
        QVERIFY(run.shown);
        QCOMPARE(CheckerSettings.lowerHash, lower);
        // The extra parentheses keep the commas in the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{boxes[0]->text(), boxes[1]->text(), boxes[2]->text()}), expected);
    }

    void optionsEverySaveWritesOrRemovesMenuEntry() {
        StandInMain main;
        const int stores = MenuStoreCount();
        // Without a usable store the later comparisons would only check 0 against 0 and pass
        // whatever Save did.
        QVERIFY(stores > 0);
        QCOMPARE(StoredMenuFiles(), 0);

        // Ticked and saved: every store gets the entry.
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            Child<QCheckBox>(dialog, "chkAddMenu")->setChecked(true);
            Click(dialog, "cmdSave");
        });
        QVERIFY(CheckerSettings.menuEntry);
        QCOMPARE(StoredMenuFiles(), stores);

        // Saved again without a change: a lost entry is written again.
        const QString dolphin =
            MenuFilePath(MenuStore::Dolphin, KestruneMenuEntry(), DefaultMenuRoots());
        QVERIFY(QFile::remove(dolphin));
        // No box is touched: the setting is already on, so the tick is there, and Save has to
        // write the entry although nothing changed. The other stores must end up complete as well.
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) { Click(dialog, "cmdSave"); });
        QVERIFY(QFile::exists(dolphin));
        QCOMPARE(StoredMenuFiles(), stores);

        // Off in memory but present in the stores: a Save without a change removes it.
        CheckerSettings.menuEntry = false;
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) { Click(dialog, "cmdSave"); });
        QCOMPARE(StoredMenuFiles(), 0);
        QVERIFY(!CheckerSettings.menuEntry);
    }

    void optionsCloseBoxAndKeysDropChanges_data() {
        QTest::addColumn<int>("how"); // 0 close box, 1 Esc, 2 Enter on Save
        QTest::newRow("close box") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("Enter on Save") << 2;
    }
    void optionsCloseBoxAndKeysDropChanges() {
        QFETCH(int, how);
        StandInMain main;
        main.SetDigests(kMd5, "None", kCrc);
        CheckerSettings.alwaysOnTop = true;
        CheckerSettings.menuEntry = true;
        SetTopmost(&main.window, true);
        // The entries are really written, so an unwanted save, which would untick and remove them,
        // shows in the count of stored files.
        QVERIFY(AddMenuEntries(KestruneMenuEntries()));
        // This is a copy, so later changes to CheckerSettings do not reach it.
        const CheckerSettingsData before = CheckerSettings;
        const int storedBefore = StoredMenuFiles();
        bool closed = false;
        int reports = 0;
        WhileModal([&] { return OpenOptionsDialog(&main.window); }, [&](QDialog* dialog) {
            QObject::connect(qobject_cast<OptionsDialog*>(dialog), &OptionsDialog::saved, [&] { ++reports; });
            for (const char* name : {"chkAlwaysOnTop", "chkAddMenu", "chkCalcStr", "chkLowerHash"}) {
                auto* box = Child<QCheckBox>(dialog, name);
                // Every box is flipped from what it showed, so a save by any route would change
                // all four settings and be noticed.
                box->setChecked(!box->isChecked());
            }
            // For the close box, closed stays false; that row checks only that nothing was saved.
            if (how == 0) dialog->close();
            if (how == 1) {
                // Save is not the cancel button: Esc leaves the dialog open.
                QTest::keyClick(Child<QCheckBox>(dialog, "chkAddMenu"), Qt::Key_Escape);
                // Noted before the explicit close(), so it tells whether the key alone closed the
                // dialog.
                closed = !dialog->isVisible();
                dialog->close();
            }
            if (how == 2) {
                // Even with the focus on Save, Enter must neither press it nor close the dialog;
                // saving takes the mouse in these tests.
                Child<QPushButton>(dialog, "cmdSave")->setFocus();
                QTest::keyClick(Child<QPushButton>(dialog, "cmdSave"), Qt::Key_Return);
                closed = !dialog->isVisible();
                dialog->close();
            }
        });
        QVERIFY(!closed);
        QCOMPARE(CheckerSettings.alwaysOnTop, before.alwaysOnTop);
        QCOMPARE(CheckerSettings.menuEntry, before.menuEntry);
        QCOMPARE(CheckerSettings.startInStringView, before.startInStringView);
        QCOMPARE(CheckerSettings.lowerHash, before.lowerHash);
        // The window was topmost and the box was unticked, so a dropped change leaves it topmost.
        QVERIFY(main.Topmost());
        QCOMPARE(StoredMenuFiles(), storedBefore);
        QCOMPARE(reports, 0); // nothing for the main window to take
    }

    // ---- compare ----

    void compareButtonNeedsMdDigest_data() {
        QTest::addColumn<QString>("md");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("None") << QStringLiteral("None") << false;
        // Only an empty text and the exact word None refuse the opening, so the near misses in
        // these rows count as digests.
        QTest::newRow("lower-case none is text") << QStringLiteral("none") << true;
        QTest::newRow("None with a blank is text") << QStringLiteral(" None") << true;
        QTest::newRow("digest") << kMd5 << true;
    }
    void compareButtonNeedsMdDigest() {
        QFETCH(QString, md);
        QFETCH(bool, opens);
        StandInMain main;
        main.SetDigests(md, kSha1, kCrc); // the other rows do not count
        // In the refused rows the opener returns null, so the act callback never runs and
        // run.shown stays false.
        const ModalRun run = WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); },
                                        [&](QDialog* dialog) { Click(dialog, "cmdClose"); });
        QCOMPARE(run.shown, opens);
        QVERIFY(!run.leftOpen);
        if (opens) {
            QVERIFY(messages.empty());
        } else {
            // Exactly one message is expected, with the main window as its owner, since no dialog
            // exists that could own it.
            QCOMPARE(messages.size(), size_t(1));
            QCOMPARE(messages[0].text, QStringLiteral("请先计算哈希值"));
            QCOMPARE(messages[0].title, QStringLiteral("提示"));
            QVERIFY(messages[0].icon == dialogs::MsgIcon::None);
            QCOMPARE(messages[0].owner, &main.window);
        }
    }

    void compareTakesSnapshotAndAlgorithmNames() {
        StandInMain main;
        const QString md2 = QStringLiteral("8350e5a3e24c153df2275c9f80692773");
        // The lower-case digest, the leading blank and the None marker are chosen so that any
        // trimming, recasing or filtering on the way into the dialog would show.
        main.SetDigests(md2, " " + kSha1, "None");
        // Only the first two names are replaced; the third keeps its default, which appears as
        // CRC32 below.
        main.shown.algorithms[0] = QStringLiteral("MD2");
        main.shown.algorithms[1] = QStringLiteral("SHA256");
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            QCOMPARE(Child<QLineEdit>(dialog, "txtHash_0")->text(), md2);
            QCOMPARE(Child<QLineEdit>(dialog, "txtHash_1")->text(), " " + kSha1);
            QCOMPARE(Child<QLineEdit>(dialog, "txtHash_2")->text(), QStringLiteral("None"));
            QCOMPARE(Child<QLabel>(dialog, "lblHash_0")->text(), QStringLiteral("MD2:"));
            QCOMPARE(Child<QLabel>(dialog, "lblHash_1")->text(), QStringLiteral("SHA256:"));
            QCOMPARE(Child<QLabel>(dialog, "lblHash_2")->text(), QStringLiteral("CRC32:"));
            QCOMPARE(Child<QRadioButton>(dialog, "optHash_0")->text(), QStringLiteral("MD2"));
            QCOMPARE(Child<QRadioButton>(dialog, "optHash_1")->text(), QStringLiteral("SHA256"));
            QCOMPARE(Child<QRadioButton>(dialog, "optHash_2")->text(), QStringLiteral("CRC32"));
            for (const char* name : {"txtHash_0", "txtHash_1", "txtHash_2"}) {
                QVERIFY(Child<QLineEdit>(dialog, name)->isReadOnly());
                // With the cursor at 0 a read-only box shows its text from the beginning.
                QCOMPARE(Child<QLineEdit>(dialog, name)->cursorPosition(), 0);
            }
            // A label sized to a longer caption still starts where it was drawn.
            QCOMPARE(Child<QLabel>(dialog, "lblHash_1")->pos(), QPoint(16, 32));
            // The label has to be at least as wide as its text needs, so the longer name SHA256 is
            // not cut.
            QVERIFY(Child<QLabel>(dialog, "lblHash_1")->width() >=
                    Child<QLabel>(dialog, "lblHash_1")->sizeHint().width());

            // The MD2 option compares with the MD2 digest.
            Child<QLineEdit>(dialog, "txtComp")->setText(md2.toUpper());
            Click(dialog, "cmdComp");
            Click(dialog, "cmdClose");
        });
        QCOMPARE(MessageTexts(), QStringList{QStringLiteral("ok，哈希值相同")});
    }

    void compareRule_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("same");
        QTest::newRow("exact") << 0 << kMd5 << true;
        QTest::newRow("lower value, upper digest") << 0 << kMd5.toLower() << true;
        QTest::newRow("mixed case") << 1 << "da39A3EE5e6b4b0d3255bfef95601890afd80709" << true;
        // The three blank and line break rows pin down that the value is compared as it stands;
        // only a difference in case is forgiven.
        QTest::newRow("leading blank") << 0 << " " + kMd5 << false;
        QTest::newRow("trailing blank") << 0 << kMd5 + " " << false;
        QTest::newRow("trailing line break") << 0 << kMd5 + "\r\n" << false;
        QTest::newRow("one digit short") << 0 << kMd5.left(31) << false;
        QTest::newRow("CRC option, CRC value") << 2 << kCrc.toLower() << true;
        // The value matches another digest on show but not the selected one, so the comparison
        // must look only at the chosen option.
        QTest::newRow("CRC option, MD value") << 2 << kMd5 << false;
        QTest::newRow("MD option, CRC value") << 0 << kCrc << false;
        QTest::newRow("SHA option, SHA value") << 1 << kSha1 << true;
        QTest::newRow("SHA option, MD value") << 1 << kMd5 << false;
    }
    void compareRule() {
        QFETCH(int, option);
        QFETCH(QString, value);
        QFETCH(bool, same);
        StandInMain main;
        // The SHA digest is shown in lower case while the MD and CRC ones are in upper case, so
        // the rows cover case differences in both directions.
        main.SetDigests(kMd5, kSha1.toLower(), kCrc);
        QString kept;
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            // The temporary QByteArray lives until the end of the whole statement, so the pointer
            // from constData() stays valid during the lookup.
            Child<QRadioButton>(dialog, QByteArray("optHash_" + QByteArray::number(option)).constData())->click();
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            // Set rather than typed, because a typed line break would act as the Enter key and not
            // end up in the text.
            txtComp->setText(value);
            QCOMPARE(txtComp->text(), value); // the box keeps blanks and line breaks as given
            Click(dialog, "cmdComp");
            // Read after the comparison, to show that comparing does not trim, recase or clear the
            // user's value.
            kept = txtComp->text();
            Click(dialog, "cmdClose");
        });
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].text, same ? QStringLiteral("ok，哈希值相同") : QStringLiteral("哈希值不同"));
        QCOMPARE(messages[0].title, QStringLiteral("提示"));
        QVERIFY(messages[0].icon == dialogs::MsgIcon::None);
        QCOMPARE(kept, value);
    }

    void compareEmptyWarnsThenCompares() {
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            // The focus is moved off the box first; without this the check below would pass even
            // if the dialog did not move it.
            Child<QPushButton>(dialog, "cmdComp")->setFocus();
            Click(dialog, "cmdComp");
            QCOMPARE(dialog->focusWidget(), txtComp);
            // The same dialog goes on after the warning, so the value can be typed at once and
            // compared without opening it again.
            QTest::keyClicks(txtComp, kMd5.toLower());
            Click(dialog, "cmdComp");
            Click(dialog, "cmdClose");
        });
        QCOMPARE(MessageTexts(), (QStringList{QStringLiteral("请先输入对比哈希值"), QStringLiteral("ok，哈希值相同")}));
        QCOMPARE(messages[0].title, QStringLiteral("提示"));
    }

    void comparePaste_data() {
        QTest::addColumn<bool>("textOnClipboard");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expected");
        // The box holds "typed" before the paste, so that word as the expected value means the
        // paste left it alone.
        QTest::newRow("empty clipboard") << true << QString() << QStringLiteral("typed");
        QTest::newRow("no text on clipboard") << false << QString() << QStringLiteral("typed");
        QTest::newRow("digest") << true << kMd5.toLower() << kMd5.toLower();
        QTest::newRow("line break carried over") << true << kMd5 + "\n" << kMd5 + "\n";
        // 300 characters go in and the first 255 stay, the same limit that typing meets in
        // compareTypingStopsAt255.
        QTest::newRow("longer than the box") << true << QString(300, u'a') << QString(255, u'a');
    }
    void comparePaste() {
        QFETCH(bool, textOnClipboard);
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        if (textOnClipboard) {
            QGuiApplication::clipboard()->setText(clipboard);
        } else {
            // A clipboard that holds data but no text is a different case from one holding an
            // empty text. The clipboard takes ownership of the data object, so it is not deleted
            // here.
            auto* data = new QMimeData;
            data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02"));
            QGuiApplication::clipboard()->setMimeData(data);
        }
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            txtComp->setText(QStringLiteral("typed"));
            // Focus starts on the paste button, so the later check tells whether the paste itself
            // moved it.
            Child<QPushButton>(dialog, "cmdPaste")->setFocus();
            Click(dialog, "cmdPaste");
            QCOMPARE(txtComp->text(), expected);
            // The focus goes to the box only when something was pasted; in the two rows that keep
            // "typed" it must stay away.
            QCOMPARE(dialog->focusWidget() == txtComp, expected != QStringLiteral("typed"));
            // For this row the comparison has to fail, because the pasted line break is still part
            // of the value.
            if (expected == kMd5 + "\n") {
                Click(dialog, "cmdComp");
                QCOMPARE(MessageTexts(), QStringList{QStringLiteral("哈希值不同")});
            }
            Click(dialog, "cmdClose");
        });
    }

    void compareClearEmptiesAndFocuses() {
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            txtComp->setText(kMd5);
            // As in the paste test, the focus is put elsewhere so that its return to the box is
            // the dialog's doing.
            Child<QPushButton>(dialog, "cmdClear")->setFocus();
            Click(dialog, "cmdClear");
            QCOMPARE(txtComp->text(), QString());
            QCOMPARE(dialog->focusWidget(), txtComp);
            Click(dialog, "cmdClose");
        });
        QVERIFY(messages.empty());
    }

    void compareKeys() {
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        bool openAfterEnter = false;
        bool closedByEsc = false;
        const ModalRun run = WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            QTest::keyClicks(txtComp, kMd5);
            // Both the main and the keypad Enter key are tried. They must not close the dialog,
            // and the empty message list at the end shows that they did not start a comparison
            // either.
            QTest::keyClick(txtComp, Qt::Key_Return);
            QTest::keyClick(txtComp, Qt::Key_Enter);
            openAfterEnter = dialog->isVisible();
            // Esc does close this dialog, unlike the options and About windows.
            QTest::keyClick(txtComp, Qt::Key_Escape);
            closedByEsc = !dialog->isVisible();
        });
        QVERIFY(run.shown);
        QVERIFY(openAfterEnter);
        QVERIFY(closedByEsc);
        QVERIFY(messages.empty());
    }

    void compareTypingStopsAt255() {
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
            auto* txtComp = Child<QLineEdit>(dialog, "txtComp");
            // 260 keys are pressed and the last five must have no effect.
            QTest::keyClicks(txtComp, QString(260, u'f'));
            QCOMPARE(txtComp->text(), QString(255, u'f'));
            Click(dialog, "cmdClose");
        });
    }

    void compareEachOpeningStartsFresh() {
        StandInMain main;
        main.SetDigests(kMd5, kSha1, kCrc);
        // The first round leaves a value in the box and the third option selected; the second
        // round fails if any of that is carried over.
        for (int opening = 0; opening < 2; ++opening) {
            WhileModal([&] { return OpenCompareDialog(&main.window, main.shown); }, [&](QDialog* dialog) {
                QCOMPARE(Child<QLineEdit>(dialog, "txtComp")->text(), QString());
                QVERIFY(Child<QRadioButton>(dialog, "optHash_0")->isChecked());
                QCOMPARE(dialog->focusWidget(), Child<QLineEdit>(dialog, "txtComp"));
                Child<QLineEdit>(dialog, "txtComp")->setText(kCrc);
                Child<QRadioButton>(dialog, "optHash_2")->click();
                dialog->close();
            });
        }
        QVERIFY(main.window.findChildren<QDialog*>().isEmpty()); // each closed window is gone
    }

    // ---- About ----

    void aboutVersionText_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "0.1.2" << QStringLiteral("版本号: 0.1.2");
        // The parts are read as numbers, so "01" becomes 1 and "0002" becomes 2; the row below
        // expects a missing third part to become 0.
        QTest::newRow("leading zeros") << "0.01.0002" << QStringLiteral("版本号: 0.1.2");
        QTest::newRow("two parts") << "3.4" << QStringLiteral("版本号: 3.4.0");
        QTest::newRow("large") << "10.20.300" << QStringLiteral("版本号: 10.20.300");
    }
    void aboutVersionText() {
        QFETCH(QString, version);
        QFETCH(QString, expected);
        QCOMPARE(AboutVersionText(version), expected);
    }

    void aboutShowsBuildDetails() {
        StandInMain main;
        WhileModal([&] { return OpenAboutBox(&main.window); }, [&](QDialog* dialog) {
            QCOMPARE(Child<QLabel>(dialog, "lblVer")->text(), QStringLiteral("版本号: 0.1.2"));
            QCOMPARE(Child<QLabel>(dialog, "lblDate")->text(), QStringLiteral("2013.04.23"));
            QCOMPARE(Child<QLabel>(dialog, "lblCR")->text(), QStringLiteral(KESTRUNE_COPYRIGHT_STR));
            auto* url = Child<QLabel>(dialog, "lblURL");
            QCOMPARE(url->text(), QStringLiteral(KESTRUNE_HOMEPAGE_STR));
            QVERIFY(!url->text().contains(u':'));
            QVERIFY(url->x() > Child<QLabel>(dialog, "Label1")->geometry().right());
            QCOMPARE(url->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            QVERIFY(url->font().underline());
            QCOMPARE(url->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(Child<QLabel>(dialog, "Label2")->font().pointSize(), 24);
            auto* ok = Child<QPushButton>(dialog, "cmdOk");
            QVERIFY(ok->isDefault());
            // The button is centred in the dialog's actual width, which can exceed the layout's.
            // At the plain width of 225 this gives (225 - 65) / 2 = 80.
            QCOMPARE(ok->x(), (dialog->width() - ok->width()) / 2);
            QCOMPARE(ok->y(), 128);
            QCOMPARE(ok->size(), QSize(65, 21));
            ok->click();
        });
    }

    // Whatever face stands in for the layout's fonts, each line of the box is shown
    // whole, inside its frame and the box, and over no other control: the box grows
    // for a long copyright line instead of cutting it.
    void aboutLinesWholeInEveryFont_data() {
        QTest::addColumn<QString>("family"); // empty: the faces the system picks itself
        QTest::newRow("as resolved") << QString();
        // Only families that resolve to themselves get a row; for any other the font system would
        // supply a different face, and the family check in the test would fail.
        for (const QString& family : QFontDatabase::families())
            if (QFontInfo(QFont(family)).family() == family) QTest::newRow(qPrintable(family)) << family;
    }
    void aboutLinesWholeInEveryFont() {
        QFETCH(QString, family);
        const QStringList layoutFaces{QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"), QStringLiteral("宋体")};
        // Font substitutions are shared by the whole process. The guard removes them even when a
        // failed check leaves the function early.
        const auto restore = qScopeGuard([&] {
            for (const QString& face : layoutFaces) QFont::removeSubstitutions(face);
        });
        for (const QString& face : layoutFaces) {
            // Earlier substitutes are cleared first, since insertSubstitution() adds to a list and
            // an older face could still be picked.
            QFont::removeSubstitutions(face);
            if (!family.isEmpty()) QFont::insertSubstitution(face, family);
        }
        StandInMain main;
        const ModalRun run = WhileModal([&] { return OpenAboutBox(&main.window); }, [&](QDialog* dialog) {
            auto* copyright = Child<QLabel>(dialog, "lblCR");
            // Confirms that the substitute is really in use; otherwise the row would measure some
            // other font.
            if (!family.isEmpty()) QCOMPARE(QFontInfo(copyright->font()).family(), family);
            QCOMPARE(copyright->text(), QStringLiteral(KESTRUNE_COPYRIGHT_STR));
            QList<QWidget*> controls;
            // Collects the dialog's direct children and those inside Frame1. Deeper widgets are
            // parts of controls and are not checked separately.
            for (QWidget* child : dialog->findChildren<QWidget*>())
                // The focus ring is drawn around the focused control, over its edges.
                if (qobject_cast<QFocusFrame*>(child)) continue;
                else if (child->parentWidget() == dialog || child->parentWidget()->objectName() == "Frame1") controls << child;
            // Guards the selection above: if it missed a control, the checks below would pass
            // without looking at it. Adding or removing a control means changing this number.
            QCOMPARE(controls.size(), 8);
            // Controls inside Frame1 have positions relative to the frame, so all rectangles are
            // mapped to the dialog before they are compared.
            const auto inDialog = [dialog](const QWidget* w) { return QRect(w->mapTo(dialog, QPoint()), w->size()); };
            for (const QWidget* control : controls) {
                const QByteArray name = control->objectName().toUtf8();
                if (const auto* label = qobject_cast<const QLabel*>(control))
                    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
                const QWidget* parent = control->parentWidget();
                // geometry() is in the parent's coordinates, so it is held against the parent's
                // own contents area, which leaves out the frame's border.
                QVERIFY2(parent->contentsRect().contains(control->geometry()), name);
                QVERIFY2(dialog->rect().contains(inDialog(control)), name);
                // Each control is held against every other one. A parent and its child overlap by
                // nature, so Frame1 is not compared with the labels inside it.
                for (const QWidget* other : controls)
                    if (other != control && !other->isAncestorOf(control) && !control->isAncestorOf(other))
                        QVERIFY2(!inDialog(control).intersects(inDialog(other)), name + " over " + other->objectName().toUtf8());
            }
        });
        QVERIFY(run.shown);
    }

    void aboutEnterClosesThroughOkEscDoesNothing() {
        StandInMain main;
        int okClicks = 0;
        bool openAfterEsc = false;
        bool closedByEnter = false;
        WhileModal([&] { return OpenAboutBox(&main.window); }, [&](QDialog* dialog) {
            auto* ok = Child<QPushButton>(dialog, "cmdOk");
            // Counting the clicks shows that Enter closes the box by pressing the button and not
            // by some other way out.
            QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
            // Esc goes first: the box must survive it for the Enter key to have something to
            // close.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            openAfterEsc = dialog->isVisible();
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            closedByEnter = !dialog->isVisible();
        });
        QVERIFY(openAfterEsc);
        QVERIFY(closedByEnter);
        QCOMPARE(okClicks, 1);
    }

    void aboutLinkOpensOnceOverHttps() {
        StandInMain main;
        bool openAfterLink = false;
        bool closedByCloseBox = false;
        // Replaces the hook from init() for this test, so that the dialog is told the address
        // could not be opened; the empty message list at the end shows that it stays quiet about
        // it.
        dialogs::SetUrlHook([this](const QString& url) {
            openedUrls << url;
            return false; // no browser: nothing visible happens
        });
        WhileModal([&] { return OpenAboutBox(&main.window); }, [&](QDialog* dialog) {
            QTest::mouseClick(Child<QLabel>(dialog, "lblURL"), Qt::LeftButton);
            openAfterLink = dialog->isVisible();
            // A click on the frame, one on the caption beside the link and a right click on the
            // link itself must open nothing. The single entry expected in openedUrls thus comes
            // from the first left click.
            QTest::mouseClick(Child<QWidget>(dialog, "Frame1"), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(Child<QLabel>(dialog, "Label1"), Qt::LeftButton);
            QTest::mouseClick(Child<QLabel>(dialog, "lblURL"), Qt::RightButton);
            dialog->close();
            closedByCloseBox = !dialog->isVisible();
        });
        QCOMPARE(openedUrls, QStringList{QStringLiteral("https://" KESTRUNE_HOMEPAGE_STR)});
        QVERIFY(openAfterLink);
        QVERIFY(closedByCloseBox);
        QVERIFY(messages.empty());
    }

    // ---- with the real main window ----

    void realMainWindowFeedsAndTakesFromTheDialogs() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("abc.txt"));
        QVERIFY(testfiles::WriteFile(path, "abc"));

        MainWindowSetup setup = QuietSetup([] { CheckerSettings = {}; });
        setup.programFolder = folder.path();
        MainWindow main(setup);
        main.load();
        main.hashFile(path);
        // Hashing finishes while events are processed, so this keeps the event loop turning until
        // the window is idle or the time allowed runs out.
        QTRY_VERIFY(!main.isBusy());
        // Position 2 of the MD menu is MD2. The file is already hashed with the default algorithm,
        // so the box has to change to the new digest, which the retrying comparison waits for.
        main.chooseMdAlgorithm(2);
        auto* txtMd5 = main.findChild<QLineEdit*>(QStringLiteral("txtMd5"));
        QTRY_COMPARE(txtMd5->text(), QStringLiteral("DA853B0D3F88D99B30283A69E6DED6BB")); // RFC 1319 "abc"

        const ModalRun compare = WhileModal(
            [&] { return ClickOpener(main, "cmdCompare"); },
            [&](QDialog* dialog) {
                // The name and the digests must come from the real window, including the algorithm
                // chosen after hashing.
                QCOMPARE(Child<QLabel>(dialog, "lblHash_0")->text(), QStringLiteral("MD2:"));
                QCOMPARE(Child<QLineEdit>(dialog, "txtHash_2")->text(), QStringLiteral("352441C2"));
                // The lower-case form of the digest in the box; no option is clicked, so it is
                // compared with the MD row.
                Child<QLineEdit>(dialog, "txtComp")->setText(QStringLiteral("da853b0d3f88d99b30283a69e6ded6bb"));
                Click(dialog, "cmdComp");
                Click(dialog, "cmdClose");
            });
        QVERIFY(compare.shown);
        QCOMPARE(MessageTexts(), QStringList{QStringLiteral("ok，哈希值相同")});

        const ModalRun options = WhileModal(
            [&] { return ClickOpener(main, "cmdSet"); },
            [&](QDialog* dialog) {
                Child<QCheckBox>(dialog, "chkLowerHash")->setChecked(true);
                Click(dialog, "cmdSave");
            });
        QVERIFY(options.shown);
        // A plain comparison is enough: the main window must have recased its boxes by the time
        // the save is over.
        QCOMPARE(txtMd5->text(), QStringLiteral("da853b0d3f88d99b30283a69e6ded6bb"));
        QCOMPARE(main.findChild<QLineEdit*>(QStringLiteral("txtCrc32"))->text(), QStringLiteral("352441c2"));

        // The third dialog opens over the same window, after the other two have come and gone.
        const ModalRun about = WhileModal(
            [&] { return ClickOpener(main, "cmdAbout"); },
            [&](QDialog* dialog) { Click(dialog, "cmdOk"); });
        QVERIFY(about.shown);
        QVERIFY(!about.leftOpen);
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
