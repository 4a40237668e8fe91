/*
 * Implements the table subcommands: show, convert, export, import and compare. Each one opens its
 * tables through Open, which turns load errors and load warnings into messages. Any output file is
 * checked by CheckTarget before anything is read. Show and convert-to-CSV share RowTexts: a record
 * is chosen with SelectRecord, and then every column of a ColumnSet reads its text from it. CSV
 * rows pass through CCsvWriter inside ReplaceFile. Export and import hand the work to the exchange
 * layer, and a progress callback lets it stop on g_bCancelRequested. Compare builds either a text
 * or a CSV report, and its exit code comes from AllWithin.
 */
#include "TableCommands.h"

#include "CliUi.h"
#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "exchange/Exchange.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"
#include "res/SystemError.h"
#include "table/CellText.h"
#include "table/CompareCsv.h"
#include "table/CompareVerdict.h"
#include "table/TableDoc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

std::string Extension(const std::string& path)
{
    // extension() keeps the leading dot and is empty when there is none, so "OUT.CSV" becomes
    // ".csv" and "out" becomes "". Each char goes through unsigned char first, because
    // std::tolower is undefined for negative values such as UTF-8 bytes.
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

void Warn(unsigned textId, const std::string& path, std::uint64_t count)
{
    // A zero count prints nothing. A nonzero count fills the text's two slots with the path and
    // the number.
    if (count > 0)
        CCliUi::Error("предупреждение: " + ToUtf8(FormatString(textId, {FromUtf8(path), count})));
}

// A file that is no table, or holds numbers the program cannot keep, is still
// shown and converted; the user hears what was read differently.
bool Open(CTableDoc& doc, const std::string& path)
{
    // Warnings are only given after a successful open, and there is one line for each nonzero
    // counter.
    marvex::Error error;
    if (!doc.OnOpenDocument(path, error))
    {
        CCliUi::Error(ToUtf8(FormatError(error)));
        return false;
    }
    Warn(IDS_TABLE_UNLIKE_LINES, path, doc.GetUnlikeLineCount());
    Warn(IDS_TABLE_OUT_OF_RANGE, path, doc.GetOutOfRangeCount());
    return true;
}

// The texts of one row of a column set; headings for row -1.
std::vector<std::u16string> RowTexts(CTableDoc& doc, const ColumnSet& set, long long row,
                                     char16_t separator)
{
    // There is one entry per column, in set order, so the heading row and each data row have the
    // same number of cells.
    std::vector<std::u16string> cells;
    for (unsigned c = 0; c < set.count; ++c)
    {
        const GridColumnDef& column = set.columns[c];
        if (row < 0)
        {
            cells.emplace_back(LoadString(column.titleId));
            continue;
        }
        // The row number only picks heading or data; getText reads whichever record the document
        // has selected, so callers must call SelectRecord(row) before each data row.
        std::u16string text;
        column.getText(doc, column.fieldId, text, kCellTextChars, separator);
        cells.push_back(std::move(text));
    }
    return cells;
}

// Rows go to the file a block at a time, never the whole text at once.
class CCsvWriter
{
public:
    // The descriptor belongs to the caller, and nothing here closes it.
    explicit CCsvWriter(int fd) : m_fd(fd) {}

    // Fields are joined by commas, each one passed through CsvField, and the row ends with CRLF.
    // Flush runs only once the buffer reaches kBlock. With 100-byte rows, 655 rows make 65500
    // bytes and stay buffered; the 656th row makes 65600 bytes and is written.
    bool AddRow(const std::vector<std::u16string>& cells)
    {
        for (std::size_t i = 0; i < cells.size(); ++i)
        {
            if (i > 0)
                m_buffer += ',';
            m_buffer += CsvField(cells[i]);
        }
        m_buffer += "\r\n";
        return m_buffer.size() < kBlock || Flush();
    }
    // The buffer is emptied whether or not the write succeeded. Callers must call Flush once after
    // the last row to write whatever is left under a block.
    bool Flush()
    {
        const bool ok = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    // 65536 bytes.
    static constexpr std::size_t kBlock = 1 << 16;
    int m_fd;
    std::string m_buffer;
};

// Device and inode are compared, so a hard link, a symlink or a different relative path to the
// input all count as the same file. If either stat fails, for example because out does not exist
// yet, the answer is false.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat aStat
    {
    };
    struct stat bStat
    {
    };
    return ::stat(a.c_str(), &aStat) == 0 && ::stat(b.c_str(), &bStat) == 0 &&
           aStat.st_dev == bStat.st_dev && aStat.st_ino == bStat.st_ino;
}

// Whether convert may write out: never over its input, into a folder that is
// not there, or over anything without force.
bool CheckTarget(const std::string& in, const std::string& out, bool force)
{
    // Writing over the input would lose it, under whatever name it is reached.
    if (IsSameFile(in, out))
    {
        // The refusal names out, the path the user typed.
        CCliUi::Error(ToUtf8(FormatString(IDS_CONVERT_ONTO_INPUT, {FromUtf8(out)})));
        return false;
    }
    // Folder and replace-only-with-force rules are left to CCliUi::CheckLocalTarget.
    return CCliUi::CheckLocalTarget(out, force);
}

} // namespace

