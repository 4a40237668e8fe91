/*
 * Tests the CTableDoc record store. One record sits under a cursor and is read and written through
 * numbered fields; records are inserted and deleted around it. Storage grows and shrinks in
 * grow-step pages, the record count has a fixed limit, and a revision counter and view
 * notifications follow changes. The file also covers the CellText formatters, which turn the
 * record under the cursor into column text by type digits, unit and browse or edit mode, and
 * fuzzes the line reader and writer with arbitrary bytes. The helpers use the same field calls the
 * view uses, so a record is always selected before it is read.
 */
#include "SimProcess.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "table/CellText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include <unistd.h>

namespace marvex
{
namespace
{

// The zeroed buffer still gives an empty string when GetField fails or writes nothing.
std::u16string Name(CTableDoc& doc)
{
    char16_t buffer[64] = {};
    doc.GetField(FIELD_NAME, buffer, 64);
    return buffer;
}

// As the view does: from a buffer of 64 characters.
void SetName(CTableDoc& doc, const std::u16string& name)
{
    // At most kCellTextChars - 1 characters are copied, so the last element stays zero and the
    // buffer is always terminated.
    char16_t buffer[kCellTextChars] = {};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kCellTextChars - 1), buffer);
    ASSERT_TRUE(doc.SetField(FIELD_NAME, buffer, kCellTextChars));
}

// The value starts at -1, so a failed read also shows in the returned value next to the failed
// EXPECT.
std::int32_t Int(CTableDoc& doc, unsigned field)
{
    std::int32_t value = -1;
    EXPECT_TRUE(doc.GetField(field, &value, sizeof value));
    return value;
}

// The type digits are read as text and narrowed one char16_t at a time, which is enough for
// characters that are plain digits.
std::string Digits(CTableDoc& doc)
{
    std::u16string text;
    GetTypeCodeText(doc, FIELD_D1, text, kCellTextChars, u'.');
    return std::string(text.begin(), text.end());
}

// A table of n records named R0, R1, ... with their index as height.
void Fill(CTableDoc& doc, std::uint32_t n)
{
    ASSERT_TRUE(doc.OnNewDocument());
    SetName(doc, u"R0");
    for (std::uint32_t i = 1; i < n; ++i)
    {
        ASSERT_TRUE(doc.InsertRecord());
        const std::string name = "R" + std::to_string(i);
        SetName(doc, std::u16string(name.begin(), name.end()));
        const std::int32_t h = static_cast<std::int32_t>(i);
        doc.SetField(FIELD_HEIGHT, &h, sizeof h);
    }
}

// ASSERT stops at the first wrong record, and the streamed index names it.
void ExpectIntact(CTableDoc& doc, std::uint32_t n)
{
    ASSERT_EQ(doc.GetRecordCount(), n);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        ASSERT_TRUE(doc.SelectRecord(i));
        const std::string name = "R" + std::to_string(i);
        ASSERT_EQ(Name(doc), std::u16string(name.begin(), name.end())) << i;
        ASSERT_EQ(Int(doc, FIELD_HEIGHT), static_cast<std::int32_t>(i)) << i;
    }
}

// A new document holds one record with type digits 22010 and zero numeric fields. Its storage is
// exactly one grow step.
TEST(TableDoc, NewDocumentHasOneNewRecord)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetRecordCount(), 1u);
    EXPECT_EQ(Name(doc), u"НОВ ЗАП");
    EXPECT_EQ(Digits(doc), "22010");
    for (unsigned f : {FIELD_HEIGHT, FIELD_X, FIELD_Y, FIELD_DIST_H, FIELD_H0, FIELD_D0})
        EXPECT_EQ(Int(doc, f), 0) << f;
    EXPECT_EQ(doc.m_bEditMode, 0);
    // A new document holds 0xFF in m_nLengthUnit, yet its first record still shows the digits
    // 22010.
    EXPECT_EQ(doc.m_nLengthUnit, 0xFF);
    EXPECT_EQ(doc.GetStorageSize(), doc.GetGrowStep());
    EXPECT_FALSE(doc.DeleteRecord()) << "the only record stays";
    EXPECT_EQ(doc.GetRecordCount(), 1u);

    // After the unit is set to 0, the next inserted record takes 0 as its fourth digit: 22000 in
    // place of 22010.
    doc.m_nLengthUnit = 0;
    ASSERT_TRUE(doc.InsertRecord());
    EXPECT_EQ(Digits(doc), "22000") << "new records take the chosen unit";
}

