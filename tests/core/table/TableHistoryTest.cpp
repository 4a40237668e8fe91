#include "table/TableHistory.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "table/CellInput.h"
#include "table/CellText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// The whole table as bytes: every record and the chosen unit.
struct Snapshot
{
    std::vector<SurveyRecord> records;
    std::uint8_t unit = 0;

    bool operator==(const Snapshot& other) const
    {
        return unit == other.unit && records.size() == other.records.size() &&
               (records.empty() || std::memcmp(records.data(), other.records.data(),
                                               records.size() * sizeof(SurveyRecord)) == 0);
    }
};

Snapshot Take(const CTableDoc& doc)
{
    Snapshot snapshot;
    snapshot.unit = doc.m_nLengthUnit;
    snapshot.records.resize(doc.GetRecordCount());
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i)
        doc.ReadRecord(i, snapshot.records[i]);
    return snapshot;
}

SurveyRecord Record(const std::u16string& name, std::uint8_t kind, std::uint8_t d4,
                    std::int32_t height)
{
    SurveyRecord r = MakeNewRecord(d4);
    std::memset(r.name, 0, sizeof r.name);
    std::copy(name.begin(), name.end(), r.name);
    r.type = SetTypeDigit(r.type, 2, kind);
    r.height = height;
    r.haX.SetInt(height * 3);
    r.vY.SetInt(-height);
    r.distH = kEmptyLength;
    return r;
}

