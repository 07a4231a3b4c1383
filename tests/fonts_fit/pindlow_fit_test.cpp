// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow's windows under the desktop fonts a user may set (9, 12 and 16 pt): every
// caption whole, every control inside its window, none over another, and the strip's
// five buttons in one font. Each run of this program is one scale factor
// (QT_SCALE_FACTOR); offscreen.
#include "fit_test.h"

#include "batch_window.h"
#include "dialogs.h"
#include "options_dialog.h"
#include "settings.h"
#include "twips.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
enum class Which { Main, Options, About, CopyFailed };
}

class PindlowFitTest : public fit::WindowFitTest {
    Q_OBJECT

    void windowRows(bool withPoints) override {
        fit::WindowRows<Which>(withPoints, {{"main", Which::Main},
                                            {"options", Which::Options},
                                            {"about message", Which::About},
                                            {"copy failed message", Which::CopyFailed}});
    }
    // Every caption of the window whole, no control outside it, none over another, the
    // strip's buttons in one font, at the application's font as it stands.
    void checkWindow(int which) override {
        const int points = QApplication::font().pointSize();
        BatchWindow main;
        main.load();
        std::unique_ptr<QWidget> dialog;
        QWidget* window = &main;
        switch (Which(which)) {
        case Which::Main: break;
        case Which::Options: dialog = std::make_unique<OptionsDialog>(&main); break;
        case Which::About:
            dialog = dialogs::BuildMessageBox(&main, BatchWindow::aboutText(), kProgramTitle,
                                              dialogs::MsgIcon::Information);
            break;
        case Which::CopyFailed:
            dialog = dialogs::BuildMessageBox(nullptr, QStringLiteral("计算MD5时出错。"), kProgramTitle,
                                              dialogs::MsgIcon::Warning);
            break;
        }
        if (dialog) {
            dialog->show();
            window = dialog.get();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QStringList problems = fit::Problems(window);
        if (Which(which) == Which::Main) {
            // The strip is one row of like buttons.
            const QFont first = main.findChild<QPushButton*>(QStringLiteral("cmdOpen"))->font();
            for (const char* name : {"cmdSet", "cmdClear", "cmdCopy", "cmdAbout"}) {
                const QFont font = main.findChild<QPushButton*>(QLatin1String(name))->font();
                if (QFontInfo(font).family() != QFontInfo(first).family() || font.pointSizeF() != first.pointSizeF())
                    problems << QStringLiteral("%1 in %2 %3pt, cmdOpen in %4 %5pt")
                                    .arg(QLatin1String(name), QFontInfo(font).family())
                                    .arg(font.pointSizeF())
                                    .arg(QFontInfo(first).family())
                                    .arg(first.pointSizeF());
            }
        }
        qInfo("FIT Pindlow %s | %d pt | scale %s | %lld problem(s)", QTest::currentDataTag(), points,
              qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toLatin1().constData(),
              qlonglong(problems.size()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

private slots:
    void init() { ToolSettings = {}; }

    // The strip is drawn in its own font: the same, button for button, whatever the
    // desktop's font.
    void stripSameAtEveryFont() {
        fit::SameAtEveryFont([](QList<QRect>& geometry) {
            BatchWindow main;
            for (const char* name : {"picMain", "cmdOpen", "cmdSet", "cmdClear", "cmdCopy", "cmdAbout"})
                geometry << main.findChild<QWidget*>(QLatin1String(name))->geometry();
        });
    }

    // The options dialog keeps its layout where a caption fits; a box that needs more
    // room gets just that, and what stands below moves down by as much, so the rows keep
    // their steps and left edges and the buttons their place under them.
    void optionsLayout_data() { fit::PointsRows(); }
    void optionsLayout() {
        QFETCH(int, points);
        const fit::DesktopFont font(points);
        BatchWindow main;
        OptionsDialog dialog(&main);
        const fit::TwipsRow rows[] = {
            {"chkAlwaysOnTop", 240, 240, 1215, 255}, {"chkEasyMode", 240, 480, 1215, 255},
            {"chkLowerMD5", 240, 720, 1335, 255},    {"chkCalcMD5", 240, 960, 2415, 255},
            {"chkCopyMD5", 240, 1200, 2775, 255},    {"cmdOk", 480, 1680, 855, 325}};
        int grewBy = 0;
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            auto* w = dialog.findChild<QWidget*>(QLatin1String(rows[i].name));
            QVERIFY(w);
            const QRect design = fit::Laid(rows[i]);
            QCOMPARE(w->x(), design.x());
            // Only as much room as the caption needs, where the layout's is too little.
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                const QSize text = box->fontMetrics().size(Qt::TextShowMnemonic, box->text());
                QCOMPARE(w->size(), design.size().expandedTo(QSize(box->sizeHint().width(), text.height())));
            }
            QCOMPARE(w->y(), design.y() + grewBy);
            grewBy += w->height() - design.height();
        }
        const QWidget* ok = dialog.findChild<QWidget*>(QStringLiteral("cmdOk"));
        const QWidget* cancel = dialog.findChild<QWidget*>(QStringLiteral("cmdCancel"));
        QCOMPARE(cancel->geometry(), QRect(QPoint(TwipsToPixels(1920), ok->y()), ok->size()));
        QVERIFY(dialog.width() >= TwipsToPixels(3180));
        QCOMPARE(dialog.height(), TwipsToPixels(2100) + grewBy);
    }
};

QTEST_MAIN(PindlowFitTest)
#include "pindlow_fit_test.moc"