bool IsConvertTarget(const std::string& out)
{
    // Only these three extensions are accepted, in any letter case. The command-line parser calls
    // this to reject a bad convert target before anything runs.
    const std::string ext = Extension(out);
    return ext == ".txt" || ext == ".dat" || ext == ".csv";
}

int ShowTable(const std::string& path, bool editColumns, char16_t decimalSeparator)
{
    CTableDoc doc;
    if (!Open(doc, path))
        return 1;
    // The mode is set before the columns are read, so edit columns see an edit-mode document.
    doc.m_bEditMode = editColumns ? 1 : 0;
    const ColumnSet set = editColumns ? EditColumns() : BrowseColumns();
    std::string out;
    // The heading line starts with a tab because the first column holds record numbers and has no
    // title.
    for (const std::u16string& title : RowTexts(doc, set, -1, decimalSeparator))
        out += "\t" + ToUtf8(EscapeControls(title));
    out += "\n";
    std::fputs(out.c_str(), stdout);
    // Each line is written as soon as it is built, so the whole table never sits in memory as
    // text.
    for (std::uint32_t row = 0; row < doc.GetRecordCount(); ++row)
    {
        doc.SelectRecord(row);
        // The number is widened before the +1, so the last uint32_t row still shows correctly.
        out = std::to_string(std::uint64_t(row) + 1);
        for (const std::u16string& text : RowTexts(doc, set, row, decimalSeparator))
            out += "\t" + ToUtf8(EscapeControls(text));
        out += "\n";
        std::fputs(out.c_str(), stdout);
    }
    // A failed write, such as a full disk or a closed pipe, shows up only at the flush and turns
    // into exit code 1.
    return CCliUi::FlushOutput() ? 0 : 1;
}

int ConvertTable(const std::string& in, const std::string& out)
{
    // Without force, an existing out is never replaced.
    return ConvertTable(in, out, false);
}

