// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "batchmd5.h"
#include "list_verify.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <utility>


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
    // Verifies the checksum list at path (opened as given): one block per entry, in list
    // order, then the summary line; or the one block saying why it cannot be verified.
    // The list is read and its files hashed in the background.
    void addCheckList(const QString& path);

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
    // Test hook: how the verifications that start from now on run.
    void setVerifyOptions(listverify::VerifyOptions options) { verifyOptions_ = std::move(options); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListRead;
    // The block form is the one chosen when the request came. Blocks of a request behind
    // one still running wait in held until it is the first.
    struct Request {
        bool easyMode, lowerMd5, showsBusy;
        bool check = false;
        bool done = false; // every block of it is in held or already appended
        QString held;
        std::string listPath;                           // check: as opened
        std::shared_ptr<ListRead> read;                 // check: while the list is read
        std::unique_ptr<listverify::Verification> job; // check: while its files are hashed
    };
    void describeControls();
    batchmd5::Pool& pool();
    Request& beginRequest(bool showsBusy);
    void endRequest();
    void startVerification(const std::shared_ptr<ListRead>& read);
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
    listverify::VerifyOptions verifyOptions_;
};
