/*
 * Builds the options form from the current ToolSettings and writes the choices back when OK is
 * pressed. The constructor only reads the record, so closing the form any other way leaves it
 * alone. cmdOk_Click copies the plain flags straight across, sends the two menu flags through
 * ApplyMenuEntry, and saves last, once every flag has its final value.
 */
#include "frm_set.h"

#include "frm_main.h"
#include "mod_main.h"
#include "shellmenu.h"
#include "toolkit.h"

#include <QCheckBox>
#include <QPushButton>

namespace {
QCheckBox* MakeCheck(QWidget* form, const char* name, const QString& caption, int topTwips, int widthTwips, bool on) {
    auto* box = new QCheckBox(caption, form);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    // Never narrower than its caption needs in the desktop's font: a cut "MD5" would hide
    // what the box is for.
    box->setGeometry(Twips(240), Twips(topTwips), qMax(Twips(widthTwips), box->sizeHint().width()), Twips(255));
    return box;
}

QPushButton* MakeButton(QWidget* form, const char* name, const QString& caption, int leftTwips) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(Twips(leftTwips), Twips(1680), Twips(855), Twips(325));
    return button;
}

// The entry's flag follows the box only when the store really changed.
void ApplyMenuEntry(int number, bool wanted, bool& flag) {
    // An unchanged box makes no SetShellMenu call, so pressing OK again does not redo an entry.
    if (wanted == flag) return;
    if (SetShellMenu(PindlowMenuEntry(number), wanted)) flag = wanted;
}
} // namespace

frm_Set::frm_Set(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm_Set"));
    setWindowTitle(QStringLiteral("选项"));
    // Twips round to whole pixels: 3180 gives (3180 + 7) / 15 = 212 and 2100 gives 140.
    setFixedSize(Twips(3180), Twips(2100));

    SetTopmost(this, ToolSettings.AlwaysOnTop);
    chkAlwaysOnTop = MakeCheck(this, "chkAlwaysOnTop", QStringLiteral("总在最前"), 240, 1215, ToolSettings.AlwaysOnTop);
    chkEasyMode = MakeCheck(this, "chkEasyMode", QStringLiteral("简洁模式"), 480, 1215, ToolSettings.EasyMode);
    chkLowerMD5 = MakeCheck(this, "chkLowerMD5", QStringLiteral("显示小写MD5"), 720, 1335, ToolSettings.LowerMD5);
    chkCalcMD5 = MakeCheck(this, "chkCalcMD5", QStringLiteral("右键添加“计算MD5”"), 960, 2415, ToolSettings.CalcMD5);
    chkCopyMD5 =
        MakeCheck(this, "chkCopyMD5", QStringLiteral("右键添加“复制MD5到剪贴板”"), 1200, 2775, ToolSettings.CopyMD5);
    cmdOk = MakeButton(this, "cmdOk", QStringLiteral("确定"), 480);
    cmdCancel = MakeButton(this, "cmdCancel", QStringLiteral("取消"), 1920);
    cmdOk->setDefault(true);

    // Each call starts from the widget the previous one ended on, which keeps the chain whole.
    // chkEasyMode comes last, although it sits second on the form.
    setTabOrder(chkAlwaysOnTop, chkLowerMD5);
    setTabOrder(chkLowerMD5, chkCalcMD5);
    setTabOrder(chkCalcMD5, chkCopyMD5);
    setTabOrder(chkCopyMD5, cmdOk);
    setTabOrder(cmdOk, cmdCancel);
    setTabOrder(cmdCancel, chkEasyMode);
    chkAlwaysOnTop->setFocus();

    connect(cmdOk, &QPushButton::clicked, this, &frm_Set::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc and the close box reject too
}

void frm_Set::cmdOk_Click() {
    ToolSettings.AlwaysOnTop = chkAlwaysOnTop->isChecked();
    ToolSettings.EasyMode = chkEasyMode->isChecked();
    ToolSettings.LowerMD5 = chkLowerMD5->isChecked();
    // The flag goes in by reference. If SetShellMenu returns false it keeps its old value, and
    // SaveSet below stores that instead of the box's state.
    ApplyMenuEntry(0, chkCalcMD5->isChecked(), ToolSettings.CalcMD5);
    ApplyMenuEntry(1, chkCopyMD5->isChecked(), ToolSettings.CopyMD5);
    if (parentWidget()) SetTopmost(parentWidget()->window(), ToolSettings.AlwaysOnTop);
    SaveSet();
    accept();
}
