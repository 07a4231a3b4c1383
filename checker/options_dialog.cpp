// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_dialog.h"

#include "settings.h"
#include "dialog_layout.h"
#include "kestrune_menu.h"
#include "menu_entries.h"
#include "flat_frame.h"
#include "fonts.h"
#include "window_topmost.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {
QCheckBox* MakeCheck(QWidget* dialog, const char* name, const QString& caption, int top, bool checked) {
    auto* box = new QCheckBox(caption, dialog);
    box->setObjectName(QLatin1String(name));
    PlaceTwips(box, 240, top, 1875, 255);
    box->setChecked(checked);
    return box;
}
} // namespace

OptionsDialog::OptionsDialog(QWidget* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("optionsDialog"));
    SetUpFixedDialog(this, true, QStringLiteral("选项"), 2235, 2205);

    const CheckerSettingsData& s = CheckerSettings;
    alwaysOnTop_ = MakeCheck(this, "chkAlwaysOnTop", QStringLiteral("总在最前"), 240, s.alwaysOnTop);
    menuEntry_ = MakeCheck(this, "chkAddMenu", QStringLiteral("添加到右键菜单"), 600, s.menuEntry);
    startInStringView_ = MakeCheck(this, "chkCalcStr", QStringLiteral("默认为计算字符串"), 960, s.startInStringView);
    lowerHash_ = MakeCheck(this, "chkLowerHash", QStringLiteral("小写哈希值格式"), 1320, s.lowerHash);

    saveButton_ = new QPushButton(QStringLiteral("保存"), this);
    saveButton_->setObjectName(QStringLiteral("cmdSave"));
    PlaceTwips(saveButton_, 720, 1860, 975, 285);
    // Neither Enter nor Esc may press Save.
    saveButton_->setAutoDefault(false);
    saveButton_->setDefault(false);
    MakeFlat(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, &OptionsDialog::save);

    // The boxes keep the desktop's font, which may need more room than the layout has.
    FitCaptions(this);

    SetTabChain({alwaysOnTop_, startInStringView_, menuEntry_, lowerHash_, saveButton_});
    alwaysOnTop_->setFocus();

    // Above a topmost main window.
    SetTopmost(this, CheckerSettings.alwaysOnTop);
}

void OptionsDialog::save() {
    CheckerSettingsData& s = CheckerSettings;
    s.alwaysOnTop = alwaysOnTop_->isChecked();
    s.menuEntry = menuEntry_->isChecked();
    s.startInStringView = startInStringView_->isChecked();
    s.lowerHash = lowerHash_->isChecked();

    if (owner_) SetTopmost(owner_, s.alwaysOnTop);
    // Written again on every Save, so the entry follows the program if it moved. When the
    // stores refuse, menuEntry still keeps what the user ticked.
    if (s.menuEntry) {
        AddMenuEntries(KestruneMenuEntries());
    } else {
        RemoveMenuEntries(KestruneMenuEntries());
    }

    emit saved(s);
    accept();
}

OptionsDialog* OpenOptionsDialog(QWidget* owner) {
    auto* dialog = new OptionsDialog(owner);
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
