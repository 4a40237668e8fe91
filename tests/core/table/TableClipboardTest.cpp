#include "table/TableClipboard.h"
#include "SimProcess.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"
#include "table/CellInput.h"
#include "table/TableHistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace marvex
{
namespace
{

using test::Format;

std::string Utf8(std::u16string_view text)
{
    return ToUtf8(text);
}

std::u16string Wide(const char* utf8)
{
    return FromUtf8(utf8);
}

std::string Sample(const char* name)
{
    return std::string(MARVEX_SAMPLES_DIR) + "/" + name;
}

// Both sample tables in one: angles in degrees, minutes and seconds, and
// coordinates in metres.
void OpenSamples(CTableDoc& doc)
{
    Error error;
    CTableDoc points;
    ASSERT_TRUE(doc.OnOpenDocument(Sample("mem/STATION1.DAT"), error));
    ASSERT_TRUE(points.OnOpenDocument(Sample("mem/POINTS.TXT"), error));
    std::vector<SurveyRecord> more(points.GetRecordCount());
    for (std::uint32_t i = 0; i < points.GetRecordCount(); ++i)
        points.ReadRecord(i, more[i]);
    ASSERT_TRUE(doc.InsertRecords(doc.GetRecordCount(), more.data(),
                                  static_cast<std::uint32_t>(more.size())));
}

// The file lines of records, without the record number (that is the
// record's place, not its content).
std::vector<std::string> Lines(const std::vector<SurveyRecord>& records)
{
    std::vector<std::string> lines;
    for (const SurveyRecord& record : records)
        lines.push_back(Format(record).substr(5));
    return lines;
}

std::vector<std::string> Lines(const CTableDoc& doc)
{
    std::vector<SurveyRecord> records(doc.GetRecordCount());
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i)
        doc.ReadRecord(i, records[i]);
    return Lines(records);
}

PasteTarget Target(ColumnSet set, std::uint8_t unit = 1, std::uint32_t count = 1)
{
    PasteTarget target;
    target.columns = ColumnSpan(set);
    target.decimalSeparator = u',';
    target.lengthUnit = unit;
    target.recordCount = count;
    return target;
}

std::string Reasons(const PasteResult& result)
{
    std::string all;
    for (const std::u16string& line : result.Report())
        all += Utf8(line) + "\n";
    return all;
}

// What Excel puts on the clipboard under a Russian locale: the edit columns
// with their header, CR LF after every row, decimal commas, a no-break space
// grouping thousands, quotes doubled inside a quoted cell, a line break
// (Alt+Enter) inside another.
TEST(TablePaste, ExcelWithHeaderUnderRussianLocale)
{
    const std::u16string text = Wide("Имя\tПримечание\tВысота\tX\tY\tH\r\n"
                                     "Т1\tУгол здания\t1,5\t5\u00A0301,859\t8072,136\t137,864\r\n"
                                     "Т2\t\"Дом \"\"А\"\"\"\t1,500\t5285,802\t8055,971\t\r\n"
                                     "Т3\t\"Бровка\nоткоса\"\t1,5\t5264,267\t8110,429\t141,551\r\n"
                                     "ТОЧКА1234\tимя длиннее восьми\t1,5\t1\t2\t3\r\n"
                                     "Т5\tвысота шире столбца\t12,345\t1\t2\t3\r\n"
                                     "Т6\tне число\tабв\t1\t2\t3\r\n"
                                     "Т7\tметры с точкой\t1.005\t-0,25\t\u22122\t0\r\n");
    const PasteResult result = ParsePastedText(text, Target(EditColumns()));
    ASSERT_FALSE(result.refused);
    EXPECT_TRUE(result.header);
    EXPECT_EQ(result.rows, 7u);
    ASSERT_EQ(result.records.size(), 3u) << Reasons(result);
    ASSERT_EQ(result.problems.size(), 4u);
    const std::uint32_t badRows[] = {4, 5, 6, 7};
    const char* const said[] = {"управляющий знак", "вмещает 8 знаков", "вмещает 5 знаков",
                                "не число"};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(result.problems[i].row, badRows[i]);
        EXPECT_NE(Utf8(result.problems[i].reason).find(said[i]), std::string::npos)
            << Utf8(result.problems[i].reason);
    }
    EXPECT_EQ(Utf8(result.Report()[0]).rfind("строка 4: ", 0), 0u);

    const SurveyRecord& t1 = result.records[0];
    EXPECT_EQ(std::u16string(t1.name), u"Т1");
    EXPECT_EQ(GetTypeDigit(t1.type, 2), 2u) << "a new record: coordinates";
    EXPECT_EQ(GetTypeDigit(t1.type, 4), 1u) << "the table's unit: metres";
    EXPECT_EQ(t1.height, 1500);
    EXPECT_EQ(t1.haX.GetInt(), 5301859);
    EXPECT_EQ(t1.vY.GetInt(), 8072136);
    EXPECT_EQ(t1.distH, 137864);
    EXPECT_EQ(t1.h0, 0) << "a column not pasted keeps what a new record has";
    EXPECT_EQ(std::u16string(result.records[1].note), u"Дом \"А\"");
    EXPECT_EQ(result.records[1].distH, kEmptyLength) << "an empty cell is no value";
    const SurveyRecord& t7 = result.records[2];
    EXPECT_EQ(t7.height, 1005);
    EXPECT_EQ(t7.haX.GetInt(), -250);
    EXPECT_EQ(t7.vY.GetInt(), -2000);
}

