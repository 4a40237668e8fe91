/*
 * Keeps an undo and redo history of a CTableDoc as a list of steps, each able to apply and revert
 * itself after checking that the table still holds what it left there. m_steps owns the steps, and
 * m_nIndex counts the applied ones: steps before it can be undone, steps from it on can be redone.
 * m_nClean is the index at which the table matched its saved state, or kNoStep, and m_nBytes sums
 * the steps' Bytes so that Trim can hold the history to its limits. The edit methods close any
 * open step, take the clean state, change the table, push a step (or join the open one) and end
 * with AfterChange, which sets the modified flag and tells the observers. A step that finds the
 * table changed outside the history makes Undo or Redo clear the whole history.
 */
#include "TableHistory.h"

#include "TableDoc.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace marvex
{
namespace
{

// Byte-for-byte comparison of whole records; steps use it to tell whether the table still holds
// exactly what they left there.
bool SameRecord(const SurveyRecord& a, const SurveyRecord& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What applying or reverting a step came to.
enum class Outcome
{
    Done,
    // The table cannot take it now (full, no memory); it stays as it was.
    Refused,
    // The table is not where the step left it: changed outside the history.
    Mismatch,
};

} // namespace

// Base of the history's steps, owned through unique_ptr in m_steps; m_kind picks the wording in
// KindName, and Bytes feeds m_nBytes for the byte limit.
class CTableHistory::CStep
{
public:
    explicit CStep(HistoryKind kind) : m_kind(kind) {}
    virtual ~CStep() = default;
    // Redo and undo, each from the state the other leaves.
    virtual Outcome Apply(CTableDoc& doc, HistoryPlace& place) = 0;
    virtual Outcome Revert(CTableDoc& doc, HistoryPlace& place) = 0;
    virtual std::size_t Bytes() const = 0;
    // Public and not const, so that Join can turn a units answer into a cell edit.
    HistoryKind m_kind;
};

namespace
{

// One record before and after, and the table's length unit before and
// after: a cell edit, a units answer, or both.
class CRecordStep final : public CTableHistory::CStep
{
public:
    // For a plain cell edit both units are the table's current one, so Put never touches the
    // table's unit.
    CRecordStep(HistoryKind kind, std::uint32_t index, unsigned fieldId, const SurveyRecord& before,
                const SurveyRecord& after, std::uint8_t unitBefore, std::uint8_t unitAfter)
        : CStep(kind), m_nIndex(index), m_nFieldId(fieldId), m_before(before), m_after(after),
          m_nUnitBefore(unitBefore), m_nUnitAfter(unitAfter)
    {
    }

    Outcome Apply(CTableDoc& doc, HistoryPlace& place) override
    {
        // Redo expects the record as m_before and writes m_after; a units answer also sets
        // m_nUnitAfter.
        return Put(doc, m_before, m_after, m_nUnitAfter, place);
    }
    Outcome Revert(CTableDoc& doc, HistoryPlace& place) override
    {
        return Put(doc, m_after, m_before, m_nUnitBefore, place);
    }
    // Both records are held inside the object, so its own size is all it costs.
    std::size_t Bytes() const override { return sizeof *this; }

    // The edit that the units answer was asked for joins it.
    void Join(const SurveyRecord& after, unsigned fieldId)
    {
        // m_before and both units stay as they were, so one undo takes back the edit and the units
        // answer together.
        m_after = after;
        m_nFieldId = fieldId;
        m_kind = HistoryKind::CellEdit;
    }
    std::uint32_t Index() const { return m_nIndex; }

private:
    // The record at m_nIndex must equal from, byte for byte; an index past the table or any
    // difference gives Mismatch and nothing is written.
    Outcome Put(CTableDoc& doc, const SurveyRecord& from, const SurveyRecord& to, std::uint8_t unit,
                HistoryPlace& place) const
    {
        SurveyRecord now;
        if (!doc.ReadRecord(m_nIndex, now) || !SameRecord(now, from))
            return Outcome::Mismatch;
        doc.WriteRecord(m_nIndex, to);
        // Only a units answer sets the table's unit; an edit leaves it as
        // it finds it.
        if (m_nUnitBefore != m_nUnitAfter)
            doc.m_nLengthUnit = unit;
        // The cursor lands on the one record, in the field that was edited.
        place = {m_nIndex, 1, m_nFieldId};
        return Outcome::Done;
    }

    std::uint32_t m_nIndex;
    unsigned m_nFieldId;
    SurveyRecord m_before;
    SurveyRecord m_after;
    std::uint8_t m_nUnitBefore;
    std::uint8_t m_nUnitAfter;
};

// A block of records that is in the table after the step (an insert) or
// before it (a delete).
class CBlockStep final : public CTableHistory::CStep
{
public:
    CBlockStep(HistoryKind kind, bool inserts, std::uint32_t index,
               std::vector<SurveyRecord> records)
        : CStep(kind), m_bInserts(inserts), m_nIndex(index), m_records(std::move(records))
    {
    }

    Outcome Apply(CTableDoc& doc, HistoryPlace& place) override
    {
        return m_bInserts ? Put(doc, place) : Take(doc, place);
    }
    Outcome Revert(CTableDoc& doc, HistoryPlace& place) override
    {
        return m_bInserts ? Take(doc, place) : Put(doc, place);
    }
    std::size_t Bytes() const override
    {
        // Counts capacity, not size; InsertRecords shrinks its vector before pushing, so no spare
        // room is counted there.
        return sizeof *this + m_records.capacity() * sizeof(SurveyRecord);
    }

private:
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_records.size()); }

    Outcome Put(CTableDoc& doc, HistoryPlace& place) const
    {
        // An index equal to the record count is allowed and appends the block at the end.
        if (m_nIndex > doc.GetRecordCount())
            return Outcome::Mismatch;
        // Refused leaves the table as it was, so Undo and Redo keep the history and just report
        // failure.
        if (!doc.InsertRecords(m_nIndex, m_records.data(), Count()))
            return Outcome::Refused;
        place = {m_nIndex, Count(), HistoryPlace::kNoField};
        return Outcome::Done;
    }

    Outcome Take(CTableDoc& doc, HistoryPlace& place) const
    {
        // The ends of the block tell whether these are still its records;
        // a look at two records, not at all of them.
        SurveyRecord first, last;
        // Every caller pushes a non-empty block, so front, back and end exist; a block of 3 at
        // index 5 checks records 5 and 7.
        const std::uint32_t end = m_nIndex + Count() - 1;
        if (!doc.ReadRecord(m_nIndex, first) || !doc.ReadRecord(end, last) ||
            !SameRecord(first, m_records.front()) || !SameRecord(last, m_records.back()))
            return Outcome::Mismatch;
        doc.DeleteRecords(m_nIndex, Count());
        // The cursor goes where the block was: the record that now follows
        // it, or the one before when it was at the end.
        const std::uint32_t count = doc.GetRecordCount();
        // A table of 10 that loses 2 records at index 8 keeps 8, so the cursor goes to min(8, 7) =
        // 7; no records are marked selected.
        place = {count == 0 ? 0 : std::min(m_nIndex, count - 1), 0, HistoryPlace::kNoField};
        return Outcome::Done;
    }

    bool m_bInserts;
    std::uint32_t m_nIndex;
    std::vector<SurveyRecord> m_records;
};

} // namespace

