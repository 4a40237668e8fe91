/*
 * Keeps a table's survey records in one heap block sized in whole pages (the grow step), with a
 * cursor naming the current record. Field reads and writes go through the cursor and map a field
 * id to a name or note text, a type digit, one of the two shared value slots, or a plain 32-bit
 * value. Inserts and deletes shift records with memmove and ask ResizeStorage for pages more or
 * fewer. Changes made here raise the revision counter. Swapping, clearing and saving to another
 * file clear the edit history, which no longer matches the records.
 */
#include "TableDoc.h"

#include "TableHistory.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace marvex
{
namespace
{

// The page size is the step the record block grows and shrinks by; 4096 stands in when sysconf
// reports no positive size.
std::size_t SystemPageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// Minimum capacity of each field id: characters for texts, bytes otherwise.
constexpr unsigned kMinCapacity[FIELD_LAST + 1] = {8,
                                                   1,
                                                   1,
                                                   1,
                                                   1,
                                                   1,
                                                   40,
                                                   sizeof(std::int32_t),
                                                   sizeof(DmsAngle),
                                                   sizeof(std::int32_t),
                                                   sizeof(std::int32_t),
                                                   sizeof(DmsAngle),
                                                   sizeof(std::int32_t),
                                                   sizeof(std::int32_t),
                                                   sizeof(std::int32_t),
                                                   sizeof(std::int32_t),
                                                   sizeof(std::int32_t)};

// Null for any other id, so callers must first rule out texts, type digits and slot fields before
// copying through the result.
std::int32_t* IntField(SurveyRecord& r, unsigned fieldId)
{
    switch (fieldId)
    {
    case FIELD_HEIGHT: return &r.height;
    case FIELD_DIST_H: return &r.distH;
    case FIELD_H0: return &r.h0;
    case FIELD_D0: return &r.d0;
    default: return nullptr;
    }
}

// Relies on the id order: every id from FIELD_HA_DMS through FIELD_X addresses haX, and every id
// from FIELD_V_DMS through FIELD_Y addresses vY. The caller then reads the slot as an angle or an
// integer.
ValueSlot* SlotField(SurveyRecord& r, unsigned fieldId)
{
    if (fieldId >= FIELD_HA_DMS && fieldId <= FIELD_X)
        return &r.haX;
    if (fieldId >= FIELD_V_DMS && fieldId <= FIELD_Y)
        return &r.vY;
    return nullptr;
}

} // namespace

// The history is bound to this document, so it must outlive no CTableDoc; the unique_ptr keeps it
// owned here.
CTableDoc::CTableDoc()
    : m_nGrowStep(SystemPageSize()), m_history(std::make_unique<CTableHistory>(*this))
{
}

CTableDoc::~CTableDoc() = default;

// Null both for an empty table and for a cursor past the end, which DeleteRecord and DeleteRecords
// can leave.
SurveyRecord* CTableDoc::Current() const
{
    return m_nCurrent < m_nRecordCount ? m_pRecords + m_nCurrent : nullptr;
}

bool CTableDoc::SelectRecord(std::uint32_t index)
{
    if (index >= m_nRecordCount)
        return false;
    m_nCurrent = index;
    return true;
}

bool CTableDoc::GetField(unsigned fieldId, void* buffer, unsigned capacity) const
{
    // A cursor past the end (after deleting the last record) has no fields.
    SurveyRecord* record = Current();
    // kMinCapacity guards the fixed-size copies below: a byte for a type digit, a DmsAngle or an
    // int32 otherwise.
    if (fieldId > FIELD_LAST || capacity < kMinCapacity[fieldId] || !record)
        return false;
    if (fieldId == FIELD_NAME || fieldId == FIELD_NOTE)
    {
        // Never more than the caller's buffer holds.
        const char16_t* text = fieldId == FIELD_NAME ? record->name : record->note;
        // Capacity counts characters including the terminator, so a capacity of 5 copies at most 4
        // characters of a longer name.
        const std::size_t length =
            std::min<std::size_t>(std::char_traits<char16_t>::length(text), capacity - 1);
        auto* out = static_cast<char16_t*>(buffer);
        std::copy_n(text, length, out);
        out[length] = 0;
        return true;
    }
    if (fieldId >= FIELD_D1 && fieldId <= FIELD_D5)
    {
        *static_cast<std::uint8_t*>(buffer) =
            static_cast<std::uint8_t>(GetTypeDigit(record->type, fieldId));
        return true;
    }
    if (ValueSlot* slot = SlotField(*record, fieldId))
    {
        // The DMS ids hand over a DmsAngle. The other slot ids, those ResolveFieldId returns for
        // metres or coordinates, hand over an int32.
        if (fieldId == FIELD_HA_DMS || fieldId == FIELD_V_DMS)
        {
            const DmsAngle angle = slot->GetDms();
            std::memcpy(buffer, &angle, sizeof angle);
        }
        else
        {
            const std::int32_t value = slot->GetInt();
            std::memcpy(buffer, &value, sizeof value);
        }
        return true;
    }
    std::memcpy(buffer, IntField(*record, fieldId), sizeof(std::int32_t));
    return true;
}

bool CTableDoc::SetField(unsigned fieldId, const void* buffer, unsigned capacity)
{
    SurveyRecord* record = Current();
    if (fieldId > FIELD_LAST || capacity < kMinCapacity[fieldId] || !record)
        return false;
    // The revision rises before the write, so storing an unchanged value still counts as an edit.
    ++m_nRevision;
    if (fieldId == FIELD_NAME || fieldId == FIELD_NOTE)
    {
        const std::size_t room = fieldId == FIELD_NAME ? kNameLength : kNoteLength;
        char16_t* text = fieldId == FIELD_NAME ? record->name : record->note;
        const auto* in = static_cast<const char16_t*>(buffer);
        std::size_t length = 0;
        // The copy stops at the field's room, the caller's capacity or the terminator, whichever
        // comes first. The terminator therefore lands at most at text[room].
        while (length < room && length < capacity && in[length] != 0)
            ++length;
        std::copy_n(in, length, text);
        text[length] = 0;
        return true;
    }
    if (fieldId >= FIELD_D1 && fieldId <= FIELD_D5)
    {
        record->type =
            SetTypeDigit(record->type, fieldId, *static_cast<const std::uint8_t*>(buffer));
        return true;
    }
    if (ValueSlot* slot = SlotField(*record, fieldId))
    {
        if (fieldId == FIELD_HA_DMS || fieldId == FIELD_V_DMS)
        {
            DmsAngle angle;
            std::memcpy(&angle, buffer, sizeof angle);
            slot->SetDms(angle);
        }
        else
        {
            std::int32_t value;
            std::memcpy(&value, buffer, sizeof value);
            slot->SetInt(value);
        }
        return true;
    }
    std::memcpy(IntField(*record, fieldId), buffer, sizeof(std::int32_t));
    return true;
}

// Reading digit 2 as 2 or 4 moves the id two on, and a nonzero digit 3 moves it one on. Example:
// digit 2 = 1 and digit 3 = 1 turn FIELD_HA_DMS into FIELD_HA_DMS + 1. Digit 2 = 4 gives
// FIELD_HA_DMS + 2 whatever digit 3 holds.
unsigned CTableDoc::ResolveFieldId(unsigned fieldId) const
{
    const SurveyRecord* record = Current();
    if (!record || (fieldId != FIELD_HA_DMS && fieldId != FIELD_V_DMS))
        return fieldId;
    const unsigned kind = GetTypeDigit(record->type, 2);
    if (kind == 2 || kind == 4)
        return fieldId + 2;
    return GetTypeDigit(record->type, 3) != 0 ? fieldId + 1 : fieldId;
}

// newSize is the bytes the records may use (m_nStorageSize), and zero frees everything. The
// allocation itself (m_nCapacity) may be larger. Example: capacity 12288, asked 16384, wanted =
// max(16384, 18432) = 18432.
bool CTableDoc::ResizeStorage(std::size_t newSize)
{
    if (newSize == 0)
    {
        m_block.reset();
        m_pRecords = nullptr;
        m_nStorageSize = 0;
        m_nCapacity = 0;
        return true;
    }
    if (!m_block)
    {
        // A new block reads as zeros; calloc gets large ones zeroed by the
        // system rather than by a second pass over them.
        m_block.reset(std::calloc(newSize, 1));
        if (!m_block)
            return false;
        m_nCapacity = newSize;
        m_nStorageSize = newSize;
    }
    else if (newSize > m_nCapacity)
    {
        // Growing page by page by copying would make appending quadratic.
        const std::size_t wanted = std::max(newSize, m_nCapacity + m_nCapacity / 2);
        void* grown = wanted >= m_nCapacity ? std::realloc(m_block.get(), wanted) : nullptr;
        std::size_t capacity = wanted;
        // When the half-again block cannot be had, the exact size is tried before giving up. On
        // failure the old block and sizes stay as they were.
        if (!grown)
        {
            grown = std::realloc(m_block.get(), newSize);
            capacity = newSize;
        }
        if (!grown)
            return false;
        // realloc has already moved or freed the old block, so the unique_ptr must let go of it
        // without calling free.
        m_block.release();
        m_block.reset(grown);
        m_nCapacity = capacity;
    }
    else if (newSize < m_nCapacity / 4 && newSize < m_nStorageSize)
    {
        // Far fewer records than room: give most of it back.
        if (void* shrunk = std::realloc(m_block.get(), newSize * 2))
        {
            m_block.release();
            m_block.reset(shrunk);
            m_nCapacity = newSize * 2;
        }
    }
    // Pages that join the block read as zeros, also where records were
    // deleted before.
    if (newSize > m_nStorageSize)
        std::memset(static_cast<char*>(m_block.get()) + m_nStorageSize, 0,
                    newSize - m_nStorageSize);
    // Set again on every path because realloc may have moved the block.
    m_pRecords = static_cast<SurveyRecord*>(m_block.get());
    m_nStorageSize = newSize;
    return true;
}

// The new record goes after the cursor. Example: with 3 records and the cursor on 1, it becomes
// record 2 and the old record 2 moves to 3. With the cursor at 5 it becomes record 3, an append.
bool CTableDoc::InsertRecord()
{
    if (IsFull())
        return false;
    const std::uint32_t oldCount = m_nRecordCount;
    const std::size_t needed = (std::size_t(oldCount) + 1) * sizeof(SurveyRecord);
    if (needed > m_nStorageSize && !ResizeStorage(m_nStorageSize + m_nGrowStep))
        return false;
    // A cursor past the end (after deleting the last record) appends.
    const std::uint32_t index = oldCount == 0 ? 0 : std::min(m_nCurrent + 1, oldCount);
    std::memmove(m_pRecords + index + 1, m_pRecords + index,
                 (oldCount - index) * sizeof(SurveyRecord));
    m_nRecordCount = oldCount + 1;
    m_nCurrent = index;
    InitNewRecord();
    ++m_nRevision;
    return true;
}

bool CTableDoc::DeleteRecord()
{
    // The last remaining record is never deleted. The cursor keeps its index, so deleting the
    // final record leaves it past the end.
    if (m_nRecordCount <= 1 || m_nCurrent >= m_nRecordCount)
        return false;
    const std::uint32_t before = m_nRecordCount;
    std::memmove(m_pRecords + m_nCurrent, m_pRecords + m_nCurrent + 1,
                 (before - m_nCurrent - 1) * sizeof(SurveyRecord));
    m_nRecordCount = before - 1;
    ++m_nRevision;
    // Shrinks only when more than a page beyond the old records lies unused. One page of slack
    // thus stays, and alternating insert and delete does not resize each time.
    if (before * sizeof(SurveyRecord) + m_nGrowStep < m_nStorageSize)
        ResizeStorage(m_nStorageSize - m_nGrowStep); // on failure the larger block stays
    return true;
}

// Worked: an unchosen unit 0xFF has low bit 1, so digit 4 is 1. The name takes at most seven
// characters of the string, and the zeroing terminates it.
SurveyRecord MakeNewRecord(std::uint8_t lengthUnit)
{
    SurveyRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    const std::u16string_view name = LoadString(IDS_NEW_RECORD);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 7), record.name);
    RecordTypeCode type = 0;
    type = SetTypeDigit(type, 1, 2);
    type = SetTypeDigit(type, 2, 2);
    type = SetTypeDigit(type, 4, lengthUnit & 1);
    record.type = type;
    return record;
}

