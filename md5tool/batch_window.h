// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "batchmd5.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <memory>

class QFont;
class QMimeData;
class QPlainTextEdit;
class QPushButton;

// The results box's font: the first of the preferred CJK monospaced faces in which a
// Chinese character takes exactly two columns, so the brief one-line form lines up;
// else the first of them present, else the system's fixed font. 12 pt.
QFont ResultsFont();
bool TwoColumnCJK(const QFont& font);

// The batch tool's main window: the results box and the strip of five buttons.
// Files come in requests (a drop, an Open, the file named at the start). A request only
// queues its files and returns; the files, and the folders of a drop, are listed and
// hashed on every core in the background, and the blocks are appended from this thread
// in the order the requests came and, within one, the order of its files, each as soon
// as it and all before it are done.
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

    void openFiles();
    void showOptions();
    void clearResults();
    void copyResults();
    void showAbout();

    // The results as CR LF text: what 复制 copies. The box shows the same with its own
    // line breaks.
    const QString& results() const { return results_; }
    const QString& savedClip() const { return savedClip_; }
    // Requests whose last block has not been appended yet.
    bool busy() const { return !requests_.empty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The block form is the one chosen when the request came.
    struct Request {
        bool easyMode, lowerMd5, showsBusy;
    };
    void describeControls();
    batchmd5::Pool& pool();
    void beginRequest(bool showsBusy);
    void endRequest();
    void collectResults();
    void appendBlocks(const QString& blocks);
    void pressEnter();
    void copySelection();
    void holdClipboard();
    void restoreClipboard();
    void showBoxMenu(const QPoint& globalPos);
    bool handleDrag(QEvent* event);

    QPlainTextEdit* box_ = nullptr;
    QWidget* strip_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* optionsButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* aboutButton_ = nullptr;

    QString results_;
    QString savedClip_;
    std::deque<Request> requests_;
    int busyRequests_ = 0; // requests in requests_ that show the busy caption
    std::unique_ptr<batchmd5::Pool> pool_;
};
