/*
 * Lets the user check a typed or pasted digest against one of the three digests on show in the
 * main window. CompareButtonClicked is the way in: it turns the user away when there is no digest
 * yet, else runs the dialog modally. The constructor builds the controls and then copies digests
 * and algorithm names out of the main window, looking them up by object name, so later work needs
 * no link back. The three button handlers act on txtComp, and cmdComp_Click compares it with the
 * row whose radio button is checked.
 */
#include "frm_comp.h"

#include "config.h"
#include "dialogform.h"
#include "secondary_windows.h"
#include "toolkit.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Longer text is cut to this length by QLineEdit, whether typed, pasted or set by code. The
// longest digest the main window can show, SHA512 with 128 hex digits, fits well inside it.
constexpr int kMaxText = 255;
constexpr int kRowTops[3] = {180, 480, 780};
constexpr int kOptionLefts[3] = {960, 2160, 3360};

QLabel* MakeLabel(QWidget* form, const QString& name, const QString& caption) {
    auto* label = new QLabel(caption, form);
    label->setObjectName(name);
    return label;
}

// Gives the typed-in box the same button-face background as the read-only ones, so the look alone
// does not tell them apart. A read-only box can still be selected and copied from.
QLineEdit* MakeBox(QWidget* form, const QString& name, int top, bool readOnly) {
    auto* box = new QLineEdit(form);
    box->setObjectName(name);
    PlaceTwips(box, 900, top, 4335, 270);
    box->setMaxLength(kMaxText);
    box->setReadOnly(readOnly);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    return box;
}

QPushButton* MakeButton(QWidget* form, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QLatin1String(name));
    PlaceTwips(button, left, 1860, 975, 315);
    // No default button: Enter compares nothing.
    button->setAutoDefault(false);
    return button;
}
} // namespace

frm_Comp::frm_Comp(QWidget* mainWindow) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("frm_Comp"));
    SetUpFixedDialog(this, false, QStringLiteral("比较哈希值"), 5475, 2265);

    static const char* const kDesignNames[3] = {"MD5", "SHA1", "CRC32"};
    grpHash = new QButtonGroup(this);
    // The names set here are only a start: rows 0 and 1 take the main window's current algorithm
    // names further down, while CRC32 has no variants and keeps its name.
    for (int i = 0; i < 3; ++i) {
        const QString index = QString::number(i);
        lblHash[i] = MakeLabel(this, QStringLiteral("lblHash_") + index, QLatin1String(kDesignNames[i]) + u':');
        txtHash[i] = MakeBox(this, QStringLiteral("txtHash_") + index, kRowTops[i], true);
        optHash[i] = new QRadioButton(QLatin1String(kDesignNames[i]), this);
        optHash[i]->setObjectName(QStringLiteral("optHash_") + index);
        PlaceTwips(optHash[i], kOptionLefts[i], 1470, 1095, 255);
        grpHash->addButton(optHash[i], i);
    }
    optHash[0]->setChecked(true);
    auto* lblComp = MakeLabel(this, QStringLiteral("lblComp"), QStringLiteral("对比值:"));
    txtComp = MakeBox(this, QStringLiteral("txtComp"), 1080, false);
    auto* lblType = MakeLabel(this, QStringLiteral("lblType"), QStringLiteral("类型:"));
    cmdComp = MakeButton(this, "cmdComp", QStringLiteral("比较"), 900);
    cmdPaste = MakeButton(this, "cmdPaste", QStringLiteral("粘贴"), 1980);
    cmdClear = MakeButton(this, "cmdClear", QStringLiteral("清除"), 3060);
    cmdClose = MakeButton(this, "cmdClose", QStringLiteral("关闭"), 4140);
    connect(cmdComp, &QPushButton::clicked, this, &frm_Comp::cmdComp_Click);
    connect(cmdPaste, &QPushButton::clicked, this, &frm_Comp::cmdPaste_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frm_Comp::cmdClear_Click);
    // Esc reaches reject() as well, so the close box, Esc and cmdClose all close alike.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // Tab goes from the input straight to comparing and closing, so the order differs from the one
    // on screen.
    SetTabChain({txtComp, cmdComp, cmdClose, txtHash[0], txtHash[1], txtHash[2], cmdPaste, optHash[0], optHash[1],
                 optHash[2], cmdClear});

    // Comes before the labels are placed, because their size follows from the font.
    SetFormFont(this);

    // A snapshot: the main window is blocked while we are open.
    txtHash[0]->setText(ChildText<QLineEdit>(mainWindow, "txtMd5"));
    txtHash[1]->setText(ChildText<QLineEdit>(mainWindow, "txtSha1"));
    txtHash[2]->setText(ChildText<QLineEdit>(mainWindow, "txtCrc32"));
    for (QLineEdit* box : txtHash) box->setCursorPosition(0); // a long digest shows its start
    static const char* const kMainLabels[2] = {"lblMain_0", "lblMain_1"};
    // Picks up what the main window calls its first two rows, so a SHA256 digest is labelled
    // SHA256 and not SHA1. Without a main window, or without the label, the name set at
    // construction stays.
    for (int i = 0; i < 2; ++i) {
        if (auto* name = mainWindow ? mainWindow->findChild<QLabel*>(QLatin1String(kMainLabels[i])) : nullptr)
            optHash[i]->setText(name->text());
        lblHash[i]->setText(optHash[i]->text() + u':');
    }
    // Placed only now that the captions are final: "SHA256:" needs more room than "SHA1:".
    for (int i = 0; i < 3; ++i) PlaceAutoSize(lblHash[i], 240, kRowTops[i]);
    PlaceAutoSize(lblComp, 240, 1080);
    PlaceAutoSize(lblType, 240, 1500);

    for (QWidget* control : std::initializer_list<QWidget*>{txtHash[0], txtHash[1], txtHash[2], txtComp, cmdComp,
                                                             cmdPaste, cmdClear, cmdClose})
        MakeFlat(control);
    SetTopmost(this, CheckerSettings.AlwaysOnTop);
    txtComp->setFocus();
}

