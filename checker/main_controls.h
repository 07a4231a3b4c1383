// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "onepass.h"
#include "progress_strip.h"

#include <QLineEdit>
#include <QList>
#include <array>
#include <optional>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPaintEvent;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// A result box that can carry a ring in an outcome's colour around its text: the mark of
// the digest a checksum list was compared with. The ring is painted over the flat frame,
// so the box's own style sheet (which follows the palette) stays as it is.
class ResultBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    void setMark(std::optional<CheckOutcome> mark);
    std::optional<CheckOutcome> mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CheckOutcome> mark_;
};

// The main window's controls that it reads or changes after they are made, each with the
// objectName tools and tests find it by. The three digest rows are indexed by
// onepass::Slot: the MD family, the SHA family, CRC32. The small frames around the row
// captions and the file rows' captions are made too, but nothing needs them afterwards.
struct MainControls {
    // 哈希值
    std::array<QLabel*, onepass::kSlots> digestNames{};      // lblMain_0..2: the algorithm in use
    std::array<ResultBox*, onepass::kSlots> digestBoxes{};   // txtMd5, txtSha1, txtCrc32
    std::array<QPushButton*, onepass::kSlots> copyButtons{}; // cmdCopyHash_0..2
    QPushButton* mdMenuButton = nullptr;                     // cmdMDType
    QPushButton* shaMenuButton = nullptr;                    // cmdSHAType
    QMenu* mdMenu = nullptr;                                 // mnuMDHash, a pop-up only
    QMenu* shaMenu = nullptr;                                // mnuSHAHash, a pop-up only
    QList<QAction*> mdItems;                                 // mnuMDType_0..2: MD5, MD4, MD2
    QList<QAction*> shaItems;                                // mnuSHAType_0..3: SHA1 .. SHA512

    // 计算文件哈希: the file view
    QGroupBox* fileViewFrame = nullptr; // fraCalcFile, its title carries the size
    QLineEdit* fileNameBox = nullptr;   // txtFileName
    QLineEdit* createdBox = nullptr;    // txtCreateTime
    QLineEdit* modifiedBox = nullptr;   // txtModifyTime

    // 计算字符串哈希: the string view, in the same place
    QGroupBox* stringViewFrame = nullptr;           // fraCalcText, its title carries the lengths
    QPlainTextEdit* textBox = nullptr;              // txtString
    QPushButton* clearTextButton = nullptr;         // cmdClear
    QPushButton* pasteTextButton = nullptr;         // cmdPaste
    std::array<QRadioButton*, 2> encodingOptions{}; // optChar_0 ANSI, optChar_1 Unicode

    // The progress strip
    ProgressPicture* progressBar = nullptr; // picProgress
    QFrame* captionPanel = nullptr;         // picMain
    QLabel* progressCaption = nullptr;      // lblProgress, on captionPanel

    // The bottom row
    QPushButton* openButton = nullptr;    // cmdOpen
    QPushButton* copyButton = nullptr;    // cmdCopy
    QPushButton* compareButton = nullptr; // cmdCompare
    QPushButton* optionsButton = nullptr; // cmdSet
    QPushButton* viewButton = nullptr;    // cmdType: switches between the two views
    QPushButton* aboutButton = nullptr;   // cmdAbout
};

// Makes every control of the main window from its layout table, in twips, on a window of
// the layout's fixed size: captions, the two algorithm menus, screen-reader names and
// descriptions that stay, tab order, flat frames, the window font and the sizes of the
// captions that fit their text. Both views are left shown; what depends on the settings
// or on what is shown is the window's to set.
MainControls BuildMainControls(QWidget* window);

// Puts the Fusion style's group box frame into the pixmap cache without loading any
// image format plugin (BuildMainControls does it first).
void PreloadGroupBoxFrame();
