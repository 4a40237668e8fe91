/*
 * Turns survey points into the instrument's table document and holds small helpers the exchange
 * formats share. BuildTable walks the points in order: AsSaved fits each name and note into its
 * column in code page 866, CoordinateCode accepts a code or moves it into the note, a map of saved
 * names catches duplicates, and the fields are written to the current record. What changed in many
 * points is gathered in Changed objects and added to the problems once, after the per-row ones.
 * The other helpers convert metres to whole millimetres, apply the axis order, map format names
 * and extensions, and place points of a file that keeps no CRS.
 */
#include "Points.h"

#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

namespace marvex
{
namespace
{

// Each byte goes through std::tolower as unsigned char, so bytes of UTF-8 sequences never reach it
// as negative values.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A text as a save writes it: cut to its column, in code page 866, "?" for
// what the code page lacks.
struct SavedText
{
    std::u16string text;
    bool replaced = false; // a character became "?"
    std::string cut;       // UTF-8, what did not fit the column
};

// Code page 866 has one byte per character, so the byte width is also a character count: a
// ten-character name with width 8 keeps eight, and the last two go to cut.
SavedText AsSaved(const std::string& utf8, std::size_t width)
{
    const CTextLocale locale;
    std::u16string wide;
    for (const char16_t c : FromUtf8(utf8))
    {
        // One character beyond the 16 bits is one "?", not two.
        if (c >= 0xDC00 && c <= 0xDFFF && !wide.empty() && wide.back() == u'\uFFFD')
            continue;
        // Control characters would reach the instrument's display as they are.
        wide += IsControlChar(c) || (c >= 0xD800 && c <= 0xDFFF) ? u'\uFFFD' : c;
    }
    bool lossless = true;
    std::string bytes = locale.Encode(wide, '?', &lossless);
    SavedText saved;
    saved.replaced = !lossless;
    if (bytes.size() > width)
    {
        // The text is decoded back from the kept bytes, so it is exactly what the file will hold,
        // with '?' where the encoding lost a character.
        saved.cut = ToUtf8(locale.Decode(std::string_view(bytes).substr(width)));
        bytes.resize(width);
    }
    saved.text = locale.Decode(bytes);
    return saved;
}

// The file's name and note columns.
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kNoteBytes = 39;

// The five digits of a coordinate record's code; none for any other text.
std::optional<RecordTypeCode> CoordinateCode(const std::string& code)
{
    // The second digit must be 2; any character below '0' or above the bound kDigitMask gives its
    // position rejects the whole code.
    if (code.size() != 5 || code[1] != '2')
        return std::nullopt;
    RecordTypeCode parsed = 0;
    for (unsigned digit = 1; digit <= 5; ++digit)
    {
        const char c = code[digit - 1];
        if (c < '0' || static_cast<unsigned>(c - '0') > kDigitMask[digit])
            return std::nullopt;
        parsed = SetTypeDigit(parsed, digit, static_cast<unsigned>(c - '0'));
    }
    return parsed;
}

// A new design point's code: 22010.
RecordTypeCode DefaultCode()
{
    // Digits 3 and 5 keep the 0 they have in a zero code.
    RecordTypeCode type = 0;
    type = SetTypeDigit(type, 1, 2);
    type = SetTypeDigit(type, 2, 2);
    type = SetTypeDigit(type, 4, 1);
    return type;
}

// What a build changed in many points, told once with the first few.
struct Changed
{
    std::size_t count = 0;
    std::string examples;

