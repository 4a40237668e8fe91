#include "OgrPoints.h"

#include "CsvPoints.h"
#include "res/StringTable.h"
#include "res/SystemError.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <unordered_map>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// GDAL reports through CPLError: its words are kept for our messages and
// nothing reaches the terminal. Numbers are written and read in the C locale
// on this thread, whatever the user's locale says (most drivers format with
// their own C-locale helpers, but not every path through PROJ and the
// libraries below is known to).
class CGdalScope
{
public:
    CGdalScope()
    {
        static std::once_flag registered;
        std::call_once(registered, [] { GDALAllRegister(); });
        CPLPushErrorHandlerEx(&CGdalScope::Collect, this);
        CPLErrorReset();
        if (locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr))))
        {
            m_cNumbers = newlocale(LC_NUMERIC_MASK, "C", base);
            if (m_cNumbers)
                m_previous = uselocale(m_cNumbers);
            else
                freelocale(base);
        }
    }
    ~CGdalScope()
    {
        for (const auto& key : m_options)
            CPLSetThreadLocalConfigOption(key.c_str(), nullptr);
        CPLPopErrorHandler();
        if (m_cNumbers)
        {
            uselocale(m_previous);
            freelocale(m_cNumbers);
        }
    }
    CGdalScope(const CGdalScope&) = delete;
    CGdalScope& operator=(const CGdalScope&) = delete;

    // A GDAL setting for this thread while the scope lasts.
    void SetOption(const char* key, const char* value)
    {
        CPLSetThreadLocalConfigOption(key, value);
        m_options.emplace_back(key);
    }
    bool Failed() const { return m_failed; }
    // Our reason for a failure GDAL has just reported, as it is; GDAL's own
    // words are kept as the failure's detail. A reason that is cited ends
    // the work, so the detail kept is that of the failure told.
    std::string Cite(std::string reason)
    {
        m_cited = m_message.empty() ? std::string() : "GDAL: " + m_message;
        return reason;
    }
    const std::string& Cited() const { return m_cited; }

private:
    static void CPL_STDCALL Collect(CPLErr type, CPLErrorNum, const char* message)
    {
        auto* self = static_cast<CGdalScope*>(CPLGetErrorHandlerUserData());
        if (self && type >= CE_Failure)
        {
            self->m_failed = true;
            if (message)
                self->m_message = message;
        }
    }

    bool m_failed = false;
    std::string m_message;
    std::string m_cited;
    std::vector<std::string> m_options;
    locale_t m_cNumbers = nullptr;
    locale_t m_previous = nullptr;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name in a list of them.
std::string Quoted(const std::string& text)
{
    return FormatUtf8(IDS_PTS_QUOTED, {text});
}

const char* DriverName(PointFormat format)
{
    switch (format)
    {
    case PointFormat::Dxf: return "DXF";
    case PointFormat::GeoPackage: return "GPKG";
    case PointFormat::Shapefile: return "ESRI Shapefile";
    case PointFormat::GeoJson: return "GeoJSON";
    case PointFormat::Kml: return "KML";
    default: return nullptr;
    }
}

// EPSG:NNNN, a PROJ string or WKT; never a file or a URL, which
// SetFromUserInput would otherwise read.
// input: how the front end names where the text came from.
bool ParseCrs(const std::string& text, const std::string& input, OGRSpatialReference& srs,
              CGdalScope& gdal, std::string& reason)
{
    if (srs.SetFromUserInput(text.c_str(),
                             OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
        OGRERR_NONE)
    {
        reason = gdal.Cite(FormatUtf8(IDS_PTS_UNKNOWN_CRS, {text, input}));
        return false;
    }
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

std::string CrsName(const OGRSpatialReference& srs)
{
    const char* name = srs.GetName();
    return name && *name ? name : "?";
}

// A Shapefile is its .shp and the files beside it of the same name.
constexpr const char* kShapeSidecars[] = {".shp", ".shx", ".dbf", ".prj", ".cpg",
                                          ".qix", ".sbn", ".sbx", ".qpj"};

fs::path WithExtension(const fs::path& path, const std::string& ext)
{
    fs::path result = path;
    result.replace_extension(ext);
    return result;
}

// The files a write may have produced under a temporary name.
std::vector<fs::path> OutputFiles(const fs::path& tmp, PointFormat format)
{
    std::vector<fs::path> files;
    if (format == PointFormat::Shapefile)
    {
        for (const char* ext : kShapeSidecars)
            files.push_back(WithExtension(tmp, ext));
        return files;
    }
    files.push_back(tmp);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        files.emplace_back(tmp.string() + suffix);
    return files;
}

void RemoveAll(const std::vector<fs::path>& files)
{
    std::error_code ignored;
    for (const fs::path& file : files)
        fs::remove(file, ignored);
}

// A folder of GDAL's in-memory file system, gone with this object.
class CMemoryFolder
{
public:
    CMemoryFolder()
    {
        std::random_device random;
        char name[64];
        std::snprintf(name, sizeof name, "/vsimem/marvex-%08x%08x", random(), random());
        m_folder = name;
        VSIMkdir(m_folder.c_str(), 0700);
    }
    ~CMemoryFolder() { VSIRmdirRecursive(m_folder.c_str()); }
    CMemoryFolder(const CMemoryFolder&) = delete;
    CMemoryFolder& operator=(const CMemoryFolder&) = delete;

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // Writes the in-memory file to disk; false with errno set when it fails.
    static bool Save(const std::string& memoryFile, const fs::path& file)
    {
        std::FILE* stream = std::fopen(file.c_str(), "wb");
        if (!stream)
            return false;
        const bool written = Copy(memoryFile, stream);
        const int writeError = errno;
        if (std::fclose(stream) != 0 || !written)
        {
            if (!written)
                errno = writeError;
            return false;
        }
        return true;
    }

    // Writes the in-memory file to an open stream and flushes it; false
    // with errno set when it fails.
    static bool Copy(const std::string& memoryFile, std::FILE* stream)
    {
        vsi_l_offset length = 0;
        const GByte* data = VSIGetMemFileBuffer(memoryFile.c_str(), &length, FALSE);
        if (!data)
        {
            errno = EIO;
            return false;
        }
        return std::fwrite(data, 1, length, stream) == length && std::fflush(stream) == 0;
    }

private:
    std::string m_folder;
};

// A name beside out that no one else uses, with the extension the driver
// expects. It does not repeat out's name: a long one would take the
// temporary name past the file system's limit. False, with the reason, when
// the folder cannot tell whether a name is free.
bool TemporaryBeside(const fs::path& out, const std::string& ext, PointFormat format,
                     fs::path& tmp, std::string& reason)
{
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        char name[48];
        std::snprintf(name, sizeof name, ".~marvex-%08x%08x", random(), random());
        tmp = out.parent_path() / (name + ext);
        bool taken = false;
        for (const fs::path& file : OutputFiles(tmp, format))
        {
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(file, ec);
            if (status.type() == fs::file_type::not_found)
                continue;
            if (ec)
            {
                reason = FormatUtf8(IDS_PTS_NO_TEMPORARY_FILE, {SystemErrorText(ec.value())});
                return false;
            }
            taken = true;
        }
        if (!taken)
            return true;
    }
    reason = FormatUtf8(IDS_PTS_NO_TEMPORARY_FILE, {FormatUtf8(IDS_PTS_ALL_NAMES_TAKEN)});
    return false;
}

// A label's text for GDAL's DXF writer, whose drawing declares Windows-1251
// ($DWGCODEPAGE ANSI_1251), the code page of Russian CAD. The writer puts a
// character below 256 into the file as that byte and writes any other as a
// \U+xxxx escape (in small letters, which some readers cannot decode): a
// character of the code page is handed to it as the character of its byte,
// so that the byte lands in the file. What the code page lacks goes as an
// escape, or as "?" where the writer would put a byte of another meaning.
// Control characters would break a DXF line and mean nothing in a label.
class CLabelText
{
public:
    CLabelText() : m_toCp1251(iconv_open("CP1251", "UTF-8")) {}
    ~CLabelText()
    {
        if (m_toCp1251 != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_toCp1251);
    }
    CLabelText(const CLabelText&) = delete;
    CLabelText& operator=(const CLabelText&) = delete;

    std::string operator()(const std::string& utf8) const
    {
        std::string text;
        for (std::size_t at = 0; at < utf8.size();)
        {
            const auto lead = static_cast<unsigned char>(utf8[at]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string one = utf8.substr(at, length);
            at += length;
            if (lead < 0x20 || lead == 0x7f)
                text += '?';
            else if (lead == '\\' || lead == '"')
                text += std::string("\\") + static_cast<char>(lead); // escapes of the style string
            else if (lead < 0x80)
                text += one;
            else if (const int byte = Cp1251(one); byte >= 0x80)
            {
                text += static_cast<char>(0xC0 | (byte >> 6));
                text += static_cast<char>(0x80 | (byte & 0x3F));
            }
            else if (lead >= 0xC4 && one.size() == length)
                text += one; // beyond Latin-1: the writer escapes it
            else
                text += '?';
        }
        return text;
    }

private:
    // The Windows-1251 byte of one UTF-8 character, or -1.
    int Cp1251(const std::string& one) const
    {
        if (m_toCp1251 == reinterpret_cast<iconv_t>(-1))
            return -1;
        char in[4];
        const std::size_t length = std::min(one.size(), sizeof in);
        std::memcpy(in, one.data(), length);
        char out[4];
        char* from = in;
        char* to = out;
        std::size_t left = length;
        std::size_t room = sizeof out;
        iconv(m_toCp1251, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_toCp1251, &from, &left, &to, &room) == static_cast<std::size_t>(-1) ||
            left != 0 || to - out != 1)
            return -1;
        return static_cast<unsigned char>(out[0]);
    }

    iconv_t m_toCp1251;
};

// How often the progress is told, in points or features.
constexpr std::size_t kProgressStep = 1024;

// Tells the progress every kProgressStep items; false when the user stopped.
bool Going(const PointsProgress& progress, std::size_t done, std::size_t total)
{
    return !progress || done % kProgressStep != 0 || progress(done, total);
}

// The reason of a stop, which the callers tell from the others.
std::string Cancelled()
{
    return FormatUtf8(IDS_PTS_CANCELLED);
}

// A number for a style string, "." whatever the locale.
std::string StyleNumber(double value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("1");
}

// The header variables a DXF export sets: metres as the drawing units and
// the metric system. GDAL's header template says inches, and a CAD program
// inserting the drawing into a metric one scales it by 25.4. The code page
// is Windows-1251 (see CLabelText).
struct HeaderVariable
{
    const char* name;
    const char* code;
    const char* value;
};
constexpr HeaderVariable kDxfHeader[] = {
    {"$DWGCODEPAGE", "3", "ANSI_1251"}, {"$INSUNITS", "70", "6"}, {"$MEASUREMENT", "70", "1"}};

std::string Trimmed(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

// GDAL's own DXF header template with kDxfHeader's values, written to
// memoryFile for the driver's HEADER option; false with the reason.
bool CadHeader(const std::string& memoryFile, std::string& reason)
{
    const char* found = CPLFindFile("gdal", "header.dxf");
    GByte* data = nullptr;
    vsi_l_offset size = 0;
    if (!found || !VSIIngestFile(nullptr, found, &data, &size, 16 << 20))
    {
        reason = FormatUtf8(IDS_PTS_DXF_HEADER_MISSING);
        return false;
    }
    std::vector<std::string> lines;
    {
        const std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        VSIFree(data);
        for (std::size_t at = 0; at < text.size();)
        {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
            at = end + 1;
        }
    }
    // Group code and value, line by line; the variables of the HEADER
    // section are set where they stand, or added at its end.
    std::string out;
    bool header = false;
    bool set[std::size(kDxfHeader)] = {};
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        const std::string code = Trimmed(lines[i]);
        const std::string value = Trimmed(lines[i + 1]);
        if (code == "2" && value == "HEADER")
            header = true;
        if (header && code == "0" && value == "ENDSEC")
        {
            for (std::size_t v = 0; v < std::size(kDxfHeader); ++v)
                if (!set[v])
                {
                    out += std::string("  9\n") + kDxfHeader[v].name + "\n " + kDxfHeader[v].code +
                           "\n" + kDxfHeader[v].value + "\n";
                    set[v] = true;
                }
            header = false;
        }
        out += lines[i] + "\n" + lines[i + 1] + "\n";
        if (!header || code != "9")
            continue;
        for (std::size_t v = 0; v < std::size(kDxfHeader); ++v)
            if (value == kDxfHeader[v].name && i + 3 < lines.size() &&
                Trimmed(lines[i + 2]) == kDxfHeader[v].code)
            {
                out += lines[i + 2] + "\n" + kDxfHeader[v].value + "\n";
                set[v] = true;
                i += 2;
            }
    }
    if (std::find(std::begin(set), std::end(set), false) != std::end(set))
    {
        reason = FormatUtf8(IDS_PTS_DXF_HEADER_NO_SECTION, {found});
        return false;
    }
    VSILFILE* file = VSIFOpenL(memoryFile.c_str(), "wb");
    const bool written = file && VSIFWriteL(out.data(), 1, out.size(), file) == out.size();
    if (file)
        VSIFCloseL(file);
    if (!written)
        reason = FormatUtf8(IDS_PTS_DXF_HEADER_NOT_WRITTEN);
    return written;
}

struct FieldWidths
{
    int name = 1;
    int code = 5;
    int note = 1;
};

bool CreateFields(OGRLayer& layer, PointFormat format, const PointTable& table)
{
    // A Shapefile's text columns have a fixed width in bytes; the others
    // keep texts of any length.
    FieldWidths widths;
    if (format == PointFormat::Shapefile)
        for (const SurveyPoint& p : table.points)
        {
            widths.name = std::max<int>(widths.name, static_cast<int>(p.name.size()));
            widths.code = std::max<int>(widths.code, static_cast<int>(p.code.size()));
            widths.note = std::max<int>(widths.note, static_cast<int>(p.note.size()));
        }
    const bool fixed = format == PointFormat::Shapefile;
    auto text = [&](const char* name, int width) {
        OGRFieldDefn field(name, OFTString);
        if (fixed)
            field.SetWidth(std::min(width, 254));
        return layer.CreateField(&field) == OGRERR_NONE;
    };
    OGRFieldDefn h("h", OFTReal);
    if (fixed)
    {
        // Whole millimetres of any length the table holds: 2147483.647.
        h.SetWidth(13);
        h.SetPrecision(3);
    }
    return text("name", widths.name) && text("code", widths.code) &&
           text("note", widths.note) && layer.CreateField(&h) == OGRERR_NONE;
}

} // namespace

