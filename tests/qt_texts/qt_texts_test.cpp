// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts as both programs show them: the open-file dialogs (Qt's widget dialog,
// built as the programs build it, never shown), the context menus of one-line and
// many-line text boxes, and the standard buttons. With Qt's Chinese catalogue loaded
// every one of them reads Chinese; pointed at a folder without it, Qt's English stays.
#include "dialogs.h"
#include "qt_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

bool HasChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// Every text of the dialog a user reads: the captions of its labels and buttons, the
// tool buttons' tips, the file list's column heads. The folder box and the places list
// show folder names, not Qt's texts.
QStringList DialogTexts(QFileDialog& dialog) {
    QStringList texts;
    for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                       QFileDialog::Reject})
        texts << dialog.labelText(label);
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) texts << button->text();
        if (!button->toolTip().isEmpty()) texts << button->toolTip();
    }
    if (const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 0; column < list->model()->columnCount(); ++column)
            texts << list->model()->headerData(column, Qt::Horizontal).toString();
    return texts;
}

QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

QStringList ButtonTexts() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                         QDialogButtonBox::Close | QDialogButtonBox::Yes | QDialogButtonBox::No |
                         QDialogButtonBox::Apply | QDialogButtonBox::Help);
    QStringList texts;
    for (const QAbstractButton* button : box.buttons()) texts << button->text();
    return texts;
}

// Each text by itself, so a failure names the one that is still English (or not).
QStringList Wrong(const QStringList& texts, bool chinese) {
    QStringList wrong;
    for (const QString& text : texts)
        if (text.isEmpty() || HasChinese(text) != chinese) wrong << QLatin1Char('"') + text + QLatin1Char('"');
    return wrong;
}

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT

    QTemporaryDir empty_;

    static bool CatalogueInstalled() {
        return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"));
    }
    // Loads from Qt's folder (chinese) or from an empty one; skips where the catalogue
    // is not installed.
    bool use(bool chinese) {
        if (chinese && !CatalogueInstalled()) return false;
        const bool loaded = LoadQtChineseTexts(chinese ? QString() : empty_.path());
        return loaded == chinese;
    }
    static void addRows() {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("Qt's catalogue") << true;
        QTest::newRow("no catalogue") << false;
    }

private slots:
    void initTestCase() { QVERIFY(empty_.isValid()); }
    void cleanupTestCase() { LoadQtChineseTexts(empty_.path()); }

    void fileDialogs_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<bool>("multi");
        for (bool chinese : {true, false}) {
            const char* from = chinese ? "Qt's catalogue" : "no catalogue";
            QTest::addRow("Kestrune's, %s", from) << chinese << false;
            QTest::addRow("Pindlow's, %s", from) << chinese << true;
        }
    }
    void fileDialogs() {
        QFETCH(bool, chinese);
        QFETCH(bool, multi);
        if (!use(chinese)) QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
        const std::unique_ptr<QFileDialog> dialog =
            dialogs::BuildOpenFileDialog(nullptr, multi ? QStringLiteral("选择一个或多个文件") : QStringLiteral("打开"), multi);
        QVERIFY2(dialog->findChild<QTreeView*>(QStringLiteral("treeView")), "Qt's own widget dialog");
        const QStringList texts = DialogTexts(*dialog);
        QVERIFY(texts.size() >= 10);
        const QStringList wrong = Wrong(texts, chinese);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void textBoxMenus_data() { addRows(); }
    void textBoxMenus() {
        QFETCH(bool, chinese);
        if (!use(chinese)) QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
        QLineEdit line(QStringLiteral("abc"));
        QPlainTextEdit area(QStringLiteral("abc"));
        const std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
        const std::unique_ptr<QMenu> areaMenu(area.createStandardContextMenu());
        const QStringList texts = MenuTexts(lineMenu.get()) + MenuTexts(areaMenu.get());
        // Undo, Redo, Cut, Copy, Paste, Delete and Select All, in each.
        QVERIFY(texts.size() >= 14);
        const QStringList wrong = Wrong(texts, chinese);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void standardButtons_data() { addRows(); }
    void standardButtons() {
        QFETCH(bool, chinese);
        if (!use(chinese)) QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
        const QStringList wrong = Wrong(ButtonTexts(), chinese);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        // The programs' message box says 确定 either way.
        const auto box = dialogs::BuildMessageBox(nullptr, QStringLiteral("哈希值不同"), QStringLiteral("提示"),
                                                  dialogs::MsgIcon::None);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    }

    // A later call replaces what an earlier one loaded: back to English, then Chinese.
    void replaced() {
        if (!CatalogueInstalled()) QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
        QVERIFY(LoadQtChineseTexts());
        QVERIFY(LoadQtChineseTexts());
        QVERIFY(HasChinese(QFileDialog().labelText(QFileDialog::LookIn)));
        QVERIFY(!LoadQtChineseTexts(empty_.path()));
        QCOMPARE(QFileDialog().labelText(QFileDialog::LookIn), QStringLiteral("Look in:"));
        QVERIFY(LoadQtChineseTexts());
        QVERIFY(HasChinese(QFileDialog().labelText(QFileDialog::LookIn)));
    }
};

QTEST_MAIN(QtTextsTest)
#include "qt_texts_test.moc"