// What LibreOffice Calc puts on the clipboard under a Russian locale: LF,
// no header, the browse columns with the type, angles as the grid shows
// them (a cell with a double quote comes quoted). Pasted in the unit of
// each row's type, the records are those of the file the rows were shown
// from.
TEST(TablePaste, CalcWithoutHeaderUnderRussianLocale)
{
    const std::u16string text =
        Wide("101\t21000\tСтанция 1\t1650\t 164°25'27\"\t 83°32'57\"\t190041\t\t\n"
             "102\t21000\tИзмерение\t1650\t\" 275°20'28\"\"\"\t\" 90°29'32\"\"\"\t8020\t\t\n"
             "Т1\t22010\tУгол здания\t1,500\t5301,859\t8072,136\t137,864\t\t\n"
             "Т2\t21110\tградусы\t1,500\t123,4567°\t-90,0000°\t1,000\t\t\n"
             "Т3\t29010\tнет такого типа\t\t\t\t\t\t\n"
             "Т4\t21000\tминуты 61\t\t 12°61'00\"\t\t\t\t\n"
             "Т5\t22000\tмм\t1,5\t\t\t\t\t\n"
             "Т\u20AC\t22010\tевро\t\t\t\t\t\t\n"
             "\t\t\t\t\t\t\t\t\n"
             "Т9\t22010\tлишнее\t\t\t\t\t\t\tещё\n");
    const PasteResult result = ParsePastedText(text, Target(BrowseColumns(), 0xFF));
    ASSERT_FALSE(result.refused);
    EXPECT_FALSE(result.header);
    ASSERT_EQ(result.records.size(), 4u) << Reasons(result);
    const char* const said[] = {"не тип записи", "не угол",       "не целое число миллиметров",
                                "знака «€» нет", "пустая строка", "ячеек 10, а столбцов 9"};
    ASSERT_EQ(result.problems.size(), std::size(said));
    for (std::size_t i = 0; i < std::size(said); ++i)
    {
        EXPECT_EQ(result.problems[i].row, i + 5);
        EXPECT_NE(Utf8(result.problems[i].reason).find(said[i]), std::string::npos)
            << Utf8(result.problems[i].reason);
    }

    const auto cp866 = [](const char* utf8) { return CTextLocale().Encode(Wide(utf8)); };
    const std::vector<std::string> expected = {
        test::Line("0", "101", "21000", cp866("Станция 1"), "1650",
                   "+164\xF8"
                   "25`27\"",
                   "+ 83\xF8"
                   "32`57\"",
                   "190041", "", "")
            .substr(5),
        test::Line("0", "102", "21000", cp866("Измерение"), "1650",
                   "+275\xF8"
                   "20`28\"",
                   "+ 90\xF8"
                   "29`32\"",
                   "8020", "", "")
            .substr(5),
        test::Line("0", cp866("Т1"), "22010", cp866("Угол здания"), "1.500", "5301.859", "8072.136",
                   "137.864", "", "")
            .substr(5),
        test::Line("0", cp866("Т2"), "21110", cp866("градусы"), "1.500", "123.4567", "-90.0000",
                   "1.000", "", "")
            .substr(5),
    };
    EXPECT_EQ(Lines(result.records), expected);
}