std::u16string Numbered(const char* prefix, std::uint32_t i)
{
    const std::string text = prefix + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// A saved-looking table of n records of mixed kinds and units: not modified.
void Fill(CTableDoc& doc, std::uint32_t n)
{
    ASSERT_TRUE(doc.OnNewDocument());
    std::vector<SurveyRecord> records;
    for (std::uint32_t i = 0; i < n; ++i)
        records.push_back(Record(Numbered("R", i), i % 2 ? 1 : 2, i % 3 ? 1 : 0,
                                 static_cast<std::int32_t>(1000 + i)));
    ASSERT_TRUE(doc.DeleteRecords(0, 1));
    ASSERT_TRUE(doc.InsertRecords(0, records.data(), n));
    doc.m_nLengthUnit = 1;
    doc.GetHistory().Clear();
    doc.SetModifiedFlag(false);
}

std::vector<SurveyRecord> Block(const char* prefix, std::uint32_t n)
{
    std::vector<SurveyRecord> records;
    for (std::uint32_t i = 0; i < n; ++i)
        records.push_back(Record(Numbered(prefix, i), 2, 1, static_cast<std::int32_t>(i)));
    return records;
}

void SetName(CTableHistory& history, std::uint32_t index, const std::u16string& name)
{
    char16_t buffer[kCellTextChars] = {};
    std::copy(name.begin(), name.end(), buffer);
    ASSERT_TRUE(history.SetField(index, FIELD_NAME, buffer, kCellTextChars));
}

std::u16string NameAt(const CTableDoc& doc, std::uint32_t index)
{
    SurveyRecord r{};
    doc.ReadRecord(index, r);
    return r.name;
}

std::string Utf8(const std::u16string& text)
{
    return ToUtf8(text);
}

enum class Change
{
    Name,
    Length,
    KindDigit,
    UnitDigit,
    WholeRecord,
    InsertRecord,
    DeleteMiddle,
    DeleteLast,
    PasteAtStart,
    PasteAtEnd,
    Import,
    Cut,
    DeleteBlockAtEnd,
    UnitsAnswer,
};

// Each change on a table of eight records (Fill).
bool Make(CTableDoc& doc, Change change)
{
    CTableHistory& history = doc.GetHistory();
    const std::uint8_t kind4 = 4, digit1 = 1;
    const std::int32_t x = 123456;
    char16_t text[kCellTextChars] = u"НОВОЕ ИМЯ";
    switch (change)
    {
    case Change::Name: return history.SetField(3, FIELD_NAME, text, kCellTextChars);
    case Change::Length: return history.SetField(2, FIELD_X, &x, sizeof x);
    case Change::KindDigit: return history.SetField(4, FIELD_D2, &kind4, 1);
    case Change::UnitDigit: return history.SetField(0, FIELD_D4, &digit1, 1);
    case Change::WholeRecord:
        return history.ReplaceRecord(5, Record(u"ЗАМЕНА", 2, 0, 7), FIELD_HEIGHT);
    case Change::InsertRecord: return doc.SelectRecord(2) && history.InsertRecord();
    case Change::DeleteMiddle: return doc.SelectRecord(2) && history.DeleteRecord();
    case Change::DeleteLast: return doc.SelectRecord(7) && history.DeleteRecord();
    case Change::PasteAtStart: return history.InsertRecords(0, Block("P", 4));
    case Change::PasteAtEnd: return history.InsertRecords(8, Block("P", 3));
    case Change::Import: return history.InsertRecords(5, Block("T", 2), HistoryKind::ImportPoints);
    case Change::Cut: return history.DeleteRecords(1, 3);
    case Change::DeleteBlockAtEnd: return history.DeleteRecords(5, 3, HistoryKind::DeleteRecords);
    case Change::UnitsAnswer:
        // Asked while the table has no unit yet.
        doc.m_nLengthUnit = 0xFF;
        return history.ChooseUnit(3, 1);
    }
    return false;
}

// Each kind of change, undone, redone and undone again: the table comes back
// byte for byte, the modified flag follows, and the cursor goes where the
// change was.
TEST(TableHistory, EveryKindOfChangeUndoesAndRedoesExactly)
{
    constexpr unsigned kNoField = HistoryPlace::kNoField;
    const struct Case
    {
        const char* what;
        Change change;
        const char16_t* name;
        // Where the cursor goes after redo and after undo, and how many
        // records the change covers there.
        std::uint32_t redoRecord, redoCount, undoRecord, undoCount;
        unsigned fieldId;
    } cases[] = {
        {"name", Change::Name, u"правка ячейки", 3, 1, 3, 1, FIELD_NAME},
        {"length", Change::Length, u"правка ячейки", 2, 1, 2, 1, FIELD_X},
        {"kind digit", Change::KindDigit, u"правка ячейки", 4, 1, 4, 1, FIELD_D2},
        {"unit digit", Change::UnitDigit, u"правка ячейки", 0, 1, 0, 1, FIELD_D4},
        {"whole record", Change::WholeRecord, u"правка ячейки", 5, 1, 5, 1, FIELD_HEIGHT},
        {"insert record", Change::InsertRecord, u"вставка записи", 3, 1, 3, 0, kNoField},
        {"delete in the middle", Change::DeleteMiddle, u"удаление записи", 2, 0, 2, 1, kNoField},
        {"delete the last", Change::DeleteLast, u"удаление записи", 6, 0, 7, 1, kNoField},
        {"paste at the start", Change::PasteAtStart, u"вставка записей", 0, 4, 0, 0, kNoField},
        {"paste at the end", Change::PasteAtEnd, u"вставка записей", 8, 3, 7, 0, kNoField},
        {"import", Change::Import, u"импорт точек", 5, 2, 5, 0, kNoField},
        {"cut", Change::Cut, u"вырезание записей", 1, 0, 1, 3, kNoField},
        {"delete a block", Change::DeleteBlockAtEnd, u"удаление записей", 4, 0, 5, 3, kNoField},
        {"units answer", Change::UnitsAnswer, u"выбор единиц", 3, 1, 3, 1, FIELD_D4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTableDoc doc;
        Fill(doc, 8);
        CTableHistory& history = doc.GetHistory();
        Snapshot before = Take(doc);
        if (c.change == Change::UnitsAnswer)
            before.unit = 0xFF;
        ASSERT_TRUE(Make(doc, c.change));
        const Snapshot after = Take(doc);
        ASSERT_FALSE(after == before);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Utf8(history.UndoName()), Utf8(c.name));
        EXPECT_EQ(Utf8(history.UndoText()), "Отменить: " + Utf8(c.name));
        EXPECT_EQ(Utf8(history.RedoText()), "Повторить");

        HistoryPlace place;
        ASSERT_TRUE(history.Undo(&place));
        EXPECT_TRUE(Take(doc) == before);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(place.record, c.undoRecord);
        EXPECT_EQ(place.count, c.undoCount);
        EXPECT_EQ(place.fieldId, c.fieldId);
        EXPECT_EQ(doc.GetCurrentIndex(), c.undoRecord);
        EXPECT_EQ(Utf8(history.RedoText()), "Повторить: " + Utf8(c.name));
        EXPECT_FALSE(history.CanUndo());

        ASSERT_TRUE(history.Redo(&place));
        EXPECT_TRUE(Take(doc) == after);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(place.record, c.redoRecord);
        EXPECT_EQ(place.count, c.redoCount);
        EXPECT_EQ(doc.GetCurrentIndex(), c.redoRecord);
        EXPECT_FALSE(history.CanRedo());

        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(Take(doc) == before);
    }
}

// A step undone in turn with others: a chain of different changes undoes to
// the start and redoes to the end.
TEST(TableHistory, AChainUndoesToTheStartAndRedoesToTheEnd)
{
    CTableDoc doc;
    Fill(doc, 6);
    CTableHistory& history = doc.GetHistory();
    std::vector<Snapshot> states{Take(doc)};
    doc.SelectRecord(1);
    ASSERT_TRUE(history.InsertRecord());
    states.push_back(Take(doc));
    SetName(history, 2, u"ИЗМ");
    states.push_back(Take(doc));
    ASSERT_TRUE(history.DeleteRecords(0, 2));
    states.push_back(Take(doc));
    ASSERT_TRUE(history.InsertRecords(3, Block("B", 10)));
    states.push_back(Take(doc));
    doc.SelectRecord(12);
    ASSERT_TRUE(history.DeleteRecord());
    states.push_back(Take(doc));
    for (std::size_t i = states.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE(history.Undo());
        ASSERT_TRUE(Take(doc) == states[i - 1]) << i;
    }
    EXPECT_FALSE(history.Undo());
    for (std::size_t i = 1; i < states.size(); ++i)
    {
        ASSERT_TRUE(history.Redo());
        ASSERT_TRUE(Take(doc) == states[i]) << i;
    }
    EXPECT_FALSE(history.Redo());
}

// What makes a step and what does not: a paste of 500 rows is one step; two
// edits of one cell are two (each Enter is a commit of its own); Enter on a
// cell as it was makes none and leaves the table unmodified.
TEST(TableHistory, StepsAreWhatTheUserDidOnce)
{
    CTableDoc doc;
    Fill(doc, 3);
    CTableHistory& history = doc.GetHistory();
    ASSERT_TRUE(history.InsertRecords(1, Block("P", 500)));
    EXPECT_EQ(history.GetUndoCount(), 1u);
    EXPECT_EQ(doc.GetRecordCount(), 503u);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(doc.GetRecordCount(), 3u);
    history.Clear();

    SetName(history, 1, u"A");
    SetName(history, 1, u"AB");
    EXPECT_EQ(history.GetUndoCount(), 2u);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(NameAt(doc, 1), u"A");

    CTableDoc same;
    Fill(same, 3);
    SetName(same.GetHistory(), 1, u"R1");
    EXPECT_EQ(same.GetHistory().GetUndoCount(), 0u);
    EXPECT_FALSE(same.IsModified());

    // A refused change makes no step either.
    const std::uint8_t digit = 1;
    EXPECT_FALSE(history.SetField(99, FIELD_D4, &digit, 1));
    EXPECT_FALSE(history.SetField(0, 17, &digit, 1));
    EXPECT_FALSE(history.DeleteRecords(0, doc.GetRecordCount())) << "a table keeps one record";
    EXPECT_FALSE(history.InsertRecords(doc.GetRecordCount() + 1, Block("X", 1)));
    EXPECT_EQ(history.GetUndoCount(), 1u);
}

// The units answer and the edit it was asked for undo as one step; an edit
// abandoned after the answer takes the answer back and leaves nothing to
// redo.
TEST(TableHistory, UnitsAnswerJoinsItsEditOrGoesWithIt)
{
    CTableDoc doc;
    Fill(doc, 4);
    doc.m_nLengthUnit = 0xFF;
    CTableHistory& history = doc.GetHistory();
    const Snapshot start = Take(doc);

    ASSERT_TRUE(history.ChooseUnit(1, 0));
    EXPECT_EQ(doc.m_nLengthUnit, 0);
    EXPECT_EQ(UnitToPreselect(doc, 1), 0);
    const std::int32_t mm = 12500;
    ASSERT_TRUE(history.SetField(1, FIELD_HEIGHT, &mm, sizeof mm));
    EXPECT_EQ(history.GetUndoCount(), 1u);
    EXPECT_EQ(Utf8(history.UndoName()), "правка ячейки");
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(Take(doc) == start) << "the value, the digit and the unit, in one step";
    EXPECT_EQ(doc.m_nLengthUnit, 0xFF) << "the next length edit asks again";
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(doc.m_nLengthUnit, 0);
    ASSERT_TRUE(history.Undo());

    // Escape in the editor after the answer.
    ASSERT_TRUE(history.ChooseUnit(2, 1));
    HistoryPlace place;
    ASSERT_TRUE(history.CancelOpenStep(&place));
    EXPECT_TRUE(Take(doc) == start);
    EXPECT_EQ(place.record, 2u);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo()) << "nothing to redo: the answer was never used";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(history.CancelOpenStep());

    // The step is open only for the edit that follows on its record.
    ASSERT_TRUE(history.ChooseUnit(2, 1));
    SetName(history, 3, u"ДРУГАЯ");
    EXPECT_EQ(history.GetUndoCount(), 2u);
    EXPECT_FALSE(history.CancelOpenStep());
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Utf8(history.UndoName()), "выбор единиц");
}