TEST(TableDoc, FieldAccessRules)
{
    CTableDoc doc;
    doc.OnNewDocument();
    char16_t text[64];
    std::int32_t value = 0;
    DmsAngle angle{};
    // Field 17 lies past every id the column sets use (0 to 16), so reading it fails.
    EXPECT_FALSE(doc.GetField(17, text, 64));
    // A 39-character buffer is refused for the note, not filled in part. The name below is cut to
    // fit a small buffer instead.
    EXPECT_FALSE(doc.GetField(FIELD_NOTE, text, 39));
    EXPECT_FALSE(doc.GetField(FIELD_HA_DMS, &value, sizeof value)) << "a DmsAngle needs more room";
    EXPECT_TRUE(doc.GetField(FIELD_HA_DMS, &angle, sizeof angle));

    const std::uint8_t nine = 9;
    // 9 & 7 = 1, so the second digit becomes 1 and 22010 reads 21010.
    ASSERT_TRUE(doc.SetField(FIELD_D2, &nine, 1));
    EXPECT_EQ(Digits(doc), "21010") << "9 masked with 7; the others stay";

    // Of the 20 letters given, the stored name keeps 15.
    SetName(doc, u"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(Name(doc), u"ABCDEFGHIJKLMNO");
    char16_t small[8];
    // An 8-character buffer gets 7 letters and the terminator.
    ASSERT_TRUE(doc.GetField(FIELD_NAME, small, 8));
    EXPECT_EQ(std::u16string(small), u"ABCDEFG") << "never past the caller's buffer";

    // Ids 9/10 and 12/13 share one slot; 8 and 11 see it as an angle.
    const std::int32_t x = 123456;
    ASSERT_TRUE(doc.SetField(FIELD_X, &x, sizeof x));
    // The 123456 written as X reads back unchanged through the angle-decimal id.
    EXPECT_EQ(Int(doc, FIELD_HA_DECIMAL), 123456);

    // With one record, index 1 equals the count, so the selection is refused and the cursor stays
    // at 0.
    EXPECT_FALSE(doc.SelectRecord(1)) << "index equal to the count";
    EXPECT_EQ(doc.GetCurrentIndex(), 0u);
}

// The cases show that kind 2 or 4 turns field 8 into 10, and kind 2 turns 11 into 13. Kind 1 turns
// 8 into 9 and 11 into 12 when d3 is 1 or 2, but leaves them as they are when d3 is 0. Kind 0
// leaves 11 alone, and fields 7 and 14 never change.
TEST(TableDoc, ResolveFieldIdByKindAndUnit)
{
    CTableDoc doc;
    doc.OnNewDocument();
    struct Case
    {
        std::uint8_t kind, d3;
        unsigned field, resolved;
    } cases[] = {
        {2, 0, 8, 10}, {4, 1, 8, 10},  {2, 2, 11, 13}, {1, 2, 8, 9},   {1, 1, 11, 12},
        {1, 0, 8, 8},  {0, 0, 11, 11}, {1, 2, 7, 7},   {2, 0, 14, 14},
    };
    for (const Case& c : cases)
    {
        // The kind goes into D2 and d3 into D3 as single raw bytes, just as the view sets digits.
        doc.SetField(FIELD_D2, &c.kind, 1);
        doc.SetField(FIELD_D3, &c.d3, 1);
        EXPECT_EQ(doc.ResolveFieldId(c.field), c.resolved)
            << "kind " << int(c.kind) << " d3 " << int(c.d3) << " field " << c.field;
    }
}

// Fill leaves R0, R1 and R2, with the cursor on R2 after the last insert.
TEST(TableDoc, InsertAndDeletePositions)
{
    CTableDoc doc;
    Fill(doc, 3);
    // After record 0 of three: old 1 and 2 move to 2 and 3, the new one is 1.
    ASSERT_TRUE(doc.SelectRecord(0));
    ASSERT_TRUE(doc.InsertRecord());
    EXPECT_EQ(doc.GetCurrentIndex(), 1u);
    EXPECT_EQ(Name(doc), u"НОВ ЗАП");
    doc.SelectRecord(2);
    EXPECT_EQ(Name(doc), u"R1");
    doc.SelectRecord(3);
    EXPECT_EQ(Name(doc), u"R2");
    // After the last: appended.
    ASSERT_TRUE(doc.InsertRecord());
    EXPECT_EQ(doc.GetCurrentIndex(), 4u);
    EXPECT_EQ(doc.GetRecordCount(), 5u);

    // Deleting in the middle: the cursor keeps its index, now the follower.
    doc.SelectRecord(1);
    // Before this deletion the table is R0, new, R1, R2, new. Removing index 1 brings R1 under the
    // cursor.
    ASSERT_TRUE(doc.DeleteRecord());
    EXPECT_EQ(Name(doc), u"R1");
    // Deleting the last leaves the cursor past the end until a record is selected.
    doc.SelectRecord(3);
    ASSERT_TRUE(doc.DeleteRecord());
    EXPECT_EQ(doc.GetRecordCount(), 3u);
    char16_t text[64];
    EXPECT_FALSE(doc.GetField(FIELD_NAME, text, 64)) << "no record under the cursor";
    // No record is under the cursor, so there is nothing to delete either.
    EXPECT_FALSE(doc.DeleteRecord());
    ASSERT_TRUE(doc.SelectRecord(2));
    EXPECT_EQ(Name(doc), u"R2");
}

// The file numbers records with a 16-bit counter: the 65,536th record is
// refused, whichever record is current, and the table stays as it was; a
// deletion makes room again.
TEST(TableDoc, RefusesTheRecordTheFileCannotNumber)
{
    // The loop starts at 1 because the new document already holds one record, so it ends with
    // kMaxRecords = 65535 records.
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    for (std::uint32_t i = 1; i < CTableDoc::kMaxRecords; ++i)
        ASSERT_TRUE(doc.InsertRecord()) << i;
    ASSERT_EQ(doc.GetRecordCount(), 65535u);
    EXPECT_TRUE(doc.IsFull());
    doc.SelectRecord(0);
    SetName(doc, u"FIRST");
    // The first, a middle and the last record are tried. A refused insert must not move the cursor
    // or add a record.
    for (const std::uint32_t at : {0u, 30000u, 65534u})
    {
        ASSERT_TRUE(doc.SelectRecord(at));
        EXPECT_FALSE(doc.InsertRecord()) << at;
        EXPECT_EQ(doc.GetRecordCount(), 65535u);
        EXPECT_EQ(doc.GetCurrentIndex(), at) << "the cursor stays";
    }
    doc.SelectRecord(0);
    // Record 0 still named FIRST and record 1 still the new record show that no record moved
    // during the refused inserts.
    EXPECT_EQ(Name(doc), u"FIRST");
    doc.SelectRecord(1);
    EXPECT_EQ(Name(doc), u"НОВ ЗАП");

    // The cursor is on record 1 after the selection. Deleting it brings the count to 65534, one
    // insert fills the table again, and the next insert is refused.
    ASSERT_TRUE(doc.DeleteRecord());
    EXPECT_FALSE(doc.IsFull());
    doc.SelectRecord(0);
    ASSERT_TRUE(doc.InsertRecord());
    EXPECT_EQ(doc.GetRecordCount(), 65535u);
    EXPECT_FALSE(doc.InsertRecord());
}

TEST(TableDoc, StoreGrowsAndShrinksByOnePage)
{
    CTableDoc doc;
    doc.SetGrowStep(4096);
    // This is integer division, so perPage records fit in one 4096-byte page and one more does
    // not.
    const std::uint32_t perPage = 4096 / sizeof(SurveyRecord);
    // SetGrowStep comes before Fill, and the page sizes expected below show it still holds after
    // OnNewDocument.
    Fill(doc, perPage);
    EXPECT_EQ(doc.GetStorageSize(), 4096u);
    ASSERT_TRUE(doc.InsertRecord()) << "the record that no longer fits";
    EXPECT_EQ(doc.GetStorageSize(), 8192u);
    // The new record sits past the end of the first page. Naming it and setting its height lets
    // ExpectIntact check all perPage + 1 records across the growth.
    doc.SelectRecord(perPage);
    const std::string number = std::to_string(perPage);
    SetName(doc, u"R" + std::u16string(number.begin(), number.end()));
    const auto h = static_cast<std::int32_t>(perPage);
    doc.SetField(FIELD_HEIGHT, &h, sizeof h);
    ExpectIntact(doc, perPage + 1);

    // Grow to three pages, then delete back down; each shrink keeps every record.
    Fill(doc, 3 * perPage);
    EXPECT_EQ(doc.GetStorageSize(), 12288u);
    std::uint32_t count = 3 * perPage;
    std::size_t lastSize = doc.GetStorageSize();
    // Deleting from the end stops at perPage / 2 records, which fits in one page.
    while (count > perPage / 2)
    {
        doc.SelectRecord(count - 1);
        ASSERT_TRUE(doc.DeleteRecord());
        --count;
        const std::size_t size = doc.GetStorageSize();
        // A single deletion may shrink the store by at most one page.
        EXPECT_TRUE(size == lastSize || size == lastSize - 4096) << count;
        if (size != lastSize)
        {
            // A shrink happens only when the count before the deletion already fit strictly below
            // the smaller size. Each shrink must keep every remaining name and height.
            EXPECT_LT((count + 1) * sizeof(SurveyRecord), lastSize - 4096) << "rule of the shrink";
            ExpectIntact(doc, count);
        }
        lastSize = size;
    }
    EXPECT_EQ(doc.GetStorageSize(), 4096u);
    ExpectIntact(doc, count);
}

// One table of cases for the cell texts, by kind, unit and mode.
TEST(CellText, ByKindUnitAndMode)
{
    struct Case
    {
        // The five type digits as text. The test reads the second, third and fourth digits to
        // build the line.
        const char* line_type; // the type digits
        bool edit;
        unsigned field; // the column's field id
        CellTextFunction fn;
        // Optional fields default to a '.' separator and the full cell width.
        const char16_t* text; // nullptr: no text
        char16_t separator = u'.';
        int maxChars = kCellTextChars;
    };
    // The same 1.5 m height in each unit.
    const std::string m = "1.500", mm = "1500";
    const Case cases[] = {
        {"22010", false, FIELD_HEIGHT, FormatLengthText, u"1.500"},
        {"22010", false, FIELD_HEIGHT, FormatLengthText, u"1,500", u','},
        {"22000", false, FIELD_HEIGHT, FormatLengthText, u"1500"},
        {"22000", false, FIELD_HEIGHT, FormatLengthText, u"150", u'.', 3},
        {"22010", false, FIELD_DIST_H, FormatLengthText, u"-0.250"},
        {"22010", false, FIELD_H0, FormatLengthText, nullptr}, // blank: empty
        {"22010", false, FIELD_HA_DMS, FormatAngleText, u"5234.120"},
        {"22010", false, FIELD_V_DMS, FormatAngleText, u"8120.455"},
        {"22010", true, FIELD_X, FormatLengthText, u"5234.120"},
        {"22010", true, FIELD_DIST_H, FormatLengthText, u"-0.250"},
        {"21010", true, FIELD_HEIGHT, FormatLengthText, u"1.500"},
        {"21010", true, FIELD_DIST_H, FormatLengthText, nullptr},
        {"21000", true, FIELD_HA_DMS, FormatAngleText, nullptr},
        {"21000", false, FIELD_HA_DMS, FormatAngleText, u"-12°05'09\""},
        {"21000", false, FIELD_V_DMS, FormatAngleText, u" 12°05'09\""},
        {"21000", false, FIELD_DIST_H, FormatLengthText, u"-250"},
        {"21000", false, FIELD_H0, FormatLengthText, nullptr},
        {"21000", false, FIELD_D0, FormatLengthText, nullptr},
        {"21100", false, FIELD_HA_DMS, FormatAngleText, u"123.4567°"},
        {"21200", false, FIELD_HA_DMS, FormatAngleText, u"123,4567 гон", u','},
        {"21300", false, FIELD_HA_DMS, FormatAngleText, nullptr},
        {"21300", false, FIELD_V_DMS, FormatAngleText, nullptr},
        {"23000", false, FIELD_DIST_H, FormatLengthText, nullptr},
        {"23000", false, FIELD_H0, FormatLengthText, u"1000"},
        {"20000", false, FIELD_DIST_H, FormatLengthText, nullptr},
        {"20000", false, FIELD_HEIGHT, FormatLengthText, u"1500"},
        {"24110", false, FIELD_HA_DMS, FormatAngleText, u"5234.120"},
        {"24110", false, FIELD_V_DMS, FormatAngleText, nullptr},
        {"25110", false, FIELD_D0, FormatLengthText, u"2.000"},
        {"22010", false, FIELD_NAME, GetPlainFieldText, u"P1"},
        {"22010", false, FIELD_NOTE, GetPlainFieldText, u"note"},
        {"31213", false, FIELD_D1, GetTypeCodeText, u"31213"},
        {"31213", false, FIELD_D1, GetTypeCodeText, nullptr, u'.', 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.line_type) + (c.edit ? " edit " : " browse ") +
                     std::to_string(c.field));
        // The angles of kinds 0, 1, 3, 5 are written for d3 = 0, 1, 2 alike.
        const unsigned d3 = static_cast<unsigned>(c.line_type[2] - '0');
        const std::string ha = d3 == 0 ? "-12\xF8"
                                         "05`09\""
                                       : "123.4567";
        const std::string v = d3 == 0 ? "+ 12\xF8"
                                        "05`09\""
                                      : "1.0000";
        // Kinds 2 and 4 carry lengths in the angle columns, and a fourth digit of 1 writes every
        // length in metres. For kind 2 the V column holds Y as well and the H0 column is blank.
        const bool lengths = c.line_type[1] == '2' || c.line_type[1] == '4';
        const bool metres = c.line_type[3] == '1';
        const std::string line = test::Line(
            "0", "P1", c.line_type, "note", metres ? m : mm,
            lengths ? (metres ? "5234.120" : "5234120") : ha,
            c.line_type[1] == '2' ? (metres ? "8120.455" : "8120455") : v,
            metres ? "-0.250" : "-250", c.line_type[1] == '2' ? "" : (metres ? "1.000" : "1000"),
            metres ? "2.000" : "2000");
        CTableDoc doc;
        const std::string dir = "/tmp";
        doc.OnNewDocument();
        // A new document has one record. The parsed values are copied in through SetField, as the
        // grid would set them.
        SurveyRecord record = test::Parse(line);
        // Put the parsed record under the cursor through the field interface.
        std::u16string name = record.name, note = record.note;
        SetName(doc, name);
        char16_t noteBuffer[kCellTextChars] = {};
        std::copy(note.begin(), note.end(), noteBuffer);
        doc.SetField(FIELD_NOTE, noteBuffer, kCellTextChars);
        // Field ids 1 to 5 serve as the five type digits, one byte each.
        for (unsigned digit = 1; digit <= 5; ++digit)
        {
            const std::uint8_t value = static_cast<std::uint8_t>(GetTypeDigit(record.type, digit));
            doc.SetField(digit, &value, 1);
        }
        doc.SetField(FIELD_HEIGHT, &record.height, 4);
        doc.SetField(FIELD_HA_DMS, record.haX.bytes, sizeof(DmsAngle));
        doc.SetField(FIELD_V_DMS, record.vY.bytes, sizeof(DmsAngle));
        doc.SetField(FIELD_DIST_H, &record.distH, 4);
        doc.SetField(FIELD_H0, &record.h0, 4);
        doc.SetField(FIELD_D0, &record.d0, 4);
        // Edit mode is set last, so only the formatter call sees it.
        doc.m_bEditMode = c.edit ? 1 : 0;

        // The cases expecting an empty string show that a formatter clears its output even when it
        // returns false. For example, a length cut to 3 characters gives "150", while a type code
        // of 5 digits with room for 4 gives no text.
        std::u16string text = u"stale";
        const bool has = c.fn(doc, c.field, text, c.maxChars, c.separator);
        EXPECT_EQ(has, c.text != nullptr);
        EXPECT_EQ(text, c.text ? c.text : u"");
    }
}

