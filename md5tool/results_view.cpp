// SPDX-License-Identifier: GPL-3.0-or-later
#include "results_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <tuple>

namespace {
// Around the text, as QTextDocument's default document margin.
constexpr qreal kMargin = 4;
// Laid-out lines kept beyond those on show before the cache starts afresh.
constexpr std::size_t kKeptLayouts = 1024;
// Characters up to which a screen reader gets the whole text as the box's value.
constexpr qint64 kValueChars = qint64(1) << 20;

// Positions are qint64, but the accessibility interfaces take int, so a position past INT_MAX is
// reported as INT_MAX and a negative one as 0 instead of wrapping round.
int ClampInt(qint64 v) { return int(std::clamp<qint64>(v, 0, INT_MAX)); }

// The move keys and, for each, the key that also extends the selection.
struct MoveKey {
    QKeySequence::StandardKey move, select;
};
// Read by event(), which claims these keys from the window's shortcuts, and by keyPressEvent(),
// which acts on them. moved() switches on the first column, so a new row also needs a case there;
// without one its default returns the caret's own position and the key does nothing.
constexpr MoveKey kMoveKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
};

// X11's primary selection: the text is made only when another program asks for it, so
// selecting a million lines costs nothing until they are pasted. Bare LF line ends, as
// the selection of a text box has them.
class PrimarySelection : public QMimeData {
public:
    // Takes the range with from <= to, as selectionToPrimary() passes it. The positions are kept,
    // not the characters, so building one costs the same for one line as for a million.
    PrimarySelection(const ResultsView* view, qint64 from, qint64 to) : view_(view), from_(from), to_(to) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        // A request can come after the view is gone, since the clipboard owns this object and may
        // outlive it; the answer is then an invalid QVariant.
        if (!view_ || !hasFormat(mimeType)) return {};
        return view_->store().text(from_, to_, u"\n");
    }

private:
    // Becomes null by itself when the view is destroyed, which retrieveData() relies on.
    QPointer<const ResultsView> view_;
    qint64 from_, to_;
};

// A theme without the icon gives a null one; the action is then left as it was.
void SetThemeIcon(QAction* action, const char* name) {
    const QIcon icon = QIcon::fromTheme(QLatin1String(name));
    if (!icon.isNull()) action->setIcon(icon);
}

// QMenu shows what follows a tab in the shortcut column. It is text alone: the action gets no
// shortcut of its own, so the key is still handled by keyPressEvent().
QString WithShortcut(const QString& caption, QKeySequence::StandardKey key) {
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) return caption;
    return caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}
} // namespace

// --- screen readers -----------------------------------------------------------------

namespace {
// Translates between the view's 64-bit positions and the int offsets of Qt's text interface. It
// holds no state of its own: each answer is computed from the view and its store at the time of
// the call, so nothing here has to be updated when text is appended.
class ResultsViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultsViewAccessible(ResultsView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The result travels as void*, so it must point at the exact base asked for. The text
    // interface is the second base and lies at another address than the object's first one, hence
    // the static_cast before the conversion.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        // The whole text as the value, as a QPlainTextEdit gives it, while that is a
        // reasonable thing to hand over; past a million characters the text interface
        // reads it in pieces.
        if (t == QAccessible::Value)
            return view()->store().size() <= kValueChars ? view()->toPlainText() : QString();
        return QAccessibleWidget::text(t);
    }
    // The role is EditableText, so the read-only state is what tells a screen reader that nothing
    // can be typed here.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface. Offsets are positions of the view; lines end in LF.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // There is one selection at most, with index 0; for another index, or with nothing
        // selected, the range stays 0..0.
        if (index != 0 || !view()->hasSelection()) return;
        *start = ClampInt(std::min(view()->anchor(), view()->position()));
        *end = ClampInt(std::max(view()->anchor(), view()->position()));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) view()->setCaret(view()->position());
    }
    // start becomes the anchor and end the caret, so the end is what gets scrolled into view. The
    // view clamps both to the text.
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        view()->setSelection(start, end);
        view()->ensureVisible(end);
    }
    int cursorPosition() const override { return ClampInt(view()->position()); }
    void setCursorPosition(int position) override {
        view()->setCaret(position);
        view()->ensureVisible(position);
    }
    QString text(int start, int end) const override { return view()->store().text(start, end, u"\n"); }
    int characterCount() const override { return ClampInt(view()->store().size()); }
    // The answer is in screen coordinates. The offset equal to the size is a valid caret position
    // but holds no character, so it gets an empty rectangle.
    QRect characterRect(int offset) const override {
        const ResultsView* v = view();
        if (offset < 0 || offset >= v->store().size()) return {};
        const QRect from = v->cursorRect(offset);
        // The next position's x on the same row, or a space's width at a line's end.
        QRect to = v->cursorRect(offset + 1);
        // With carets at x 40 and 48 on one row the character is 8 wide. The next caret can also
        // sit at the same x or to the left, as in right-to-left text, so the width is held to at
        // least 1 below.
        int width = to.top() == from.top() ? to.left() - from.left() : QFontMetrics(v->font()).horizontalAdvance(u' ');
        const QRect r(from.topLeft(), QSize(std::max(width, 1), from.height()));
        return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // The point comes in screen coordinates; -1 is the answer for one outside the viewport, since
    // positionAt() would otherwise settle on the nearest text.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at)) return -1;
        return ClampInt(view()->positionAt(at));
    }
    void scrollToSubstring(int start, int) override { view()->ensureVisible(start); }
    QString attributes(int offset, int* start, int* end) const override {
        // One look throughout; the run is the line.
        const ResultsStore& store = view()->store();
        // The run takes in the line's break: a line starting at 10 with 5 characters gives 10..16.
        // The cap at the store's size matters on the empty last line, which has no break after it.
        const qsizetype line = store.lineAt(offset);
        *start = ClampInt(store.lineStart(line));
        *end = ClampInt(std::min(store.size(), store.lineStart(line) + store.lineLength(line) + 1));
        return {};
    }
    // Found near the offset, never in the whole text.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        return around(offset, type, -1, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        return around(offset, type, 0, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        return around(offset, type, 1, start, end);
    }