// The step at which the table was saved: undo back to it is clean, redo
// away from it is not, and the modified flag and the observer follow.
TEST(TableHistory, CleanStateFollowsTheSave)
{
    const fs::path dir =
        fs::temp_directory_path() / ("marvex-history-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CTableDoc doc;
    Fill(doc, 5);
    CTableHistory& history = doc.GetHistory();
    std::vector<bool> told;
    int changes = 0;
    const auto id =
        history.AddObserver({[&](bool clean) { told.push_back(clean); }, [&] { ++changes; }});
    Error error;
    ASSERT_TRUE(doc.OnSaveDocument(dir / "a.txt", error));
    SetName(history, 0, u"A");
    SetName(history, 1, u"B");
    EXPECT_EQ(told, (std::vector<bool>{false}));
    ASSERT_TRUE(doc.OnSaveDocument(dir / "a.txt", error)) << "saved again to its own file";
    EXPECT_TRUE(history.IsClean());
    EXPECT_EQ(history.GetUndoCount(), 2u) << "a save keeps the history";
    EXPECT_EQ(told, (std::vector<bool>{false, true}));

    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.IsClean());
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(history.Redo());
    EXPECT_TRUE(history.IsClean());
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(history.Redo() == false);
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
    EXPECT_GE(changes, 6);

    // A new change where the saved state could have been redone: the saved
    // state is gone for good.
    ASSERT_TRUE(history.Undo());
    SetName(history, 3, u"C");
    EXPECT_FALSE(history.IsClean()) << "as many steps as when saved, but other ones";
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.IsClean());
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.IsClean());
    EXPECT_TRUE(doc.IsModified());

    history.RemoveObserver(id);
    const std::size_t toldBefore = told.size();
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(told.size(), toldBefore);

    // Save-as to another file: undo never reaches back across it.
    ASSERT_TRUE(doc.OnSaveDocument(dir / "b.txt", error));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.IsClean());
    fs::remove_all(dir);
}