// Keeps a reference to the table, so the table has to outlive its history.
CTableHistory::CTableHistory(CTableDoc& doc) : m_doc(doc) {}

CTableHistory::~CTableHistory() = default;

// Lower limits can drop steps at once; observers hear only when something was dropped.
void CTableHistory::SetLimits(const Limits& limits)
{
    m_limits = limits;
    const bool wasClean = IsClean();
    const std::size_t before = m_steps.size();
    Trim();
    if (m_steps.size() != before)
        AfterChange(wasClean);
}

bool CTableHistory::IsClean() const
{
    // The table counts as clean only at the clean mark and with the table not flagged modified, so
    // a change made outside the history also counts as unclean.
    return m_nIndex == m_nClean && !m_doc.IsModified();
}

void CTableHistory::SettleClean()
{
    // At the mark, but the table was changed outside the history: the mark no longer stands for
    // the saved state. Without this, stepping back onto it would clear the modified flag of a
    // table that differs from its file.
    if (m_nIndex == m_nClean && m_doc.IsModified())
        m_nClean = kNoStep;
}

void CTableHistory::CloseOpenStep()
{
    m_bOpenStep = false;
}

void CTableHistory::Push(std::unique_ptr<CStep> step)
{
    // A new change ends what could be redone.
    while (m_steps.size() > m_nIndex)
    {
        m_nBytes -= m_steps.back()->Bytes();
        m_steps.pop_back();
    }
    // A saved state that lay among the dropped redo steps can never be reached again.
    if (m_nClean != kNoStep && m_nClean > m_nIndex)
        m_nClean = kNoStep;
    m_nBytes += step->Bytes();
    m_steps.push_back(std::move(step));
    ++m_nIndex;
    Trim();
}

