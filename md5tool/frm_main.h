#pragma once

#include "batchmd5.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <memory>

class QMimeData;
class QPlainTextEdit;
class QPushButton;

// Twips of the window layout (15 to a pixel at 96 dpi), rounded to whole pixels.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

class QFont;

// The results box's font: the first of the preferred CJK monospaced faces in which a
// Chinese character takes exactly two columns, so the brief one-line form lines up;
// else the first of them present, else the system's fixed font. 12 pt.
QFont ResultsFont();
bool TwoColumnCJK(const QFont& font);

// The batch tool's main window: the results box and the strip of five buttons.
class frm_Main : public QWidget {
    Q_OBJECT
public:
    explicit frm_Main(QWidget* parent = nullptr);
    ~frm_Main() override;

    static QString BaseCaption();
    static QString BusyCaption();
    static QString AboutText();

    // Caption, drop targets, topmost state, then shows the window.
    void Load();

    // Batch routines: one result block per file, appended at the end of the box. The
    // files are hashed on every core in the background; blocks arrive in the order the
    // files were given, each as soon as it and all before it are done.
    void CalcFileMD5(const QString& strFileName);
    void CalcFileMD5FromDir(const QString& strDir);
    void GetOleData(const QMimeData* OleData);

    void cmdOpen_Click();
    void cmdSet_Click();
    void cmdClear_Click();
    void cmdCopy_Click();
    void cmdAbout_Click();

    // The results as CR LF text: what 复制 copies. The box shows the same with its own
    // line breaks.
    const QString& Results() const { return strResults; }
    const QString& SavedClip() const { return strSavedClip; }
    // Files given whose blocks have not been appended yet.
    bool isCalculating() const { return !pendingShown_.empty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AppendBlock(const QString& block);
    void Enqueue(const QString& path);
    void CollectResults();
    void BeginBatch();
    void EndBatch();
    void PressEnter();
    void CopySelection();
    void HoldClipText();
    void RestoreClipText();
    void ShowBoxMenu(const QPoint& globalPos);
    bool HandleDrag(QObject* watched, QEvent* event);

    QPlainTextEdit* txtMain = nullptr;
    QWidget* picMain = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdAbout = nullptr;

    QString strResults;
    QString strSavedClip;
    int batchDepth = 0; // drop or Open batches whose files are still being given out
    std::unique_ptr<batchmd5::Pool> pool_;
    // The queued files in queue order, with the block form chosen when each was given.
    struct Pending {
        QString path;
        bool easyMode, lowerMD5;
    };
    std::deque<Pending> pendingShown_;
};