// Contents replaced (reload, new, swap) clear the history; a table flagged
// modified by its maker (an import, a broken download) has no clean step.
TEST(TableHistory, ReplacedContentsAndOutsideFlags)
{
    const fs::path dir =
        fs::temp_directory_path() / ("marvex-history2-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CTableDoc doc;
    Fill(doc, 3);
    Error error;
    ASSERT_TRUE(doc.OnSaveDocument(dir / "t.txt", error));
    SetName(doc.GetHistory(), 0, u"X");
    ASSERT_TRUE(doc.OnOpenDocument(dir / "t.txt", error)) << "reload";
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_TRUE(doc.GetHistory().IsClean());
    SetName(doc.GetHistory(), 0, u"Y");
    ASSERT_TRUE(doc.GetHistory().Undo());
    EXPECT_FALSE(doc.IsModified()) << "the reloaded file is the clean state";

    CTableDoc other;
    Fill(other, 2);
    SetName(doc.GetHistory(), 0, u"Z");
    doc.SwapContents(other);
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_FALSE(other.GetHistory().CanUndo());

    CTableDoc imported;
    Fill(imported, 2);
    imported.SetModifiedFlag(true);
    EXPECT_FALSE(imported.GetHistory().IsClean());
    SetName(imported.GetHistory(), 1, u"N");
    ASSERT_TRUE(imported.GetHistory().Undo());
    EXPECT_TRUE(imported.IsModified()) << "never saved: still to be saved";
    EXPECT_FALSE(imported.GetHistory().IsClean());

    ASSERT_TRUE(imported.OnNewDocument());
    EXPECT_FALSE(imported.GetHistory().CanUndo());
    fs::remove_all(dir);
}

// The bound: past the step count or the byte budget the oldest steps go; the
// newest always stays. A saved state among them can no longer be reached.
TEST(TableHistory, OldestStepsGoPastTheLimits)
{
    CTableDoc doc;
    Fill(doc, 4);
    CTableHistory& history = doc.GetHistory();
    history.SetLimits({3, std::size_t(1) << 30});
    std::vector<Snapshot> states{Take(doc)};
    for (int i = 0; i < 5; ++i)
    {
        SetName(history, 0, Numbered("N", static_cast<std::uint32_t>(i)));
        states.push_back(Take(doc));
    }
    EXPECT_EQ(history.GetStepCount(), 3u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(Take(doc) == states[2]) << "the state after the second edit";
    EXPECT_TRUE(doc.IsModified()) << "the saved state was dropped";

    // Bytes: each cut holds its records; the budget keeps two of them.
    CTableDoc big;
    Fill(big, 200);
    CTableHistory& cuts = big.GetHistory();
    ASSERT_TRUE(cuts.DeleteRecords(0, 50));
    const std::size_t one = cuts.GetByteCount();
    EXPECT_GE(one, 50 * sizeof(SurveyRecord));
    cuts.SetLimits({1000, one * 2 + one / 2});
    ASSERT_TRUE(cuts.DeleteRecords(0, 50));
    ASSERT_TRUE(cuts.DeleteRecords(0, 50));
    EXPECT_EQ(cuts.GetStepCount(), 2u);
    EXPECT_LE(cuts.GetByteCount(), cuts.GetLimits().bytes);
    // One step above the whole budget still stays: the change just made can
    // be undone.
    cuts.SetLimits({1000, 100});
    EXPECT_EQ(cuts.GetStepCount(), 1u);
    ASSERT_TRUE(cuts.Undo());
    EXPECT_EQ(big.GetRecordCount(), 100u);
    EXPECT_EQ(NameAt(big, 0), u"R100");

    // Only steps to redo left: the limit takes the farthest, and the others
    // still redo in order.
    CTableDoc back;
    Fill(back, 10);
    CTableHistory& redo = back.GetHistory();
    std::vector<Snapshot> cut{Take(back)};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(redo.DeleteRecords(1, 2));
        cut.push_back(Take(back));
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(redo.Undo());
    redo.SetLimits({2, std::size_t(1) << 30});
    EXPECT_EQ(redo.GetStepCount(), 2u);
    ASSERT_TRUE(redo.Redo());
    EXPECT_TRUE(Take(back) == cut[1]);
    ASSERT_TRUE(redo.Redo());
    EXPECT_TRUE(Take(back) == cut[2]);
    EXPECT_FALSE(redo.CanRedo());
}

// A step costs what the change costs, not the table: deleting one record of
// 65,535 holds one record.
TEST(TableHistory, OneRecordOfAFullTableCostsOneRecord)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    std::vector<SurveyRecord> records = Block("R", CTableDoc::kMaxRecords - 1);
    ASSERT_TRUE(doc.InsertRecords(1, records.data(), CTableDoc::kMaxRecords - 1));
    doc.GetHistory().Clear();
    const Snapshot before = Take(doc);
    doc.SelectRecord(30000);
    ASSERT_TRUE(doc.GetHistory().DeleteRecord());
    EXPECT_LT(doc.GetHistory().GetByteCount(), 4 * sizeof(SurveyRecord));
    ASSERT_TRUE(doc.GetHistory().Undo());
    EXPECT_TRUE(Take(doc) == before);
    EXPECT_LT(doc.GetHistory().GetByteCount(), 4 * sizeof(SurveyRecord));

    // Full again: a redo of an insert is refused and the history keeps it.
    doc.SelectRecord(0);
    ASSERT_TRUE(doc.GetHistory().DeleteRecord());
    doc.SelectRecord(0);
    ASSERT_TRUE(doc.GetHistory().InsertRecord());
    ASSERT_TRUE(doc.GetHistory().Undo());
    std::vector<SurveyRecord> one = Block("F", 1);
    ASSERT_TRUE(doc.InsertRecords(0, one.data(), 1)) << "filled outside the history";
    EXPECT_FALSE(doc.GetHistory().Redo());
    EXPECT_TRUE(doc.GetHistory().CanRedo()) << "kept for when there is room";
    EXPECT_EQ(doc.GetRecordCount(), CTableDoc::kMaxRecords);
}

// A table changed behind the history's back: undo refuses rather than put
// records in the wrong place, and the history is cleared.
TEST(TableHistory, ChangesOutsideTheHistoryAreNotUndoneBlindly)
{
    CTableDoc doc;
    Fill(doc, 5);
    CTableHistory& history = doc.GetHistory();
    ASSERT_TRUE(history.DeleteRecords(1, 2));
    ASSERT_TRUE(history.Undo());
    doc.SelectRecord(1);
    ASSERT_TRUE(doc.DeleteRecord()) << "outside";
    const Snapshot now = Take(doc);
    EXPECT_FALSE(history.Redo());
    EXPECT_TRUE(Take(doc) == now);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());

    SetName(history, 0, u"A");
    SurveyRecord r{};
    doc.ReadRecord(0, r);
    r.height = 5;
    doc.WriteRecord(0, r);
    EXPECT_FALSE(history.Undo());
    EXPECT_EQ(NameAt(doc, 0), u"A");
}