bool WriteOgrPoints(const PointTable& table, const std::filesystem::path& out,
                    const ExportOptions& options, PointsError& error)
{
    CGdalScope gdal;
    const bool toStdout = out == "-";
    const std::string shown = toStdout ? FormatUtf8(IDS_PTS_STDOUT) : out.string();
    const std::string formatName = PointFormatName(options.format);
    auto named = [&](const std::string& why, std::string detail) {
        error = {FormatUtf8(IDS_PTS_NAMED, {shown, why}), std::move(detail)};
        return false;
    };
    auto fail = [&](const std::string& why) { return named(why, gdal.Cited()); };

    const char* driverName = DriverName(options.format);
    if (!driverName)
        return fail(FormatUtf8(IDS_PTS_NOT_THROUGH_GDAL, {formatName}));
    if (NeedsCrs(options.format) && options.crs.empty())
        return fail(FormatUtf8(IDS_PTS_OGR_NEEDS_CRS, {formatName, options.names.crs}));
    if (toStdout && options.format != PointFormat::GeoJson)
        return fail(FormatUtf8(IDS_PTS_NOT_TO_STDOUT, {formatName}));
    if (options.format == PointFormat::Dxf &&
        !(std::isfinite(options.textHeight) && options.textHeight > 0))
        return fail(FormatUtf8(IDS_PTS_TEXT_HEIGHT, {options.names.textHeight}));
    if (!toStdout && options.format == PointFormat::Shapefile &&
        Lower(out.extension().string()) != ".shp")
        return fail(FormatUtf8(IDS_PTS_SHP_EXTENSION));

    OGRSpatialReference srs;
    std::string reason;
    const bool haveCrs = !options.crs.empty();
    if (haveCrs && !ParseCrs(options.crs, options.names.crs, srs, gdal, reason))
        return fail(reason);
    // The table's X and Y are metres: a CRS in degrees would misplace them.
    if (haveCrs && srs.IsGeographic())
        return fail(FormatUtf8(IDS_PTS_TABLE_CRS_IN_DEGREES, {options.crs}));

    OGRSpatialReference wgs84;
    std::unique_ptr<OGRCoordinateTransformation> toWgs84;
    if (NeedsCrs(options.format))
    {
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        toWgs84.reset(OGRCreateCoordinateTransformation(&srs, &wgs84));
        if (!toWgs84)
            return fail(gdal.Cite(FormatUtf8(IDS_PTS_NO_TRANSFORM_TO_WGS84, {options.crs})));
    }

    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (!driver)
        return fail(FormatUtf8(IDS_PTS_NO_DRIVER, {driverName}));

    fs::path tmp;
    std::string target;
    if (!toStdout)
    {
        fs::path folder = out.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code ec;
        if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
            return fail(FormatUtf8(IDS_PTS_NOT_A_FOLDER, {folder.string()}));
        if (!fs::is_directory(folder, ec))
            return fail(FormatUtf8(IDS_PTS_NO_FOLDER, {folder.string()}));
        std::string ext = out.extension().string();
        if (options.format == PointFormat::Shapefile)
            ext = ".shp";
        if (!TemporaryBeside(out, ext, options.format, tmp, reason))
            return fail(reason);
        target = tmp.string();
    }
    // The DXF driver seeks its file after nearly every value it writes, a
    // system call each on disk: it writes to memory, and the file is written
    // in one go after.
    // Standard output gets the document only once it is whole: a failure
    // half-way must not leave a valid-looking collection cut short there.
    const bool dxf = options.format == PointFormat::Dxf;
    CMemoryFolder memory;
    if (toStdout)
        target = memory.Path("points.geojson");
    else if (dxf)
        target = memory.Path(tmp.filename().string());
    const std::vector<fs::path> produced =
        toStdout ? std::vector<fs::path>{} : OutputFiles(tmp, options.format);

    // Written under a temporary name and renamed at the end, so that a
    // failure leaves nothing at out. GDAL's words name the temporary file,
    // which the user never sees: they are told of out.
    auto abandon = [&](std::string why) {
        RemoveAll(produced);
        const std::string temporary = tmp.string();
        std::string detail = gdal.Cited();
        for (std::string* text : {&why, &detail})
            for (std::size_t at = 0;
                 !temporary.empty() && (at = text->find(temporary, at)) != std::string::npos;
                 at += shown.size())
                text->replace(at, temporary.size(), shown);
        return named(why, std::move(detail));
    };

    std::vector<std::string> datasetOptions;
    std::vector<std::string> layerOptions;
    switch (options.format)
    {
    case PointFormat::Shapefile: layerOptions = {"ENCODING=UTF-8"}; break;
    case PointFormat::GeoJson:
        // 1e-9 degree is 0.1 mm on the ground: the table's millimetres survive.
        layerOptions = {"RFC7946=YES", "COORDINATE_PRECISION=9", "SIGNIFICANT_FIGURES=15",
                        "WRITE_NAME=NO"};
        break;
    case PointFormat::Kml: datasetOptions = {"NameField=name", "DescriptionField=note"}; break;
    case PointFormat::Dxf:
    {
        const std::string header = memory.Path("header.dxf");
        if (!CadHeader(header, reason))
            return fail(reason);
        datasetOptions = {"HEADER=" + header};
        break;
    }
    default: break;
    }
    auto asList = [](const std::vector<std::string>& list) {
        CPLStringList result;
        for (const std::string& item : list)
            result.AddString(item.c_str());
        return result;
    };
    const CPLStringList dsList = asList(datasetOptions);
    const CPLStringList layerList = asList(layerOptions);

    GDALDatasetUniquePtr ds(driver->Create(target.c_str(), 0, 0, 0, GDT_Unknown, dsList.List()));
    if (!ds)
        return abandon(gdal.Cite(FormatUtf8(IDS_PTS_FILE_NOT_CREATED)));

    const std::string layerName = toStdout ? std::string("points") : out.stem().string();
    OGRSpatialReference* layerSrs = nullptr;
    // Without a CRS, a GeoPackage would record "undefined geographic": its
    // readers would take the metres for degrees.
    OGRSpatialReference undefinedCartesian;
    undefinedCartesian.SetLocalCS("Undefined cartesian SRS");
    if (NeedsCrs(options.format))
        layerSrs = &wgs84;
    else if (haveCrs && !dxf)
        layerSrs = &srs;
    else if (options.format == PointFormat::GeoPackage)
        layerSrs = &undefinedCartesian;
    OGRLayer* layer = ds->CreateLayer(layerName.c_str(), layerSrs, dxf ? wkbUnknown : wkbPoint25D,
                                      const_cast<char**>(layerList.List()));
    if (!layer || (!dxf && !CreateFields(*layer, options.format, table)))
        return abandon(gdal.Cite(FormatUtf8(IDS_PTS_LAYER_NOT_CREATED)));

    // A GeoPackage writes each feature in its own transaction otherwise.
    const bool transaction = options.format == PointFormat::GeoPackage;
    if (transaction && ds->StartTransaction() != OGRERR_NONE)
        return abandon(gdal.Cite(FormatUtf8(IDS_PTS_FILE_NOT_WRITTEN)));

    // Layers with a fixed dimension (GeoPackage, Shapefile) get Z 0 for a
    // point without H, whose h field stays NULL; the others get a 2D point,
    // so that no elevation is made up.
    const bool alwaysZ = !dxf && !NeedsCrs(options.format);
    const CLabelText labelText;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    const std::size_t total = table.points.size();
    for (std::size_t i = 0; i < total; ++i)
    {
        const SurveyPoint& p = table.points[i];
        if (!Going(options.progress, i, total))
            return abandon(Cancelled());
        double e = Easting(p, options.axes);
        double n = Northing(p, options.axes);
        double z = p.h ? *p.h / 1000.0 : 0.0;
        if (toWgs84)
        {
            int ok = 0;
            if (!toWgs84->Transform(1, &e, &n, p.h ? &z : nullptr, nullptr, &ok) || !ok ||
                !std::isfinite(e) || !std::isfinite(n))
                return abandon(gdal.Cite(
                    FormatUtf8(IDS_PTS_POINT_NOT_TO_WGS84, {p.name, p.source, options.crs})));
        }
        OGRPoint geometry = p.h || alwaysZ ? OGRPoint(e, n, z) : OGRPoint(e, n);

        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(defn));
        feature->SetGeometry(&geometry);
        if (dxf)
        {
            // One CAD layer per type code.
            const std::string cadLayer = p.code.empty() ? std::string("0") : p.code;
            feature->SetField("Layer", cadLayer.c_str());
            if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
                return abandon(gdal.Cite(FormatUtf8(IDS_PTS_POINT_NOT_WRITTEN, {p.name})));
            // The name sits on the point, anchored at its lower left, so
            // that a reader pairs the two without doubt; the elevation
            // hangs below it, a fifth of the text's height apart, on a
            // layer of its own that a CAD user can turn off.
            auto writeLabel = [&](const std::string& text, const std::string& labelLayer,
                                  const OGRPoint& at, int anchor) {
                OGRFeatureUniquePtr label(OGRFeature::CreateFeature(defn));
                label->SetGeometry(&at);
                label->SetField("Layer", labelLayer.c_str());
                const std::string style = "LABEL(f:\"Arial\",t:\"" + labelText(text) + "\",s:" +
                                          StyleNumber(options.textHeight) +
                                          "g,p:" + std::to_string(anchor) + ")";
                label->SetStyleString(style.c_str());
                return layer->CreateFeature(label.get()) == OGRERR_NONE;
            };
            if (!p.name.empty() && !writeLabel(p.name, cadLayer, geometry, 1))
                return abandon(gdal.Cite(FormatUtf8(IDS_PTS_LABEL_NOT_WRITTEN, {p.name})));
            if (!p.h || !options.heightLabels)
                continue;
            OGRPoint below(geometry);
            below.setY(n - options.textHeight / 5);
            if (!writeLabel(MetresText(*p.h), kHeightLayer, below, 7))
                return abandon(gdal.Cite(FormatUtf8(IDS_PTS_HEIGHT_LABEL_NOT_WRITTEN, {p.name})));
            continue;
        }
        feature->SetField("name", p.name.c_str());
        feature->SetField("code", p.code.c_str());
        feature->SetField("note", p.note.c_str());
        if (p.h)
            feature->SetField("h", *p.h / 1000.0);
        else
            feature->SetFieldNull(feature->GetFieldIndex("h"));
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
            return abandon(gdal.Cite(FormatUtf8(IDS_PTS_POINT_NOT_WRITTEN, {p.name})));
    }
    if (transaction && ds->CommitTransaction() != OGRERR_NONE)
        return abandon(gdal.Cite(FormatUtf8(IDS_PTS_FILE_NOT_WRITTEN)));
    if (options.progress && !options.progress(total, total))
        return abandon(Cancelled());
    // Closing flushes; its failures come through the handler.
    ds.reset();
    if (gdal.Failed())
        return abandon(gdal.Cite(FormatUtf8(IDS_PTS_FILE_INCOMPLETE)));
    if (toStdout)
    {
        if (!memory.Copy(target, stdout))
            return fail(FormatUtf8(IDS_PTS_NOT_WRITTEN, {SystemErrorText(errno)}));
        return true;
    }
    if (dxf && !memory.Save(target, tmp))
        return abandon(FormatUtf8(IDS_PTS_FILE_WRITE_FAILED, {SystemErrorText(errno)}));

    std::error_code ec;
    if (options.format != PointFormat::Shapefile)
    {
        fs::rename(tmp, out, ec);
        if (ec)
            return abandon(FormatUtf8(IDS_PTS_FILE_NOT_REPLACED, {SystemErrorText(ec.value())}));
        RemoveAll({produced.begin() + 1, produced.end()});
        return true;
    }

    // A Shapefile is replaced whole: the old files of its name that this
    // write did not produce go too. The .shp moves last.
    const std::string ext = out.extension().string();
    const bool upper = ext != Lower(ext);
    auto sidecar = [&](const char* suffix, bool upperCase) {
        std::string s = suffix;
        if (upperCase)
            std::transform(s.begin(), s.end(), s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return WithExtension(out, s);
    };
    for (const char* suffix : kShapeSidecars)
    {
        if (std::strcmp(suffix, ".shp") == 0)
            continue;
        const fs::path from = WithExtension(tmp, suffix);
        std::error_code ignored;
        if (fs::exists(from, ignored))
        {
            fs::rename(from, sidecar(suffix, upper), ec);
            if (ec)
                return abandon(
                    FormatUtf8(IDS_PTS_FILE_NOT_REPLACED, {SystemErrorText(ec.value())}));
        }
        else
        {
            fs::remove(sidecar(suffix, false), ignored);
            fs::remove(sidecar(suffix, true), ignored);
        }
    }
    fs::rename(tmp, out, ec);
    if (ec)
        return abandon(FormatUtf8(IDS_PTS_FILE_NOT_REPLACED, {SystemErrorText(ec.value())}));
    return true;
}