private:
    // The cast holds because the constructor accepts nothing but a ResultsView.
    ResultsView* view() const { return static_cast<ResultsView*>(widget()); }

    // The item of a kind at a position, as QPlainTextEdit's interface finds it with a
    // QTextCursor: a character, a word (StartOfWord..EndOfWord), a sentence of the line, a
    // row on screen, a line without its break, or everything.
    std::pair<qint64, qint64> itemAt(qint64 position, QAccessible::TextBoundaryType type) const {
        const ResultsStore& store = view()->store();
        position = std::clamp<qint64>(position, 0, store.size());
        const qsizetype line = store.lineAt(position);
        switch (type) {
        case QAccessible::NoBoundary: return {0, store.size()};
        // A row as wrapped on screen, so the answer changes with the width of the view;
        // ParagraphBoundary below is the stored line whatever the width.
        case QAccessible::LineBoundary: return view()->rowAround(position);
        case QAccessible::ParagraphBoundary: return {store.lineStart(line), store.lineStart(line) + store.lineLength(line)};
        default: break;
        }
        // The same cursor on a document of this line and the ones next to it, as the text
        // box's document had them: a word or a sentence never leaves its line, and a
        // character reaches at most into the next.
        const qsizetype first = std::max<qsizetype>(line - 1, 0), last = std::min(line + 1, store.lineCount());
        // The small document counts a line break as one position, just as the store does, so
        // adding base is all it takes to convert. With base 100, position 107 is 7 in the
        // document, and a word found at 5..9 there is 105..109 in the view.
        const qint64 base = store.lineStart(first);
        QTextDocument document;
        document.setPlainText(store.text(base, store.lineStart(last) + store.lineLength(last), u"\n"));
        QTextCursor cursor(&document);
        cursor.setPosition(int(position - base));
        const auto [from, to] = QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
        return {base + from, base + to};
    }

    // Before and after as QAccessibleTextWidget has them: the item at the position just
    // before the one at the offset, or at its end. IAccessible2's -1 is the end, -2 the caret.
    QString around(int offset, QAccessible::TextBoundaryType type, int direction, int* start, int* end) const {
        const ResultsStore& store = view()->store();
        if (offset == -1) offset = ClampInt(store.size());
        if (offset == -2) offset = ClampInt(view()->position());
        *start = *end = -1;
        if (offset < 0 || offset > store.size()) return {};
        auto [from, to] = itemAt(offset, type);
        // For a word at 10..14, the text before is the item at 9 and the text after is the item at
        // 14. Each is looked up afresh, because neighbouring items may have quite different
        // lengths.
        if (direction < 0 && from > 0) std::tie(from, to) = itemAt(from - 1, type);
        if (direction > 0) std::tie(from, to) = itemAt(to, type);
        *start = ClampInt(from);
        *end = ClampInt(to);
        return store.text(from, to, u"\n");
    }
};

// Qt calls this with the class name of an object that needs an interface, for other widgets too;
// returning null passes the request on to the other factories.
QAccessibleInterface* ResultsViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ResultsView") && object && object->isWidgetType())
        if (auto* view = qobject_cast<ResultsView*>(object)) return new ResultsViewAccessible(view);
    return nullptr;
}

// The static is initialised once in the program, so the factory is registered a single time
// however many views are built.
void InstallResultsViewFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(ResultsViewFactory);
        return true;
    }();
    (void)installed;
}
} // namespace

// --- the view ---------------------------------------------------------------------------

ResultsView::ResultsView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Must come before the query below, which can get our interface only when the factory is
    // already known.
    InstallResultsViewFactory();
    // An interface made while the scroll area was being built (its scroll bars tell a
    // screen reader about themselves) is the scroll area's; the next query gets ours.
    if (QAccessibleInterface* early = QAccessible::queryAccessibleInterface(this);
        early && !dynamic_cast<ResultsViewAccessible*>(early))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Lines wrap to the viewport's width, so there is nothing to scroll sideways to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // The bar's value is the index of a line, not a pixel offset, so one step is one line.
    verticalScrollBar()->setSingleStep(1);
    updateScrollRange();
}

ResultsView::~ResultsView() = default;