int ConvertTable(const std::string& in, const std::string& out, bool force)
{
    // The target is looked at first: a refusal costs no reading.
    if (!CheckTarget(in, out, force))
        return 1;
    CTableDoc doc;
    if (!Open(doc, in))
        return 1;
    marvex::Error error;
    if (Extension(out) != ".csv")
    {
        // The document picks how it writes the table. A save that succeeds returns 0 even when it
        // gave warnings.
        if (doc.OnSaveDocument(out, error))
        {
            // Written, but the format's columns did not take everything.
            Warn(IDS_TABLE_CUT_ON_WRITE, out, doc.GetCutOnWriteCount());
            Warn(IDS_TABLE_REPLACED_ON_WRITE, out, doc.GetReplacedOnWriteCount());
            return 0;
        }
        CCliUi::Error(ToUtf8(FormatError(error)));
        return 1;
    }
    // CSV always uses the browse columns and a fixed '.' decimal separator, so the file does not
    // depend on the user's locale.
    const ColumnSet set = BrowseColumns();
    // ReplaceFile hands the lambda a descriptor. If the lambda returns false, ReplaceFile fails,
    // and the error it fills is reported below.
    const bool written = ReplaceFile(
        out,
        [&](int fd) {
        CCsvWriter csv(fd);
        // The heading row goes first, just as in ShowTable.
        if (!csv.AddRow(RowTexts(doc, set, -1, u'.')))
            return false;
        for (std::uint32_t row = 0; row < doc.GetRecordCount(); ++row)
        {
            doc.SelectRecord(row);
            if (!csv.AddRow(RowTexts(doc, set, row, u'.')))
                return false;
        }
        // This writes the last partial block, anything under 64 KiB.
        return csv.Flush();
        },
        error);
    if (written)
        return 0;
    CCliUi::Error(ToUtf8(FormatError(error)));
    return 1;
}

