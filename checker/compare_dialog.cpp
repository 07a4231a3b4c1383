// SPDX-License-Identifier: GPL-3.0-or-later
#include "compare_dialog.h"

#include "screen_reader.h"
#include "settings.h"
#include "dialog_layout.h"
#include "hex.h"
#include "flat_frame.h"
#include "fonts.h"
#include "palette.h"
#include "window_topmost.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Builds a dialog that tests a typed or pasted digest against one of three copied from the main
// window. OpenCompareDialog first makes sure the main window has a digest to compare, then the
// constructor copies the digests and captions once, and from there the button handlers touch only
// the dialog's own widgets. One index ties a row's label, box and radio button together, so
// compare() can go from the checked choice straight to its digest.
constexpr int kMaxText = 255;
// In twips. Rows are 300 apart and boxes 270 high, so the first ends at 180 + 270 = 450 and the
// second starts at 480. The typed value's row at 1080 carries the same step on from 780.
constexpr int kRowTops[3] = {180, 480, 780};
constexpr int kOptionLefts[3] = {960, 2160, 3360};

QLabel* MakeLabel(QWidget* dialog, const QString& name, const QString& caption) {
    auto* label = new QLabel(caption, dialog);
    label->setObjectName(name);
    return label;
}

QLineEdit* MakeBox(QWidget* dialog, const QString& name, int top, bool readOnly) {
    auto* box = new QLineEdit(dialog);
    box->setObjectName(name);
    PlaceTwips(box, 900, top, 4335, 270);
    box->setMaxLength(kMaxText);
    box->setReadOnly(readOnly);
    UseButtonFaceBase(box);
    return box;
}

QPushButton* MakeButton(QWidget* dialog, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, dialog);
    button->setObjectName(QLatin1String(name));
    PlaceTwips(button, left, 1860, 975, 315);
    // No default button: Enter compares nothing.
    button->setAutoDefault(false);
    return button;
}
} // namespace

CompareDialog::CompareDialog(const ShownDigests& shown, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("compareDialog"));
    SetUpFixedDialog(this, false, QStringLiteral("比较哈希值"), 5475, 2265);

    choiceGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        const QString index = QString::number(i);
        names_[i] = MakeLabel(this, QStringLiteral("lblHash_") + index, shown.algorithms[i] + u':');
        digests_[i] = MakeBox(this, QStringLiteral("txtHash_") + index, kRowTops[i], true);
        ReadAsWhole(digests_[i]); // a screen reader reads the digest once and whole
        // A snapshot: a read that ends while the dialog is open changes nothing here.
        digests_[i]->setText(shown.digests[i]);
        digests_[i]->setCursorPosition(0); // a long digest shows its start
        choices_[i] = new QRadioButton(shown.algorithms[i], this);
        choices_[i]->setObjectName(QStringLiteral("optHash_") + index);
        PlaceTwips(choices_[i], kOptionLefts[i], 1470, 1095, 255);
        choiceGroup_->addButton(choices_[i], i);
    }
    choices_[0]->setChecked(true);
    auto* valueCaption = MakeLabel(this, QStringLiteral("lblComp"), QStringLiteral("对比值:"));
    value_ = MakeBox(this, QStringLiteral("txtComp"), 1080, false);
    auto* typeCaption = MakeLabel(this, QStringLiteral("lblType"), QStringLiteral("类型:"));
    compareButton_ = MakeButton(this, "cmdComp", QStringLiteral("比较"), 900);
    pasteButton_ = MakeButton(this, "cmdPaste", QStringLiteral("粘贴"), 1980);
    clearButton_ = MakeButton(this, "cmdClear", QStringLiteral("清除"), 3060);
    closeButton_ = MakeButton(this, "cmdClose", QStringLiteral("关闭"), 4140);
    connect(compareButton_, &QPushButton::clicked, this, &CompareDialog::compare);
    connect(pasteButton_, &QPushButton::clicked, this, &CompareDialog::paste);
    connect(clearButton_, &QPushButton::clicked, this, &CompareDialog::clear);
    // Esc reaches reject() as well, so the close box, Esc and 关闭 all close alike.
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    SetTabChain({value_, compareButton_, closeButton_, digests_[0], digests_[1], digests_[2], pasteButton_,
                 choices_[0], choices_[1], choices_[2], clearButton_});

    ApplyWindowFont(this);

    // Each row's label names its box for screen readers; the type options say what they
    // choose.
    for (int i = 0; i < 3; ++i) {
        names_[i]->setBuddy(digests_[i]);
        choices_[i]->setAccessibleDescription(QStringLiteral("比较类型"));
    }
    valueCaption->setBuddy(value_);
    for (int i = 0; i < 3; ++i) PlaceAutoSize(names_[i], 240, kRowTops[i]);
    PlaceAutoSize(valueCaption, 240, 1080);
    PlaceAutoSize(typeCaption, 240, 1500);

    for (QWidget* control : std::initializer_list<QWidget*>{digests_[0], digests_[1], digests_[2], value_,
                                                             compareButton_, pasteButton_, clearButton_, closeButton_})
        MakeFlat(control);
    // A fallback face wider than Tahoma's gets its room (measured in the flat frames).
    FitCaptions(this);
    SetTopmost(this, CheckerSettings.alwaysOnTop);
    value_->setFocus();
}

void CompareDialog::compare() {
    if (value_->text().isEmpty()) {
        ShowCheckerMessage(this, QStringLiteral("请先输入对比哈希值"));
        value_->setFocus();
        return;
    }
    // The group is exclusive and the constructor checks the first choice, so when neither of the
    // first two is checked it must be CRC32.
    const int index = choices_[0]->isChecked() ? 0 : choices_[1]->isChecked() ? 1 : 2;
    // Only letter case is forgiven; a stray blank or line break is a different value.
    const bool same = value_->text().toUpper() == digests_[index]->text().toUpper();
    ShowCheckerMessage(this, same ? QStringLiteral("ok，哈希值相同") : QStringLiteral("哈希值不同"));
}

// An empty or non-text clipboard leaves the typed value alone; otherwise the text replaces it
// whole, cut to kMaxText characters by the box.
void CompareDialog::paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) return;
    value_->setText(text);
    value_->setFocus();
}

void CompareDialog::clear() {
    value_->clear();
    value_->setFocus();
}

CompareDialog* OpenCompareDialog(QWidget* owner, const ShownDigests& shown) {
    // Only the MD row tells whether a digest is on show.
    const QString& md = shown.digests[0];
    if (md.isEmpty() || md == kNoneMarker) {
        ShowCheckerMessage(owner, QStringLiteral("请先计算哈希值"));
        return nullptr;
    }
    auto* dialog = new CompareDialog(shown, owner);
    dialog->open();
    return dialog;
}
