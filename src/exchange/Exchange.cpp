#include "Exchange.h"

#include "CsvPoints.h"
#include "GdalModule.h"
#include "LandXml.h"
#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"
#include "res/SystemError.h"
#include "table/TableDoc.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

bool WriteText(const fs::path& out, const std::string& text, PointsError& error)
{
    if (out == "-")
    {
        if (!WriteAll(STDOUT_FILENO, text.data(), text.size()))
        {
            error = {NamedPath(out, SystemErrorText(errno)), {}};
            return false;
        }
        return true;
    }
    Error failure;
    if (!ReplaceFile(out, [&](int fd) { return WriteAll(fd, text.data(), text.size()); }, failure))
    {
        error = {ToUtf8(FormatError(failure)), {}};
        return false;
    }
    return true;
}

// Text formats are read whole; a table of 65,535 points is a few megabytes.
constexpr std::uintmax_t kMaxTextInput = 256u << 20;

// in is a regular file: ImportPointsFile has looked.
bool ReadText(const fs::path& in, std::string& text, PointsError& error)
{
    std::error_code ec;
    if (fs::file_size(in, ec) > kMaxTextInput)
    {
        error = {NamedPath(in, FormatUtf8(IDS_PTS_INPUT_TOO_LARGE)), {}};
        return false;
    }
    std::ifstream file(in, std::ios::binary);
    std::ostringstream bytes;
    if (!(bytes << file.rdbuf()) && fs::file_size(in, ec) > 0)
    {
        error = {NamedPath(in, SystemErrorText(errno ? errno : EIO)), {}};
        return false;
    }
    text = bytes.str();
    return true;
}

bool IsTextFormat(const fs::path& in, std::string_view head)
{
    const auto format = PointFormatFromPath(in);
    if (format && (*format == PointFormat::Csv || *format == PointFormat::LandXml))
        return true;
    // No known extension: text without NUL bytes (or in UTF-16, which says
    // so by its byte order mark) is read as CSV or LandXML.
    const bool utf16 = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
    return !format && (utf16 || head.find('\0') == std::string_view::npos) && !head.empty() &&
           head.substr(0, 15).find("SQLite format") == std::string_view::npos;
}

} // namespace

PreparedExport PrepareExport(CTableDoc& doc, const ExportOptions& options)
{
    PreparedExport prepared;
    prepared.table = ExtractPoints(doc);
    if (options.format == PointFormat::Csv && prepared.table.measurements > 0)
        prepared.observationRows = CsvObservationRows(doc, options);
    return prepared;
}

bool ExportTable(CTableDoc& doc, const fs::path& out, const ExportOptions& options,
                 ExportReport& report, PointsError& error)
{
    return ExportPrepared(PrepareExport(doc, options), out, options, report, error);
}

bool ExportPrepared(const PreparedExport& prepared, const fs::path& out,
                    const ExportOptions& options, ExportReport& report, PointsError& error)
{
    error = {};
    const PointTable& table = prepared.table;
    report = {};
    report.noCoordinates = table.noCoordinates;
    const bool csv = options.format == PointFormat::Csv;
    if (table.points.empty() && !(csv && table.measurements > 0))
    {
        error.text = NamedPath(out, FormatUtf8(IDS_PTS_NOTHING_TO_EXPORT));
        return false;
    }
    if (NeedsCrs(options.format) && options.crs.empty())
    {
        error.text =
            NamedPath(out, FormatUtf8(IDS_PTS_EXPORT_NEEDS_CRS,
                                      {PointFormatName(options.format), options.names.crs}));
        return false;
    }
    // The text formats are made whole before a byte is written: a stop
    // asked for meanwhile is heard before the file is touched.
    auto stopped = [&] {
        if (!options.progress || options.progress(table.points.size(), table.points.size()))
            return false;
        error.text = NamedPath(out, FormatUtf8(IDS_PTS_CANCELLED));
        return true;
    };
    bool ok = false;
    if (csv)
    {
        const std::string text = CsvText(table, prepared.observationRows, options);
        ok = !stopped() && WriteText(out, text, error);
    }
    else if (options.format == PointFormat::LandXml)
    {
        const std::string text = gdal::LandXmlText(table, options, error);
        if (text.empty())
            error.text = NamedPath(out, error.text);
        ok = !text.empty() && !stopped() && WriteText(out, text, error);
    }
    else if (out == "-" && options.format != PointFormat::GeoJson)
        error.text =
            NamedPath(out, FormatUtf8(IDS_PTS_NOT_TO_STDOUT, {PointFormatName(options.format)}));
    else
        ok = gdal::WriteOgrPoints(table, out, options, error);
    if (!ok)
        return false;
    report.points = table.points.size();
    if (csv)
        report.observations = table.measurements;
    else
        report.measurements = table.measurements;
    return true;
}

bool ImportPointsFile(const fs::path& in, const ImportOptions& options, ImportResult& result,
                      PointsError& error)
{
    result = {};
    error = {};
    // A FIFO, a device or a socket would block the open below, or GDAL's,
    // for as long as no one writes to it; a folder is no list of points.
    // The status is taken without opening anything.
    {
        std::error_code ec;
        const auto status = fs::status(in, ec);
        if (status.type() == fs::file_type::not_found)
        {
            error.text = NamedPath(in, FormatUtf8(IDS_PTS_NO_SUCH_FILE));
            return false;
        }
        if (ec)
        {
            error.text = NamedPath(in, SystemErrorText(ec.value()));
            return false;
        }
        if (!fs::is_regular_file(status))
        {
            error.text = NamedPath(in, FormatUtf8(IDS_TARGET_NOT_REGULAR));
            return false;
        }
    }
    std::string head;
    {
        std::ifstream file(in, std::ios::binary);
        char buffer[512];
        file.read(buffer, sizeof buffer);
        head.assign(buffer, static_cast<std::size_t>(file.gcount()));
    }
    std::error_code ec;
    if (fs::exists(in, ec) && fs::is_regular_file(in, ec) && fs::file_size(in, ec) == 0)
    {
        error.text = NamedPath(in, FormatUtf8(IDS_PTS_EMPTY_FILE));
        return false;
    }
    bool ok = false;
    if (IsTextFormat(in, head))
    {
        std::string text;
        if (!ReadText(in, text, error))
            return false;
        PointsError reason;
        ok = LooksLikeLandXml(text) ? gdal::ParseLandXmlPoints(text, options, result, reason)
                                    : ParseCsvPoints(text, options, result, reason.text);
        // Neither keeps a CRS: the points are in the one the user names.
        // Only a CRS to read needs the module; the rest is arithmetic.
        if (ok)
            ok = options.sourceCrs.empty() ? PlaceWithoutSourceCrs(result, options, reason.text)
                                           : gdal::PlacePointsWithoutCrs(result, options, reason);
        if (!ok)
            error = {NamedPath(in, reason.text), reason.detail};
    }
    else
        ok = gdal::ReadOgrPoints(in, options, result, error);
    if (ok && result.points.empty())
    {
        error.text = NamedPath(in, FormatUtf8(IDS_PTS_NO_POINT_READ));
        return false;
    }
    return ok;
}

} // namespace marvex