// The grid's text of real tables pastes back into the records it shows,
// into either column set: with the header the columns go by name.
TEST(TablePaste, GridTextPastesBackIntoTheSameRecords)
{
    CTableDoc doc;
    OpenSamples(doc);
    const std::uint32_t count = doc.GetRecordCount();
    doc.SelectRecord(3);
    const std::u16string text =
        CopyRecordsText(doc, 0, count - 1, ColumnSpan(BrowseColumns()), u',');
    EXPECT_EQ(doc.GetCurrentIndex(), 3u) << "the cursor stays";
    PasteResult result = ParsePastedText(text, Target(BrowseColumns(), 0xFF));
    EXPECT_TRUE(result.problems.empty()) << Reasons(result);
    EXPECT_EQ(Lines(result.records), Lines(doc));

    const std::u16string headed =
        CopyRecordsText(doc, 0, count - 1, ColumnSpan(BrowseColumns()), u',', true);
    result = ParsePastedText(headed, Target(EditColumns(), 0xFF));
    EXPECT_TRUE(result.header);
    EXPECT_TRUE(result.columnNotes.empty()) << Reasons(result);
    EXPECT_EQ(Lines(result.records), Lines(doc));

    // The edit columns show no type: the rows become coordinate records of
    // the table's unit, and what those columns do not show is what a new
    // record has.
    CTableDoc edit;
    OpenSamples(edit);
    std::uint32_t first = 0;
    SurveyRecord record;
    while (edit.ReadRecord(first, record) && GetTypeDigit(record.type, 2) != 2)
        ++first;
    ASSERT_LT(first, count);
    edit.m_bEditMode = 1;
    const std::u16string shown =
        CopyRecordsText(edit, first, count - 1, ColumnSpan(EditColumns()), u',');
    result = ParsePastedText(shown, Target(EditColumns(), 1));
    EXPECT_TRUE(result.problems.empty()) << Reasons(result);
    std::vector<SurveyRecord> points;
    for (std::uint32_t i = first; i < count; ++i)
    {
        edit.ReadRecord(i, record);
        record.h0 = record.d0 = 0;
        points.push_back(record);
    }
    EXPECT_EQ(Lines(result.records), Lines(points));
}

// Cells that need quotes get them, and come back as they were.
TEST(TablePaste, CopiedCellsWithTabsAndQuotesSurvive)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    char16_t name[kCellTextChars] = u"a\tb";
    char16_t note[kCellTextChars] = u"\"В кавычках\" и \"\"";
    doc.SetField(FIELD_NAME, name, kCellTextChars);
    doc.SetField(FIELD_NOTE, note, kCellTextChars);
    const std::u16string text = CopyRecordsText(doc, 0, 0, ColumnSpan(EditColumns()), u',', true);
    EXPECT_EQ(Utf8(text),
              "Имя\tПримечание\tВысота\tX\tY\tH\n"
              "\"a\tb\"\t\"\"\"В кавычках\"\" и \"\"\"\"\"\t0,000\t0,000\t0,000\t0,000\n");
    const auto rows = SplitTabText(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], u"a\tb");
    EXPECT_EQ(rows[1][1], note);
    // A tab cannot go into the file; the row is told, not pasted.
    const PasteResult result = ParsePastedText(text, Target(EditColumns()));
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].row, 2u);
}

