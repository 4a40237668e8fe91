// The edit history on a full table (65,535 records): deleting one record
// and undoing it, beside the same two moves done on the table directly, at
// the start (the longest block move), the middle and the end (no move at
// all: what the history itself costs). The counters show what a step holds
// against the table. Then a paste of spreadsheet rows, read and inserted as
// one step.
#include "base/TextCodec.h"
#include "table/CellText.h"
#include "table/TableClipboard.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace marvex;

namespace
{

SurveyRecord Numbered(std::uint32_t i)
{
    SurveyRecord r = MakeNewRecord(1);
    const std::string name = "P" + std::to_string(i);
    std::memset(r.name, 0, sizeof r.name);
    std::copy(name.begin(), name.end(), r.name);
    r.height = 1500;
    r.haX.SetInt(5234120 + static_cast<std::int32_t>(i % 9973));
    r.vY.SetInt(8120455 - static_cast<std::int32_t>(i % 7919));
    r.distH = 140250;
    return r;
}

void FillFull(CTableDoc& doc)
{
    doc.OnNewDocument();
    std::vector<SurveyRecord> records;
    records.reserve(CTableDoc::kMaxRecords);
    for (std::uint32_t i = 0; i < CTableDoc::kMaxRecords; ++i)
        records.push_back(Numbered(i));
    doc.DeleteRecords(0, 1);
    doc.InsertRecords(0, records.data(), CTableDoc::kMaxRecords);
    doc.GetHistory().Clear();
}

std::uint32_t Position(const benchmark::State& state)
{
    return static_cast<std::uint32_t>(state.range(0) * (CTableDoc::kMaxRecords - 1) / 2);
}

void SetCounters(benchmark::State& state, std::size_t stepBytes)
{
    state.counters["step_bytes"] = static_cast<double>(stepBytes);
    state.counters["table_bytes"] =
        static_cast<double>(std::size_t(CTableDoc::kMaxRecords) * sizeof(SurveyRecord));
}

// The table's own moves: delete, then put the same record back.
void BM_PlainDeleteAndPutBack(benchmark::State& state)
{
    CTableDoc doc;
    FillFull(doc);
    const std::uint32_t at = Position(state);
    SurveyRecord saved;
    for (auto _ : state)
    {
        doc.ReadRecord(at, saved);
        doc.DeleteRecords(at, 1);
        doc.InsertRecords(at, &saved, 1);
        benchmark::ClobberMemory();
    }
    SetCounters(state, sizeof saved);
}

// The same through the history: a step of delete, then its undo.
void BM_HistoryDeleteAndUndo(benchmark::State& state)
{
    CTableDoc doc;
    FillFull(doc);
    CTableHistory& history = doc.GetHistory();
    const std::uint32_t at = Position(state);
    std::size_t stepBytes = 0;
    for (auto _ : state)
    {
        doc.SelectRecord(at);
        history.DeleteRecord();
        stepBytes = history.GetByteCount();
        if (!history.Undo())
            state.SkipWithError("undo refused");
        benchmark::ClobberMemory();
    }
    SetCounters(state, stepBytes);
}

// Delete, undo and redo: the redone delete, then undone again for the next round.
void BM_HistoryDeleteUndoRedo(benchmark::State& state)
{
    CTableDoc doc;
    FillFull(doc);
    CTableHistory& history = doc.GetHistory();
    const std::uint32_t at = Position(state);
    doc.SelectRecord(at);
    history.DeleteRecord();
    history.Undo();
    for (auto _ : state)
    {
        history.Redo();
        history.Undo();
        benchmark::ClobberMemory();
    }
    SetCounters(state, history.GetByteCount());
}

BENCHMARK(BM_PlainDeleteAndPutBack)->Arg(0)->Arg(1)->Arg(2)->ArgName("start_middle_end");
BENCHMARK(BM_HistoryDeleteAndUndo)->Arg(0)->Arg(1)->Arg(2)->ArgName("start_middle_end");
BENCHMARK(BM_HistoryDeleteUndoRedo)->Arg(0)->Arg(1)->Arg(2)->ArgName("start_middle_end");

// Spreadsheet rows as Calc gives them, read into records and pasted as one
// step, then undone.
void BM_PasteRows(benchmark::State& state)
{
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    std::string utf8;
    for (std::uint32_t i = 0; i < rows; ++i)
        utf8 += "P" + std::to_string(i) + "\tЗабор\t1,500\t5301,859\t8072,136\t137,864\n";
    const std::u16string text = FromUtf8(utf8);
    CTableDoc doc;
    doc.OnNewDocument();
    for (auto _ : state)
    {
        PasteResult result =
            ParsePastedText(text, MakePasteTarget(doc, ColumnSpan(EditColumns()), u','));
        if (result.records.size() != rows)
            state.SkipWithError("rows not taken");
        doc.GetHistory().InsertRecords(1, std::move(result.records));
        doc.GetHistory().Undo();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PasteRows)->Arg(1000)->Arg(65534)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