// Requires a valid cursor; callers set it on the record to fill first.
void CTableDoc::InitNewRecord()
{
    *Current() = MakeNewRecord(m_nLengthUnit);
}

bool CTableDoc::ReadRecord(std::uint32_t index, SurveyRecord& record) const
{
    if (index >= m_nRecordCount)
        return false;
    std::memcpy(static_cast<void*>(&record), m_pRecords + index, sizeof record);
    return true;
}

bool CTableDoc::WriteRecord(std::uint32_t index, const SurveyRecord& record)
{
    if (index >= m_nRecordCount)
        return false;
    std::memcpy(static_cast<void*>(m_pRecords + index), &record, sizeof record);
    ++m_nRevision;
    return true;
}

// Subtracting from kMaxRecords after min() cannot wrap, so an oversized count fails instead of
// passing. Storage rounds up to whole pages: 10000 bytes with a 4096 step take 3 pages, 12288.
bool CTableDoc::InsertRecords(std::uint32_t index, const SurveyRecord* records, std::uint32_t count)
{
    const std::uint32_t oldCount = m_nRecordCount;
    if (index > oldCount || count > kMaxRecords - std::min(oldCount, kMaxRecords))
        return false;
    if (count == 0)
        return true;
    const std::size_t needed = (std::size_t(oldCount) + count) * sizeof(SurveyRecord);
    if (needed > m_nStorageSize)
    {
        const std::size_t pages = (needed + m_nGrowStep - 1) / m_nGrowStep;
        if (!ResizeStorage(pages * m_nGrowStep))
            return false;
    }
    std::memmove(static_cast<void*>(m_pRecords + index + count), m_pRecords + index,
                 (oldCount - index) * sizeof(SurveyRecord));
    std::memcpy(static_cast<void*>(m_pRecords + index), records, count * sizeof(SurveyRecord));
    m_nRecordCount = oldCount + count;
    m_nCurrent = index;
    ++m_nRevision;
    return true;
}