TEST(CellText, MinusZeroAngleKeepsItsSign)
{
    CTableDoc doc;
    doc.OnNewDocument();
    // Kind 1 with d3 = 0 is the degree, minute and second format, as the 21000 rows above show.
    const std::uint8_t kind = 1, d3 = 0;
    doc.SetField(FIELD_D2, &kind, 1);
    doc.SetField(FIELD_D3, &d3, 1);
    const DmsAngle angle{1, 0, 30, 0};
    doc.SetField(FIELD_HA_DMS, &angle, sizeof angle);
    std::u16string text;
    ASSERT_TRUE(FormatAngleText(doc, FIELD_HA_DMS, text, kCellTextChars, u'.'));
    EXPECT_EQ(text, u"-0°30'00\"");
}

TEST(CellText, ColumnSetsAsDesigned)
{
    const ColumnSet browse = BrowseColumns(), edit = EditColumns();
    // Widths are checked only for the browse set. For the edit set only the field order is
    // checked.
    ASSERT_EQ(browse.count, 9u);
    ASSERT_EQ(edit.count, 6u);
    const unsigned browseFields[] = {0, 1, 6, 7, 8, 11, 14, 15, 16};
    const int browseWidths[] = {100, 50, 150, 50, 80, 80, 100, 50, 50};
    for (unsigned i = 0; i < 9; ++i)
    {
        EXPECT_EQ(browse.columns[i].fieldId, browseFields[i]);
        EXPECT_EQ(browse.columns[i].width, browseWidths[i]);
    }
    const unsigned editFields[] = {0, 6, 7, 10, 13, 14};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(edit.columns[i].fieldId, editFields[i]);
    // Angle and length columns are bound to the formatter functions themselves, compared by
    // address.
    EXPECT_EQ(browse.columns[4].getText, &FormatAngleText);
    EXPECT_EQ(edit.columns[3].getText, &FormatLengthText);
}