// How spreadsheets' text splits into rows and cells.
TEST(TablePaste, SplitsLikeSpreadsheets)
{
    using Rows = std::vector<std::vector<std::u16string>>;
    const struct
    {
        std::u16string text;
        Rows rows;
    } cases[] = {
        {u"a\t\"b\tc\"\t\"d\"\"e\"\r\nf", {{u"a", u"b\tc", u"d\"e"}, {u"f"}}},
        {u"\"x\ny\"\tz\n", {{u"x\ny", u"z"}}},
        {u"\"x\r\ny\"\r\n", {{u"x\r\ny"}}},
        {u"\"unclosed\tq", {{u"\"unclosed", u"q"}}},
        {u"\"a\"b\tc", {{u"\"a\"b", u"c"}}},
        {u" 12°05'09\"\t-1°00'00\"", {{u" 12°05'09\"", u"-1°00'00\""}}},
        {u"a\n\nb", {{u"a"}, {u""}, {u"b"}}},
        {u"a\t\n", {{u"a", u""}}},
        {u"a\t", {{u"a", u""}}},
        {u"\uFEFFa\rb", {{u"a"}, {u"b"}}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTabText(c.text), c.rows) << Utf8(EscapeControls(c.text));
}

// A first row is a header when it names the grid's columns; one name alone
// only over its own column, so that a point named "X" stays a point.
TEST(TablePaste, HeaderRowsAndTheirColumns)
{
    const PasteTarget target = Target(EditColumns());
    PasteResult result = ParsePastedText(u"X\t\t\t\t\t\n", target);
    EXPECT_FALSE(result.header);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(std::u16string(result.records[0].name), u"X");

    result = ParsePastedText(u"имя\nТ1\n", target);
    EXPECT_TRUE(result.header) << "case aside";
    ASSERT_EQ(result.records.size(), 1u);

    // Named columns in another order; an unknown one and a second source of
    // the same value are told, not pasted.
    result = ParsePastedText(Wide("Y\tКод\tИмя\tHa / X\tX\n"
                                  "2,5\tABC\tТ1\t1,25\t9\n"),
                             target);
    EXPECT_TRUE(result.header);
    ASSERT_EQ(result.records.size(), 1u) << Reasons(result);
    EXPECT_EQ(result.records[0].vY.GetInt(), 2500);
    EXPECT_EQ(result.records[0].haX.GetInt(), 1250);
    EXPECT_EQ(std::u16string(result.records[0].name), u"Т1");
    ASSERT_EQ(result.columnNotes.size(), 2u);
    EXPECT_NE(Utf8(result.columnNotes[0]).find("«Код»"), std::string::npos);
    EXPECT_NE(Utf8(result.columnNotes[1]).find("«X»"), std::string::npos);
    EXPECT_NE(Utf8(result.columnNotes[1]).find("«Ha / X»"), std::string::npos);
}

// Each value checked against its column of the file, in the row's units:
// what would be cut on saving is not pasted.
TEST(TablePaste, ValuesBeyondTheirFileColumn)
{
    const struct
    {
        const char* row;
        bool taken;
    } cases[] = {
        {"A\t22000\t\t99999", true},           {"A\t22000\t\t100000", false},
        {"A\t22010\t\t9,999", true},           {"A\t22010\t\t-1,000", false},
        {"A\t22010\t\t\t2147483,646", true},   {"A\t22010\t\t\t-2147483,648", false},
        {"A\t22010\t\t\t-999999,999", true},   {"A\t21100\t\t\t-99999,9999", true},
        {"A\t21100\t\t\t-100000,0000", false}, {"ABCDEFGH\t22010", true},
        {"ABCDEFGHI\t22010", false},           {"A\t22010\tкириллица ёЁ №", true},
    };
    for (const auto& c : cases)
    {
        const PasteResult result = ParsePastedText(Wide(c.row), Target(BrowseColumns()));
        EXPECT_EQ(result.records.size(), c.taken ? 1u : 0u) << c.row << "\n" << Reasons(result);
    }
}

// The file numbers records with 16 bits: a paste past 65,535 records is
// refused with the counts, before any row is read; one that just fits is not.
TEST(TablePaste, MoreRowsThanTheFileHoldsAreRefused)
{
    std::u16string rows;
    for (int i = 0; i < 65536; ++i)
        rows += u"P\n";
    PasteResult result = ParsePastedText(rows, Target(EditColumns(), 1, 0));
    EXPECT_TRUE(result.refused);
    EXPECT_TRUE(result.records.empty());
    EXPECT_EQ(result.rows, 65536u);
    const std::string refusal = Utf8(result.refusal);
    EXPECT_NE(refusal.find("65536"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("65535"), std::string::npos) << refusal;
    EXPECT_EQ(result.Report().size(), 1u);

    result = ParsePastedText(u"A\nB\nC\n", Target(EditColumns(), 1, 65532));
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.records.size(), 3u);
    result = ParsePastedText(u"A\nB\nC\nD\n", Target(EditColumns(), 1, 65532));
    EXPECT_TRUE(result.refused);
    EXPECT_NE(Utf8(result.refusal).find("не больше 3"), std::string::npos);
}

SurveyRecord Tricky(std::u16string name, std::u16string note)
{
    SurveyRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::copy(name.begin(), name.end(), r.name);
    std::copy(note.begin(), note.end(), r.note);
    return r;
}

// The records form gives back every field unit for unit, also what the
// text form or the file could not hold.
TEST(TablePaste, RecordsFormIsExact)
{
    std::vector<SurveyRecord> records = {
        Tricky(u"A\tB\\C|D\r\nEFGHI", u"1234567890123456789012345678901234567890"),
        Tricky(std::u16string(u"\xD800x\xDC00\x7F\x01\x263A", 6), u"ÄÖü ünicode ☺ 𝄞"),
        Tricky(u"", u""),
    };
    records[0].type = 0xFFFF;
    records[0].height = kEmptyLength;
    records[0].haX.SetDms({1, 999, 59, 59});
    records[0].vY.SetInt(INT32_MIN);
    records[0].distH = -1;
    records[0].h0 = 2147483646;
    records[0].d0 = 0;
    records[1].type = SetTypeDigit(0, 2, 2);
    records[1].haX.SetInt(5301859);
    for (std::uint8_t& b : records[2].vY.bytes)
        b = 0xA5;
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.DeleteRecords(0, 1));
    ASSERT_TRUE(doc.InsertRecords(0, records.data(), 3));
    const std::string form = CopyRecordsExact(doc, 0, 2);
    EXPECT_EQ(form.rfind("MARVEX-RECORDS\t1\t3\n", 0), 0u);
    EXPECT_EQ(ToUtf8(FromUtf8(form)), form) << "UTF-8 throughout";
    const PasteResult result = ParsePastedRecords(form, Target(EditColumns()));
    ASSERT_FALSE(result.refused) << Utf8(result.refusal);
    EXPECT_TRUE(result.exact);
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(std::memcmp(result.records.data(), records.data(), 3 * sizeof(SurveyRecord)), 0);
    EXPECT_EQ(CopyRecordsExact(doc, 5, 9), "MARVEX-RECORDS\t1\t0\n");
}