// A table read empty gets its first record by insert; undoing it leaves the
// table empty again, and redo brings the very record back.
TEST(TableHistory, FirstRecordOfAnEmptyTable)
{
    const fs::path path =
        fs::temp_directory_path() / ("marvex-empty-" + std::to_string(::getpid()));
    std::ofstream(path).put('x');
    CTableDoc doc;
    Error error;
    ASSERT_TRUE(doc.OnOpenDocument(path, error));
    fs::remove(path);
    ASSERT_EQ(doc.GetRecordCount(), 0u);
    ASSERT_TRUE(doc.GetHistory().InsertRecord());
    const Snapshot one = Take(doc);
    HistoryPlace place;
    ASSERT_TRUE(doc.GetHistory().Undo(&place));
    EXPECT_EQ(doc.GetRecordCount(), 0u);
    EXPECT_EQ(place.count, 0u);
    EXPECT_EQ(doc.GetStorageSize(), 0u);
    ASSERT_TRUE(doc.GetHistory().Redo());
    EXPECT_TRUE(Take(doc) == one);
}

// Observers may leave while they are told (a window closing on undo).
TEST(TableHistory, ObserverMayRemoveItselfWhenTold)
{
    CTableDoc doc;
    Fill(doc, 2);
    CTableHistory& history = doc.GetHistory();
    int first = 0, second = 0;
    std::uint64_t id = 0;
    id = history.AddObserver({nullptr, [&] {
                                  ++first;
                                  history.RemoveObserver(id);
                              }});
    history.AddObserver({nullptr, [&] { ++second; }});
    SetName(history, 0, u"A");
    SetName(history, 0, u"B");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    history.Clear();
    EXPECT_EQ(second, 3);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(Utf8(history.UndoText()), "Отменить");
}