namespace
{

std::string Plain(const std::string& text)
{
    // The text is decoded from UTF-8, its control characters are escaped, and it is encoded back.
    return ToUtf8(EscapeControls(FromUtf8(text)));
}

// The text is split at every comma and empty items are kept: "name,x,,h" gives four items, the
// third empty. "a," gives "a" and "". Because the loop runs while start <= size, an empty text
// gives one empty item.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size())
    {
        // When find returns npos, min clamps it to the text size, which takes the rest of the
        // text.
        const std::size_t end = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The exchange names the inputs of its messages as the command line has them.
InputNames CliInputNames()
{
    // Each field holds the flag a user types, so exchange messages point at the command-line
    // option rather than a dialog.
    InputNames names;
    names.crs = "--crs";
    names.sourceCrs = "--source-crs";
    names.encoding = "--encoding";
    names.columns = "--columns";
    names.axesAsStored = "--axes xy";
    names.textHeight = "--text-height";
    names.openTable = "marvex-cli table show";
    return names;
}

} // namespace

int ExportPoints(const PointsRequest& request)
{
    // The format comes from --format if given, else CSV for "-" (standard output), else from out's
    // extension. An unknown name or extension leaves it empty.
    std::optional<PointFormat> format;
    if (!request.format.empty())
        format = PointFormatFromName(request.format);
    else if (request.out == "-")
        format = PointFormat::Csv;
    else
        format = PointFormatFromPath(request.out);
    if (!format)
    {
        CCliUi::Error(request.out + ": формат не распознан: укажите --format csv, dxf, gpkg, "
                                    "shp, geojson, kml или landxml");
        return 1;
    }
    // A Shapefile is several files; none is replaced unasked, nor the table.
    if (request.out != "-")
        for (const fs::path& file : FilesOfExport(request.out, *format))
        {
            std::error_code ec;
            if (file != fs::path(request.out) && !fs::exists(fs::symlink_status(file, ec)))
                continue;
            // One refused file stops the whole export before the table is read.
            if (!CheckTarget(request.in, file.string(), request.force))
                return 1;
        }
    CTableDoc doc;
    if (!Open(doc, request.in))
        return 1;
    ExportOptions options;
    options.format = *format;
    options.crs = request.crs;
    options.axes = request.axesAsStored ? AxisOrder::AsStored : AxisOrder::Geodetic;
    // Zero keeps ExportOptions' own default separator.
    if (request.separator)
        options.separator = request.separator;
    if (request.textHeight)
        options.textHeight = *request.textHeight;
    options.heightLabels = request.heightLabels;
    options.names = CliInputNames();
    // Ctrl+C stops it between points, and nothing is left at out.
    options.progress = [](std::size_t, std::size_t) { return !g_bCancelRequested.load(); };
    ExportReport report;
    PointsError error;
    if (!ExportTable(doc, request.out, options, report, error))
    {
        CCliUi::Error(OneLine(error));
        return 1;
    }
    // The summary goes through CCliUi::Error rather than stdout, because out may be "-" and then
    // stdout carries the data. Observation counts show only when nonzero; measurement records and
    // records without X or Y are reported as skipped.
    std::string summary = (request.out == "-" ? std::string("стандартный вывод") : request.out) +
                          ": " + PointFormatName(*format) +
                          ", точек: " + std::to_string(report.points);
    if (report.observations > 0)
        summary += ", записей измерений: " + std::to_string(report.observations);
    if (report.measurements > 0)
        summary += "; записи измерений (" + std::to_string(report.measurements) +
                   ") не точки и пропущены";
    if (report.noCoordinates > 0)
        summary += "; записи координат без X или Y (" + std::to_string(report.noCoordinates) +
                   ") пропущены";
    CCliUi::Error(summary);
    // Skipped records do not fail the export.
    return 0;
}

int ImportPoints(const PointsRequest& request)
{
    // The output must be a .txt or .dat table, in any letter case. This is checked before any
    // reading.
    const std::string ext = Extension(request.out);
    if (ext != ".txt" && ext != ".dat")
    {
        CCliUi::Error(request.out + ": таблица тахеометра должна оканчиваться на .txt или .dat");
        return 1;
    }
    if (!CCliUi::CheckLocalTarget(request.out, request.force))
        return 1;
    ImportOptions options;
    options.crs = request.crs;
    options.axes = request.axesAsStored ? AxisOrder::AsStored : AxisOrder::Geodetic;
    options.layer = request.layer;
    options.separator = request.separator;
    // Roles are split only when given, for example "name,x,y,-,h" gives five roles.
    if (!request.columns.empty())
        options.columns = SplitList(request.columns);
    options.sourceCrs = request.sourceCrs;
    options.progress = [](std::size_t, std::size_t) { return !g_bCancelRequested.load(); };
    options.encoding = request.encoding;
    options.names = CliInputNames();
    // --encoding is rejected only when the input's extension names a known non-CSV format. An
    // unknown extension counts as text and is allowed.
    if (const auto format = PointFormatFromPath(request.in);
        !options.encoding.empty() && format && *format != PointFormat::Csv)
    {
        CCliUi::Error(Plain(request.in) + ": --encoding подходит только к CSV и тексту; " +
                      PointFormatName(*format) + " сам говорит, в какой он кодировке");
        return 1;
    }
    ImportResult result;
    PointsError error;
    // Notes and row problems are printed even when reading failed, ahead of the error line.
    const bool read = ImportPointsFile(request.in, options, result, error);
    // Rows are named by their line in text files, by their number elsewhere.
    const auto format = PointFormatFromPath(request.in);
    // An unknown format counts as text, so its rows are called lines.
    const char* unit = !format || *format == PointFormat::Csv ? "строка " : "объект ";
    // A where of 0 leaves out the location. Warnings are printed but not counted. Other problems
    // add their rows, which may be several each: problems of 1 and 3 rows plus a warning give
    // leftOut 4.
    auto report = [&](const std::vector<RowProblem>& problems, std::size_t& leftOut) {
        for (const RowProblem& problem : problems)
        {
            CCliUi::Error(Plain(request.in) + ": " +
                          (problem.where ? unit + std::to_string(problem.where) + ": " : "") +
                          (problem.warning ? "внимание: " : "") + Plain(problem.reason));
            if (!problem.warning)
                leftOut += problem.rows;
        }
    };
    for (const std::string& note : result.notes)
        CCliUi::Error(Plain(request.in) + ": " + Plain(note));
    std::size_t leftOut = 0;
    report(result.problems, leftOut);
    if (!read)
    {
        CCliUi::Error(Plain(OneLine(error)));
        return 1;
    }
    CTableDoc doc;
    std::vector<RowProblem> built;
    // A false result from BuildTable is reported only as lack of memory.
    if (!BuildTable(result.points, doc, built))
    {
        CCliUi::Error(request.out + ": не хватило памяти для таблицы");
        return 1;
    }
    report(built, leftOut);
    // Stopped while reading: nothing is written.
    if (g_bCancelRequested)
        return 1;
    marvex::Error saveError;
    if (!doc.OnSaveDocument(request.out, saveError))
    {
        CCliUi::Error(ToUtf8(FormatError(saveError)));
        return 1;
    }
    Warn(IDS_TABLE_CUT_ON_WRITE, request.out, doc.GetCutOnWriteCount());
    Warn(IDS_TABLE_REPLACED_ON_WRITE, request.out, doc.GetReplacedOnWriteCount());
    std::string summary = request.out + ": записей координат: " +
                          std::to_string(doc.GetRecordCount());
    if (leftOut > 0)
        summary += "; не вошло: " + std::to_string(leftOut) + " (перечислены выше)";
    CCliUi::Error(summary);
    // The table is written, but any row left out still makes the exit code 1.
    return leftOut > 0 ? 1 : 0;
}

namespace
{

std::u16string Number(std::size_t value)
{
    return FromUtf8(std::to_string(value));
}

// A name as a terminal may show it: control characters escaped.
std::u16string Shown(const std::string& name)
{
    return EscapeControls(FromUtf8(name));
}

// Columns of equal width, two blanks apart; widths in UTF-16 units, which
// for the letters of a table's names are columns of a terminal.
std::u16string AlignedRows(const std::vector<std::vector<std::u16string>>& rows,
                           const std::vector<bool>& leftAligned)
{
    std::vector<std::size_t> widths(leftAligned.size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::u16string text;
    for (const auto& row : rows)
    {
        std::u16string line;
        for (std::size_t c = 0; c < row.size(); ++c)
        {
            const std::u16string pad(widths[c] - row[c].size(), u' ');
            line += (c > 0 ? u"  " : u"") + (leftAligned[c] ? row[c] + pad : pad + row[c]);
        }
        // Trailing blanks are cut. A line of blanks only gives npos+1, which is 0, so all of it is
        // erased.
        line.erase(line.find_last_not_of(u' ') + 1);
        text += line + u"\n";
    }
    return text;
}

std::u16string SideLine(const char16_t* title, const std::string& path,
                        const CompareSideCounts& counts)
{
    std::u16string line = title + FromUtf8(Plain(path)) + u" - точек: " + Number(counts.points);
    if (counts.measurements > 0)
        line += u"; записей измерений: " + Number(counts.measurements);
    if (counts.noCoordinates > 0)
        line += u"; записей координат без X или Y: " + Number(counts.noCoordinates);
    return line + u"\n";
}

std::u16string RecordList(const std::vector<std::size_t>& records)
{
    std::u16string text;
    for (const std::size_t r : records)
        text += (text.empty() ? u"" : u", ") + Number(r);
    return text;
}

std::string CompareText(const CompareRequest& request, const TableComparison& c, char16_t separator)
{
    std::u16string text = SideLine(u"Проект: ", request.design, c.design) +
                          SideLine(u"Исполнительная: ", request.asBuilt, c.asBuilt) +
                          u"Допуски: в плане " + CompareMetres(c.tolerances.plan, separator) +
                          u" м, по высоте " + CompareMetres(c.tolerances.height, separator) +
                          u" м\n";
    if (!c.pairs.empty())
    {
        // Name and verdict are left-aligned and the numbers right-aligned. A pair with no height
        // difference shows "-" in dH.
        std::vector<std::vector<std::u16string>> rows = {{u"Имя", u"№ в проекте", u"№ в исполн.",
                                                          u"dX, м", u"dY, м", u"dH, м",
                                                          u"в плане, м", u"итог"}};
        for (const PointPair& p : c.pairs)
            rows.push_back({Shown(p.name), Number(p.designRecord), Number(p.asBuiltRecord),
                            CompareMetres(p.dx, separator), CompareMetres(p.dy, separator),
                            p.dh ? CompareMetres(*p.dh, separator) : u"-",
                            CompareMetres(p.plan, separator), PairVerdict(p)});
        text += u"\n" + AlignedRows(rows, {true, false, false, false, false, false, false, true});
    }
    // With no name in common every point would be listed: the counts say it.
    if (c.status == CompareStatus::Compared)
    {
        // Each title ends in "(" and gets the count and "):" added. The empty first cell has width
        // 0, so the two-blank gap before the next column indents every line by two.
        auto lone = [&](const char16_t* title, const std::vector<LonePoint>& points) {
            if (points.empty())
                return;
            text += u"\n" + std::u16string(title) + Number(points.size()) + u"):\n";
            std::vector<std::vector<std::u16string>> rows;
            for (const LonePoint& p : points)
                rows.push_back({u"", Shown(p.name), u"запись " + Number(p.record)});
            text += AlignedRows(rows, {true, true, true});
        };
        lone(u"Только в проекте (", c.onlyInDesign);
        lone(u"Только в исполнительной (", c.onlyInAsBuilt);
    }
    if (!c.duplicates.empty())
    {
        text += u"\nПовторяющиеся имена:\n";
        for (const DuplicateName& d : c.duplicates)
            text += u"  " +
                    std::u16string(d.side == CompareSide::Design ? u"в проекте "
                                                                 : u"в исполнительной ") +
                    Shown(d.name) + u" (записи " + RecordList(d.records) + u"): " +
                    DuplicateVerdict(d) + u"\n";
    }
    // The note is added only when UnnamedNote returns text.
    if (const std::u16string unnamed = UnnamedNote(c); !unnamed.empty())
        text += u"\n" + unnamed + u"\n";
    return ToUtf8(text + u"\nИтог: " + CompareVerdict(c) + u"\n");
}

} // namespace

int CompareTableFiles(const CompareRequest& request, char16_t decimalSeparator)
{
    // An empty out or "-" means standard output.
    const bool toFile = !request.out.empty() && request.out != "-";
    // The target is looked at first: a refusal costs no reading, and neither
    // table is ever written over.
    if (toFile && (!CheckTarget(request.design, request.out, request.force) ||
                   !CheckTarget(request.asBuilt, request.out, request.force)))
        return 1;
    CTableDoc design;
    CTableDoc asBuilt;
    // The short-circuit leaves the as-built table unopened when the design fails.
    if (!Open(design, request.design) || !Open(asBuilt, request.asBuilt))
        return 1;
    const TableComparison comparison = CompareTables(design, asBuilt, request.tolerances);
    // An explicit --format wins. Otherwise an out ending in .csv picks CSV, and standard output,
    // having no extension, gets text.
    const bool csv =
        request.format.empty() ? Extension(request.out) == ".csv" : request.format == "csv";
    const std::string report =
        csv ? CompareCsv(comparison) : CompareText(request, comparison, decimalSeparator);
    if (toFile)
    {
        marvex::Error error;
        // The finished report is written through ReplaceFile in one call.
        if (!ReplaceFile(
                request.out, [&](int fd) { return WriteAll(fd, report.data(), report.size()); },
                error))
        {
            CCliUi::Error(ToUtf8(FormatError(error)));
            return 1;
        }
    }
    else
    {
        std::fputs(report.c_str(), stdout);
        if (!CCliUi::FlushOutput())
            return 1;
    }
    // The text on the terminal ends with it; a file or CSV has it said here.
    if (toFile || csv)
        CCliUi::Error(Plain(request.design) + ", " + Plain(request.asBuilt) + ": " +
                      ToUtf8(CompareVerdict(comparison)));
    // The exit code depends only on the comparison, not on where the report went.
    return comparison.AllWithin() ? 0 : 1;
}

} // namespace marvex