// Copied in the records form and pasted into a table read empty, then saved:
// the file is the source's, byte for byte.
TEST(TablePaste, RecordsFormRoundTripsThroughSave)
{
    const std::string dir = test::MakeTempDir("table-paste");
    CTableDoc source;
    OpenSamples(source);
    Error error;
    ASSERT_TRUE(source.OnSaveDocument(dir + "/SOURCE.TXT", error));
    const std::string form = CopyRecordsExact(source, 0, source.GetRecordCount() - 1);

    std::FILE* empty = std::fopen((dir + "/EMPTY.TXT").c_str(), "wb");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);
    CTableDoc target;
    ASSERT_TRUE(target.OnOpenDocument(dir + "/EMPTY.TXT", error));
    PasteResult result =
        ParsePastedRecords(form, MakePasteTarget(target, ColumnSpan(BrowseColumns()), u','));
    ASSERT_FALSE(result.refused);
    ASSERT_TRUE(target.GetHistory().InsertRecords(0, std::move(result.records)));
    EXPECT_EQ(target.GetHistory().GetUndoCount(), 1u);
    EXPECT_TRUE(target.IsModified());
    ASSERT_TRUE(target.OnSaveDocument(dir + "/PASTED.TXT", error));
    const auto expected = test::ReadFile(dir + "/SOURCE.TXT");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(test::ReadFile(dir + "/PASTED.TXT"), expected);

    // One step: undone, the table is empty again.
    CTableDoc again;
    ASSERT_TRUE(again.OnOpenDocument(dir + "/EMPTY.TXT", error));
    result = ParsePastedRecords(form, MakePasteTarget(again, ColumnSpan(BrowseColumns()), u','));
    ASSERT_TRUE(again.GetHistory().InsertRecords(0, std::move(result.records)));
    ASSERT_TRUE(again.GetHistory().Undo());
    EXPECT_EQ(again.GetRecordCount(), 0u);
    EXPECT_FALSE(again.IsModified());
}

