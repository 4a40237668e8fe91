#pragma once

#include "SurveyRecord.h"
#include "doc/Document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace marvex
{

class CTableHistory;

// One data table: its survey records in one contiguous block that grows and
// shrinks a memory page at a time, a cursor on the current record, and the
// table-wide edit mode and length unit.
class CTableDoc : public CDocument
{
public:
    CTableDoc();
    ~CTableDoc() override;

    std::uint32_t GetRecordCount() const { return m_nRecordCount; }
    bool SelectRecord(std::uint32_t index);
    // Field access on the current record; capacity in characters for texts,
    // in bytes otherwise.
    bool GetField(unsigned fieldId, void* buffer, unsigned capacity) const;
    bool SetField(unsigned fieldId, const void* buffer, unsigned capacity);
    // The field under which the current record keeps the value of column 8 or 11.
    unsigned ResolveFieldId(unsigned fieldId) const;
    // The file numbers its records with a 16-bit counter.
    static constexpr std::uint32_t kMaxRecords = 65535;
    // False when the table is full (IsFull tells) or no storage could be had
    // for the new record; the table is unchanged then.
    bool InsertRecord();
    bool IsFull() const { return m_nRecordCount >= kMaxRecords; }
    bool DeleteRecord();

    // Whole records by index, as the edit history and the clipboard move
    // them; false for an index not below the count.
    bool ReadRecord(std::uint32_t index, SurveyRecord& record) const;
    bool WriteRecord(std::uint32_t index, const SurveyRecord& record);
    // Puts count records before record index (the count itself appends) in
    // one block move and makes the first of them current. False, the table
    // unchanged, when it would pass kMaxRecords or no storage is to be had.
    // The records must not lie in this table.
    bool InsertRecords(std::uint32_t index, const SurveyRecord* records, std::uint32_t count);
    // Removes count records from index in one block move, all of them if
    // asked (undoing the first record of a table read empty); the cursor
    // stays on index, as after DeleteRecord.
    bool DeleteRecords(std::uint32_t index, std::uint32_t count);

    // Every change to the records made through it can be undone; windows on
    // this table share it.
    CTableHistory& GetHistory() { return *m_history; }
    const CTableHistory& GetHistory() const { return *m_history; }
    // Counts changes to the records: equal counts mean the records are as
    // they were (a caller keeps a count to see whether the user has edited).
    std::uint64_t GetRevision() const { return m_nRevision; }
    // Takes other's records, cursor, unit and what its load found; other
    // gets these in return.
    void SwapContents(CTableDoc& other);

    bool OnNewDocument() override;
    // Marks the history clean; a save to another file than the table's own
    // also forgets it, so that undo never reaches back past the save-as.
    bool OnSaveDocument(const std::filesystem::path& path, Error& error) override;
    void DeleteContents() override;
    bool Serialize(CArchive& archive) override;

    std::uint32_t GetCurrentIndex() const { return m_nCurrent; }
    std::size_t GetStorageSize() const { return m_nStorageSize; }
    std::size_t GetGrowStep() const { return m_nGrowStep; }
    // The page size is the system's; tests may choose another.
    void SetGrowStep(std::size_t bytes) { m_nGrowStep = bytes; }

    // What the last load found: lines that did not look like table lines
    // (read all the same; a short piece at the end counts as one, though it
    // is no record), and numbers too large for their slot (read as empty).
    std::uint64_t GetUnlikeLineCount() const { return m_nUnlikeLines; }
    std::uint64_t GetOutOfRangeCount() const { return m_nOutOfRangeValues; }
    // Of the last write: values cut to their column, characters written as "?".
    std::uint64_t GetCutOnWriteCount() const { return m_nCutValues; }
    std::uint64_t GetReplacedOnWriteCount() const { return m_nReplacedChars; }

    std::uint8_t m_bEditMode = 0;
    // 0 millimetres, 1 metres, 0xFF not chosen yet.
    std::uint8_t m_nLengthUnit = 0xFF;

private:
    bool Load(CArchive& archive);
    bool Store(CArchive& archive);
    void InitNewRecord();
    bool ResizeStorage(std::size_t newSize);
    SurveyRecord* Current() const;

    struct FreeBlock
    {
        void operator()(void* block) const { std::free(block); }
    };
    std::unique_ptr<void, FreeBlock> m_block;
    SurveyRecord* m_pRecords = nullptr;
    std::uint32_t m_nCurrent = 0;
    std::uint32_t m_nRecordCount = 0;
    std::size_t m_nGrowStep;
    std::size_t m_nStorageSize = 0;
    // Bytes held by the allocation; the block's pages grow inside it, and it
    // grows by half again when full, so that appending stays linear.
    std::size_t m_nCapacity = 0;
    std::uint64_t m_nUnlikeLines = 0;
    std::uint64_t m_nOutOfRangeValues = 0;
    std::uint64_t m_nCutValues = 0;
    std::uint64_t m_nReplacedChars = 0;
    std::uint64_t m_nRevision = 0;
    std::unique_ptr<CTableHistory> m_history;
};

// A record as InsertRecord makes it: "НОВ ЗАП", type 2 2 0 u 0 with u the
// low bit of the table's length unit, every value 0.
SurveyRecord MakeNewRecord(std::uint8_t lengthUnit);

} // namespace marvex
