#include "frm_set.h"

#include "config.h"
#include "dialogform.h"
#include "secondary_windows.h"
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

frm_Set::frm_Set(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frm_Set"));
    SetUpFixedDialog(this, true, QStringLiteral("选项"), 2235, 2205);

    const CheckerSettingsData& s = CheckerSettings;
    chkAlwaysOnTop = MakeCheck(this, "chkAlwaysOnTop", QStringLiteral("总在最前"), 240, s.AlwaysOnTop);
    chkAddMenu = MakeCheck(this, "chkAddMenu", QStringLiteral("添加到右键菜单"), 600, s.AddMenu);
    chkCalcStr = MakeCheck(this, "chkCalcStr", QStringLiteral("默认为计算字符串"), 960, s.CalcString);
    chkLowerHash = MakeCheck(this, "chkLowerHash", QStringLiteral("小写哈希值格式"), 1320, s.LowerHash);

    cmdSave = new QPushButton(QStringLiteral("保存"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    PlaceTwips(cmdSave, 720, 1860, 975, 285);
    // Neither Enter nor Esc may press Save.
    cmdSave->setAutoDefault(false);
    cmdSave->setDefault(false);
    MakeFlat(cmdSave);
    connect(cmdSave, &QPushButton::clicked, this, &frm_Set::cmdSave_Click);

    SetTabChain({chkAlwaysOnTop, chkCalcStr, chkAddMenu, chkLowerHash, cmdSave});
    chkAlwaysOnTop->setFocus();

    // Above a topmost main window.
    SetTopmost(this, CheckerSettings.AlwaysOnTop);
}

void frm_Set::cmdSave_Click() {
    CheckerSettingsData& s = CheckerSettings;
    s.AlwaysOnTop = chkAlwaysOnTop->isChecked();
    s.AddMenu = chkAddMenu->isChecked();
    s.CalcString = chkCalcStr->isChecked();
    s.LowerHash = chkLowerHash->isChecked();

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

void OpenOptionsDialog(QWidget* mainWindow) {
    frm_Set dialog(mainWindow);
    dialog.exec();
}

void frm_Set::keyPressEvent(QKeyEvent* event) {
    // It closes by Save or the close box only.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