void CTableHistory::Trim()
{
    // At least one step always stays, even when it alone is over the byte limit.
    while (m_steps.size() > 1 && (m_steps.size() > m_limits.steps || m_nBytes > m_limits.bytes))
        DropOldest();
}

void CTableHistory::DropOldest()
{
    // Nothing is applied, so the front step borders the table's current state and has to stay.
    if (m_nIndex == 0)
    {
        // Only steps to redo: the farthest goes, the others still follow on.
        m_nBytes -= m_steps.back()->Bytes();
        m_steps.pop_back();
        // A clean mark past the last remaining step now points nowhere.
        if (m_nClean != kNoStep && m_nClean > m_steps.size())
            m_nClean = kNoStep;
        return;
    }
    m_nBytes -= m_steps.front()->Bytes();
    m_steps.pop_front();
    --m_nIndex;
    if (m_bOpenStep && m_steps.empty())
        m_bOpenStep = false;
    // The saved state now lies before the oldest step: out of reach.
    if (m_nClean == 0)
        m_nClean = kNoStep;
    else if (m_nClean != kNoStep)
        --m_nClean;
}

void CTableHistory::AfterChange(bool wasClean)
{
    // The flag tells the windows; it notifies only when it turns.
    m_doc.SetModifiedFlag(m_nIndex != m_nClean);
    const bool clean = IsClean();
    Notify(clean != wasClean, clean);
}

void CTableHistory::Notify(bool cleanChanged, bool clean)
{
    // A copy: an observer may remove itself (its window closing) when told.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers)
    {
        if (cleanChanged && observer.cleanChanged)
            observer.cleanChanged(clean);
        if (observer.changed)
            observer.changed();
    }
}