// Compares the input with the chosen row and reports the result in a message box. "ab12" matches
// "AB12", but "ab12 " with a trailing blank does not. Empty input gets a prompt instead of a
// verdict.
void frm_Comp::cmdComp_Click() {
    if (txtComp->text().isEmpty()) {
        ShowCheckerMessage(this, QStringLiteral("请先输入对比哈希值"));
        txtComp->setFocus();
        return;
    }
    // Radio buttons in one group exclude each other and the constructor checks the first, so when
    // neither 0 nor 1 is checked it must be 2.
    const int index = optHash[0]->isChecked() ? 0 : optHash[1]->isChecked() ? 1 : 2;
    // Only letter case is forgiven; a stray blank or line break is a different value.
    const bool same = txtComp->text().toUpper() == txtHash[index]->text().toUpper();
    ShowCheckerMessage(this, same ? QStringLiteral("ok，哈希值相同") : QStringLiteral("哈希值不同"));
}

// Replaces the whole input, not just the selection. A clipboard without text, such as one holding
// an image, leaves what was typed untouched.
void frm_Comp::cmdPaste_Click() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) return;
    txtComp->setText(text);
    txtComp->setFocus();
}

void frm_Comp::cmdClear_Click() {
    txtComp->clear();
    txtComp->setFocus();
}

void CompareButtonClicked(QWidget* mainWindow) {
    // Only the MD row tells whether a digest is on show.
    const QString md = ChildText<QLineEdit>(mainWindow, "txtMd5");
    // An empty row is what the main window shows before a first file or after a switch back to the
    // file view; "None" stands there in place of a digest.
    if (md.isEmpty() || md == QLatin1String("None")) {
        ShowCheckerMessage(mainWindow, QStringLiteral("请先计算哈希值"));
        return;
    }
    // Lives on the stack: exec() returns when the dialog closes, so each opening takes a fresh
    // copy of the digests.
    frm_Comp dialog(mainWindow);
    dialog.exec();
}
