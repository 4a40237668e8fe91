#include "TableCommands.h"

#include "CliUi.h"
#include "instrument/LocalFiles.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "table/CellText.h"
#include "table/TableDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

namespace marvex
{
namespace
{

std::string Extension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool Open(CTableDoc& doc, const std::string& path)
{
    std::string error;
    if (doc.OnOpenDocument(path, error))
        return true;
    CCliUi::Error(path + ": " + error);
    return false;
}

// The texts of one row of a column set; headings for row -1.
std::vector<std::string> RowTexts(CTableDoc& doc, const ColumnSet& set, long long row,
                                  char16_t separator)
{
    std::vector<std::string> cells;
    for (unsigned c = 0; c < set.count; ++c)
    {
        const GridColumnDef& column = set.columns[c];
        if (row < 0)
        {
            cells.push_back(ToUtf8(LoadString(column.titleId)));
            continue;
        }
        std::u16string text;
        column.getText(doc, column.fieldId, text, kCellTextChars, separator);
        cells.push_back(ToUtf8(text));
    }
    return cells;
}

// RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

bool IsConvertTarget(const std::string& out)
{
    const std::string ext = Extension(out);
    return ext == ".txt" || ext == ".dat" || ext == ".csv";
}

int ShowTable(const std::string& path, bool editColumns, char16_t decimalSeparator)
{
    CTableDoc doc;
    if (!Open(doc, path))
        return 1;
    doc.m_bEditMode = editColumns ? 1 : 0;
    const ColumnSet set = editColumns ? EditColumns() : BrowseColumns();
    std::string out;
    for (const std::string& title : RowTexts(doc, set, -1, decimalSeparator))
        out += "\t" + title;
    out += "\n";
    std::fputs(out.c_str(), stdout);
    for (std::uint32_t row = 0; row < doc.GetRecordCount(); ++row)
    {
        doc.SelectRecord(row);
        out = std::to_string(std::uint64_t(row) + 1);
        for (const std::string& text : RowTexts(doc, set, row, decimalSeparator))
            out += "\t" + text;
        out += "\n";
        std::fputs(out.c_str(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ConvertTable(const std::string& in, const std::string& out)
{
    // Writing over the input would lose it, under whatever name it is reached.
    struct stat inStat
    {
    };
    struct stat outStat
    {
    };
    if (::stat(in.c_str(), &inStat) == 0 && ::stat(out.c_str(), &outStat) == 0 &&
        inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino)
    {
        CCliUi::Error(ToUtf8(FormatString(IDS_CONVERT_ONTO_INPUT, {FromUtf8(out)})));
        return 1;
    }
    CTableDoc doc;
    if (!Open(doc, in))
        return 1;
    std::string error;
    if (Extension(out) != ".csv")
    {
        if (doc.OnSaveDocument(out, error))
            return 0;
        CCliUi::Error(out + ": " + error);
        return 1;
    }
    const ColumnSet set = BrowseColumns();
    std::string csv;
    auto addRow = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            csv += (i ? "," : "") + CsvField(cells[i]);
        csv += "\r\n";
    };
    addRow(RowTexts(doc, set, -1, u'.'));
    for (std::uint32_t row = 0; row < doc.GetRecordCount(); ++row)
    {
        doc.SelectRecord(row);
        addRow(RowTexts(doc, set, row, u'.'));
    }
    if (WriteFileAtomically(out, csv, error))
        return 0;
    CCliUi::Error(out + ": " + error);
    return 1;
}

} // namespace marvex