// Any bytes give a table: never a crash or a sanitizer report. After one
// pass through the program, a table reads and writes to the same bytes.
TEST(TableReader, AcceptsAnyBytes)
{
    // A fixed seed makes all 4000 rounds repeat exactly.
    std::mt19937 random(866);
    const std::string seedLine = test::Line("0", "P", "21000", "n", "1.500",
                                            "+123\xF8"
                                            "45`30\"",
                                            "123.4567", "1.000", "", "2.5");
    // sizeof counts the terminating zero, so the "- 1" below keeps it out of the picks.
    const char alphabet[] = "|0123456789.-+ `\"\xF8\r\neE";
    for (int round = 0; round < 4000; ++round)
    {
        std::string line;
        // Even rounds change 1 to 12 bytes of a valid line. Odd rounds build a line of 0 to 199
        // bytes, each either from the alphabet or arbitrary.
        if (round % 2 == 0)
        {
            line = seedLine;
            for (int k = 0; k < 1 + int(random() % 12); ++k)
                line[random() % line.size()] = alphabet[random() % (sizeof alphabet - 1)];
        }
        else
        {
            line.resize(random() % 200);
            for (char& c : line)
                c = random() % 2 ? alphabet[random() % (sizeof alphabet - 1)] : char(random());
        }
        // Whatever the input, the parsed record must format to exactly kLineSize bytes. Parsing
        // and formatting again must then give the same bytes, so one pass reaches a fixed point.
        const SurveyRecord once = test::Parse(line);
        const std::string written = test::Format(once, static_cast<std::uint32_t>(round));
        ASSERT_EQ(written.size(), kLineSize);
        LineReadResult result;
        const SurveyRecord twice = test::Parse(written, &result);
        ASSERT_TRUE(result.tableLike) << "whatever it holds, a written line is a table line";
        ASSERT_EQ(test::Format(twice, static_cast<std::uint32_t>(round)), written) << line;
    }
}