namespace
{

// The DXF version; from AutoCAD 2007 (AC1021) on, texts are UTF-8 whatever
// $DWGCODEPAGE says, which this GDAL does not know by itself.
bool DxfIsUtf8(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t at = head.find("$ACADVER");
    if (at == std::string::npos)
        return false;
    const std::size_t version = head.find("AC", at + 8);
    if (version == std::string::npos || version > at + 64)
        return false;
    return head.compare(version, 6, "AC1021") >= 0;
}

int FindField(OGRFeatureDefn& defn, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        for (int i = 0; i < defn.GetFieldCount(); ++i)
            if (EQUAL(defn.GetFieldDefn(i)->GetNameRef(), name))
                return i;
    return -1;
}

std::string FieldText(OGRFeature& feature, int field)
{
    if (field < 0 || !feature.IsFieldSetAndNotNull(field))
        return {};
    return feature.GetFieldAsString(field);
}

std::string GeometryName(const OGRGeometry& geometry)
{
    return geometry.getGeometryName();
}

// The one point of a feature: a point, or a multipoint of one; the reason
// says why not.
const OGRPoint* OnePoint(const OGRGeometry* geometry, std::string& reason)
{
    if (!geometry)
    {
        reason = FormatUtf8(IDS_PTS_NO_GEOMETRY);
        return nullptr;
    }
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    if (type == wkbMultiPoint)
    {
        const auto* many = geometry->toMultiPoint();
        if (many->getNumGeometries() == 1)
            return OnePoint(many->getGeometryRef(0), reason);
        reason = FormatUtf8(IDS_PTS_MULTIPOINT,
                            {static_cast<unsigned long long>(many->getNumGeometries())});
        return nullptr;
    }
    if (type != wkbPoint)
    {
        reason = FormatUtf8(IDS_PTS_NOT_A_POINT, {GeometryName(*geometry)});
        return nullptr;
    }
    if (geometry->IsEmpty())
    {
        reason = FormatUtf8(IDS_PTS_POINT_EMPTY);
        return nullptr;
    }
    return geometry->toPoint();
}

// A point read before its name is known (DXF labels are matched later).
struct ReadPoint
{
    SurveyPoint point;
    double x = 0; // as in the file, for the labels
    double y = 0;
    bool named = false;
};

// Coordinates of a point in the table; false, with the problem recorded,
// when they cannot be.
bool PlacePoint(ReadPoint& read, const OGRPoint& geometry, OGRCoordinateTransformation* transform,
                std::optional<double> h, bool zFromGeometry, const ImportOptions& options,
                std::vector<RowProblem>& problems)
{
    const std::size_t where = read.point.source;
    double x = geometry.getX();
    double y = geometry.getY();
    double z = geometry.getZ();
    read.x = x;
    read.y = y;
    if (transform)
    {
        int ok = 0;
        if (!transform->Transform(1, &x, &y, &z, nullptr, &ok) || !ok)
        {
            problems.push_back({where, FormatUtf8(IDS_PTS_POINT_NOT_TRANSFORMED, {options.crs})});
            return false;
        }
    }
    std::string reason;
    if (!SetEastingNorthing(read.point, x, y, options.axes, reason))
    {
        problems.push_back({where, reason});
        return false;
    }
    if (!h && zFromGeometry && geometry.Is3D())
        h = z;
    if (h)
    {
        std::int32_t mm = 0;
        if (!MetresToMillimetres(*h, mm))
        {
            problems.push_back({where, FormatUtf8(std::isfinite(*h) ? IDS_PTS_HEIGHT_BEYOND_FILE
                                                                    : IDS_PTS_HEIGHT_NOT_NUMBER)});
            return false;
        }
        read.point.h = mm;
    }
    return true;
}

// A DXF text, attribute or label, that may name a point.
struct Label
{
    double x = 0;
    double y = 0;
    double height = 0;
    std::string text;
};

// Text height from an OGR style string: "LABEL(...,s:0.5g,...)".
double LabelHeight(const char* style)
{
    if (!style)
        return 0;
    const char* s = std::strstr(style, ",s:");
    if (!s)
        s = std::strstr(style, "(s:");
    if (!s)
        return 0;
    s += 3;
    double value = 0;
    const auto [end, ec] = std::from_chars(s, s + std::strlen(s), value);
    return ec == std::errc() && std::isfinite(value) && value > 0 ? value : 0;
}

// How likely a text is to name a point, best first: a word; a whole number
// (point numbers); a number with a fraction, which is an elevation written
// beside the point far more often than a name ("5.00").
int LabelRank(const std::string& text)
{
    std::size_t at = text.find_first_not_of(' ');
    const std::size_t end = text.find_last_not_of(' ') + 1;
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < end && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - from;
    };
    std::size_t count = digits();
    bool fraction = false;
    if (at < end && (text[at] == '.' || text[at] == ','))
    {
        ++at;
        fraction = true;
        count += digits();
    }
    if (at != end || count == 0)
        return 0;
    return fraction ? 2 : 1;
}

