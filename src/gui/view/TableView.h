#pragma once

#include "doc/Document.h"
#include "grid/GridLayout.h"
#include "table/CellText.h"

#include <QAbstractScrollArea>
#include <QPen>

#include <functional>
#include <optional>

namespace marvex
{

class CTableDoc;
class CCellEditor;

// The grid of one data table: a heading row, record numbers and one row of
// cells per record, a current cell moved by keys, clicks and scroll bars, and
// in-place editing in edit mode. The arithmetic is CGridLayout's; this class
// paints and routes events.
class CTableView : public QAbstractScrollArea, public IDocumentView
{
    Q_OBJECT

public:
    enum class MessageKind
    {
        Information,
        Warning
    };
    using FindPrompt = std::function<std::optional<QString>(const QString& last)>;
    using MessagePrompt = std::function<void(const QString& text, MessageKind kind)>;
    // The questions the grid asks, answered by its owner (the program's
    // prompts, or a test): the length unit (0 or 1, or -1 for Cancel; given
    // the unit to offer first), the
    // text to find (nothing for Cancel), and a message to show. The grid opens
    // no dialog of its own; a question left empty is answered Cancel, and a
    // message shown nowhere.
    struct Questions
    {
        std::function<int(int offered)> lengthUnit;
        FindPrompt findText;
        MessagePrompt message;
        // A paste with rows that cannot become records: true to paste the
        // good ones (the text lists the others).
        std::function<bool(const QString& text)> pasteGoodRows;
    };

    CTableView(CTableDoc* document, char16_t decimalSeparator, Questions questions,
               QWidget* parent = nullptr);
    ~CTableView() override;

    CTableDoc* GetDocument() const { return m_pDocument; }
    const CGridLayout& Layout() const { return m_layout; }
    // The width that shows every column whole, the vertical scroll bar and
    // the frame included: what a new window on the table asks for.
    int FullWidth() const;
    ColumnSet Columns() const { return m_columns; }
    char16_t DecimalSeparator() const { return m_chDecimal; }

    // IDocumentView: the record count or edit mode changed elsewhere.
    void OnUpdate(IDocumentView* sender, long hint) override;
    // After edit mode or the record count changed here: relayout, repaint at
    // once, and let the other views of the document follow.
    void RefreshLayout();

    void SetCurrentCell(std::uint32_t row, std::uint8_t column);
    bool BeginEdit();
    bool EndEdit(bool commit);
    CCellEditor* Editor() const { return m_pEditor; }

    // The table commands. A full table refuses a new record with a message.
    void OnEditMode();
    void OnInsertRecord();
    void OnDeleteRecord();
    bool IsEditMode() const;

    // The selected records as tab-separated cell texts of the shown columns,
    // a line each: the current record when none are selected.
    QString CopyText() const;
    // Copy: the editor's selected text while it is open, else CopyText
    // beside the records' exact form, which pastes back as they are.
    void Copy();
    // In edit mode: Cut copies the selected records and takes them out;
    // Paste puts the clipboard's records after the current one, exact from
    // our own form, else from a spreadsheet's text by its columns. Each is
    // one step of the table's history.
    void Cut();
    void Paste();
    bool CanPaste() const;
    // The table's history, shared by every window on it.
    void Undo();
    void Redo();

    // Find: asks for a text (Ctrl+F) and goes to the next record, after the
    // current one and round from the first, whose name or note holds it;
    // FindNext (F3) looks for the same text again. A text found nowhere is
    // told.
    void OnFind();
    void OnFindNext();
    bool Find(const QString& text);

    // The two status bar panes: "3 / 120", and "М"/"ММ" in edit mode once a
    // unit was chosen (nothing otherwise).
    QString PositionText() const;
    std::optional<QString> UnitText() const;

    // The length unit digit of the current record.
    std::uint8_t CurrentLengthUnitDigit() const;
    void Beep();

    // One answer replaced after construction, as a test of the whole
    // program does on a window's grid.
    void SetUnitPrompt(std::function<int(int offered)> prompt)
    {
        m_questions.lengthUnit = std::move(prompt);
    }
    void SetFindPrompt(FindPrompt prompt) { m_questions.findText = std::move(prompt); }
    void SetMessagePrompt(MessagePrompt prompt) { m_questions.message = std::move(prompt); }
    // The beep, replaced in tests.
    void SetBeepHook(std::function<void()> beep) { m_beep = std::move(beep); }
    // How many cells the last paints drew, for tests of partial repaints.
    int m_nCellsPainted = 0;

signals:
    // The current cell, the record count or the mode changed: status panes.
    void StatusChanged();

public slots:
    // Enter and Escape from the editor, and its loss of focus.
    void OnEditorKey(int key, unsigned serial);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColumnSet();
    void Relayout();
    void ApplyScrollBars();
    void ApplyMove(const CellMove& move);
    void SetCurrentCellBy(GridKey key, bool extend);
    void ChangeSelection(bool extend, const std::function<CellMove()>& move);
    void OnScrollAction(Qt::Orientation orientation, int action);
    void RepaintAll();
    QRect ToQRect(const GridRect& rect) const;
    void DrawCell(QPainter& painter, std::uint32_t row, std::uint32_t column);
    void DrawColumnHeader(QPainter& painter, std::uint32_t column, const QRect& rect);
    void DrawRowHeader(QPainter& painter, std::uint32_t row, const QRect& rect);
    void DrawRaised(QPainter& painter, const QRect& rect, bool current);
    int AskUnit(int offered);
    // After undo, redo, cut or paste: the layout, the other windows, and
    // the cursor where the step took effect.
    void ShowStep(std::uint32_t record, unsigned fieldId);
    void ShowEditorUnit();
    void ShowMessage(const QString& text, MessageKind kind);

    CTableDoc* m_pDocument;
    char16_t m_chDecimal;
    CGridLayout m_layout;
    ColumnSet m_columns{};
    CCellEditor* m_pEditor = nullptr;
    // The units question of this edit left its step open: Escape takes the
    // answer back, so the record is exactly as it was.
    bool m_bUnitStepOpen = false;
    std::uint64_t m_nHistoryObserver = 0;
    Questions m_questions;
    std::function<void()> m_beep;
    QString m_findText;
    QPoint m_wheelRemainder;
    bool m_bSettingBars = false;
    unsigned m_nEditorSerial = 0;
};

} // namespace marvex