    // Every change is counted, but only the first three become examples; with 5 changes Tell uses
    // the longer message, naming 3 examples and 2 more.
    void Add(const std::string& example)
    {
        if (++count <= 3)
            examples += (examples.empty() ? "" : ", ") + example;
    }
    void Tell(std::vector<RowProblem>& problems, unsigned what) const
    {
        if (count == 0)
            return;
        const std::string whatText = FormatUtf8(what);
        problems.push_back(
            {0,
             count > 3 ? FormatUtf8(IDS_PTS_CHANGED_MORE, {whatText, count, examples, count - 3})
                       : FormatUtf8(IDS_PTS_CHANGED, {whatText, count, examples}),
             true});
    }
};

// The buffer is zeroed with one unit more than kNoteLength, so the field always ends in a zero and
// longer text is cut to kNoteLength units.
void SetText(CTableDoc& doc, unsigned fieldId, const std::u16string& text)
{
    char16_t buffer[kNoteLength + 1] = {};
    std::copy_n(text.begin(), std::min(text.size(), kNoteLength), buffer);
    doc.SetField(fieldId, buffer, kNoteLength + 1);
}

} // namespace

// Rounds to the nearest millimetre: 12.3456 m gives 12346. NaN and infinity fail, and so do values
// outside the range below.
bool MetresToMillimetres(double metres, std::int32_t& mm)
{
    if (!std::isfinite(metres))
        return false;
    const double scaled = std::round(metres * 1000.0);
    // The largest value is the file's mark of an empty length; a column of
    // 11 characters holds "-999999.999" at the least.
    if (scaled < -999999999.0 || scaled >= 2147483647.0)
        return false;
    mm = static_cast<std::int32_t>(scaled);
    return true;
}

// NaN or infinity is reported apart from an out-of-range value, and p is left untouched on either
// failure. With Geodetic order x takes the northing and y the easting.
bool SetEastingNorthing(SurveyPoint& p, double easting, double northing, AxisOrder axes,
                        std::string& reason)
{
    std::int32_t e = 0;
    std::int32_t n = 0;
    if (!std::isfinite(easting) || !std::isfinite(northing))
    {
        reason = FormatUtf8(IDS_PTS_NOT_A_NUMBER);
        return false;
    }
    if (!MetresToMillimetres(easting, e) || !MetresToMillimetres(northing, n))
    {
        reason = FormatUtf8(IDS_PTS_OUT_OF_RANGE);
        return false;
    }
    p.x = axes == AxisOrder::Geodetic ? n : e;
    p.y = axes == AxisOrder::Geodetic ? e : n;
    return true;
}

// For a Shapefile the companion files are listed in both lower and upper case, since file systems
// may tell them apart; every other format has only out.
std::vector<std::filesystem::path> FilesOfExport(const std::filesystem::path& out,
                                                 PointFormat format)
{
    std::vector<std::filesystem::path> files = {out};
    if (format == PointFormat::Shapefile)
        for (const char* ext : {".shx", ".dbf", ".prj", ".cpg", ".SHX", ".DBF", ".PRJ", ".CPG"})
            files.push_back(std::filesystem::path(out).replace_extension(ext));
    return files;
}

// Matched after lowering, so "DXF" and "dxf" agree; "json" and "xml" are aliases, and "txt" gives
// no format.
std::optional<PointFormat> PointFormatFromName(std::string_view name)
{
    // A .txt is a table of the instrument as often as a list of points: CSV
    // is named as such.
    static const std::pair<const char*, PointFormat> kNames[] = {
        {"csv", PointFormat::Csv},
        {"dxf", PointFormat::Dxf},         {"gpkg", PointFormat::GeoPackage},
        {"shp", PointFormat::Shapefile},   {"geojson", PointFormat::GeoJson},
        {"json", PointFormat::GeoJson},    {"kml", PointFormat::Kml},
        {"landxml", PointFormat::LandXml}, {"xml", PointFormat::LandXml},
    };
    const std::string lower = Lower(name);
    for (const auto& [text, format] : kNames)
        if (lower == text)
            return format;
    return std::nullopt;
}

// The extension includes its dot; fewer than two characters means no extension or a bare dot.
std::optional<PointFormat> PointFormatFromPath(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    if (ext.size() < 2)
        return std::nullopt;
    return PointFormatFromName(std::string_view(ext).substr(1));
}

// The empty string is only reached by a value outside the enum.
const char* PointFormatName(PointFormat format)
{
    switch (format)
    {
    case PointFormat::Csv: return "CSV";
    case PointFormat::Dxf: return "DXF";
    case PointFormat::GeoPackage: return "GeoPackage";
    case PointFormat::Shapefile: return "ESRI Shapefile";
    case PointFormat::GeoJson: return "GeoJSON";
    case PointFormat::Kml: return "KML";
    case PointFormat::LandXml: return "LandXML";
    }
    return "";
}

const char* PointFormatExtension(PointFormat format)
{
    switch (format)
    {
    case PointFormat::Csv: return "csv";
    case PointFormat::Dxf: return "dxf";
    case PointFormat::GeoPackage: return "gpkg";
    case PointFormat::Shapefile: return "shp";
    case PointFormat::GeoJson: return "geojson";
    case PointFormat::Kml: return "kml";
    case PointFormat::LandXml: return "xml";
    }
    return "";
}

// Fails only when the new document cannot be made, and then adds no problems. The first point
// fills the record a new document starts with; each later one is inserted after the last written
// record.
bool BuildTable(const std::vector<SurveyPoint>& points, CTableDoc& doc,
                std::vector<RowProblem>& problems)
{
    if (!doc.OnNewDocument())
        return false;
    // The stakeout finds a point by the name the file keeps.
    std::map<std::u16string, const SurveyPoint*> byName;
    std::uint32_t written = 0;
    Changed replacedNames, cutNames, movedCodes, replacedNotes, cutNotes;
    for (const SurveyPoint& p : points)
    {
        if (written == CTableDoc::kMaxRecords)
        {
            // Rest counts this point and all after it, reported once against this point's source
            // row before the loop stops.
            const std::size_t rest = points.size() - written;
            problems.push_back({p.source,
                                FormatUtf8(IDS_PTS_TABLE_FULL, {CTableDoc::kMaxRecords, rest}),
                                false, rest});
            break;
        }
        if (written > 0)
        {
            doc.SelectRecord(written - 1);
            // When an insert fails the loop stops, and the records written so far stay in the
            // document.
            if (!doc.InsertRecord())
            {
                problems.push_back({p.source, FormatUtf8(IDS_PTS_NO_MEMORY_REST)});
                break;
            }
        }
        const SavedText savedName = AsSaved(p.name, kNameBytes);
        const std::u16string& name = savedName.text;
        // A name that lost characters to both '?' and the cut is counted only as replaced.
        if (savedName.replaced || !savedName.cut.empty())
            (savedName.replaced ? replacedNames : cutNames)
                .Add(FormatUtf8(IDS_PTS_RENAMED, {p.name, ToUtf8(name)}));
        // A code that is no record type is kept in the note, before it.
        const std::optional<RecordTypeCode> code = CoordinateCode(p.code);
        std::string noteText = p.note;
        // A blank or all-space code is dropped, not moved: code "A1" with note "x" gives the note
        // "A1; x", kept before the note is cut to its column.
        if (!code && p.code.find_first_not_of(' ') != std::string::npos)
        {
            noteText = p.code + (p.note.empty() ? "" : "; " + p.note);
            movedCodes.Add(FormatUtf8(IDS_PTS_CODE_OF_POINT, {p.code, p.name}));
        }
        const SavedText savedNote = AsSaved(noteText, kNoteBytes);
        const std::u16string& note = savedNote.text;
        if (savedNote.replaced)
            replacedNotes.Add(FormatUtf8(IDS_PTS_QUOTED, {p.name}));
        if (!savedNote.cut.empty())
            cutNotes.Add(FormatUtf8(IDS_PTS_NOTE_CUT_OF, {p.name, savedNote.cut}));
        // Duplicates are judged on the saved name: two different names that become the same eight
        // bytes are reported, while identical names are reported only when X, Y or H differ. The
        // second point is written all the same.
        if (auto [it, added] = byName.emplace(name, &p); !added)
        {
            const SurveyPoint& first = *it->second;
            if (first.name != p.name)
                problems.push_back(
                    {p.source, FormatUtf8(IDS_PTS_SAME_NAME, {first.name, p.name, ToUtf8(name)}),
                     true});
            else if (first.x != p.x || first.y != p.y || first.h != p.h)
                problems.push_back({p.source, FormatUtf8(IDS_PTS_SECOND_POINT, {p.name}), true});
        }
        // A code that was no coordinate record type gets 22010.
        const RecordTypeCode type = code.value_or(DefaultCode());
        SetText(doc, FIELD_NAME, name);
        SetText(doc, FIELD_NOTE, note);
        for (unsigned digit = FIELD_D1; digit <= FIELD_D5; ++digit)
        {
            const std::uint8_t value = static_cast<std::uint8_t>(GetTypeDigit(type, digit));
            doc.SetField(digit, &value, 1);
        }
        // A design point has no station lengths: H0 and D0 stay blank, as in
        // the instrument's own coordinate files.
        const std::int32_t zero = 0;
        const std::int32_t empty = kEmptyLength;
        const std::int32_t h = p.h.value_or(kEmptyLength);
        doc.SetField(FIELD_HEIGHT, &zero, sizeof zero);
        doc.SetField(FIELD_X, &p.x, sizeof p.x);
        doc.SetField(FIELD_Y, &p.y, sizeof p.y);
        doc.SetField(FIELD_DIST_H, &h, sizeof h);
        doc.SetField(FIELD_H0, &empty, sizeof empty);
        doc.SetField(FIELD_D0, &empty, sizeof empty);
        ++written;
    }
    // The summaries follow the per-row problems in this fixed order.
    replacedNames.Tell(problems, IDS_PTS_NAMES_REPLACED);
    cutNames.Tell(problems, IDS_PTS_NAMES_CUT);
    movedCodes.Tell(problems, IDS_PTS_CODES_MOVED);
    replacedNotes.Tell(problems, IDS_PTS_NOTES_REPLACED);
    cutNotes.Tell(problems, IDS_PTS_NOTES_CUT);
    // Selects the first record again, since the inserts left the last one current.
    doc.SelectRecord(0);
    return true;
}

std::string NamedPath(const std::filesystem::path& path, const std::string& text)
{
    // The path "-" is shown as standard output, not as a file name.
    return FormatUtf8(IDS_PTS_NAMED,
                      {path == "-" ? FormatUtf8(IDS_PTS_STDOUT) : path.string(), text});
}

std::string OneLine(const PointsError& error)
{
    // Detail is added in parentheses only when there is any.
    return error.detail.empty() ? error.text : error.text + " (" + error.detail + ")";
}

// Lies within ±180 and ±90, as longitude and latitude would.
bool LooksLikeDegrees(double x, double y)
{
    // The bounds are inclusive: (180, 90) counts, (180.001, 0) does not.
    return std::fabs(x) <= 180 && std::fabs(y) <= 90;
}

// Told when a file without a CRS has only such points: a small local grid
// looks the same, so they are taken all the same. Only coordinates read whole
// can be reprojected from degrees; the text formats' have become millimetres.
RowProblem MaybeDegrees(bool reprojectable, const InputNames& names)
{
    return {0,
            reprojectable ? FormatUtf8(IDS_PTS_MAYBE_DEGREES, {names.sourceCrs, names.crs})
                          : FormatUtf8(IDS_PTS_MAYBE_DEGREES_AS_READ),
            true};
}

std::string NoSourceCrs(const std::string& what, const std::string& crs, const InputNames& names)
{
    return FormatUtf8(IDS_PTS_NO_SOURCE_CRS, {what, crs, names.sourceCrs});
}

bool PlaceWithoutSourceCrs(ImportResult& result, const ImportOptions& options, std::string& reason)
{
    // A target CRS with no source CRS is refused, since there is nothing to reproject from.
    if (!options.crs.empty())
    {
        reason = NoSourceCrs(FormatUtf8(IDS_PTS_POINTS_OF_FILE), options.crs, options.names);
        return false;
    }
    const bool allDegrees =
        std::all_of(result.points.begin(), result.points.end(), [&](const SurveyPoint& p) {
            // Easting and Northing undo the axis order, so longitude is checked against 180 and
            // latitude against 90.
            return LooksLikeDegrees(Easting(p, options.axes), Northing(p, options.axes));
        });
    // std::all_of is true on an empty range, hence the check for points before warning.
    if (!result.points.empty() && allDegrees)
        result.problems.push_back(MaybeDegrees(false, options.names));
    return true;
}

} // namespace marvex