std::uint64_t CTableHistory::AddObserver(HistoryObserver observer)
{
    // Each call hands out the next number, so a later RemoveObserver takes out just this entry.
    const std::uint64_t id = m_nNextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void CTableHistory::RemoveObserver(std::uint64_t id)
{
    // An id that is not in the list removes nothing.
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

// The table's own SetField works on the selected record, so the record is selected first; its
// result is read back and the old record put back, so that ReplaceRecord sees the true before
// state.
bool CTableHistory::SetField(std::uint32_t index, unsigned fieldId, const void* buffer,
                             unsigned capacity)
{
    SurveyRecord before;
    if (!m_doc.ReadRecord(index, before) || !m_doc.SelectRecord(index))
        return false;
    // The table's own rules (texts cut to their field, digits masked) make
    // the new record; the step then puts it in place of the old one.
    if (!m_doc.SetField(fieldId, buffer, capacity))
        return false;
    SurveyRecord after;
    m_doc.ReadRecord(index, after);
    // Without this, ReplaceRecord would read the new record as the old one and take the change as
    // no change.
    m_doc.WriteRecord(index, before);
    return ReplaceRecord(index, after, fieldId);
}

bool CTableHistory::ReplaceRecord(std::uint32_t index, const SurveyRecord& record, unsigned fieldId)
{
    SurveyRecord before;
    if (!m_doc.ReadRecord(index, before))
        return false;
    const bool wasClean = IsClean();
    // An open step is always the newest and, when nothing is left to redo, the one just pushed by
    // ChooseUnit, so it is a CRecordStep.
    if (m_bOpenStep && m_nIndex == m_steps.size())
    {
        auto* open = static_cast<CRecordStep*>(m_steps.back().get());
        // An edit of another record closes the units answer's step and gets a step of its own
        // below.
        if (open->Index() == index)
        {
            m_bOpenStep = false;
            SettleClean();
            m_doc.WriteRecord(index, record);
            m_doc.SelectRecord(index);
            open->Join(record, fieldId);
            AfterChange(wasClean);
            return true;
        }
    }
    CloseOpenStep();
    m_doc.SelectRecord(index);
    // Enter on a cell as it was: nothing to undo, nothing modified.
    if (SameRecord(before, record))
        return true;
    SettleClean();
    m_doc.WriteRecord(index, record);
    // Before and after units are the same, so undoing this edit leaves the table's unit alone.
    Push(std::make_unique<CRecordStep>(HistoryKind::CellEdit, index, fieldId, before, record,
                                       m_doc.m_nLengthUnit, m_doc.m_nLengthUnit));
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::InsertRecord()
{
    CloseOpenStep();
    const bool wasClean = IsClean();
    SettleClean();
    if (!m_doc.InsertRecord())
        return false;
    // The step records whatever sits at the current index once the insert is done.
    const std::uint32_t index = m_doc.GetCurrentIndex();
    std::vector<SurveyRecord> records(1);
    m_doc.ReadRecord(index, records.front());
    Push(std::make_unique<CBlockStep>(HistoryKind::InsertRecord, true, index, std::move(records)));
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::DeleteRecord()
{
    CloseOpenStep();
    const std::uint32_t index = m_doc.GetCurrentIndex();
    std::vector<SurveyRecord> records(1);
    // The last record of the table is never deleted; the record is read first so that undo can put
    // it back.
    if (m_doc.GetRecordCount() <= 1 || !m_doc.ReadRecord(index, records.front()))
        return false;
    const bool wasClean = IsClean();
    SettleClean();
    if (!m_doc.DeleteRecord())
        return false;
    Push(std::make_unique<CBlockStep>(HistoryKind::DeleteRecord, false, index, std::move(records)));
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::InsertRecords(std::uint32_t index, std::vector<SurveyRecord> records,
                                  HistoryKind kind)
{
    CloseOpenStep();
    // An empty block changes nothing: it succeeds only where an insert could go.
    if (records.empty())
        return index <= m_doc.GetRecordCount();
    if (records.size() > CTableDoc::kMaxRecords)
        return false;
    const bool wasClean = IsClean();
    SettleClean();
    if (!m_doc.InsertRecords(index, records.data(), static_cast<std::uint32_t>(records.size())))
        return false;
    // Spare capacity would be counted by Bytes and crowd the byte limit.
    records.shrink_to_fit();
    Push(std::make_unique<CBlockStep>(kind, true, index, std::move(records)));
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::DeleteRecords(std::uint32_t index, std::uint32_t count, HistoryKind kind)
{
    CloseOpenStep();
    const std::uint32_t total = m_doc.GetRecordCount();
    if (count == 0)
        return index <= total;
    // At least one record must stay: with 10 records, index 8 and count 3 are refused because 3 >
    // 10 - 8.
    if (index >= total || count >= total || count > total - index)
        return false;
    std::vector<SurveyRecord> records(count);
    // The records are read before deleting, so that undo can insert them again.
    for (std::uint32_t i = 0; i < count; ++i)
        m_doc.ReadRecord(index + i, records[i]);
    const bool wasClean = IsClean();
    SettleClean();
    m_doc.DeleteRecords(index, count);
    Push(std::make_unique<CBlockStep>(kind, false, index, std::move(records)));
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::ChooseUnit(std::uint32_t index, std::uint8_t unit)
{
    CloseOpenStep();
    SurveyRecord before;
    // Only units 0 and 1 are taken.
    if (!m_doc.ReadRecord(index, before) || unit > 1)
        return false;
    SurveyRecord after = before;
    // The record's FIELD_D4 digit of its type is set to the chosen unit.
    after.type = SetTypeDigit(after.type, FIELD_D4, unit);
    const std::uint8_t unitBefore = m_doc.m_nLengthUnit;
    m_doc.SelectRecord(index);
    // The record and the table's unit are already as asked: no step is pushed and none is left
    // open.
    if (SameRecord(before, after) && unitBefore == unit)
        return true;
    const bool wasClean = IsClean();
    SettleClean();
    m_doc.WriteRecord(index, after);
    m_doc.m_nLengthUnit = unit;
    Push(std::make_unique<CRecordStep>(HistoryKind::ChooseUnit, index, FIELD_D4, before, after,
                                       unitBefore, unit));
    // The newest step always stays, so the open one is the last.
    m_bOpenStep = true;
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::CancelOpenStep(HistoryPlace* place)
{
    // A step can be cancelled only when it is the newest and applied; otherwise the flag is just
    // dropped.
    if (!m_bOpenStep || m_nIndex == 0 || m_nIndex != m_steps.size())
    {
        m_bOpenStep = false;
        return false;
    }
    m_bOpenStep = false;
    const bool wasClean = IsClean();
    HistoryPlace where;
    // Revert can fail only by mismatch: the table was changed outside, so the history is cleared.
    if (m_steps.back()->Revert(m_doc, where) != Outcome::Done)
    {
        Clear();
        return false;
    }
    // Unlike Undo, the step is dropped and not kept for redo: a cancelled answer leaves nothing to
    // redo.
    m_nBytes -= m_steps.back()->Bytes();
    m_steps.pop_back();
    --m_nIndex;
    if (m_nClean != kNoStep && m_nClean > m_steps.size())
        m_nClean = kNoStep;
    m_doc.SelectRecord(where.record);
    if (place)
        *place = where;
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::Undo(HistoryPlace* place)
{
    CloseOpenStep();
    if (!CanUndo())
        return false;
    const bool wasClean = IsClean();
    // If the table was changed outside the history, the clean mark is dropped before stepping.
    SettleClean();
    HistoryPlace where;
    switch (m_steps[m_nIndex - 1]->Revert(m_doc, where))
    {
    case Outcome::Done: break;
    // Refused: table and history both stay as they were.
    case Outcome::Refused: return false;
    // The table no longer matches the steps, so none of them can be trusted to apply.
    case Outcome::Mismatch: Clear(); return false;
    }
    --m_nIndex;
    m_doc.SelectRecord(where.record);
    if (place)
        *place = where;
    AfterChange(wasClean);
    return true;
}

bool CTableHistory::Redo(HistoryPlace* place)
{
    CloseOpenStep();
    if (!CanRedo())
        return false;
    const bool wasClean = IsClean();
    SettleClean();
    HistoryPlace where;
    // The first step not applied is the one m_nIndex points at.
    switch (m_steps[m_nIndex]->Apply(m_doc, where))
    {
    case Outcome::Done: break;
    case Outcome::Refused: return false;
    case Outcome::Mismatch: Clear(); return false;
    }
    ++m_nIndex;
    m_doc.SelectRecord(where.record);
    if (place)
        *place = where;
    AfterChange(wasClean);
    return true;
}

void CTableHistory::SetClean()
{
    CloseOpenStep();
    const bool wasClean = IsClean();
    // The current state becomes the saved one, and AfterChange clears the modified flag.
    m_nClean = m_nIndex;
    AfterChange(wasClean);
}

void CTableHistory::Clear()
{
    const bool wasClean = IsClean();
    m_steps.clear();
    m_nIndex = 0;
    // With the index at the mark, cleanness now rests on the table's modified flag alone.
    m_nClean = 0;
    m_nBytes = 0;
    m_bOpenStep = false;
    // The flag stays as the table's owner set it: a table read anew is
    // cleared by the open, one made by an import stays modified.
    const bool clean = IsClean();
    Notify(clean != wasClean, clean);
}

std::u16string CTableHistory::KindName(HistoryKind kind)
{
    // A kind matched by no case below is named as a cell edit.
    unsigned id = IDS_STEP_CELL_EDIT;
    switch (kind)
    {
    case HistoryKind::CellEdit: id = IDS_STEP_CELL_EDIT; break;
    case HistoryKind::InsertRecord: id = IDS_STEP_INSERT_RECORD; break;
    case HistoryKind::DeleteRecord: id = IDS_STEP_DELETE_RECORD; break;
    case HistoryKind::InsertRecords: id = IDS_STEP_INSERT_RECORDS; break;
    case HistoryKind::CutRecords: id = IDS_STEP_CUT_RECORDS; break;
    case HistoryKind::DeleteRecords: id = IDS_STEP_DELETE_RECORDS; break;
    case HistoryKind::ChooseUnit: id = IDS_STEP_CHOOSE_UNIT; break;
    case HistoryKind::ImportPoints: id = IDS_STEP_IMPORT_POINTS; break;
    }
    return std::u16string(LoadString(id));
}

std::u16string CTableHistory::UndoName() const
{
    // Names the step that Undo would revert: the one just before m_nIndex.
    return CanUndo() ? KindName(m_steps[m_nIndex - 1]->m_kind) : std::u16string();
}

std::u16string CTableHistory::RedoName() const
{
    return CanRedo() ? KindName(m_steps[m_nIndex]->m_kind) : std::u16string();
}

std::u16string CTableHistory::UndoText() const
{
    if (!CanUndo())
        return std::u16string(LoadString(IDS_HISTORY_UNDO_NOTHING));
    const std::u16string name = UndoName();
    // The step's name is filled into the undo text.
    return FormatString(IDS_HISTORY_UNDO, {std::u16string_view(name)});
}

std::u16string CTableHistory::RedoText() const
{
    if (!CanRedo())
        return std::u16string(LoadString(IDS_HISTORY_REDO_NOTHING));
    const std::u16string name = RedoName();
    return FormatString(IDS_HISTORY_REDO, {std::u16string_view(name)});
}

} // namespace marvex
