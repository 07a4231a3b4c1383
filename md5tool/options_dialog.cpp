// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_dialog.h"

#include "menu_entries.h"
#include "pindlow_menu.h"
#include "settings.h"
#include "focus_ring.h"
#include "fonts.h"
#include "twips.h"
#include "window_topmost.h"

#include <QCheckBox>
#include <QPushButton>

namespace {
QCheckBox* MakeCheck(QWidget* form, const char* name, const QString& caption, int topTwips, int widthTwips, bool on) {
    auto* box = new QCheckBox(caption, form);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    box->setGeometry(TwipsToPixels(240), TwipsToPixels(topTwips), TwipsToPixels(widthTwips), TwipsToPixels(255));
    return box;
}

QPushButton* MakeButton(QWidget* form, const char* name, const QString& caption, int leftTwips) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(TwipsToPixels(leftTwips), TwipsToPixels(1680), TwipsToPixels(855), TwipsToPixels(325));
    return button;
}

// The box's entries (计算 MD5 brings 校验 MD5 列表 and 生成 MD5 列表 along) follow it; the flag follows
// only when the stores really changed.
void ApplyMenuEntry(int number, bool wanted, bool& flag) {
    if (wanted == flag) return;
    const QList<MenuEntry> entries = PindlowMenuEntries(number);
    if (wanted ? AddMenuEntries(entries) : RemoveMenuEntries(entries)) flag = wanted;
}
} // namespace

OptionsDialog::OptionsDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("选项"));
    setFixedSize(TwipsToPixels(3180), TwipsToPixels(2100));

    const ToolSettingsData& s = ToolSettings;
    SetTopmost(this, s.alwaysOnTop);
    alwaysOnTop_ = MakeCheck(this, "chkAlwaysOnTop", QStringLiteral("总在最前"), 240, 1215, s.alwaysOnTop);
    easyMode_ = MakeCheck(this, "chkEasyMode", QStringLiteral("简洁模式"), 480, 1215, s.easyMode);
    lowerMd5_ = MakeCheck(this, "chkLowerMD5", QStringLiteral("显示小写MD5"), 720, 1335, s.lowerMd5);
    calcMd5Entry_ = MakeCheck(this, "chkCalcMD5", QStringLiteral("右键添加“计算MD5”"), 960, 2415, s.calcMd5Entry);
    copyMd5Entry_ =
        MakeCheck(this, "chkCopyMD5", QStringLiteral("右键添加“复制MD5到剪贴板”"), 1200, 2775, s.copyMd5Entry);
    ok_ = MakeButton(this, "cmdOk", QStringLiteral("确定"), 480);
    cancel_ = MakeButton(this, "cmdCancel", QStringLiteral("取消"), 1920);
    // The controls keep the desktop's font: a caption that needs more room than the
    // layout has gets it, and the dialog grows, so no "MD5" is cut off.
    FitCaptions(this);
    ok_->setDefault(true);
    // The default button looks the same focused or not; both get a ring so the focus shows.
    ShowFocus(ok_);
    ShowFocus(cancel_);

    setTabOrder(alwaysOnTop_, lowerMd5_);
    setTabOrder(lowerMd5_, calcMd5Entry_);
    setTabOrder(calcMd5Entry_, copyMd5Entry_);
    setTabOrder(copyMd5Entry_, ok_);
    setTabOrder(ok_, cancel_);
    setTabOrder(cancel_, easyMode_);
    alwaysOnTop_->setFocus();

    connect(ok_, &QPushButton::clicked, this, &OptionsDialog::apply);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject); // Esc and the close box reject too
}

void OptionsDialog::apply() {
    ToolSettings.alwaysOnTop = alwaysOnTop_->isChecked();
    ToolSettings.easyMode = easyMode_->isChecked();
    ToolSettings.lowerMd5 = lowerMd5_->isChecked();
    ApplyMenuEntry(0, calcMd5Entry_->isChecked(), ToolSettings.calcMd5Entry);
    ApplyMenuEntry(1, copyMd5Entry_->isChecked(), ToolSettings.copyMd5Entry);
    if (parentWidget()) SetTopmost(parentWidget()->window(), ToolSettings.alwaysOnTop);
    SaveSettings();
    accept();
}