// Comparing count with before - index avoids overflowing index + count.
bool CTableDoc::DeleteRecords(std::uint32_t index, std::uint32_t count)
{
    const std::uint32_t before = m_nRecordCount;
    if (index > before || count > before - index)
        return false;
    if (count == 0)
        return true;
    std::memmove(static_cast<void*>(m_pRecords + index), m_pRecords + index + count,
                 (before - index - count) * sizeof(SurveyRecord));
    m_nRecordCount = before - count;
    m_nCurrent = index;
    ++m_nRevision;
    // The pages the records left, less the one that DeleteRecord also keeps in reserve.
    const std::size_t used = std::size_t(m_nRecordCount) * sizeof(SurveyRecord);
    // Example with a 4096 step: 5000 bytes in use round to 2 pages, plus one kept, for 12288. With
    // no records left the block is freed entirely.
    const std::size_t keep = ((used + m_nGrowStep - 1) / m_nGrowStep + 1) * m_nGrowStep;
    if (m_nRecordCount == 0)
        ResizeStorage(0);
    else if (keep < m_nStorageSize)
        ResizeStorage(keep); // on failure the larger block stays
    return true;
}

// Length unit, edit mode, grow step and the write counts are left as they are.
void CTableDoc::DeleteContents()
{
    m_history->Clear();
    m_block.reset();
    m_pRecords = nullptr;
    m_nStorageSize = 0;
    m_nCapacity = 0;
    m_nRecordCount = 0;
    m_nCurrent = 0;
    m_nUnlikeLines = 0;
    m_nOutOfRangeValues = 0;
    ++m_nRevision;
}