// The scroll bar is the one place where the top line is kept. Setting its value is therefore how
// other methods scroll, and the geometry below follows from it.
qsizetype ResultsView::firstVisibleLine() const { return verticalScrollBar()->value(); }

// Pointers handed out by layoutOf() dangle after this, so it may be called only where none is
// still in use.
void ResultsView::forgetLayouts() { layouts_.clear(); }

// Lays a line out on first use and keeps the result, with rows positioned from the line's own top
// so that scrolling does not invalidate it. The pointer belongs to the cache and stays good until
// the entry is erased, the cache is cleared or the width changes. Adding other lines does not move
// the layout, since the cache holds it through a unique_ptr.
QTextLayout* ResultsView::layoutOf(qsizetype line) const {
    // Margins on both sides: a viewport 300 wide leaves 292. At least 1 is kept, so a view
    // narrower than its margins still gives a usable row width.
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    // The width is compared on each call, so a resize needs no invalidation of its own. A change
    // of font is not noticed here; changeEvent() has to drop the layouts.
    if (width != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = width;
    }
    auto& slot = layouts_[line];
    if (slot) return slot.get();
    slot = std::make_unique<QTextLayout>(store_.lineText(line), font());
    QTextOption option;
    // Breaks between words where it can, and inside one that is longer than a row, so no text ends
    // up out of reach beyond the right edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    slot->setTextOption(option);
    slot->setCacheEnabled(true);
    slot->beginLayout();
    qreal y = 0;
    // Rows are stacked from 0: with a height of 15 they sit at y 0, 15 and 30. heightOf() depends
    // on this when it takes the bottom of the last row as the height of the whole line.
    for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    slot->endLayout();
    return slot.get();
}

qreal ResultsView::heightOf(qsizetype line) const {
    const QTextLayout* layout = layoutOf(line);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.isValid() ? last.y() + last.height() : QFontMetricsF(font()).height();
}

// The y of a line's top in the viewport, found by walking from the top visible line, which sits at
// kMargin, and summing heights. Lines above it come out negative. The result is exact near the
// view and an estimate far from it, which is enough to tell that a line is out of sight.
qreal ResultsView::topOf(qsizetype line) const {
    const qsizetype top = firstVisibleLine();
    const qreal reach = 2.0 * viewport()->height() + 64, row = QFontMetricsF(font()).height();
    qreal y = kMargin;
    if (line >= top) {
        for (qsizetype i = top; i < line; ++i) {
            y += heightOf(i);
            // Far out of view: placed by whole rows, not laid out.
            if (y > reach) return y + qreal(line - i - 1) * row;
        }
    } else {
        // Upwards each line's own height is taken off, so y is the top of line i after each step
        // and i - line lines are left to estimate.
        for (qsizetype i = top - 1; i >= line; --i) {
            y -= heightOf(i);
            if (y < -reach) return y - qreal(i - line) * row;
        }
    }
    return y;
}

void ResultsView::updateScrollRange() {
    // As QPlainTextEdit's: the value is the top line, at most the one from which the last
    // lines fill the view.
    const qreal room = viewport()->height() - kMargin;
    qreal used = 0;
    qsizetype first = lastLine();
    for (qsizetype i = lastLine(); i >= 0; --i) {
        used += heightOf(i);
        if (used > room && i != lastLine()) break;
        first = i;
    }
    QScrollBar* bar = verticalScrollBar();
    // The page step is counted in rows of the plain font height and is at least 1, so paging still
    // moves in a very low view.
    bar->setPageStep(std::max(1, int(room / QFontMetricsF(font()).height())));
    bar->setRange(0, int(std::min<qsizetype>(first, INT_MAX)));
}

void ResultsView::append(QByteArrayView utf8) {
    if (utf8.isEmpty()) return;
    // Both are taken before the store grows: the old size is where the screen reader is told the
    // text went in, and the old last line is where the new text begins.
    const qint64 oldSize = store_.size();
    const qsizetype oldLast = lastLine();
    store_.append(utf8);
    layouts_.erase(oldLast); // it was the empty line after all
    // Working out the scroll range lays out lines at the end on each append, so the cache has to
    // be bounded here as well as in paintEvent().
    if (layouts_.size() > kKeptLayouts) forgetLayouts();
    updateScrollRange();
    // Text added below the visible part changes nothing on screen, so a long run of appends causes
    // no repainting once the view is full.
    if (topOf(oldLast) < viewport()->height()) viewport()->update();
    if (QAccessible::isActive()) {
        // Decoding the block is worth doing only when someone listens. CR is dropped because a
        // break counts as one position and the text interface hands it out as LF.
        QString added = QString::fromUtf8(utf8);
        added.remove(u'\r');
        QAccessibleTextInsertEvent event(this, ClampInt(oldSize), added);
        QAccessible::updateAccessibility(&event);
    }
    emit textChanged();
}