// Whole files of any length and content open, save and open again.
TEST(TableReader, OpensAnyFile)
{
    // Sixty files of 0 to 1999 bytes, three quarters of them built from the characters a table
    // uses.
    std::mt19937 random(128);
    const std::string dir = test::MakeTempDir("reader");
    for (int round = 0; round < 60; ++round)
    {
        std::string bytes(random() % 2000, '\0');
        for (char& c : bytes)
            c = random() % 4 ? "|0123456789. -\xF8`\"\r\n"[random() % 18] : char(random());
        {
            // The stream is closed at the end of this block, so the file is complete before
            // OnOpenDocument reads it.
            std::ofstream out(dir + "/in.dat", std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        CTableDoc doc;
        Error error;
        ASSERT_TRUE(doc.OnOpenDocument(dir + "/in.dat", error)) << ToUtf8(FormatError(error));
        // One record per full line: a trailing partial line adds none.
        ASSERT_EQ(doc.GetRecordCount(), bytes.size() / kLineSize);
        ASSERT_TRUE(doc.OnSaveDocument(dir + "/out.dat", error)) << ToUtf8(FormatError(error));
        CTableDoc again;
        ASSERT_TRUE(again.OnOpenDocument(dir + "/out.dat", error)) << ToUtf8(FormatError(error));
        ASSERT_EQ(again.GetRecordCount(), doc.GetRecordCount());
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace marvex

namespace marvex
{
namespace
{

// Counts its updates and keeps the last hint, so the test can see who was told and with what.
struct CountingView : IDocumentView
{
    int updates = 0;
    long lastHint = -1;
    void OnUpdate(IDocumentView*, long hint) override
    {
        ++updates;
        lastHint = hint;
    }
};

TEST(Document, UpdatesEveryViewButTheSender)
{
    CTableDoc doc;
    CountingView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    // Adding b twice leaves one entry, so b is updated once per call.
    doc.AddView(&b); // once only
    doc.AddView(&c);
    doc.UpdateAllViews(&a, 7);
    EXPECT_EQ(a.updates, 0);
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(c.lastHint, 7);
    doc.RemoveView(&c);
    // A null sender excludes no view, so a is updated this time. c was removed and stays at 1.
    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 2);
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(doc.GetViews().size(), 2u);
}

// The revision moves with every change to the records and with nothing
// else; a swap of contents moves both tables' and keeps each one's views.
TEST(TableDoc, RevisionTellsAnEditedTableFromAnUntouchedOne)
{
    CTableDoc doc;
    Fill(doc, 3);
    const std::int32_t h = 7;
    char16_t text[64];
    using Step = std::pair<const char*, std::function<bool(CTableDoc&)>>;
    // After Fill the cursor is on R2. Selecting record 1 puts the reads and the edits that follow
    // on R1.
    const std::vector<Step> reads = {
        {"select", [](CTableDoc& d) { return d.SelectRecord(1); }},
        {"get", [&](CTableDoc& d) { return d.GetField(FIELD_NAME, text, 64); }},
        {"refused set", [&](CTableDoc& d) { return !d.SetField(FIELD_LAST + 1, &h, sizeof h); }},
    };
    for (const auto& [what, step] : reads)
    {
        const std::uint64_t before = doc.GetRevision();
        ASSERT_TRUE(step(doc)) << what;
        EXPECT_EQ(doc.GetRevision(), before) << what;
    }
    // Set and insert act on the cursor record. The delete removes the record just inserted, so
    // each step changes the records once.
    const std::vector<Step> edits = {
        {"set", [&](CTableDoc& d) { return d.SetField(FIELD_HEIGHT, &h, sizeof h); }},
        {"insert", [](CTableDoc& d) { return d.InsertRecord(); }},
        {"delete", [](CTableDoc& d) { return d.DeleteRecord(); }},
    };
    for (const auto& [what, step] : edits)
    {
        const std::uint64_t before = doc.GetRevision();
        ASSERT_TRUE(step(doc)) << what;
        EXPECT_GT(doc.GetRevision(), before) << what;
    }

    CTableDoc other;
    Fill(other, 5);
    other.m_nLengthUnit = 1;
    CountingView view;
    doc.AddView(&view);
    const std::uint64_t mine = doc.GetRevision();
    const std::uint64_t theirs = other.GetRevision();
    // The records and the unit change places, and both revisions rise. The views stay with the
    // document that registered them.
    doc.SwapContents(other);
    ExpectIntact(doc, 5);
    EXPECT_EQ(doc.m_nLengthUnit, 1);
    EXPECT_EQ(other.GetRecordCount(), 3u);
    EXPECT_GT(doc.GetRevision(), mine);
    EXPECT_GT(other.GetRevision(), theirs);
    EXPECT_EQ(doc.GetViews(), std::vector<IDocumentView*>{&view});
    EXPECT_TRUE(other.GetViews().empty());
    // view is declared after doc and destroyed before it, so it is removed while both still exist.
    doc.RemoveView(&view);
}

TEST(TableDoc, StorageThatCannotBeHadIsAFailureNotACrash)
{
    CTableDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // OnNewDocument has already run, so only growth past the first block asks for 2^62 bytes.
    doc.SetGrowStep(std::size_t(1) << 62);
    const std::uint32_t perPage = static_cast<std::uint32_t>(4096 / sizeof(SurveyRecord));
    // Fill the first block, then ask for more than any system gives.
    bool refused = false;
    // The loop stops at the first refused insert. Its bound of twice a 4096-byte page's worth of
    // records is where the test expects one.
    for (std::uint32_t i = 0; i < 2 * perPage && !refused; ++i)
        refused = !doc.InsertRecord();
    EXPECT_TRUE(refused);
    const std::uint32_t count = doc.GetRecordCount();
    // After the refusal the count is unchanged and the last record is still the new one, so the
    // cursor can still select and read it.
    EXPECT_TRUE(doc.SelectRecord(count - 1)) << "the table stays usable";
    EXPECT_EQ(Name(doc), u"НОВ ЗАП");
    CTableDoc fresh;
    fresh.SetGrowStep(std::size_t(1) << 62);
    // A first block of 2^62 bytes cannot be had, so creating the document fails.
    EXPECT_FALSE(fresh.OnNewDocument());
}

} // namespace
} // namespace marvex
