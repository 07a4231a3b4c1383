// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_dialog.h"

#include "settings.h"
#include "dialog_layout.h"
#include "shellmenu.h"
#include "toolkit.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {
QCheckBox* MakeCheck(QWidget* form, const char* name, const QString& caption, int top, bool checked) {
    auto* box = new QCheckBox(caption, form);
    box->setObjectName(QLatin1String(name));
    PlaceTwips(box, 240, top, 1875, 255);
    box->setChecked(checked);
    return box;
}
} // namespace

OptionsDialog::OptionsDialog(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("optionsDialog"));
    SetUpFixedDialog(this, true, QStringLiteral("选项"), 2235, 2205);

    const CheckerSettingsData& s = CheckerSettings;
    alwaysOnTop_ = MakeCheck(this, "chkAlwaysOnTop", QStringLiteral("总在最前"), 240, s.AlwaysOnTop);
    addMenu_ = MakeCheck(this, "chkAddMenu", QStringLiteral("添加到右键菜单"), 600, s.AddMenu);
    calcString_ = MakeCheck(this, "chkCalcStr", QStringLiteral("默认为计算字符串"), 960, s.CalcString);
    lowerHash_ = MakeCheck(this, "chkLowerHash", QStringLiteral("小写哈希值格式"), 1320, s.LowerHash);

    saveButton_ = new QPushButton(QStringLiteral("保存"), this);
    saveButton_->setObjectName(QStringLiteral("cmdSave"));
    PlaceTwips(saveButton_, 720, 1860, 975, 285);
    // Neither Enter nor Esc may press Save.
    saveButton_->setAutoDefault(false);
    saveButton_->setDefault(false);
    MakeFlat(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, &OptionsDialog::save);

    SetTabChain({alwaysOnTop_, calcString_, addMenu_, lowerHash_, saveButton_});
    alwaysOnTop_->setFocus();

    // Above a topmost main window.
    SetTopmost(this, CheckerSettings.AlwaysOnTop);
}

void OptionsDialog::save() {
    CheckerSettingsData& s = CheckerSettings;
    s.AlwaysOnTop = alwaysOnTop_->isChecked();
    s.AddMenu = addMenu_->isChecked();
    s.CalcString = calcString_->isChecked();
    s.LowerHash = lowerHash_->isChecked();

    if (mainWindow_) SetTopmost(mainWindow_, s.AlwaysOnTop);
    // Written again on every Save, so the entry follows the program if it moved. A refused
    // store is passed over: AddMenu keeps what the user ticked.
    SetShellMenu(KestruneMenuEntry(), s.AddMenu);

    if (mainWindow_) {
        for (const char* name : {"txtMd5", "txtSha1", "txtCrc32"}) {
            auto* box = mainWindow_->findChild<QLineEdit*>(QLatin1String(name));
            // "None" is the failure marker, not a digest.
            if (!box || box->text() == QLatin1String("None")) continue;
            const QString recased = s.LowerHash ? box->text().toLower() : box->text().toUpper();
            if (recased != box->text()) box->setText(recased);
        }
    }
    accept();
}

OptionsDialog* OpenOptionsDialog(QWidget* mainWindow) {
    auto* dialog = new OptionsDialog(mainWindow);
    dialog->open();
    return dialog;
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
    // It closes by Save or the close box only.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