// Brings the view back to its initial state, then tells others. The old size, selection and caret
// are noted first because the signals at the end depend on them.
void ResultsView::clear() {
    const qint64 oldSize = store_.size();
    const bool hadSelection = hasSelection(), caretMoved = position_ != 0;
    store_.clear();
    forgetLayouts();
    // Reset along with the store, since a caret or anchor beyond the emptied text would no longer
    // be a valid position.
    anchor_ = position_ = 0;
    wantedX_ = -1;
    dragging_ = false;
    // A drag may be under way with the pointer outside; its timer must not go on extending a
    // selection in text that is gone.
    autoScroll_.stop();
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    viewport()->update();
    if (QAccessible::isActive() && oldSize > 0) {
        // As Qt's own text boxes do: the removed length right, its text as blanks.
        QAccessibleTextRemoveEvent event(this, 0, QString(ClampInt(oldSize), u' '));
        QAccessible::updateAccessibility(&event);
    }
    // Signals come last, when store, caret and scroll range agree, so a slot may query the view or
    // append to it.
    emit textChanged();
    if (caretMoved) emit cursorPositionChanged();
    if (hadSelection) emit selectionChanged();
}

// Does not scroll; a caller that wants the caret on show calls ensureVisible() itself. selectAll()
// relies on this to leave the view where it is.
void ResultsView::setSelection(qint64 anchor, qint64 position) {
    const qint64 oldAnchor = anchor_, oldPosition = position_;
    anchor_ = std::clamp<qint64>(anchor, 0, store_.size());
    position_ = std::clamp<qint64>(position, 0, store_.size());
    // A negative value means no column is remembered: the next vertical move starts from the
    // caret's new x.
    wantedX_ = -1;
    notifyCaret(oldAnchor, oldPosition);
}

void ResultsView::selectAll() {
    setSelection(0, store_.size());
    selectionToPrimary();
}

// The clipboard gets the text at once and with CR LF breaks, unlike the primary selection. With
// nothing selected it returns early, so the clipboard's contents are not replaced by an empty
// string.
void ResultsView::copy() {
    if (!hasSelection()) return;
    QGuiApplication::clipboard()->setText(selectedText(u"\r\n"));
}

// Called after anchor_ and position_ have been changed, with their former values, and works out
// what to repaint, report and emit. When neither differs it returns early, so callers need not
// compare first.
void ResultsView::notifyCaret(qint64 oldAnchor, qint64 oldPosition) {
    const bool moved = position_ != oldPosition;
    const bool wasSelected = oldAnchor != oldPosition;
    // A bare caret going from 5 to 9 is a move and no selection change. Collapsing the selection
    // 5..9 onto its caret at 9 is the reverse: the position stays and the anchor changes, so
    // selectionChanged is emitted without cursorPositionChanged.
    const bool selectionChange = (hasSelection() || wasSelected) && (anchor_ != oldAnchor || moved);
    if (!moved && !selectionChange) return;
    showCaret();
    viewport()->update();
    if (QAccessible::isActive()) {
        if (selectionChange) {
            QAccessibleTextSelectionEvent event(this, ClampInt(std::min(anchor_, position_)),
                                                ClampInt(std::max(anchor_, position_)));
            event.setCursorPosition(ClampInt(position_));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextCursorEvent event(this, ClampInt(position_));
            QAccessible::updateAccessibility(&event);
        }
    }
    if (moved) emit cursorPositionChanged();
    if (selectionChange) emit selectionChanged();
}

// Restarts the blinking with the caret on, so it stays visible while it is being moved.
void ResultsView::showCaret() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one full cycle, on and off, so the timer runs at half of it: 1000 ms
    // gives a toggle each 500. Zero stands for no blinking, and the caret then stays on.
    if (hasFocus() && flash > 0) blink_.start(flash / 2, this);
    else blink_.stop();
}

// --- geometry ---------------------------------------------------------------------------

ResultsView::Row ResultsView::rowOf(qint64 position) const {
    Row r;
    r.line = store_.lineAt(position);
    const int column = int(position - store_.lineStart(r.line));
    const QTextLine row = layoutOf(r.line)->lineForTextPosition(column);
    r.row = row.isValid() ? row.lineNumber() : 0;
    return r;
}

// x is measured from the left of the text, without kMargin, the same way caretX() gives it; the
// two must agree for vertical moves to keep their column.
qint64 ResultsView::positionInRow(Row r, qreal x) const {
    const QTextLine row = layoutOf(r.line)->lineAt(r.row);
    return store_.lineStart(r.line) + (row.isValid() ? row.xToCursor(x) : 0);
}

// The span of the wrapped row that Home and End move within, also used as the screen reader's
// line.
std::pair<qint64, qint64> ResultsView::rowAround(qint64 position) const {
    position = std::clamp<qint64>(position, 0, store_.size());
    const Row r = rowOf(position);
    const qint64 start = store_.lineStart(r.line);
    const QTextLayout* layout = layoutOf(r.line);
    const QTextLine row = layout->lineAt(r.row);
    if (!row.isValid() || row.textLength() == 0) return {position, start + store_.lineLength(r.line)};
    // For a line starting at 100 and a row from column 20 with 11 characters, the last of them a
    // blank, the end is 131. That position is already the start of the next row, so it becomes
    // 130. The last row of a line is not shortened, as no row of the same line follows.
    qint64 end = start + row.textStart() + row.textLength();
    // A wrapped row ends before the blank it broke at, so the caret stays on it.
    if (row.lineNumber() < layout->lineCount() - 1 && layout->text().at(row.textStart() + row.textLength() - 1).isSpace())
        --end;
    return {start + row.textStart(), end};
}

