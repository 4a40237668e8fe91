/*
 * Tests the fixed-width table file. CTableDoc loads and saves whole files, while the line reader
 * (test::Parse, which can fill a LineReadResult) and the writers (test::Format and
 * FormatTableLine, which returns a LineWriteResult) turn one line into a SurveyRecord and back.
 * Expected lines are built with test::Line, so most cases compare bytes directly and then read or
 * write them back to check the round trip. A document must be made by OnNewDocument or
 * OnOpenDocument before it is saved. Each file test works in its own folder from
 * test::MakeTempDir, so the tests share no files.
 */
#include "SimProcess.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"
#include "res/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Format;
using test::Line;
using test::Parse;

std::string Cp866(std::u16string_view text)
{
    // Expected lines must hold the encoded bytes rather than UTF-16, so Cyrillic names and notes
    // are passed through CTextLocale before being placed in a Line.
    return CTextLocale().Encode(text);
}

std::string ReadText(const std::string& path)
{
    // The whole file is read as bytes and copied into a std::string, so it can be compared with a
    // Line result, embedded CR LF included.
    const test::Bytes bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(TableFile, NewDocumentWritesOneLine)
{
    CTableDoc doc;
    // A new document holds one default record, so the saved file is exactly one line.
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string dir = test::MakeTempDir("table-new");
    Error error;
    ASSERT_TRUE(doc.OnSaveDocument(dir + "/NEW.TXT", error)) << ToUtf8(FormatError(error));
    // The default record is number 0, with the encoded default name and type 22010 in metres, so
    // every length shows as 0.000.
    EXPECT_EQ(ReadText(dir + "/NEW.TXT"), Line("0", Cp866(u"НОВ ЗАП"), "22010", "", "0.000",
                                               "0.000", "0.000", "0.000", "0.000", "0.000"));
    // Saving under a new path renames the document after the file name, and a successful save
    // clears the modified flag.
    EXPECT_EQ(doc.GetTitle(), u"NEW.TXT");
    EXPECT_FALSE(doc.IsModified());
}

// Lines as written and the values they stand for, read and written back.
TEST(TableFile, ValuesAndTheirTexts)
{
    const std::string metres = Line("0", "P", "22010", "", "1.500", "1.005", "2.675", "", "", "");
    const std::string blank = Line("0", "P", "22010", "", "", "", "", "", "", "");
    const std::string dms = Line("0", "P", "21000", "", "",
                                 "+123\xF8"
                                 "45`30\"",
                                 "- 12\xF8"
                                 "05`09\"",
                                 "", "", "");
    const std::string minusZero = Line("0", "P", "21000", "", "",
                                       "-  0\xF8"
                                       "30`00\"",
                                       "+  0\xF8"
                                       "00`00\"",
                                       "", "", "");
    // Each case reads one line, checks one field, and then checks that formatting the record gives
    // back the line or the expected rewrite.
    struct Case
    {
        const char* what;
        std::string line;
        unsigned field;     // the field to look at
        // The value -1 is reserved to pick the DMS branch, so no decimal case can expect -1
        // itself.
        std::int64_t value; // an int32, or -1 with dms set
        DmsAngle dms;
        std::string rewritten; // empty: the line itself
    } cases[] = {
        // clang-format off
        {"metres", metres, FIELD_X, 1005, {}, ""},
        {"metres, second value", metres, FIELD_Y, 2675, {}, ""},
        {"millimetres", Line("0", "P", "22000", "", "1500", "", "", "123456", "", ""), FIELD_DIST_H, 123456, {}, ""},
        {"blank height is empty", blank, FIELD_HEIGHT, kEmptyLength, {}, ""},
        {"blank length is empty", blank, FIELD_D0, kEmptyLength, {}, ""},
        {"12.345 m cut in the height column", Line("0", "P", "22010", "", "12.34", "", "", "", "", ""), FIELD_HEIGHT, 12340, {}, ""},
        {"negative metres", Line("0", "P", "22010", "", "-0.25", "-12.500", "", "", "", ""), FIELD_X, -12500, {}, ""},
        {"decimal degrees", Line("0", "P", "21100", "", "", "123.4567", "-0.0001", "", "", ""), FIELD_HA_DECIMAL, 1234567, {}, ""},
        {"gon", Line("0", "P", "21200", "", "", "399.9999", "0.0000", "", "", ""), FIELD_HA_DECIMAL, 3999999, {}, ""},
        {"dms", dms, FIELD_HA_DMS, -1, {0, 123, 45, 30}, ""},
        {"negative dms", dms, FIELD_V_DMS, -1, {1, 12, 5, 9}, ""},
        {"minus zero keeps its sign", minusZero, FIELD_HA_DMS, -1, {1, 0, 30, 0}, ""},
        {"no angle form", Line("0", "P", "21300", "", "", "12.5", "7", "", "", ""), FIELD_HA_DECIMAL, 0, {},
         Line("0", "P", "21300", "", "", "", "", "", "", "")},
        {"kind 4: length and angle", Line("0", "P", "24110", "", "", "5.000", "90.0000", "", "", ""), FIELD_V_DECIMAL, 900000, {}, ""},
        // clang-format on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SurveyRecord record = Parse(c.line);
        // A DMS angle has four parts and no single integer, so it is compared part by part.
        if (c.value == -1)
        {
            // Only FIELD_HA_DMS reads haX; every other DMS field reads vY.
            const DmsAngle a = (c.field == FIELD_HA_DMS ? record.haX : record.vY).GetDms();
            EXPECT_EQ(a.negative, c.dms.negative);
            EXPECT_EQ(a.degrees, c.dms.degrees);
            EXPECT_EQ(a.minutes, c.dms.minutes);
            // In the minus zero case the sign is a separate flag, so -0°30'00" keeps negative set
            // even though its degrees are 0.
            EXPECT_EQ(a.seconds, c.dms.seconds);
        }
        else
        {
            std::int32_t got = 0;
            // X and the horizontal angle share haX, and Y and the vertical angle share vY, so the
            // type decides which meaning the same member holds. Worked: "123.4567" decimal degrees
            // is stored as 1234567, four places kept, and "12.34" metres in the height column is
            // stored as 12340 millimetres.
            switch (c.field)
            {
            case FIELD_HEIGHT: got = record.height; break;
            case FIELD_X:
            case FIELD_HA_DECIMAL: got = record.haX.GetInt(); break;
            case FIELD_Y:
            case FIELD_V_DECIMAL: got = record.vY.GetInt(); break;
            case FIELD_DIST_H: got = record.distH; break;
            // A field not listed here leaves got at 0, which is why the no angle form case expects
            // 0.
            case FIELD_D0: got = record.d0; break;
            }
            EXPECT_EQ(got, c.value);
        }
        // Type 21300 has no angle form, so its two values are dropped and the line is written back
        // with those fields blank.
        EXPECT_EQ(Format(record), c.rewritten.empty() ? c.line : c.rewritten);
    }
}

TEST(TableFile, WritingCutsToColumns)
{
    SurveyRecord r = Parse(Line("0", "P", "22010", "", "", "", "", "", "", ""));
    r.height = 12345; // 12.345 m: five characters keep 12.34
    // -2147483647 mm is -2147483.647 m, one character too long for the column, so it is written as
    // -2147483.64 and counted as a cut.
    r.haX.SetInt(-2147483647);
    // A value set to kEmptyLength is written as a blank field, not as a number.
    r.vY.SetInt(kEmptyLength);
    const std::u16string longName = u"ДЛИННОЕИМЯ12345";
    // Fifteen characters go into the name, but only the first eight, ДЛИННОЕИ, fit its column.
    std::copy(longName.begin(), longName.end(), r.name);
    const std::u16string note = u"Примечание длиннее тридцати девяти знаков, до сорока";
    // The note is filled to kNoteLength and terminated by hand; its column keeps 39 characters, so
    // the rest is cut.
    std::copy_n(note.begin(), kNoteLength, r.note);
    r.note[kNoteLength] = 0;
    // The number 1234567 is passed apart from the record and is written as its first five
    // characters, 12345.
    const std::string line = Format(r, 1234567);
    EXPECT_EQ(line,
              Line("12345", Cp866(u"ДЛИННОЕИ"), "22010", Cp866(std::u16string(note.substr(0, 39))),
                   "12.34", "-2147483.64", "", "", "", ""));
    // Every cut is counted, so that a save can say so: the number, the
    // name, the note, the height and X.
    std::uint8_t bytes[kLineSize];
    LineWriteResult written = FormatTableLine(r, 1234567, bytes);
    EXPECT_EQ(written.cut, 5u);
    EXPECT_EQ(written.replaced, 0u);
    // Setting type digit 4 to 0 turns the type into 22000, so the height is written as whole
    // millimetres.
    r.type = SetTypeDigit(r.type, 4, 0);
    r.height = 123456;
    // The height column is bytes 61 to 65, so 123456 keeps only 12345.
    EXPECT_EQ(Format(r).substr(61, 5), "12345");

    // What fits is not counted.
    SurveyRecord fits = Parse(Line("0", "P", "22010", "", "1.500", "2.000", "3.000", "", "", ""));
    // 99999 is exactly five characters, so the number column takes it whole.
    written = FormatTableLine(fits, 99999, bytes);
    EXPECT_EQ(written.cut, 0u);
    EXPECT_EQ(written.replaced, 0u);
}

TEST(TableFile, BarAndForeignCharactersCannotShiftFields)
{
    SurveyRecord r = Parse(Line("0", "", "22010", "", "1.000", "2.000", "", "", "", ""));
    // The bar in the name and the bars in the note must not become field separators, and the euro
    // sign has no encoding here.
    const std::u16string name = u"A|B€";
    std::copy(name.begin(), name.end(), r.name);
    const std::u16string note = u"x|y|z";
    std::copy(note.begin(), note.end(), r.note);
    const std::string line = Format(r);
    std::uint8_t bytes[kLineSize];
    const LineWriteResult written = FormatTableLine(r, 0, bytes);
    // Only the euro sign is replaced, by "?"; the bars are changed to byte 0xB3, which is not
    // counted as a replacement.
    EXPECT_EQ(written.replaced, 1u) << "the euro sign";
    EXPECT_EQ(written.cut, 0u);
    // The name column is padded with spaces to its eight bytes.
    EXPECT_EQ(line.substr(6, 8), "A\xB3"
                                 "B?    ");
    EXPECT_EQ(line.substr(21, 5), "x\xB3y\xB3z");
    const SurveyRecord back = Parse(line);
    // Byte 0xB3 reads back as a box-drawing bar, so a round trip changes the name's "|" to "│"
    // rather than splitting the field.
    EXPECT_EQ(std::u16string(back.name), u"A│B?");
    EXPECT_EQ(back.haX.GetInt(), 2000) << "the fields after it stay in place";
}

TEST(TableFile, TokensFollowTheReadingRules)
{
    // Runs of "|" are one separator; the type token 2a9 gives 2, 0, 1, 0, 0.
    const SurveyRecord r = Parse("|||7|  NAME   ||2a9|  note  |5|1|2|3|4|5|6|7");
    // Leading spaces in a token are kept and trailing ones are trimmed.
    EXPECT_EQ(std::u16string(r.name), u"  NAME");
    EXPECT_EQ(std::u16string(r.note), u"  note");
    EXPECT_EQ(GetTypeDigit(r.type, 1), 2u);
    EXPECT_EQ(GetTypeDigit(r.type, 2), 0u);
    EXPECT_EQ(GetTypeDigit(r.type, 3), 1u);
    EXPECT_EQ(GetTypeDigit(r.type, 4), 0u);
    EXPECT_EQ(GetTypeDigit(r.type, 5), 0u);
    // Tokens after the note are numbered from 4: height takes 5, haX takes 1, vY 2, distH 3, field
    // 8 takes 4 and d0 takes 5, the tenth field.
    EXPECT_EQ(r.height, 5);
    EXPECT_EQ(r.haX.GetInt(), 10000) << "an angle in degrees";
    EXPECT_EQ(r.d0, 5) << "positions from 10 on are ignored";
    // Missing tokens keep zero, not empty.
    const SurveyRecord shortLine = Parse("0|N|22010");
    EXPECT_EQ(shortLine.height, 0);
    EXPECT_EQ(shortLine.d0, 0);
}

// One number in a line whose fields are cut by single bars, so a token may be
// longer than its column.
std::string LineWith(const std::string& type, const std::string& haX, const std::string& distH)
{
    // The number goes into field 5 (haX) or field 7 (distH), with no padding, so the reader is
    // tested on tokens of any length.
    return "0|P|" + type + "|n|1|" + haX + "|0|" + distH + "|0|0";
}

// Metres and angles, with or without an exponent, round in their decimal
// digits; millimetres are whole. What does not fit its slot reads as the
// empty mark, and is counted.
TEST(TableReader, NumbersReadInTheirDecimalDigits)
{
    constexpr std::int32_t kEmpty = kEmptyLength;
    struct Case
    {
        const char* type; // 22010 metres, 22000 millimetres, 21100 degrees (read at Ha)
        const char* text;
        std::int32_t value;
        unsigned outOfRange;
    } cases[] = {
        // clang-format off
        // Metres to millimetres, halves away from zero.
        {"22010", "4.0005", 4001, 0},
        {"22010", "4.0005e0", 4001, 0},
        {"22010", "400.05e-2", 4001, 0},
        {"22010", "0.40005E1", 4001, 0},
        {"22010", "4000.5e-3", 4001, 0},
        {"22010", "40005E-4", 4001, 0},
        {"22010", ".40005e+1", 4001, 0},
        {"22010", "+4.0005e0", 4001, 0},
        {"22010", "-4.0005e0", -4001, 0},
        {"22010", "1.0005e0", 1001, 0},                 // 1000.4999... in binary
        {"22010", "4.0004999999999999e0", 4000, 0},    // 4000.5 in binary
        {"22010", "4.00049e0", 4000, 0},
        {"22010", "-0.0005e0", -1, 0},
        {"22010", "0.00049", 0, 0},
        {"22010", "5e-4", 1, 0},
        {"22010", "4e-4", 0, 0},
        {"22010", "1.5e3", 1500000, 0},
        {"22010", "0000000000000000000001.5", 1500, 0},
        {"22010", "1.5000000000000000000000009", 1500, 0},
        {"22010", "0.000000000000000000000000000150e27", 150, 0},
        {"22010", "12e", 12000, 0},                     // no exponent digits: no exponent
        {"22010", "12e+|", 12000, 0},
        {"22010", "1e-99999", 0, 0},
        {"22010", "0e99999", 0, 0},
        {"22010", "-0e99999", 0, 0},
        {"22010", "x1", 0, 0},                          // no number
        {"22010", "2147483.6464", 2147483646, 0},
        {"22010", "2.1474836464e6", 2147483646, 0},
        {"22010", "-2147483.648", INT32_MIN, 0},
        {"22010", "-2147483648e-3", INT32_MIN, 0},
        {"22010", "2147483.647", kEmpty, 1},            // the empty mark is no length
        {"22010", "2147483.6465", kEmpty, 1},
        {"22010", "-2147483.6485", kEmpty, 1},
        {"22010", "-2147483.649", kEmpty, 1},
        {"22010", "1e99999", kEmpty, 1},
        {"22010", "-1e99999", kEmpty, 1},
        {"22010", "1e999999999999999999999999", kEmpty, 1},
        {"22010", "99999999999999999999999", kEmpty, 1},
        {"22010", "-99999999999999999999999", kEmpty, 1},
        {"22010", "0.0000000000000000000001e30", kEmpty, 1},
        // An exponent is part of a metre number, of any sign.
        {"22010", "974e2", 97400000, 0},
        {"22010", "-95e-4", -10, 0},
        {"22010", "-194e3", -194000000, 0},
        // Millimetres are the leading whole number: a point, an exponent or
        // anything else but a digit ends it.
        {"22000", "4000", 4000, 0},
        {"22000", "+4000", 4000, 0},
        {"22000", "\t-12", -12, 0},
        {"22000", "4000.9", 4000, 0},
        {"22000", "-4000.9", -4000, 0},
        {"22000", "974e2", 974, 0},
        {"22000", "-95e-4", -95, 0},
        {"22000", "-194e3", -194, 0},
        {"22000", "4.0009e3", 4, 0},
        {"22000", "1e-99999", 1, 0},
        {"22000", "1e99999", 1, 0},
        {"22000", "-1e99999", -1, 0},
        {"22000", "12 34", 12, 0},
        {"22000", "00000000000000000000042", 42, 0},
        {"22000", ".5", 0, 0},
        {"22000", "- 5", 0, 0},
        {"22000", "-", 0, 0},
        {"22000", "x1", 0, 0},
        {"22000", "2147483646", 2147483646, 0},
        {"22000", "-2147483648", INT32_MIN, 0},
        {"22000", "2147483647", kEmpty, 1},
        {"22000", "-2147483649", kEmpty, 1},
        {"22000", "99999999999", kEmpty, 1},
        {"22000", "-99999999999999999999999", kEmpty, 1},
        {"22000", "99999999999999999999999e-30", kEmpty, 1},
        // Decimal angles keep four places.
        {"21100", "123.45675", 1234568, 0},
        {"21100", "1.2345675e2", 1234568, 0},
        {"21100", "12345675E-5", 1234568, 0},
        {"21100", "-0.00005e0", -1, 0},
        {"21100", "214748.3646", 2147483646, 0},
        {"21100", "-214748.3648", INT32_MIN, 0},
        {"21100", "214748.3647", kEmpty, 1},
        {"21100", "-214748.36485", kEmpty, 1},
        {"21100", "1e99999", kEmpty, 1},
        {"21100", "-1e99999", kEmpty, 1},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        // Only type 21100 is read as an angle, at haX; every other type puts the text in distH and
        // keeps 0 at haX.
        const bool angle = std::string(c.type) == "21100";
        const std::string line =
            angle ? LineWith(c.type, c.text, "0") : LineWith(c.type, "0", c.text);
        SCOPED_TRACE(line);
        LineReadResult result;
        const SurveyRecord record = Parse(line, &result);
        // Worked: "4.0005" metres is 4000.5 mm, rounded half away from zero to 4001. "1.0005e0"
        // still gives 1001 because the decimal digits are rounded rather than a binary double.
        EXPECT_EQ(angle ? record.haX.GetInt() : record.distH, c.value);
        EXPECT_EQ(result.outOfRange, c.outOfRange);
    }
}

TEST(TableReader, OutOfRangeValuesAreCountedPerLine)
{
    struct Case
    {
        std::string line;
        unsigned outOfRange;
    } cases[] = {
        {Line("0", "P", "22010", "", "1e9", "1e99999", "-1e99999", "1e-9", "", "99999999999"), 4},
        {Line("0", "P", "21100", "", "", "1e99999", "-214748.365", "2147483647", "", ""), 3},
        // Blank is empty by design, a DMS angle has no room to overflow.
        {Line("0", "P", "21000", "", "",
              "+999\xF8"
              "99`99\"",
              "", "", "", ""),
         0},
        {Line("0", "P", "22010", "", "", "", "", "", "", ""), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        LineReadResult result;
        Parse(c.line, &result);
        EXPECT_EQ(result.outOfRange, c.outOfRange);
        // Out-of-range values do not stop a line laid out by Line from counting as a table line.
        EXPECT_TRUE(result.tableLike);
    }
}

// Lines laid out as the program writes them, or at least cut into the ten
// fields by nine single bars, with CR LF at the end of their 128 bytes.
TEST(TableReader, TellsTableLinesFromOthers)
{
    const std::string good = Line("0", "P", "22010", "note", "1.500", "1.000", "2.000", "", "", "");
    // Copies the good line and changes one byte, so each false case differs from a true line by a
    // single byte.
    auto with = [&](std::size_t at, char c) {
        std::string line = good;
        line[at] = c;
        return line;
    };
    // Bars sit at other places than the written columns. There are still nine single bars, and CR
    // LF ends the 128 bytes.
    std::string handMade = "7|P|22010|n|1.5|1|2|3|4|5";
    handMade.resize(kLineSize - 2, ' ');
    handMade += "\r\n";
    // Bar 14 is removed and a bar is put at 6. That keeps nine bars, but two are adjacent, with an
    // empty field between them.
    std::string adjacent = with(14, ' ');
    adjacent[6] = '|';
    std::string text = "Just some text, not a table at all.";
    // Padded to 127 bytes plus LF, so the size is right but the line has no CR and no bars.
    text.resize(kLineSize - 1, ' ');
    text += "\n";
    struct Case
    {
        const char* what;
        std::string line;
        bool tableLike;
    } cases[] = {
        {"as written", good, true},
        {"bars elsewhere, still nine", handMade, true},
        {"a CR LF inside a note", with(30, '\r').replace(31, 1, "\n"), true},
        {"no CR", with(kLineSize - 2, ' '), false},
        {"no LF", with(kLineSize - 1, ' '), false},
        {"a bar missing", with(60, ' '), false},
        {"a bar in the note", with(30, '|'), false},
        {"a leading bar", with(0, '|'), false},
        {"nine bars, two of them together", adjacent, false},
        {"a bar before the CR", with(125, '|'), false},
        {"one byte short", good.substr(1), false},
        {"one byte long", " " + good, false},
        {"text", text, false},
        {"nothing", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LineReadResult result;
        Parse(c.line, &result);
        EXPECT_EQ(result.tableLike, c.tableLike);
    }
}

// The counts of a load are the document's until the next load or new table.
TEST(TableFile, LoadCountsLinesAndValuesItCouldNotTakeAsTheyAre)
{
    const std::string dir = test::MakeTempDir("table-counts");
    const std::string good = Line("0", "P", "22010", "", "1.000", "", "", "", "", "");
    // Height 1e999, X 1e99 and -1e99 in the tenth field overflow, three values in all; the line
    // itself is still table-like.
    const std::string huge = Line("1", "P", "22010", "", "1e999", "1e99", "", "", "", "-1e99");
    std::string text = "Not a table line.\n";
    // The text is resized to exactly 128 bytes, so it takes a record slot but is counted as
    // unlike.
    text.resize(kLineSize, '.');
    struct Case
    {
        const char* what;
        std::string content;
        std::uint32_t records;
        std::uint64_t unlike;
        std::uint64_t outOfRange;
    } cases[] = {
        {"a table", good + huge + good, 3, 0, 3},
        {"text among table lines", good + text + huge + text, 4, 2, 3},
        {"a short piece at the end", good + good.substr(0, 10), 1, 1, 0},
        {"only a short piece", "short", 0, 1, 0},
        {"empty", "", 0, 0, 0},
    };
    CTableDoc doc; // one document for all: each load starts from zero
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir + "/t.txt", test::Bytes(c.content.begin(), c.content.end()));
        Error error;
        ASSERT_TRUE(doc.OnOpenDocument(dir + "/t.txt", error)) << ToUtf8(FormatError(error));
        // The counts are checked after each load, so a count left from the previous case would
        // fail here.
        EXPECT_EQ(doc.GetRecordCount(), c.records);
        EXPECT_EQ(doc.GetUnlikeLineCount(), c.unlike);
        EXPECT_EQ(doc.GetOutOfRangeCount(), c.outOfRange);
    }
    test::WriteFile(dir + "/t.txt", test::Bytes(text.begin(), text.end()));
    Error error;
    ASSERT_TRUE(doc.OnOpenDocument(dir + "/t.txt", error)) << ToUtf8(FormatError(error));
    ASSERT_EQ(doc.GetUnlikeLineCount(), 1u);
    // OnNewDocument resets both counts, as the load counts belong only to the last load.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetUnlikeLineCount(), 0u);
    EXPECT_EQ(doc.GetOutOfRangeCount(), 0u);
}

TEST(TableFile, RecordCountComesFromTheLength)
{
    const std::string dir = test::MakeTempDir("table-lengths");
    const std::string line = Line("0", "P", "22010", "", "1.000", "", "", "", "", "");
    struct Case
    {
        std::size_t size;
        std::uint32_t records;
    } cases[] = {{0, 0}, {1, 0}, {127, 0}, {128, 1}, {300, 2}, {384, 3}};
    for (const Case& c : cases)
    {
        std::string content;
        while (content.size() < c.size)
            content += line;
        content.resize(c.size);
        test::WriteFile(dir + "/t.txt", test::Bytes(content.begin(), content.end()));
        CTableDoc doc;
        Error error;
        ASSERT_TRUE(doc.OnOpenDocument(dir + "/t.txt", error)) << ToUtf8(FormatError(error));
        EXPECT_EQ(doc.GetRecordCount(), c.records) << c.size;
        // Storage is allocated only when at least one record was read.
        EXPECT_EQ(doc.GetStorageSize() == 0, c.records == 0);
        if (c.records == 0)
        {
            // Inserting into a table with no records adds one and makes it current at index 0.
            EXPECT_TRUE(doc.InsertRecord()) << "an empty table takes a new record";
            EXPECT_EQ(doc.GetRecordCount(), 1u);
            EXPECT_EQ(doc.GetCurrentIndex(), 0u);
        }
    }
    CTableDoc doc;
    Error error;
    // Opening a path that does not exist fails with NotFound, and the error names the full path.
    EXPECT_FALSE(doc.OnOpenDocument(dir + "/missing.txt", error));
    EXPECT_EQ(error.status, Status::NotFound);
    EXPECT_EQ(error.object, dir + "/missing.txt");
}

// Files the program writes read back and write again to the same bytes.
TEST(TableFile, SamplesRoundTripByteForByte)
{
    const std::string dir = test::MakeTempDir("table-samples");
    for (const char* sample : {"mem/POINTS.TXT", "mem/STATION1.DAT", "card/PLAN.TXT"})
    {
        SCOPED_TRACE(sample);
        const std::string path = std::string(MARVEX_SAMPLES_DIR) + "/" + sample;
        const std::uintmax_t size = fs::file_size(path);
        // A round trip of nothing would prove nothing.
        ASSERT_GT(size, 0u);
        // Each sample is whole 128-byte lines, so the record count below is exact.
        ASSERT_EQ(size % kLineSize, 0u);
        CTableDoc doc;
        Error error;
        ASSERT_TRUE(doc.OnOpenDocument(path, error)) << ToUtf8(FormatError(error));
        EXPECT_EQ(doc.GetRecordCount(), size / kLineSize);
        // Every sample line must look like a table line, or the copy could not be expected to
        // match.
        EXPECT_EQ(doc.GetUnlikeLineCount(), 0u);
        ASSERT_TRUE(doc.OnSaveDocument(dir + "/copy", error)) << ToUtf8(FormatError(error));
        // The copy must match the sample byte for byte, so reading and writing lose nothing on
        // these files.
        EXPECT_EQ(test::ReadFile(dir + "/copy"), test::ReadFile(path));
    }
}

// A save that fails, before the first byte or halfway through, leaves the
// file it was to replace as it was, and nothing beside it.
TEST(TableFile, FailedSaveKeepsTheOldFile)
{
    const std::string dir = test::MakeTempDir("table-save");
    std::string table;
    for (int i = 0; i < 200; ++i)
        table += Line(std::to_string(i), "P", "22000", "", "1500", "", "", "", "", "");
    test::WriteFile(dir + "/big.txt", test::Bytes(table.begin(), table.end()));
    const test::Bytes old = {'o', 'l', 'd'};
    CTableDoc doc;
    Error error;
    ASSERT_TRUE(doc.OnOpenDocument(dir + "/big.txt", error)) << ToUtf8(FormatError(error));
    // With its own file removed, the later saves can only come from the records held in memory.
    fs::remove(dir + "/big.txt");

    // Into a folder that is not there.
    EXPECT_FALSE(doc.OnSaveDocument(dir + "/no/such/folder/t.txt", error));
    EXPECT_EQ(error.status, Status::NotFound);

    // The disk fills a few lines in: a write error no permission can wave
    // through, root's included.
    test::WriteFile(dir + "/keep.txt", old);
    // Clears the error from the first failure so the checks below see only this save's values.
    error = {};
    {
        // The limit lasts until this scope ends, so the final save runs with room again.
        const test::CFileSizeLimit full(10 * kLineSize);
        ASSERT_TRUE(full.Active());
        EXPECT_FALSE(doc.OnSaveDocument(dir + "/keep.txt", error));
    }
    // The write fails with EFBIG, and the error names the file the save was meant to replace.
    EXPECT_EQ(error.sysError, EFBIG) << ToUtf8(FormatError(error));
    EXPECT_EQ(error.object, dir + "/keep.txt");
    EXPECT_EQ(test::ReadFile(dir + "/keep.txt"), old);
    std::vector<std::string> left;
    // Only keep.txt may be listed, so a partly written temporary file must have been removed.
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"}) << "no temporary file stays";
    // A failed save leaves the document's path unchanged, so it does not take the name of the file
    // it could not write.
    EXPECT_EQ(doc.GetPathName().string(), dir + "/big.txt")
        << "the document still names its own file";

    // With room again, the same document saves whole.
    ASSERT_TRUE(doc.OnSaveDocument(dir + "/keep.txt", error)) << ToUtf8(FormatError(error));
    // The whole table is written and matches the file first loaded, so the failed save left the
    // records intact.
    EXPECT_EQ(test::ReadFile(dir + "/keep.txt"), test::Bytes(table.begin(), table.end()));
}

} // namespace
} // namespace marvex
