#pragma once

#include "SurveyRecord.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marvex
{

class CTableDoc;

// What one step of the history did; each has its name in the Edit menu.
enum class HistoryKind
{
    CellEdit,      // "правка ячейки": one field of one record
    InsertRecord,  // "вставка записи"
    DeleteRecord,  // "удаление записи"
    InsertRecords, // "вставка записей": a paste
    CutRecords,    // "вырезание записей"
    DeleteRecords, // "удаление записей": a block deleted without the clipboard
    ChooseUnit,    // "выбор единиц": the table's length unit and its record's digit
    ImportPoints,  // "импорт точек": points read into this table
};

// Where a step took effect, for the window to put its cursor there.
struct HistoryPlace
{
    // The record to make current; the table's cursor is already on it when
    // the table has records.
    std::uint32_t record = 0;
    // How many records from there the step now covers: 0 when it took them
    // away, more than 1 for a block.
    std::uint32_t count = 0;
    // The field a cell edit changed; kNoField for whole records.
    unsigned fieldId = kNoField;
    static constexpr unsigned kNoField = ~0u;
};

// Told when the history changes; either may be empty.
struct HistoryObserver
{
    // The table has become equal to its file again (true), or no longer is.
    std::function<void(bool clean)> cleanChanged;
    // Whether undo and redo are possible, or their texts, may have changed.
    std::function<void()> changed;
};

// The undo and redo history of one table: each change goes through it as a
// step that it applies and can revert. It belongs to the table (see
// CTableDoc::GetHistory), so every window on the table shares it.
//
// Steps keep only what they change: a cell edit the record before and
// after, a deleted or pasted block its records, so a step on a table of
// 65,535 records costs what the change costs. Two limits bound it: a number
// of steps and the bytes the steps hold; past either the oldest steps go.
// The newest step always stays, whatever its size.
//
// One step is one thing the user did: a paste or a cut of any size is one
// call and one step; the units answer joins the edit it was asked for. Two
// edits of one cell stay two steps, however quick: each Enter is a commit
// the user may want to take back on its own.
//
// The table's modified flag follows the history: it is cleared when undo or
// redo reaches the step at which the table was saved, and set when they
// leave it. A table flagged modified by someone else at that step (a table
// made by an import, what arrived of a broken download) has no clean step
// until it is saved.
class CTableHistory
{
public:
    explicit CTableHistory(CTableDoc& doc);
    ~CTableHistory();
    CTableHistory(const CTableHistory&) = delete;
    CTableHistory& operator=(const CTableHistory&) = delete;

    // A full table is 9.7 MB: the default budget keeps several cuts of all
    // of it, or some hundred thousand cell edits' worth of steps.
    struct Limits
    {
        std::size_t steps = 1000;
        std::size_t bytes = std::size_t(64) << 20;
    };
    // Takes effect at once: the oldest steps past the new limits go.
    void SetLimits(const Limits& limits);
    const Limits& GetLimits() const { return m_limits; }

    // The changes. Each applies itself to the table and becomes one step;
    // false when the table refuses it (nothing changed, no step). A change
    // that leaves the table as it was makes no step (and is true).

    // SetField of the table on record index.
    bool SetField(std::uint32_t index, unsigned fieldId, const void* buffer, unsigned capacity);
    // Replaces a whole record, as a cell edit of fieldId (for the cursor).
    bool ReplaceRecord(std::uint32_t index, const SurveyRecord& record,
                       unsigned fieldId = HistoryPlace::kNoField);
    // InsertRecord of the table, after its current record.
    bool InsertRecord();
    // DeleteRecord of the table: its current record, never the only one.
    bool DeleteRecord();
    // records before record index (the count appends), as one step: a paste
    // (InsertRecords) or an import (ImportPoints).
    bool InsertRecords(std::uint32_t index, std::vector<SurveyRecord> records,
                       HistoryKind kind = HistoryKind::InsertRecords);
    // count records from index, as one step (CutRecords or DeleteRecords); a
    // table keeps at least one record, as with DeleteRecord.
    bool DeleteRecords(std::uint32_t index, std::uint32_t count,
                       HistoryKind kind = HistoryKind::CutRecords);

    // The answer to the units question: the table's unit and the unit digit
    // of the record being edited. The step stays open for the edit the
    // answer was asked for: that edit (SetField or ReplaceRecord on the same
    // record, next) joins it and the two undo as one "правка ячейки";
    // CancelOpenStep takes the answer back when the edit is abandoned.
    bool ChooseUnit(std::uint32_t index, std::uint8_t unit);
    // Reverts and forgets a step still open (see ChooseUnit), leaving nothing
    // to redo; false when none is open.
    bool CancelOpenStep(HistoryPlace* place = nullptr);

    bool CanUndo() const { return m_nIndex > 0; }
    bool CanRedo() const { return m_nIndex < m_steps.size(); }
    // False when there is nothing to undo or redo, or the table refuses (it
    // is full, no memory, or it was changed outside the history so that the
    // step no longer fits: the history is then cleared). place tells where.
    bool Undo(HistoryPlace* place = nullptr);
    bool Redo(HistoryPlace* place = nullptr);

    // Noun phrases, such as "удаление записи"; empty when there is none.
    std::u16string UndoName() const;
    std::u16string RedoName() const;
    // Menu texts: "Отменить: удаление записи", or "Отменить" alone.
    std::u16string UndoText() const;
    std::u16string RedoText() const;
    static std::u16string KindName(HistoryKind kind);

    // The table is as it was last saved.
    bool IsClean() const;
    // The table has just been saved (CTableDoc::OnSaveDocument calls this).
    void SetClean();
    // Forgets every step, the table as it is becomes the start (clean unless
    // flagged modified). Done by the table when its contents are replaced
    // (DeleteContents: new, open, reload; SwapContents) and on a save to
    // another file.
    void Clear();

    std::size_t GetStepCount() const { return m_steps.size(); }
    std::size_t GetUndoCount() const { return m_nIndex; }
    // Bytes the steps hold.
    std::size_t GetByteCount() const { return m_nBytes; }

    // Observers are told in the order they were added; the id removes one.
    std::uint64_t AddObserver(HistoryObserver observer);
    void RemoveObserver(std::uint64_t id);

    class CStep;

private:
    // Records a step already applied; what could be redone is gone.
    void Push(std::unique_ptr<CStep> step);
    void Trim();
    void DropOldest();
    void CloseOpenStep();
    // Before the step index moves: a table flagged modified outside the
    // history at its clean step has no clean step any more.
    void SettleClean();
    void AfterChange(bool wasClean);
    void Notify(bool cleanChanged, bool clean);

    static constexpr std::size_t kNoStep = ~std::size_t(0);

    CTableDoc& m_doc;
    Limits m_limits;
    std::deque<std::unique_ptr<CStep>> m_steps;
    // Steps before this index are done; those from it on can be redone.
    std::size_t m_nIndex = 0;
    std::size_t m_nClean = 0;
    std::size_t m_nBytes = 0;
    bool m_bOpenStep = false;
    std::vector<std::pair<std::uint64_t, HistoryObserver>> m_observers;
    std::uint64_t m_nNextObserver = 1;
};

} // namespace marvex