qreal ResultsView::caretX(qint64 position) const {
    const Row r = rowOf(position);
    const QTextLine row = layoutOf(r.line)->lineAt(r.row);
    return row.isValid() ? row.cursorToX(int(position - store_.lineStart(r.line))) : 0;
}

// Steps to the row above, entering the previous line at its last row. At the very first row it
// returns false and leaves r alone; rowBelow() mirrors this at the end of the text.
bool ResultsView::rowAbove(Row& r) const {
    if (r.row > 0) {
        --r.row;
        return true;
    }
    if (r.line == 0) return false;
    --r.line;
    r.row = layoutOf(r.line)->lineCount() - 1;
    return true;
}

bool ResultsView::rowBelow(Row& r) const {
    if (r.row < layoutOf(r.line)->lineCount() - 1) {
        ++r.row;
        return true;
    }
    if (r.line >= lastLine()) return false;
    ++r.line;
    r.row = 0;
    return true;
}

// In viewport coordinates, hence outside the viewport for a position scrolled out of sight, and an
// estimate when far away, as topOf() is.
QRect ResultsView::cursorRect(qint64 position) const {
    position = std::clamp<qint64>(position, 0, store_.size());
    const Row r = rowOf(position);
    const QTextLine row = layoutOf(r.line)->lineAt(r.row);
    if (!row.isValid()) return QRect(int(kMargin), int(topOf(r.line)), 1, QFontMetrics(font()).height());
    const qreal x = kMargin + row.cursorToX(int(position - store_.lineStart(r.line)));
    const qreal y = topOf(r.line) + row.y();
    return QRect(qRound(x), qRound(y), 1, qRound(row.height()));
}

// Finds the position nearest to a point by walking lines from the top one, then the rows of the
// line it stops at. A point above the text falls to the first row and one below it to the last
// row. With rows 16 high the first covers y 4 to 20, so y 21 is on the second.
qint64 ResultsView::positionAt(const QPoint& point) const {
    const qreal height = viewport()->height();
    qreal y = kMargin;
    for (qsizetype line = firstVisibleLine(); line <= lastLine(); ++line) {
        const QTextLayout* layout = layoutOf(line);
        const qreal h = heightOf(line);
        // The last two conditions end the walk at the last line or at the one crossing the bottom
        // edge, so lines below the view are not laid out for a point beyond it.
        if (point.y() < y + h || line == lastLine() || y + h > height) {
            QTextLine row = layout->lineAt(0);
            for (int i = 0; i < layout->lineCount(); ++i) {
                row = layout->lineAt(i);
                if (point.y() < y + row.y() + row.height()) break;
            }
            return store_.lineStart(line) + (row.isValid() ? row.xToCursor(point.x() - kMargin) : 0);
        }
        y += h;
    }
    return store_.size();
}

// Scrolls by whole lines and no further than needed: a line above the view becomes the top one, a
// line fully shown causes no scrolling, and one below it is brought to the bottom.
void ResultsView::ensureVisible(qint64 position) {
    const qsizetype line = store_.lineAt(position), top = firstVisibleLine();
    if (line < top) {
        verticalScrollBar()->setValue(int(std::min<qsizetype>(line, INT_MAX)));
        return;
    }
    if (topOf(line) + heightOf(line) <= viewport()->height()) return;
    // The line at the bottom: the top is as many lines above it as fit.
    const qreal room = viewport()->height() - kMargin;
    // Counts the line itself first. With room for 100 and heights of 30, two lines above it still
    // fit, so the top is line - 2. A line taller than the view fits nothing above it and becomes
    // the top itself.
    qreal used = heightOf(line);
    qsizetype first = line;
    while (first > 0 && used + heightOf(first - 1) <= room) used += heightOf(--first);
    verticalScrollBar()->setValue(int(std::min<qsizetype>(first, INT_MAX)));
}

// The word (or line) at position: what a double (or triple) click takes.
std::pair<qint64, qint64> ResultsView::unitAround(qint64 position, Unit unit) const {
    const qsizetype line = store_.lineAt(position);
    const qint64 start = store_.lineStart(line);
    // The range runs to the start of the next line, so a triple click takes the line's break as
    // well.
    if (unit == Unit::Line) return {start, store_.lineStart(line + 1)};
    if (unit == Unit::Char) return {position, position};
    const QString text = store_.lineText(line);
    const qsizetype column = position - start;
    // On the line break there is no word, so an empty range comes back.
    if (column >= text.size()) return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(column);
    // In "abc def" the boundaries are 0, 3, 4 and 7. Column 5 goes back to 4 and on to 7; column 4
    // is a boundary itself and starts the same word. The finder moves as it searches, so it is set
    // to the column again before looking forwards.
    qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    finder.setPosition(column);
    qsizetype to = finder.toNextBoundary();
    // The finder answers -1 when there is no boundary that way, which means the edge of the line.
    if (from < 0) from = 0;
    if (to < 0) to = text.size();
    return {start + from, start + to};
}