// A label names the point it is nearest to, when it lies within its reach:
// 5 drawing units, or 4 text heights for large lettering (a label is set
// beside its point, about a text height away). Words are paired first, then
// whole numbers, then numbers with a fraction, so that an elevation written
// beside a point does not take the place of its name. In each round pairs
// are taken nearest first, each label and each point once, so that one label
// never names two points and a crowded plan still pairs each point with its
// own label. Returns the points whose pairing was a guess: more than one
// label within reach, or a label within reach of more than one point. A
// label set right on one point (as our export sets them) is that point's
// alone.
std::vector<std::size_t> NameFromLabels(std::vector<ReadPoint>& points,
                                        const std::vector<Label>& labels)
{
    constexpr double kReach = 5.0;
    constexpr double kHeights = 4.0;
    // Within a millimetre: on the point.
    constexpr double kOn2 = 1e-6;
    if (labels.empty() || points.empty())
        return {};
    double cell = kReach;
    for (const Label& label : labels)
        cell = std::max(cell, kHeights * label.height);
    auto key = [cell](double x, double y) {
        const auto cx = static_cast<std::int64_t>(std::floor(x / cell));
        const auto cy = static_cast<std::int64_t>(std::floor(y / cell));
        return std::pair<std::int64_t, std::int64_t>(cx, cy);
    };
    struct KeyHash
    {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const
        {
            return std::hash<std::int64_t>()(k.first * 1000003 ^ k.second);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>, KeyHash>
        grid;
    // Far beyond any survey: the cells would overflow.
    constexpr double kFar = 1e12;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (std::fabs(labels[i].x) < kFar && std::fabs(labels[i].y) < kFar)
            grid[key(labels[i].x, labels[i].y)].push_back(i);

    struct Pair
    {
        int rank;
        double d2;
        std::size_t point;
        std::size_t label;
    };
    std::vector<int> ranks(labels.size());
    for (std::size_t l = 0; l < labels.size(); ++l)
        ranks[l] = LabelRank(labels[l].text);
    std::vector<Pair> pairs;
    for (std::size_t p = 0; p < points.size(); ++p)
    {
        const ReadPoint& point = points[p];
        if (point.named || !(std::fabs(point.x) < kFar && std::fabs(point.y) < kFar))
            continue;
        const auto [cx, cy] = key(point.x, point.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
            {
                const auto found = grid.find({cx + dx, cy + dy});
                if (found == grid.end())
                    continue;
                for (const std::size_t l : found->second)
                {
                    const Label& label = labels[l];
                    const double reach = std::max(kReach, kHeights * label.height);
                    const double d2 = (label.x - point.x) * (label.x - point.x) +
                                      (label.y - point.y) * (label.y - point.y);
                    if (d2 <= reach * reach)
                        pairs.push_back({ranks[l], d2, p, l});
                }
            }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.d2 != b.d2)
            return a.d2 < b.d2;
        return a.point != b.point ? a.point < b.point : a.label < b.label;
    });

    std::vector<bool> doubtful(points.size(), false);
    std::vector<unsigned> pointOn(points.size()), labelOn(labels.size());
    std::vector<unsigned> pointCandidates(points.size()), labelCandidates(labels.size());
    std::vector<bool> used(labels.size(), false);
    std::vector<Pair> round;
    for (auto first = pairs.begin(); first != pairs.end();)
    {
        const auto last = std::find_if(first, pairs.end(),
                                       [&](const Pair& pair) { return pair.rank != first->rank; });
        // The points still without a name take part in this round.
        round.clear();
        for (auto it = first; it != last; ++it)
            if (!points[it->point].named)
                round.push_back(*it);
        first = last;
        for (const Pair& pair : round)
        {
            pointOn[pair.point] = pointCandidates[pair.point] = 0;
            labelOn[pair.label] = labelCandidates[pair.label] = 0;
        }
        for (const Pair& pair : round)
            if (pair.d2 <= kOn2)
            {
                ++pointOn[pair.point];
                ++labelOn[pair.label];
            }
        // A label right on one point, or a point with one label right on it,
        // is no one else's to take.
        auto candidate = [&](const Pair& pair) {
            return pair.d2 <= kOn2 || (labelOn[pair.label] != 1 && pointOn[pair.point] != 1);
        };
        for (const Pair& pair : round)
            if (candidate(pair))
            {
                ++pointCandidates[pair.point];
                ++labelCandidates[pair.label];
            }
        for (const Pair& pair : round)
        {
            if (!candidate(pair))
                continue;
            if (pointCandidates[pair.point] > 1 || labelCandidates[pair.label] > 1)
                doubtful[pair.point] = true;
            ReadPoint& point = points[pair.point];
            if (point.named || used[pair.label])
                continue;
            point.point.name = labels[pair.label].text;
            point.named = true;
            used[pair.label] = true;
        }
    }
    std::vector<std::size_t> guessed;
    for (std::size_t p = 0; p < points.size(); ++p)
        if (doubtful[p])
            guessed.push_back(p);
    return guessed;
}

bool IsTypeCode(const std::string& text)
{
    return text.size() == 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + Quoted(name);
    return joined.empty() ? FormatUtf8(IDS_PTS_NONE) : joined;
}

bool IsPointLayerType(OGRwkbGeometryType type)
{
    type = wkbFlatten(type);
    return type == wkbPoint || type == wkbMultiPoint;
}

bool HasPointFeature(OGRLayer& layer)
{
    layer.ResetReading();
    for (auto& feature : layer)
    {
        std::string ignored;
        if (OnePoint(feature->GetGeometryRef(), ignored))
            return true;
    }
    return false;
}

// The layer's feature count when the driver knows it without a pass of its
// own; 0 when it does not (a drawing).
std::size_t FeatureTotal(OGRLayer& layer)
{
    const GIntBig count = layer.GetFeatureCount(FALSE);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Names the points that no label or field names by their feature number,
// and says so once, with the first few of those names.
void NameTheUnnamed(std::vector<ReadPoint>& read, ImportResult& result)
{
    constexpr std::size_t kListed = 5;
    std::size_t unnamed = 0;
    std::string listed;
    for (ReadPoint& r : read)
    {
        if (!r.point.name.empty())
            continue;
        r.point.name = "P" + std::to_string(r.point.source);
        if (++unnamed <= kListed)
            listed += (listed.empty() ? "" : ", ") + r.point.name;
    }
    if (unnamed > kListed)
        listed += ", ...";
    if (unnamed > 0)
        result.problems.push_back({0, FormatUtf8(IDS_PTS_UNNAMED, {unnamed, listed}), true});
    for (ReadPoint& r : read)
        result.points.push_back(std::move(r.point));
}

// One warning for the points whose labels could have gone another way, with
// the first few of their names (read[i] became result.points[i]).
void ReportGuessedNames(const std::vector<std::size_t>& guessed, ImportResult& result)
{
    constexpr std::size_t kListed = 5;
    if (guessed.empty())
        return;
    std::string listed;
    for (std::size_t i = 0; i < guessed.size() && i < kListed; ++i)
        listed += (listed.empty() ? "" : ", ") + Quoted(result.points[guessed[i]].name);
    if (guessed.size() > kListed)
        listed = FormatUtf8(IDS_PTS_LIST_MORE, {listed, guessed.size()});
    result.problems.push_back({0, FormatUtf8(IDS_PTS_LABELS_AMBIGUOUS, {listed}), true});
}

// How points whose coordinates are in source (null when nobody knows) reach
// the table: through transform into wanted (null without --crs), or as they
// are. False, with the reason, when they cannot: no CRS to start from, or
// degrees and nothing to turn them into metres.
bool ChooseTransform(const OGRSpatialReference* source, const OGRSpatialReference* wanted,
                     const ImportOptions& options, const std::string& what, CGdalScope& gdal,
                     std::unique_ptr<OGRCoordinateTransformation>& transform, std::string& reason)
{
    transform.reset();
    if (!source)
    {
        if (!wanted)
            return true;
        reason = NoSourceCrs(what, options.crs, options.names);
        return false;
    }
    if (wanted)
    {
        transform.reset(OGRCreateCoordinateTransformation(source, wanted));
        if (transform)
            return true;
        reason =
            gdal.Cite(FormatUtf8(IDS_PTS_CANNOT_TRANSFORM, {what, CrsName(*source), options.crs}));
        return false;
    }
    if (!source->IsGeographic())
        return true;
    reason = FormatUtf8(IDS_PTS_IN_DEGREES_NEED_CRS, {what, CrsName(*source), options.names.crs});
    return false;
}

// Height in a KML geometry counts only when it is above the sea: any other
// altitudeMode (clampToGround, the default, or relative to the ground or the
// sea floor) makes it no H.
struct KmlHeights
{
    int modeField = -1;
    std::map<std::string, std::size_t> dropped; // by altitudeMode

    bool Absolute(OGRFeature& feature) const
    {
        return modeField >= 0 && FieldText(feature, modeField) == "absolute";
    }
    void Report(ImportResult& result) const
    {
        std::size_t total = 0;
        std::string modes;
        for (const auto& [mode, count] : dropped)
        {
            total += count;
            modes += (modes.empty() ? "" : ", ") + mode + ": " + std::to_string(count);
        }
        if (total == 0)
            return;
        result.problems.push_back(
            {0, FormatUtf8(IDS_PTS_KML_HEIGHTS_DROPPED, {total, modes}), true});
    }
};

// Whether a block attribute's tag holds one of the words (Latin letters in
// any case; Cyrillic ones as listed, AutoCAD keeping tags in capitals), or is
// one of the whole tags.
bool TagSays(const std::string& tag, std::initializer_list<const char*> parts,
             std::initializer_list<const char*> whole = {})
{
    const std::string t = Lower(tag);
    for (const char* part : parts)
        if (t.find(part) != std::string::npos)
            return true;
    for (const char* each : whole)
        if (t == each)
            return true;
    return false;
}

// How surely a block attribute's tag names a point: 2 a name, 1 a number or
// an id, 0 neither.
int NameTagRank(const std::string& tag)
{
    if (TagSays(tag, {"name", "имя", "ИМЯ", "назв", "НАЗВ"}))
        return 2;
    if (TagSays(tag, {"num", "ном", "НОМ"},
                {"id", "no", "nr", "pt", "pnt", "point", "пункт", "ПУНКТ", "точка", "ТОЧКА", "№"}))
        return 1;
    return 0;
}

// A tag of an elevation, a coordinate, a code or a description: no name.
bool IsOtherValueTag(const std::string& tag)
{
    return TagSays(tag,
                   {"elev", "height", "alt", "отм", "ОТМ", "выс", "ВЫС", "code", "код", "КОД",
                    "desc", "note", "опис", "ОПИС", "прим", "ПРИМ", "layer", "слой", "СЛОЙ"},
                   {"h", "z", "e", "n", "x", "y"});
}

struct Attribute
{
    std::string tag;
    std::string value;
};

// OGR's BlockAttributes: "TAG value" each; a tag has no spaces.
std::vector<Attribute> BlockAttributes(OGRFeature& feature, int field)
{
    std::vector<Attribute> attributes;
    if (field < 0 || !feature.IsFieldSetAndNotNull(field))
        return attributes;
    for (char** item = feature.GetFieldAsStringList(field); item && *item; ++item)
    {
        const std::string text = *item;
        const std::size_t space = text.find(' ');
        Attribute attribute{text.substr(0, space),
                            space == std::string::npos ? std::string() : text.substr(space + 1)};
        if (attribute.value.find_first_not_of(' ') != std::string::npos)
            attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// The attribute that names the point of a block reference: one whose tag says
// name, else number; else one that is not an elevation, code or note by its tag
// and reads as a word or a whole number. Null when none does; byTag tells
// which way it was found.
const Attribute* NameAttribute(const std::vector<Attribute>& attributes, bool& byTag)
{
    byTag = true;
    const Attribute* tagged = nullptr;
    int rank = 0;
    for (const Attribute& attribute : attributes)
        if (const int r = NameTagRank(attribute.tag); r > rank)
        {
            tagged = &attribute;
            rank = r;
        }
    if (tagged)
        return tagged;
    byTag = false;
    const Attribute* best = nullptr;
    for (const Attribute& attribute : attributes)
    {
        const int rank = LabelRank(attribute.value);
        if (IsOtherValueTag(attribute.tag) || rank > 1)
            continue;
        if (!best || rank < LabelRank(best->value))
            best = &attribute;
    }
    return best;
}

struct Vec3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// A point of a block at a reference of it: the block's own coordinates
// (from its base point, as OGR gives them) scaled, turned and moved to the
// insertion point, in the reference's coordinate system (OCS) when its
// extrusion is not the drawing's Z.
Vec3 InsertedPoint(const Vec3& local, const Vec3& insertion, const Vec3& scale, double degrees,
                   Vec3 normal)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double sx = scale.x * local.x;
    const double sy = scale.y * local.y;
    const Vec3 offset{sx * std::cos(a) - sy * std::sin(a), sx * std::sin(a) + sy * std::cos(a),
                      scale.z * local.z};
    const double length =
        std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (!(length > 0) ||
        (std::fabs(normal.x) < 1e-12 && std::fabs(normal.y) < 1e-12 && normal.z > 0))
        return {insertion.x + offset.x, insertion.y + offset.y, insertion.z + offset.z};
    // The arbitrary axis algorithm of the DXF reference.
    normal = {normal.x / length, normal.y / length, normal.z / length};
    auto cross = [](const Vec3& u, const Vec3& v) {
        return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    Vec3 ax = std::fabs(normal.x) < 1.0 / 64 && std::fabs(normal.y) < 1.0 / 64
                  ? cross({0, 1, 0}, normal)
                  : cross({0, 0, 1}, normal);
    const double axLength = std::sqrt(ax.x * ax.x + ax.y * ax.y + ax.z * ax.z);
    ax = {ax.x / axLength, ax.y / axLength, ax.z / axLength};
    const Vec3 ay = cross(normal, ax);
    return {insertion.x + offset.x * ax.x + offset.y * ay.x + offset.z * normal.x,
            insertion.y + offset.x * ax.y + offset.y * ay.y + offset.z * normal.y,
            insertion.z + offset.x * ax.z + offset.y * ay.z + offset.z * normal.z};
}

Vec3 RealTriple(OGRFeature& feature, int field, const Vec3& otherwise)
{
    if (field < 0 || !feature.IsFieldSetAndNotNull(field))
        return otherwise;
    int count = 0;
    const double* values = feature.GetFieldAsDoubleList(field, &count);
    if (!values || count < 3)
        return otherwise;
    return {values[0], values[1], values[2]};
}

// A point or text of a block, by its CAD layer and its place to the last bit.
std::string PartKey(bool label, const std::string& cadLayer, double x, double y, double z,
                    const std::string& text)
{
    char key[128];
    std::snprintf(key, sizeof key, "%c %.17g %.17g %.17g ", label ? 'T' : 'P', x, y,
                  label ? 0.0 : z);
    return key + cadLayer + '\n' + (label ? text : std::string());
}

// What a drawing's entities layer holds that may become a point or name one.
struct DxfItem
{
    enum Kind
    {
        Point,
        Text,
        Insert,
    } kind = Point;
    std::size_t number = 0;
    std::string handle;
    std::string cadLayer;
    Vec3 at;
    bool is3d = false; // a drawing's 2D point has no H
    double height = 0; // text
    std::string text;
    std::string block; // insert
    Vec3 scale{1, 1, 1};
    double angle = 0;
    Vec3 normal{0, 0, 1};
    std::vector<Attribute> attributes;
};

// The drawing's points: POINTs of model space, and block references whose
// block holds one point and that carry a name; named by the nearest label
// otherwise. Blocks are read as references (not drawn into their parts), so
// that the points inside their definitions stay there; what OGR draws of a
// dimension shares the dimension's handle, and no part of it is a point or a
// label.
bool ReadDxfPoints(GDALDataset& ds, const ImportOptions& options,
                   OGRCoordinateTransformation* transform, bool noCrs, ImportResult& result,
                   CGdalScope& gdal, std::string& reason)
{
    OGRLayer* layer = ds.GetLayerByName("entities");
    if (!layer)
        layer = ds.GetLayer(0);
    // The points of each block definition, from its base point.
    std::unordered_map<std::string, std::vector<Vec3>> blockPoints;
    // The points and texts of dimension blocks, which a drawing without
    // handles shows in no other way.
    std::unordered_map<std::string, std::size_t> dimensionParts;
    if (OGRLayer* blocks = ds.GetLayerByName("blocks"); blocks && blocks != layer)
    {
        OGRFeatureDefn& defn = *blocks->GetLayerDefn();
        const int blockField = defn.GetFieldIndex("Block");
        const int textField = defn.GetFieldIndex("Text");
        const int refField = defn.GetFieldIndex("BlockName");
        const int layerField = defn.GetFieldIndex("Layer");
        blocks->ResetReading();
        for (auto& feature : *blocks)
        {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbPoint ||
                geometry->IsEmpty() || !FieldText(*feature, refField).empty())
                continue;
            const OGRPoint* p = geometry->toPoint();
            const std::string block = FieldText(*feature, blockField);
            const std::string text = FieldText(*feature, textField);
            const char* style = feature->GetStyleString();
            const bool label = !text.empty() || (style && std::strncmp(style, "LABEL", 5) == 0);
            // A dimension's block is drawn where it is defined (an anonymous
            // "*D" block).
            if (block.size() > 1 && block[0] == '*' && (block[1] == 'D' || block[1] == 'd'))
                ++dimensionParts[PartKey(label, FieldText(*feature, layerField), p->getX(),
                                         p->getY(), p->getZ(), text)];
            if (!label && !feature->IsFieldSetAndNotNull(textField))
                blockPoints[block].push_back({p->getX(), p->getY(), p->getZ()});
        }
    }

    OGRFeatureDefn& defn = *layer->GetLayerDefn();
    const int layerField = defn.GetFieldIndex("Layer");
    const int textField = defn.GetFieldIndex("Text");
    const int paperField = defn.GetFieldIndex("PaperSpace");
    const int handleField = defn.GetFieldIndex("EntityHandle");
    const int blockField = defn.GetFieldIndex("BlockName");
    const int attributesField = defn.GetFieldIndex("BlockAttributes");
    const int scaleField = defn.GetFieldIndex("BlockScale");
    const int angleField = defn.GetFieldIndex("BlockAngle");
    const int normalField = defn.GetFieldIndex("BlockOCSNormal");
    std::vector<DxfItem> items;
    std::unordered_map<std::string, std::size_t> handles;
    std::vector<std::string> cadLayers;
    std::size_t paperPoints = 0;
    std::size_t number = 0;
    const std::size_t total = FeatureTotal(*layer);
    layer->ResetReading();
    for (auto& feature : *layer)
    {
        if (!Going(options.progress, number, total))
        {
            reason = Cancelled();
            return false;
        }
        ++number;
        DxfItem item;
        item.number = number;
        item.cadLayer = FieldText(*feature, layerField);
        if (std::find(cadLayers.begin(), cadLayers.end(), item.cadLayer) == cadLayers.end())
            cadLayers.push_back(item.cadLayer);
        item.handle = FieldText(*feature, handleField);
        if (!item.handle.empty())
            ++handles[item.handle];
        // Paper space holds the sheet: title blocks, viewports, notes.
        const bool paper = paperField >= 0 && feature->IsFieldSetAndNotNull(paperField) &&
                           feature->GetFieldAsInteger(paperField) != 0;
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbPoint)
            continue;
        std::string why;
        const OGRPoint* at = geometry->IsEmpty() ? nullptr : geometry->toPoint();
        if (at)
        {
            item.at = {at->getX(), at->getY(), at->getZ()};
            item.is3d = at->Is3D();
        }
        item.text = FieldText(*feature, textField);
        const char* style = feature->GetStyleString();
        item.block = FieldText(*feature, blockField);
        if (paper)
        {
            if (item.text.empty() && item.block.empty() &&
                !(style && std::strncmp(style, "LABEL", 5) == 0))
                ++paperPoints;
            continue;
        }
        if (!item.text.empty() || (style && std::strncmp(style, "LABEL", 5) == 0))
        {
            // Labels are taken from any CAD layer: names often have their own.
            if (item.text.empty() || !at)
                continue;
            item.kind = DxfItem::Text;
            item.height = LabelHeight(style);
        }
        else if (!item.block.empty())
        {
            if (!at)
                continue;
            item.kind = DxfItem::Insert;
            item.scale = RealTriple(*feature, scaleField, item.scale);
            item.normal = RealTriple(*feature, normalField, item.normal);
            if (angleField >= 0 && feature->IsFieldSetAndNotNull(angleField))
                item.angle = feature->GetFieldAsDouble(angleField);
            item.attributes = BlockAttributes(*feature, attributesField);
        }
        else
        {
            if (!options.layer.empty() && item.cadLayer != options.layer)
                continue;
            if (!at)
            {
                OnePoint(geometry, why);
                result.problems.push_back({number, why});
                continue;
            }
        }
        items.push_back(std::move(item));
    }
    if (options.progress && !options.progress(number, std::max(total, number)))
    {
        reason = Cancelled();
        return false;
    }
    // A drawing cut short would lose its tail unnoticed.
    if (gdal.Failed())
    {
        reason = gdal.Cite(FormatUtf8(IDS_PTS_DRAWING_INCOMPLETE));
        return false;
    }

    std::vector<ReadPoint> read;
    std::vector<Label> labels;
    bool layerSeen = false;
    std::size_t fromBlocks = 0;
    std::size_t nameByValue = 0;
    std::vector<std::string> blockNames;
    std::vector<std::string> tags;
    std::map<std::string, std::size_t> unnamedBlocks;
    std::size_t partPoints = 0;
    bool allDegrees = true;
    auto place = [&](ReadPoint& point, const Vec3& at, bool is3d) {
        if (!PlacePoint(point, is3d ? OGRPoint(at.x, at.y, at.z) : OGRPoint(at.x, at.y), transform,
                        std::nullopt, true, options, result.problems))
            return false;
        allDegrees = allDegrees && LooksLikeDegrees(at.x, at.y);
        return true;
    };
    for (DxfItem& item : items)
    {
        // Parts of a dimension (or of anything else OGR drew into several
        // features) share its handle; without handles, they are where the
        // dimension's block has them, one feature for each.
        bool part = !item.handle.empty() && handles[item.handle] > 1;
        if (item.handle.empty() && item.kind != DxfItem::Insert)
        {
            const auto found =
                dimensionParts.find(PartKey(item.kind == DxfItem::Text, item.cadLayer, item.at.x,
                                            item.at.y, item.at.z, item.text));
            if (found != dimensionParts.end() && found->second > 0)
            {
                --found->second;
                part = true;
            }
        }
        if (part)
        {
            if (item.kind == DxfItem::Point)
                ++partPoints;
            continue;
        }
        if (item.kind == DxfItem::Text)
        {
            // Labels are taken from any CAD layer, as names often have their
            // own; but the elevations an export writes are no names.
            if (item.cadLayer != kHeightLayer)
                labels.push_back({item.at.x, item.at.y, item.height, item.text});
            continue;
        }
        if (item.kind == DxfItem::Point)
        {
            layerSeen = true;
            ReadPoint point;
            point.point.source = item.number;
            if (IsTypeCode(item.cadLayer))
                point.point.code = item.cadLayer;
            if (place(point, item.at, item.is3d))
                read.push_back(std::move(point));
            continue;
        }
        const auto found = blockPoints.find(item.block);
        const std::size_t inside = found == blockPoints.end() ? 0 : found->second.size();
        bool byTag = false;
        const Attribute* name = NameAttribute(item.attributes, byTag);
        if (inside == 1 && name)
        {
            if (!options.layer.empty() && item.cadLayer != options.layer)
                continue;
            layerSeen = true;
            ReadPoint point;
            point.point.source = item.number;
            point.point.name = name->value;
            point.named = true;
            if (IsTypeCode(item.cadLayer))
                point.point.code = item.cadLayer;
            const Vec3& local = found->second.front();
            const Vec3 at = InsertedPoint(local, item.at, item.scale, item.angle, item.normal);
            if (!place(point, at, item.is3d || local.z != 0))
                continue;
            read.push_back(std::move(point));
            ++fromBlocks;
            if (!byTag)
                ++nameByValue;
            if (std::find(blockNames.begin(), blockNames.end(), item.block) == blockNames.end())
                blockNames.push_back(item.block);
            if (std::find(tags.begin(), tags.end(), name->tag) == tags.end())
                tags.push_back(name->tag);
            continue;
        }
        if (inside > 0 && (options.layer.empty() || item.cadLayer == options.layer))
            ++unnamedBlocks[item.block];
        // A symbol set on a point: its attributes may name it.
        if (name)
            labels.push_back({item.at.x, item.at.y, 0, name->value});
        else
            for (const Attribute& attribute : item.attributes)
                labels.push_back({item.at.x, item.at.y, 0, attribute.value});
    }

    if (!options.layer.empty() && !layerSeen)
    {
        if (std::find(cadLayers.begin(), cadLayers.end(), options.layer) == cadLayers.end())
            reason = FormatUtf8(IDS_PTS_DRAWING_NO_LAYER, {options.layer, JoinNames(cadLayers)});
        else
            reason = FormatUtf8(IDS_PTS_CAD_LAYER_NO_POINTS, {options.layer});
        return false;
    }
    if (read.empty() && result.problems.empty())
    {
        reason = FormatUtf8(IDS_PTS_DRAWING_NO_POINTS);
        return false;
    }
    if (partPoints > 0)
        result.notes.push_back(FormatUtf8(IDS_PTS_PART_POINTS, {partPoints}));
    if (paperPoints > 0)
        result.notes.push_back(FormatUtf8(IDS_PTS_PAPER_POINTS, {paperPoints}));
    if (fromBlocks > 0)
        result.notes.push_back(
            FormatUtf8(IDS_PTS_BLOCK_POINTS, {fromBlocks, JoinNames(blockNames), JoinNames(tags)}));
    if (nameByValue > 0)
        result.problems.push_back(
            {0, FormatUtf8(IDS_PTS_BLOCK_NAMES_BY_VALUE, {nameByValue}), true});
    if (!unnamedBlocks.empty())
    {
        std::size_t count = 0;
        std::vector<std::string> names;
        for (const auto& [block, n] : unnamedBlocks)
        {
            count += n;
            names.push_back(block);
        }
        result.problems.push_back(
            {0, FormatUtf8(IDS_PTS_BLOCKS_NOT_TAKEN, {count, JoinNames(names)}), true});
    }
    const std::vector<std::size_t> guessed = NameFromLabels(read, labels);
    if (noCrs && !read.empty() && allDegrees)
        result.problems.push_back(MaybeDegrees(true, options.names));
    NameTheUnnamed(read, result);
    ReportGuessedNames(guessed, result);
    if (result.points.empty())
    {
        reason = FormatUtf8(IDS_PTS_NO_DRAWING_POINT_READ);
        return false;
    }
    return true;
}

} // namespace

bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions& options,
                   ImportResult& result, PointsError& error)
{
    CGdalScope gdal;
    result = ImportResult{};
    auto fail = [&](const std::string& why) {
        error = {NamedPath(in, why), gdal.Cited()};
        return false;
    };
    auto cancelled = [&] {
        result = ImportResult{};
        return fail(Cancelled());
    };

    std::error_code ec;
    const fs::file_status status = fs::status(in, ec);
    if (!fs::exists(status))
        return fail(FormatUtf8(IDS_PTS_NO_FILE));
    if (fs::is_regular_file(status) && fs::file_size(in, ec) == 0 && !ec)
        return fail(FormatUtf8(IDS_PTS_EMPTY_FILE));

    OGRSpatialReference wanted;
    std::string reason;
    const bool haveCrs = !options.crs.empty();
    if (haveCrs)
    {
        if (!ParseCrs(options.crs, options.names.crs, wanted, gdal, reason))
            return fail(reason);
        if (wanted.IsGeographic())
            return fail(FormatUtf8(IDS_PTS_CRS_IN_DEGREES, {options.crs}));
    }
    // What the user says the coordinates are in rules over what the file says.
    OGRSpatialReference given;
    const bool haveSource = !options.sourceCrs.empty();
    if (haveSource && !ParseCrs(options.sourceCrs, options.names.sourceCrs, given, gdal, reason))
        return fail(reason);

    if (fs::is_regular_file(status) && DxfIsUtf8(in))
        gdal.SetOption("DXF_ENCODING", "UTF-8");
    // Block references as such, not drawn into their parts.
    gdal.SetOption("DXF_INLINE_BLOCKS", "FALSE");
    gdal.SetOption("DXF_MERGE_BLOCK_GEOMETRIES", "FALSE");
    GDALDatasetUniquePtr ds(GDALDataset::Open(in.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds)
        return fail(FormatUtf8(IDS_PTS_NOT_VECTOR));
    if (ds->GetLayerCount() == 0)
        return fail(FormatUtf8(IDS_PTS_NO_LAYERS));
    const std::string driver = ds->GetDriver()->GetDescription();

    if (EQUAL(driver.c_str(), "DXF"))
    {
        // A drawing has no CRS: its units are the table's metres unless the
        // user says what they are; --layer names a CAD layer in it.
        std::unique_ptr<OGRCoordinateTransformation> transform;
        if (!ChooseTransform(haveSource ? &given : nullptr, haveCrs ? &wanted : nullptr, options,
                             FormatUtf8(IDS_PTS_POINTS_OF_DRAWING), gdal, transform, reason))
            return fail(reason);
        if (!ReadDxfPoints(*ds, options, transform.get(), !haveSource, result, gdal, reason))
        {
            if (reason == Cancelled())
                return cancelled();
            return fail(reason);
        }
        return true;
    }

    std::vector<OGRLayer*> layers;
    std::vector<std::string> skipped;
    if (!options.layer.empty())
    {
        OGRLayer* layer = ds->GetLayerByName(options.layer.c_str());
        if (!layer)
        {
            std::vector<std::string> names;
            for (OGRLayer* each : ds->GetLayers())
                names.emplace_back(each->GetName());
            return fail(FormatUtf8(IDS_PTS_NO_LAYER, {options.layer, JoinNames(names)}));
        }
        layers.push_back(layer);
    }
    else
    {
        // Every layer with points: KML folders, GeoPackage tables.
        for (OGRLayer* each : ds->GetLayers())
        {
            const OGRwkbGeometryType type = each->GetGeomType();
            // Only a layer of any geometry is looked into.
            const bool mixed =
                wkbFlatten(type) == wkbUnknown || wkbFlatten(type) == wkbGeometryCollection;
            if (IsPointLayerType(type) || (mixed && HasPointFeature(*each)))
                layers.push_back(each);
            else if (wkbFlatten(type) != wkbNone)
                skipped.emplace_back(each->GetName());
        }
        if (layers.empty())
            return fail(FormatUtf8(IDS_PTS_NO_POINT_LAYER));
    }
    const bool several = layers.size() > 1;
    const bool kml = EQUAL(driver.c_str(), "LIBKML") || EQUAL(driver.c_str(), "KML");

    // One progress over all the layers, when each knows its count.
    std::size_t total = 0;
    for (OGRLayer* layer : layers)
    {
        const std::size_t count = FeatureTotal(*layer);
        if (count == 0)
        {
            total = 0;
            break;
        }
        total += count;
    }
    std::vector<ReadPoint> read;
    std::size_t number = 0;
    bool allDegrees = true;
    bool anyWithoutCrs = false;
    KmlHeights heights;
    for (OGRLayer* layer : layers)
    {
        const std::string layerName = layer->GetName();
        // Of several layers, a problem says which.
        auto inLayer = [&](const std::string& why) {
            return several ? FormatUtf8(IDS_PTS_IN_LAYER, {layerName, why}) : why;
        };
        // A local (engineering) CRS says nothing a reprojection could use: the
        // coordinates are taken as they are, like those of a drawing.
        const OGRSpatialReference* own = layer->GetSpatialRef();
        OGRSpatialReference from;
        const OGRSpatialReference* source = nullptr;
        if (haveSource)
            source = &given;
        else if (own && !own->IsLocal())
        {
            from = *own;
            from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            source = &from;
        }
        std::unique_ptr<OGRCoordinateTransformation> transform;
        if (!ChooseTransform(source, haveCrs ? &wanted : nullptr, options,
                             FormatUtf8(IDS_PTS_POINTS_OF_LAYER, {layerName}), gdal, transform,
                             reason))
            return fail(reason);
        anyWithoutCrs = anyWithoutCrs || !source;

        OGRFeatureDefn& defn = *layer->GetLayerDefn();
        const int nameField = FindField(defn, {"name", "id", "point"});
        const int codeField = FindField(defn, {"code"});
        const int noteField = FindField(defn, {"note", "description"});
        const int hField = FindField(defn, {"h", "elev", "z"});
        const bool hIsText = hField >= 0 && defn.GetFieldDefn(hField)->GetType() == OFTString;
        heights.modeField = kml ? defn.GetFieldIndex("altitudeMode") : -1;

        const std::size_t first = read.size();
        std::size_t features = 0;
        layer->ResetReading();
        for (auto& feature : *layer)
        {
            if (!Going(options.progress, number, total))
                return cancelled();
            ++features;
            ++number;
            ReadPoint point;
            point.point.source = number;
            std::string why;
            const OGRPoint* at = OnePoint(feature->GetGeometryRef(), why);
            if (!at)
            {
                result.problems.push_back({number, inLayer(why)});
                continue;
            }
            point.point.name = FieldText(*feature, nameField);
            point.point.code = FieldText(*feature, codeField);
            point.point.note = FieldText(*feature, noteField);
            // With an h field, its NULL means no H (the Z is then a stand-in).
            std::optional<double> h;
            if (hField >= 0 && feature->IsFieldSetAndNotNull(hField))
            {
                if (hIsText)
                {
                    const std::string text = feature->GetFieldAsString(hField);
                    double value = 0;
                    const char* end = text.data() + text.size();
                    const auto parsed = std::from_chars(text.data(), end, value);
                    if (!text.empty() && (parsed.ec != std::errc() || parsed.ptr != end))
                    {
                        result.problems.push_back(
                            {number, inLayer(FormatUtf8(IDS_PTS_HEIGHT_TEXT_NOT_NUMBER, {text}))});
                        continue;
                    }
                    if (!text.empty())
                        h = value;
                }
                else
                    h = feature->GetFieldAsDouble(hField);
            }
            bool zIsH = hField < 0;
            std::string groundMode; // why a KML altitude is no H
            if (kml && zIsH && at->Is3D() && !heights.Absolute(*feature))
            {
                zIsH = false;
                groundMode = FieldText(*feature, heights.modeField);
                if (groundMode.empty())
                    groundMode = FormatUtf8(IDS_PTS_CLAMP_TO_GROUND);
            }
            const std::size_t before = result.problems.size();
            if (PlacePoint(point, *at, transform.get(), h, zIsH, options, result.problems))
            {
                if (!groundMode.empty())
                    ++heights.dropped[groundMode];
                if (!source)
                    allDegrees = allDegrees && LooksLikeDegrees(point.x, point.y);
                read.push_back(std::move(point));
            }
            else if (several)
                for (std::size_t i = before; i < result.problems.size(); ++i)
                    result.problems[i].reason = inLayer(result.problems[i].reason);
        }
        if (gdal.Failed())
            return fail(gdal.Cite(FormatUtf8(IDS_PTS_LAYER_INCOMPLETE, {layerName})));
        if (several)
            result.notes.push_back(
                FormatUtf8(IDS_PTS_LAYER_COUNT, {layerName, read.size() - first, features}));
    }
    if (options.progress && !options.progress(number, std::max(total, number)))
        return cancelled();
    if (!skipped.empty())
        result.notes.push_back(FormatUtf8(IDS_PTS_LAYERS_SKIPPED, {JoinNames(skipped)}));
    const std::string onlyLayer = layers.front()->GetName();
    if (read.empty() && result.problems.empty())
        return fail(several ? FormatUtf8(IDS_PTS_FILE_NO_POINTS)
                            : FormatUtf8(IDS_PTS_LAYER_NO_POINTS, {onlyLayer}));
    heights.Report(result);
    if (anyWithoutCrs && !read.empty() && allDegrees)
        result.problems.push_back(MaybeDegrees(true, options.names));
    NameTheUnnamed(read, result);
    if (result.points.empty())
        return fail(several ? FormatUtf8(IDS_PTS_NO_FILE_POINT_READ)
                            : FormatUtf8(IDS_PTS_NO_LAYER_POINT_READ, {onlyLayer}));
    return true;
}

bool ReprojectPoints(std::vector<SurveyPoint>& points, const std::string& from,
                     const std::string& to, AxisOrder axes, const InputNames& names,
                     std::vector<RowProblem>& problems, PointsError& error)
{
    CGdalScope gdal;
    auto fail = [&](const std::string& why) {
        error = {why, gdal.Cited()};
        return false;
    };
    OGRSpatialReference source;
    OGRSpatialReference target;
    std::string reason;
    if (!ParseCrs(from, names.sourceCrs, source, gdal, reason) ||
        !ParseCrs(to, names.crs, target, gdal, reason))
        return fail(reason);
    if (source.IsGeographic())
        return fail(FormatUtf8(IDS_PTS_SOURCE_DEGREES_ROUNDED, {from}));
    if (target.IsGeographic())
        return fail(FormatUtf8(IDS_PTS_CRS_IN_DEGREES, {to}));
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&source, &target));
    if (!transform)
        return fail(gdal.Cite(FormatUtf8(IDS_PTS_POINTS_NOT_TRANSFORMED, {from, to})));
    std::vector<SurveyPoint> kept;
    kept.reserve(points.size());
    for (SurveyPoint& p : points)
    {
        double e = Easting(p, axes);
        double n = Northing(p, axes);
        int ok = 0;
        std::string why;
        if (!transform->Transform(1, &e, &n, nullptr, nullptr, &ok) || !ok)
        {
            problems.push_back({p.source, FormatUtf8(IDS_PTS_POINT_NOT_TRANSFORMED, {to})});
            continue;
        }
        if (!SetEastingNorthing(p, e, n, axes, why))
        {
            problems.push_back({p.source, why});
            continue;
        }
        kept.push_back(std::move(p));
    }
    points = std::move(kept);
    return true;
}