// The block primitives keep every record through growth and shrinking of
// the store, and refuse what the file cannot number.
TEST(TableDocBlocks, InsertAndDeleteKeepEveryRecord)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetGrowStep(4096);
    std::vector<SurveyRecord> block = Block("B", 300);
    ASSERT_TRUE(doc.InsertRecords(1, block.data(), 300));
    EXPECT_EQ(doc.GetRecordCount(), 301u);
    EXPECT_EQ(doc.GetCurrentIndex(), 1u);
    EXPECT_EQ(doc.GetStorageSize() % 4096, 0u);
    EXPECT_GE(doc.GetStorageSize(), 301 * sizeof(SurveyRecord));
    EXPECT_EQ(NameAt(doc, 0), u"НОВ ЗАП");
    EXPECT_EQ(NameAt(doc, 300), u"B299");
    ASSERT_TRUE(doc.DeleteRecords(10, 280));
    EXPECT_EQ(doc.GetRecordCount(), 21u);
    EXPECT_EQ(NameAt(doc, 9), u"B8");
    EXPECT_EQ(NameAt(doc, 10), u"B289");
    EXPECT_LE(doc.GetStorageSize(), 2 * 4096u) << "the pages the records left are given back";
    EXPECT_FALSE(doc.DeleteRecords(20, 2));
    EXPECT_FALSE(doc.InsertRecords(22, block.data(), 1));
    std::vector<SurveyRecord> many = Block("M", CTableDoc::kMaxRecords - 20);
    EXPECT_FALSE(doc.InsertRecords(0, many.data(), CTableDoc::kMaxRecords - 20));
    EXPECT_EQ(doc.GetRecordCount(), 21u);
    EXPECT_TRUE(doc.InsertRecords(0, many.data(), CTableDoc::kMaxRecords - 21));
    EXPECT_TRUE(doc.IsFull());
}

} // namespace
} // namespace marvex