// --- keys -------------------------------------------------------------------------------

qint64 ResultsView::moved(QKeySequence::StandardKey key, bool* vertical) {
    const qsizetype line = store_.lineAt(position_);
    const qint64 start = store_.lineStart(line);
    const qsizetype length = line < lastLine() ? store_.lineLength(line) : 0;
    const int column = int(position_ - start);
    *vertical = false;
    const auto page = [&](bool down) {
        *vertical = true;
        // The x is noted at the first vertical move and kept for those that follow. Starting at x
        // 200, the caret can pass a row just 50 wide and return to 200 on the next long one.
        if (wantedX_ < 0) wantedX_ = caretX(position_);
        // The rows that fit in the view: a height of 324 with rows of 16 gives 20.
        const int rows = std::max(1, int((viewport()->height() - kMargin) / QFontMetricsF(font()).height()));
        Row r = rowOf(position_);
        const qsizetype fromLine = r.line;
        bool all = true;
        // Stops at the first or last row. The caret then goes to the very start or end of the text
        // instead of the wanted column.
        for (int i = 0; i < rows && all; ++i) all = down ? rowBelow(r) : rowAbove(r);
        // The view goes the same number of lines, so the caret keeps its place on screen.
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(int(std::clamp<qint64>(qint64(bar->value()) + (r.line - fromLine), 0, INT_MAX)));
        if (!all) return down ? store_.size() : qint64(0);
        return positionInRow(r, wantedX_);
    };
    switch (key) {
    case QKeySequence::MoveToNextChar:
        // The layout steps over characters that take several UTF-16 units as one. At the end of
        // the line the layout has nothing more to offer, and adding 1 crosses the break, which
        // counts as one position.
        if (column < length) return start + layoutOf(line)->nextCursorPosition(column);
        return std::min(position_ + 1, store_.size());
    case QKeySequence::MoveToPreviousChar:
        if (column > 0) return start + layoutOf(line)->previousCursorPosition(column);
        return std::max<qint64>(position_ - 1, 0);
    case QKeySequence::MoveToNextWord:
        // A word move stops at a line break too: from the end of a line it goes to the start of
        // the next, not to the word after.
        if (column < length) return start + layoutOf(line)->nextCursorPosition(column, QTextLayout::SkipWords);
        return std::min(position_ + 1, store_.size());
    case QKeySequence::MoveToPreviousWord:
        if (column > 0) return start + layoutOf(line)->previousCursorPosition(column, QTextLayout::SkipWords);
        return std::max<qint64>(position_ - 1, 0);
    case QKeySequence::MoveToNextLine:
    case QKeySequence::MoveToPreviousLine: {
        *vertical = true;
        if (wantedX_ < 0) wantedX_ = caretX(position_);
        Row r = rowOf(position_);
        const bool down = key == QKeySequence::MoveToNextLine;
        // Up from the first row goes to the start of the text and down from the last to its end.
        if (!(down ? rowBelow(r) : rowAbove(r))) return down ? store_.size() : qint64(0);
        return positionInRow(r, wantedX_);
    }
    case QKeySequence::MoveToNextPage: return page(true);
    case QKeySequence::MoveToPreviousPage: return page(false);
    // Line here means the row on screen, while Block below is the stored line with all its wrapped
    // rows.
    case QKeySequence::MoveToStartOfLine: return rowAround(position_).first;
    case QKeySequence::MoveToEndOfLine: return rowAround(position_).second;
    case QKeySequence::MoveToStartOfBlock: return start;
    case QKeySequence::MoveToEndOfBlock: return start + length;
    case QKeySequence::MoveToStartOfDocument: return 0;
    case QKeySequence::MoveToEndOfDocument: return store_.size();
    default: return position_;
    }
}

// The common path for keys and dragging by characters. Scrolling comes before notifyCaret(), so
// slots connected to the signals find the caret already in view.
void ResultsView::moveCaret(qint64 position, bool keepAnchor, bool vertical) {
    const qint64 oldAnchor = anchor_, oldPosition = position_;
    position_ = std::clamp<qint64>(position, 0, store_.size());
    if (!keepAnchor) anchor_ = position_;
    if (!vertical) wantedX_ = -1;
    ensureVisible(position_);
    notifyCaret(oldAnchor, oldPosition);
}

bool ResultsView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the box acts on go to it before any shortcut of the window; Enter does not.
        auto* key = static_cast<QKeyEvent*>(event);
        bool mine = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll);
        for (const MoveKey& k : kMoveKeys) mine = mine || key->matches(k.move) || key->matches(k.select);
        if (mine) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches keyPressEvent().
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ResultsView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    // Space and Shift+Space page through a read-only box without moving the caret.
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Goes through the bar's page step, which updateScrollRange() set from the height of the
        // view.
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    for (const MoveKey& k : kMoveKeys) {
        const bool select = event->matches(k.select);
        if (!select && !event->matches(k.move)) continue;
        bool vertical = false;
        // moved() is asked with the plain move key in both cases; whether the selection grows is
        // decided by passing select on as keepAnchor.
        const qint64 to = moved(k.move, &vertical);
        moveCaret(to, select, vertical);
        if (select) selectionToPrimary();
        return;
    }
    // Leaves the key to the parent widgets, so Enter, for instance, can still reach the dialog or
    // window around the box.
    event->ignore();
}