bool PlacePointsWithoutCrs(ImportResult& result, const ImportOptions& options, PointsError& error)
{
    if (!options.sourceCrs.empty())
    {
        if (!options.crs.empty())
            return ReprojectPoints(result.points, options.sourceCrs, options.crs, options.axes,
                                   options.names, result.problems, error);
        CGdalScope gdal;
        OGRSpatialReference source;
        std::string reason;
        if (!ParseCrs(options.sourceCrs, options.names.sourceCrs, source, gdal, reason))
        {
            error = {reason, gdal.Cited()};
            return false;
        }
        if (source.IsGeographic())
        {
            error = {FormatUtf8(IDS_PTS_SOURCE_IN_DEGREES_NEED_CRS,
                                {options.sourceCrs, options.names.crs}),
                     {}};
            return false;
        }
        return true;
    }
    error = {};
    return PlaceWithoutSourceCrs(result, options, error.text);
}

bool CheckCrs(const std::string& text, bool metres, PointsError& error)
{
    CGdalScope gdal;
    OGRSpatialReference srs;
    std::string ignored;
    if (!ParseCrs(text, {}, srs, gdal, ignored))
    {
        error = {FormatUtf8(IDS_PTS_CRS_NOT_RECOGNISED), gdal.Cited()};
        return false;
    }
    if (metres && srs.IsGeographic())
    {
        error = {FormatUtf8(IDS_PTS_CRS_NOT_IN_METRES, {CrsName(srs)}), {}};
        return false;
    }
    return true;
}

} // namespace marvex
