// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's windows under the desktop fonts a user may set (9, 12 and 16 pt): every
// caption whole, every control inside its window, none over another. Each run of this
// program is one scale factor (QT_SCALE_FACTOR); offscreen.
#include "fit_test.h"
#include "../support/loaded_main_window.h"
#include "../support/test_files.h"

#include "about_box.h"
#include "compare_dialog.h"
#include "dialogs.h"
#include "main_window.h"
#include "options_dialog.h"
#include "settings.h"
#include "twips.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Builds the program's windows one at a time under a given application font and measures the
// widgets they contain. The inherited tests get their rows from windowRows and call checkWindow,
// which gathers the layout problems of one window. Two further tests compare geometry: one between
// font sizes, one for the options dialog against its design in twips. initTestCase must have run
// first, since openMain hands on the directory and sample it prepares.
enum class Which { MainFile, MainString, Options, Compare, About, Message };
}

class CheckerFitTest : public fit::WindowFitTest {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set once in initTestCase and read by each openMain call; empty there means the sample was
    // not written, and the run fails.
    QString sample_;

    std::unique_ptr<MainWindow> openMain(bool stringView) { return OpenLoadedMainWindow(dir_.path(), stringView, sample_); }

    void windowRows(bool withPoints) override {
        // Six windows give 18 rows when withPoints is true (three font sizes each) and 6 when it
        // is false.
        fit::WindowRows<Which>(withPoints, {{"main, file view", Which::MainFile},
                                            {"main, string view", Which::MainString},
                                            {"options", Which::Options},
                                            {"compare", Which::Compare},
                                            {"about", Which::About},
                                            {"message box", Which::Message}});
    }
    // Every caption of the window whole, no control outside it, none over another, at
    // the application's font as it stands.
    void checkWindow(int which) override {
        // The caller has set the font already; the size is read here only for the log line.
        const int points = QApplication::font().pointSize();
        auto main = openMain(Which(which) == Which::MainString);
        // Declared after main, so it is destroyed first: a box still parented to a dying main
        // window would be deleted twice.
        std::unique_ptr<QMessageBox> box;
        QWidget* window = nullptr;
        switch (Which(which)) {
        case Which::MainFile:
        case Which::MainString: window = main.get(); break;
        case Which::Options: window = main->openOptions(); break;
        case Which::Compare: window = main->openCompare(); break;
        case Which::About: window = OpenAboutBox(main.get()); break;
        case Which::Message:
            box = dialogs::BuildMessageBox(main.get(), QStringLiteral("请先输入对比哈希值"), QStringLiteral("提示"),
                                           dialogs::MsgIcon::None);
            box->show();
            window = box.get();
            break;
        }
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList problems = fit::Problems(window);
        qInfo("FIT Kestrune %s | %d pt | scale %s | %lld problem(s)", QTest::currentDataTag(), points,
              qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toLatin1().constData(),
              qlonglong(problems.size()));
        // Closed before the verdict, because a failing QVERIFY2 returns at once. The main window
        // is left to its unique_ptr.
        if (window != main.get()) window->close();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        sample_ = testfiles::WriteSample(dir_);
        QVERIFY(!sample_.isEmpty());
        dialogs::SetMessageHook([](QWidget*, const QString&, const QString&, dialogs::MsgIcon) {});
        dialogs::SetUrlHook([](const QString&) { return true; });
    }

    // The windows drawn in fonts of their own (Tahoma 8, the About box's) are the same,
    // control for control, whatever the desktop's font.
    void sameAtEveryFont_data() {
        // The options dialog has no row here because it grows with the font; optionsLayout covers
        // it.
        QTest::addColumn<int>("which");
        QTest::newRow("main, file view") << int(Which::MainFile);
        QTest::newRow("main, string view") << int(Which::MainString);
        QTest::newRow("compare") << int(Which::Compare);
        QTest::newRow("about") << int(Which::About);
    }
    void sameAtEveryFont() {
        QFETCH(int, which);
        // Runs once per font size, so the window must be created inside the lambda to be built
        // under that font.
        fit::SameAtEveryFont([&](QList<QRect>& geometry) {
            auto main = openMain(Which(which) == Which::MainString);
            QWidget* window = Which(which) == Which::Compare ? static_cast<QWidget*>(main->openCompare())
                              : Which(which) == Which::About ? static_cast<QWidget*>(OpenAboutBox(main.get()))
                                                             : main.get();
            // A failure returns from the lambda only; SameAtEveryFont then sees the failed test
            // and stops.
            QVERIFY(window);
            // rect() leaves out the window's position on screen, which is not part of its layout.
            geometry << window->rect();
            for (const QWidget* w : window->findChildren<QWidget*>())
                if (!w->isWindow() && !w->objectName().isEmpty()) geometry << w->geometry();
            if (window != main.get()) window->close();
        });
    }

    // The options dialog keeps its layout where the captions fit; where one grows, what
    // stands below it moves down by as much, so the rows keep their gaps and left edges.
    void optionsLayout_data() { fit::PointsRows(); }
    void optionsLayout() {
        QFETCH(int, points);
        // Declared before the windows, so they are built under this font and it is restored only
        // after they are gone.
        const fit::DesktopFont font(points);
        auto main = openMain(false);
        OptionsDialog* dialog = main->openOptions();
        // Closes the dialog on early returns from failed checks too, and before main is destroyed.
        const auto close = qScopeGuard([dialog] { dialog->close(); });
        // Listed from top to bottom, as each row is measured against the one before it.
        const fit::TwipsRow rows[] = {
            {"chkAlwaysOnTop", 240, 240, 1875, 255}, {"chkAddMenu", 240, 600, 1875, 255},
            {"chkCalcStr", 240, 960, 1875, 255},     {"chkLowerHash", 240, 1320, 1875, 255},
            {"cmdSave", 720, 1860, 975, 285}};
        bool grown = false;
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const QWidget* w = dialog->findChild<QWidget*>(QLatin1String(rows[i].name));
            QVERIFY(w);
            const QRect design = fit::Laid(rows[i]);
            QCOMPARE(w->x(), design.x());
            QVERIFY(w->width() >= design.width() && w->height() >= design.height());
            grown = grown || w->size() != design.size();
            if (i == 0) {
                QCOMPARE(w->y(), design.y());
                continue;
            }
            const QWidget* above = dialog->findChild<QWidget*>(QLatin1String(rows[i - 1].name));
            // Compares gaps, not positions, so growth above is allowed. The first two rows are 600
            // - (240 + 255) = 105 twips apart; if the first grows 4 pixels, the second must stand
            // 4 lower. QRect::bottom() is the last row inside, hence the + 1.
            QCOMPARE(w->y() - (above->geometry().bottom() + 1),
                     design.y() - (fit::Laid(rows[i - 1]).bottom() + 1));
        }
        const QSize designSize(TwipsToPixels(2235), TwipsToPixels(2205));
        // At 12 pt either outcome passes, but a dialog in which nothing grew must have exactly the
        // design size.
        if (!grown) QCOMPARE(dialog->size(), designSize);
        if (points == 9) QVERIFY2(!grown, "at the layout's own size, nothing grows");
        if (points == 16) QVERIFY(grown && dialog->width() > designSize.width() && dialog->height() > designSize.height());
    }
};

QTEST_MAIN(CheckerFitTest)
#include "checker_fit_test.moc"
