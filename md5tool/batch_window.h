// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "batch_queue.h"
#include "list_verify.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

class Announcer;
class QFont;
class QMimeData;
class QPushButton;
class ResultsView;

// The results box's font: the first of the preferred CJK monospaced faces in which a
// Chinese character takes exactly two columns, so the brief one-line form lines up;
// else the first of them present, else the system's fixed font. 12 pt.
QFont ResultsFont();
bool TwoColumnCJK(const QFont& font);

// The batch tool's main window: the results box and the strip of five buttons. Its
// requests (a drop, an Open, the file named at the start, a list to check) go to a
// BatchQueue, which does the work; the window appends the blocks it hands out and shows
// the busy caption while it says so.
class BatchWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchWindow(QWidget* parent = nullptr);
    ~BatchWindow() override; // abandons whatever is still being hashed

    static QString baseCaption();
    static QString busyCaption();
    static QString aboutText();

    // Caption, drop targets, topmost state, then shows the window.
    void load();

    // One file, whatever the path names, without the busy caption: the start's file.
    void addFile(const QString& path);
    // A drop's files and folders; anything else it carries is ignored.
    void addDrop(const QMimeData* drop);
    // Verifies the checksum list at path (opened as given): one block per entry, in list
    // order, then the summary line; or the one block saying why it cannot be verified.
    // The list is read and its files hashed in the background.
    void addCheckList(const QString& path);
    // Entries named together (the start's several arguments), taken as a drop of them.
    void addEntries(const QStringList& paths);
    // Writes a checksum list of the entries (BatchQueue::addCreate), relative ones taken
    // from the working folder.
    void addCreate(const QStringList& paths, Algorithm algorithm);
    void addCreate(std::unique_ptr<createlist::CreateJob> started);

    void openFiles();
    void showOptions();
    void clearResults();
    void copyResults();
    void showAbout();
    // 保存为校验列表...: the files hashed in this window as a checksum list.
    void saveChecksumList();

    // The results as CR LF text: what 复制 copies. The box shows the same with its own
    // line breaks.
    QString results() const;
    const QString& savedClip() const { return savedClip_; }
    // What screen readers were last told without a focus move: "完成" when a batch ends,
    // the summary line when a list check or a written list does.
    QString lastAnnouncement() const;
    // Requests whose last block has not been appended yet.
    bool busy() const { return queue_->pending(); }
    // Test hook: how the lists checked from now on are verified.
    void setVerifyOptions(listverify::VerifyOptions options) { queue_->setVerifyOptions(std::move(options)); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void describeControls();
    void appendBlocks(const QByteArray& blocks);
    void pressEnter();
    void holdClipboard();
    void restoreClipboard();
    void showBoxMenu(const QPoint& globalPos);
    bool handleDrag(QEvent* event);

    ResultsView* box_ = nullptr;
    Announcer* announcer_ = nullptr;
    QWidget* strip_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* optionsButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* aboutButton_ = nullptr;

    QString savedClip_;
    std::unique_ptr<BatchQueue> queue_;
};