// --- mouse ------------------------------------------------------------------------------

void ResultsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept(); // the right button leaves the caret and the selection alone
        return;
    }
    const QPoint at = event->position().toPoint();
    const qint64 position = positionAt(at);
    // Qt has no event for a third click, so a press counts as one when it comes soon enough after
    // a double click and close to it. With an interval of 400 ms, a press 250 ms later at nearly
    // the same spot selects the line.
    const bool triple = lastDoubleClickMs_ >= 0 &&
                        QDateTime::currentMSecsSinceEpoch() - lastDoubleClickMs_ < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                        (at - lastClick_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    // Used up by this press, so a fourth quick click is a plain one again.
    lastDoubleClickMs_ = -1;
    dragging_ = true;
    lastPoint_ = at;
    if (event->modifiers() & Qt::ShiftModifier) {
        unit_ = Unit::Char;
        moveCaret(position, true);
        return;
    }
    unit_ = triple ? Unit::Line : Unit::Char;
    // For a plain click the unit is empty, from equals to, and so setting anchor and caret to it
    // clears the selection. The unit is remembered for extendTo(), which keeps it selected during
    // a drag.
    const auto [from, to] = unitAround(position, unit_);
    unitFrom_ = from;
    unitTo_ = to;
    const qint64 oldAnchor = anchor_, oldPosition = position_;
    anchor_ = from;
    position_ = to;
    wantedX_ = -1;
    notifyCaret(oldAnchor, oldPosition);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    lastClick_ = at;
    lastDoubleClickMs_ = QDateTime::currentMSecsSinceEpoch();
    // The character under the pointer, not the nearest gap between two.
    const qsizetype line = store_.lineAt(positionAt(at));
    qint64 position = positionAt(at);
    // In "abc def" the right half of the c is nearest to gap 3, where the blank would be taken as
    // the word. The character under the pointer is at 2, which gives 0..3. The empty last line has
    // no characters to find.
    if (line < lastLine()) {
        const Row r = rowOf(position);
        const QTextLine row = layoutOf(r.line)->lineAt(r.row);
        if (row.isValid()) position = store_.lineStart(r.line) + row.xToCursor(at.x() - kMargin, QTextLine::CursorOnCharacter);
    }
    unit_ = Unit::Word;
    const auto [from, to] = unitAround(position, unit_);
    unitFrom_ = from;
    unitTo_ = to;
    // Qt sends this event in place of the second press, so the drag has to be started here as
    // well.
    dragging_ = true;
    const qint64 oldAnchor = anchor_, oldPosition = position_;
    anchor_ = from;
    position_ = to;
    wantedX_ = -1;
    notifyCaret(oldAnchor, oldPosition);
}

// Moves the free end of the selection to a point during a drag, by characters or by the whole
// words or lines that the drag began with.
void ResultsView::extendTo(const QPoint& point) {
    const QRect area = viewport()->rect();
    const QPoint inside(std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
    const qint64 position = positionAt(inside);
    if (unit_ == Unit::Char) {
        moveCaret(position, true);
        return;
    }
    const auto [from, to] = unitAround(position, unit_);
    const qint64 oldAnchor = anchor_, oldPosition = position_;
    // In "one two three", a double click on "two" gives 4..7. Dragging to 9 selects from 4 to 13;
    // dragging back to 1 switches the anchor to 7 and puts the caret at 0. The first word thus
    // stays selected in both directions.
    if (position < unitFrom_) {
        anchor_ = unitTo_;
        position_ = from;
    } else {
        anchor_ = unitFrom_;
        position_ = std::max(to, unitTo_);
    }
    ensureVisible(position_);
    notifyCaret(oldAnchor, oldPosition);
}

void ResultsView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    lastPoint_ = event->position().toPoint();
    extendTo(lastPoint_);
    const bool outside = lastPoint_.y() < 0 || lastPoint_.y() >= viewport()->height();
    // The timer is started once and not on each move, since a restart would put off the next tick
    // for as long as the pointer keeps moving.
    if (outside && !autoScroll_.isActive()) autoScroll_.start(50, this);
    if (!outside) autoScroll_.stop();
}

void ResultsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    dragging_ = false;
    autoScroll_.stop();
    // The primary selection is offered once, when the drag is over, not for each move of the
    // pointer.
    selectionToPrimary();
}

void ResultsView::selectionToPrimary() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // On platforms without a primary selection there is nothing to offer. An empty selection
    // leaves the former one in place.
    if (!hasSelection() || !clipboard->supportsSelection()) return;
    clipboard->setMimeData(
        new PrimarySelection(this, std::min(anchor_, position_), std::max(anchor_, position_)), QClipboard::Selection);
}

// --- painting and the rest ---------------------------------------------------------------