// A records form that is not whole, or of a newer program, or too large,
// pastes nothing.
TEST(TablePaste, DamagedRecordsFormIsRefused)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string good = CopyRecordsExact(doc, 0, 0);
    const std::string line = good.substr(good.find('\n') + 1);
    const struct
    {
        std::string form;
        const char* said;
    } cases[] = {
        {"", "строка 1"},
        {"MARVEX-RECORD\t1\t1\n" + line, "строка 1"},
        {"MARVEX-RECORDS\t2\t1\n" + line, "формат 2"},
        {"MARVEX-RECORDS\t1\t2\n" + line, "строка 3"},
        {"MARVEX-RECORDS\t1\t1\n" + line + line, "строка 3"},
        {"MARVEX-RECORDS\t1\t1\nA\t0050\t\t0\t0000000000000000\t0000000000000000\t0\t0\n",
         "строка 2"},
        {"MARVEX-RECORDS\t1\t1\nA\t005G\t\t0\t0000000000000000\t0000000000000000\t0\t0\t0\n",
         "строка 2"},
        {"MARVEX-RECORDS\t1\t1\nABCDEFGHIJKLMNOP\t0050\t\t0\t0000000000000000\t"
         "0000000000000000\t0\t0\t0\n",
         "строка 2"},
        {"MARVEX-RECORDS\t1\t1\nA\\q\t0050\t\t0\t0000000000000000\t0000000000000000\t0\t0\t0\n",
         "строка 2"},
        {"MARVEX-RECORDS\t1\t1\nA\t0050\t\t99999999999\t0000000000000000\t0000000000000000\t0\t0"
         "\t0\n",
         "строка 2"},
        {"MARVEX-RECORDS\t1\t65535\n", "не больше 65534"},
    };
    for (const auto& c : cases)
    {
        const PasteResult result = ParsePastedRecords(c.form, Target(EditColumns(), 1, 1));
        EXPECT_TRUE(result.refused) << c.form;
        EXPECT_TRUE(result.records.empty());
        EXPECT_NE(Utf8(result.refusal).find(c.said), std::string::npos) << Utf8(result.refusal);
    }
    EXPECT_FALSE(ParsePastedRecords(good, Target(EditColumns(), 1, 1)).refused);
}

// Angles read as their cells show them, in the record's angle unit.
TEST(CellInput, AnglesAsShown)
{
    const struct
    {
        const char* text;
        unsigned d3;
        bool ok;
        DmsAngle dms;
        std::int32_t value;
    } cases[] = {
        {" 12°05'09\"", 0, true, {0, 12, 5, 9}, 0},
        {"-12°05'09\"", 0, true, {1, 12, 5, 9}, 0},
        {"-0°30'00\"", 0, true, {1, 0, 30, 0}, 0},
        {"+359°59′59″", 0, true, {0, 359, 59, 59}, 0},
        {"12°5'", 0, true, {0, 12, 5, 0}, 0},
        {"12", 0, true, {0, 12, 0, 0}, 0},
        {"999°00'00\"", 0, true, {0, 999, 0, 0}, 0},
        {"1000°", 0, false, {}, 0},
        {"12°60'00\"", 0, false, {}, 0},
        {"12°05'09,5\"", 0, false, {}, 0},
        {"12°05'09\" x", 0, false, {}, 0},
        {"123,4567°", 1, true, {}, 1234567},
        {"123,45675", 1, true, {}, 1234568},
        {"-123,45675", 1, true, {}, -1234568},
        {"0,00004", 1, true, {}, 0},
        {"123,4567 гон", 2, true, {}, 1234567},
        {"400 ГОН", 2, true, {}, 4000000},
        {"123,4567 гон", 1, false, {}, 0},
        {"123.4567", 1, false, {}, 0},
        {"абв", 1, false, {}, 0},
        {"", 1, false, {}, 0},
        {"999999999", 1, false, {}, 0},
        {"1,5", 3, false, {}, 0},
    };
    for (const auto& c : cases)
    {
        ValueSlot slot{};
        EXPECT_EQ(ParseTypedAngle(Wide(c.text), c.d3, u',', slot), c.ok) << c.text;
        if (!c.ok)
            continue;
        if (c.d3 == 0)
        {
            const DmsAngle got = slot.GetDms();
            EXPECT_EQ(got.negative, c.dms.negative) << c.text;
            EXPECT_EQ(got.degrees, c.dms.degrees) << c.text;
            EXPECT_EQ(got.minutes, c.dms.minutes) << c.text;
            EXPECT_EQ(got.seconds, c.dms.seconds) << c.text;
        }
        else
            EXPECT_EQ(slot.GetInt(), c.value) << c.text;
    }
}

// The units question offers the unit the record's lengths are shown in.
TEST(CellInput, UnitToPreselectIsTheRecordsOwn)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(UnitToPreselect(doc, 0), 1) << "a new record of a table without a unit: metres";
    const std::uint8_t mm = 0;
    doc.SetField(FIELD_D4, &mm, 1);
    EXPECT_EQ(UnitToPreselect(doc, 0), 0);
    EXPECT_EQ(UnitToPreselect(doc, 1), 0) << "no such record";
}

} // namespace
} // namespace marvex