// Each object keeps its own history and revision counter. Both counters rise, so a caller's kept
// revision no longer matches either table.
void CTableDoc::SwapContents(CTableDoc& other)
{
    std::swap(m_block, other.m_block);
    std::swap(m_pRecords, other.m_pRecords);
    std::swap(m_nCurrent, other.m_nCurrent);
    std::swap(m_nRecordCount, other.m_nRecordCount);
    std::swap(m_nGrowStep, other.m_nGrowStep);
    std::swap(m_nStorageSize, other.m_nStorageSize);
    std::swap(m_nCapacity, other.m_nCapacity);
    std::swap(m_nUnlikeLines, other.m_nUnlikeLines);
    std::swap(m_nOutOfRangeValues, other.m_nOutOfRangeValues);
    std::swap(m_bEditMode, other.m_bEditMode);
    std::swap(m_nLengthUnit, other.m_nLengthUnit);
    ++m_nRevision;
    ++other.m_nRevision;
    // Neither history describes the records it now has.
    m_history->Clear();
    other.m_history->Clear();
}

// A first save of an untitled table keeps its history. Only a save to a path other than the
// current one forgets it, and a failed save changes neither.
bool CTableDoc::OnSaveDocument(const std::filesystem::path& path, Error& error)
{
    const bool otherFile = !GetPathName().empty() && GetPathName() != path;
    if (!CDocument::OnSaveDocument(path, error))
        return false;
    if (otherFile)
        m_history->Clear();
    m_history->SetClean();
    return true;
}

// A new table gets one page and one record. Its unit is unchosen, so MakeNewRecord sets digit 4 to
// 1. It fails if that page cannot be had.
bool CTableDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    if (!ResizeStorage(m_nGrowStep))
        return false;
    m_nRecordCount = 1;
    m_nLengthUnit = 0xFF;
    m_bEditMode = 0;
    m_nCurrent = 0;
    InitNewRecord();
    return true;
}

} // namespace marvex