void ResultsView::paintEvent(QPaintEvent* event) {
    // Scrolling adds layouts without end, so the cache is trimmed here, before the loop takes its
    // first pointer; clearing it further down would leave layout dangling.
    if (layouts_.size() > kKeptLayouts) forgetLayouts();
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const qint64 from = std::min(anchor_, position_), to = std::max(anchor_, position_);
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::HighlightedText));
    const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
    const bool caret = hasFocus() && caretOn_;
    qreal y = kMargin;
    for (qsizetype line = firstVisibleLine(); line <= lastLine() && y < viewport()->height(); ++line) {
        QTextLayout* layout = layoutOf(line);
        const qreal h = heightOf(line);
        // Lines outside the area to repaint are skipped, but their heights still count towards y.
        if (y + h >= clip.top() && y <= clip.bottom()) {
            const qint64 start = store_.lineStart(line);
            const qsizetype length = line < lastLine() ? store_.lineLength(line) : 0;
            QList<QTextLayout::FormatRange> ranges;
            // The part of the selection within this line, in its own columns. For a line starting
            // at 100 with 20 characters and the selection 110..150, a is 110 and b 120, so the
            // range starts at 10 and is 10 long; the break at 120 is covered as well and gets its
            // blank below.
            const qint64 a = std::max(from, start), b = std::min(to, start + length);
            if (a < b) ranges.append({int(a - start), int(b - a), selected});
            const QPointF origin(kMargin, y);
            layout->draw(&painter, origin, ranges);
            // A selected line break shows as a blank's width after the text.
            if (line < lastLine() && from <= start + length && to > start + length) {
                const QTextLine last = layout->lineAt(layout->lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.cursorToX(int(length)), y + last.y(), space, last.height()),
                                 pal.brush(QPalette::Highlight));
            }
            // start + length is the position of the break, where the caret stands at the end of
            // this line; one further is the start of the next, so the caret is drawn on one line.
            if (caret && position_ >= start && position_ <= start + length)
                layout->drawCursor(&painter, origin, int(position_ - start), 1);
        }
        y += h;
    }
}

void ResultsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The width decides how lines wrap and the height how many fit, so both change the greatest
    // top line.
    updateScrollRange();
    viewport()->update();
}

void ResultsView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Layouts keep the font they were made with. They have to go before the range is computed,
        // which would otherwise add up the old heights. Colours are read while painting, so a new
        // palette needs just a repaint.
        forgetLayouts();
        updateScrollRange();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange)
        viewport()->update();
}

void ResultsView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    showCaret();
    viewport()->update();
}

void ResultsView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    // Together with the stopped timer this keeps the caret hidden until showCaret() turns it on
    // again.
    caretOn_ = false;
    viewport()->update();
}

void ResultsView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        // Repaints the caret's rectangle with a pixel around it, not the whole view, as this
        // happens at each blink.
        viewport()->update(cursorRect().adjusted(-1, -1, 1, 1));
        return;
    }
    if (event->timerId() == autoScroll_.timerId()) {
        // One line for each tick of 50 ms, about 20 lines a second, up to the ends of the bar's
        // range, which setValue() keeps to.
        QScrollBar* bar = verticalScrollBar();
        if (lastPoint_.y() < 0) bar->setValue(bar->value() - 1);
        else if (lastPoint_.y() >= viewport()->height()) bar->setValue(bar->value() + 1);
        const QRect area = viewport()->rect();
        // Past the top or bottom edge: the selection follows the scrolling to the row there.
        extendTo(QPoint(lastPoint_.x(), std::clamp(lastPoint_.y(), area.top(), area.bottom())));
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// The distance comes in steps of the bar, which are lines of differing heights and not pixels, so
// the contents are redrawn instead of shifted.
void ResultsView::scrollContentsBy(int, int) { viewport()->update(); }

QVariant ResultsView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return false;
    case Qt::ImReadOnly: return true;
    case Qt::ImCursorRectangle: return QRectF(cursorRect());
    // Caret and anchor are given relative to the caret's line, because that line is what
    // ImSurroundingText returns. An anchor in an earlier line is reported as 0: with the line
    // starting at 100, an anchor at 80 would be -20.
    case Qt::ImCursorPosition: return int(position_ - store_.lineStart(store_.lineAt(position_)));
    case Qt::ImAnchorPosition: return int(std::clamp<qint64>(anchor_ - store_.lineStart(store_.lineAt(position_)), 0, INT_MAX));
    case Qt::ImSurroundingText: return store_.lineText(store_.lineAt(position_));
    case Qt::ImCurrentSelection: return selectedText(u"\n");
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

QMenu* ResultsView::createStandardContextMenu(const QPoint&) {
    // The view is the menu's parent and deletes it at the latest when it is destroyed itself; a
    // caller that opens many menus should delete each after use.
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(
        WithShortcut(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QKeySequence::Copy), this, &ResultsView::copy);
    // Set from the state at this moment; the menu does not follow a later change of the selection
    // or the text.
    copyAction->setEnabled(hasSelection());
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    SetThemeIcon(copyAction, "edit-copy");
    menu->addSeparator();
    QAction* all = menu->addAction(
        WithShortcut(QCoreApplication::translate("QWidgetTextControl", "Select All"), QKeySequence::SelectAll), this,
        &ResultsView::selectAll);
    all->setEnabled(!isEmpty());
    all->setObjectName(QStringLiteral("select-all"));
    return menu;
}
