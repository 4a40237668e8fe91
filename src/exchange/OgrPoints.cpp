#include "OgrPoints.h"

#include "CsvPoints.h"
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
#include <memory>
#include <mutex>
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
    // GDAL's last failure, as " (GDAL: ...)", or nothing.
    std::string Detail() const
    {
        return m_message.empty() ? std::string() : " (GDAL: " + m_message + ")";
    }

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

std::string Quoted(const std::string& text)
{
    return "«" + text + "»";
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
bool ParseCrs(const std::string& text, OGRSpatialReference& srs, const CGdalScope& gdal,
              std::string& reason)
{
    if (srs.SetFromUserInput(text.c_str(),
                             OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
        OGRERR_NONE)
    {
        reason = "система координат " + Quoted(text) +
                 " неизвестна: нужен код EPSG:NNNN, строка PROJ или WKT" + gdal.Detail();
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
                reason = "временный файл рядом с ним нельзя создать: " +
                         SystemErrorText(ec.value());
                return false;
            }
            taken = true;
        }
        if (!taken)
            return true;
    }
    reason = "временный файл рядом с ним нельзя создать: все имена заняты";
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

constexpr const char* kCancelled = "отменено";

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
        reason = "шаблон заголовка DXF из GDAL (header.dxf) не найден или не читается";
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
        reason = "шаблон заголовка DXF из GDAL (" + std::string(found) +
                 ") без раздела HEADER";
        return false;
    }
    VSILFILE* file = VSIFOpenL(memoryFile.c_str(), "wb");
    const bool written = file && VSIFWriteL(out.data(), 1, out.size(), file) == out.size();
    if (file)
        VSIFCloseL(file);
    if (!written)
        reason = "шаблон заголовка DXF нельзя записать в память";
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
                    const ExportOptions& options, std::string& error)
{
    CGdalScope gdal;
    const bool toStdout = out == "-";
    const std::string shown = toStdout ? std::string("стандартный вывод") : out.string();
    const std::string formatName = PointFormatName(options.format);
    auto fail = [&](const std::string& why) {
        error = shown + ": " + why;
        return false;
    };

    const char* driverName = DriverName(options.format);
    if (!driverName)
        return fail(formatName + " пишется не через GDAL");
    if (NeedsCrs(options.format) && options.crs.empty())
        return fail("для " + formatName +
                    " нужна система координат (--crs), в которой записаны X и Y таблицы: " +
                    formatName + " хранит широту и долготу WGS 84, и точки переводятся в них");
    if (toStdout && options.format != PointFormat::GeoJson)
        return fail(formatName + " не пишется в стандартный вывод");
    if (options.format == PointFormat::Dxf &&
        !(std::isfinite(options.textHeight) && options.textHeight > 0))
        return fail("высота текста подписей должна быть больше нуля");
    if (!toStdout && options.format == PointFormat::Shapefile &&
        Lower(out.extension().string()) != ".shp")
        return fail("имя файла Shapefile должно оканчиваться на .shp");

    OGRSpatialReference srs;
    std::string reason;
    const bool haveCrs = !options.crs.empty();
    if (haveCrs && !ParseCrs(options.crs, srs, gdal, reason))
        return fail(reason);
    // The table's X and Y are metres: a CRS in degrees would misplace them.
    if (haveCrs && srs.IsGeographic())
        return fail("система координат " + Quoted(options.crs) +
                    " в градусах, а в таблице метры: укажите плоскую систему, в которой "
                    "записаны X и Y");

    OGRSpatialReference wgs84;
    std::unique_ptr<OGRCoordinateTransformation> toWgs84;
    if (NeedsCrs(options.format))
    {
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        toWgs84.reset(OGRCreateCoordinateTransformation(&srs, &wgs84));
        if (!toWgs84)
            return fail("из системы координат " + Quoted(options.crs) +
                        " нельзя перевести точки в WGS 84" + gdal.Detail());
    }

    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (!driver)
        return fail(std::string("в этой сборке GDAL нет драйвера ") + driverName);

    fs::path tmp;
    std::string target;
    if (!toStdout)
    {
        fs::path folder = out.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code ec;
        if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
            return fail(Quoted(folder.string()) + " не папка, в неё нельзя записать");
        if (!fs::is_directory(folder, ec))
            return fail("папки " + Quoted(folder.string()) + " нет");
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
        for (std::size_t at = 0;
             !temporary.empty() && (at = why.find(temporary, at)) != std::string::npos;
             at += shown.size())
            why.replace(at, temporary.size(), shown);
        return fail(why);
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
        return abandon("файл нельзя создать" + gdal.Detail());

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
        return abandon("слой точек нельзя создать" + gdal.Detail());

    // A GeoPackage writes each feature in its own transaction otherwise.
    const bool transaction = options.format == PointFormat::GeoPackage;
    if (transaction && ds->StartTransaction() != OGRERR_NONE)
        return abandon("файл нельзя записать" + gdal.Detail());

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
            return abandon(kCancelled);
        double e = Easting(p, options.axes);
        double n = Northing(p, options.axes);
        double z = p.h ? *p.h / 1000.0 : 0.0;
        if (toWgs84)
        {
            int ok = 0;
            if (!toWgs84->Transform(1, &e, &n, p.h ? &z : nullptr, nullptr, &ok) || !ok ||
                !std::isfinite(e) || !std::isfinite(n))
                return abandon("точку " + Quoted(p.name) + " (запись " +
                               std::to_string(p.source) + ") нельзя перевести из " +
                               Quoted(options.crs) + " в WGS 84" + gdal.Detail());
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
                return abandon("точку " + Quoted(p.name) + " нельзя записать" + gdal.Detail());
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
                return abandon("подпись точки " + Quoted(p.name) + " нельзя записать" +
                               gdal.Detail());
            if (!p.h || !options.heightLabels)
                continue;
            OGRPoint below(geometry);
            below.setY(n - options.textHeight / 5);
            if (!writeLabel(MetresText(*p.h), kHeightLayer, below, 7))
                return abandon("отметку высоты точки " + Quoted(p.name) + " нельзя записать" +
                               gdal.Detail());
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
            return abandon("точку " + Quoted(p.name) + " нельзя записать" + gdal.Detail());
    }
    if (transaction && ds->CommitTransaction() != OGRERR_NONE)
        return abandon("файл нельзя записать" + gdal.Detail());
    if (options.progress && !options.progress(total, total))
        return abandon(kCancelled);
    // Closing flushes; its failures come through the handler.
    ds.reset();
    if (gdal.Failed())
        return abandon("файл записан не полностью" + gdal.Detail());
    if (toStdout)
    {
        if (!memory.Copy(target, stdout))
            return fail("не записан: " + SystemErrorText(errno));
        return true;
    }
    if (dxf && !memory.Save(target, tmp))
        return abandon("файл нельзя записать: " + SystemErrorText(errno));

    std::error_code ec;
    if (options.format != PointFormat::Shapefile)
    {
        fs::rename(tmp, out, ec);
        if (ec)
            return abandon("файл нельзя заменить: " + SystemErrorText(ec.value()));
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
                return abandon("файл нельзя заменить: " + SystemErrorText(ec.value()));
        }
        else
        {
            fs::remove(sidecar(suffix, false), ignored);
            fs::remove(sidecar(suffix, true), ignored);
        }
    }
    fs::rename(tmp, out, ec);
    if (ec)
        return abandon("файл нельзя заменить: " + SystemErrorText(ec.value()));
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
        reason = "нет геометрии";
        return nullptr;
    }
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    if (type == wkbMultiPoint)
    {
        const auto* many = geometry->toMultiPoint();
        if (many->getNumGeometries() == 1)
            return OnePoint(many->getGeometryRef(0), reason);
        reason = "не точка, а " + std::to_string(many->getNumGeometries()) + " точек (MULTIPOINT)";
        return nullptr;
    }
    if (type != wkbPoint)
    {
        reason = "не точка (" + GeometryName(*geometry) + ")";
        return nullptr;
    }
    if (geometry->IsEmpty())
    {
        reason = "у точки нет координат (пусто или не число)";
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
            problems.push_back({where, "точку нельзя перевести в систему координат " +
                                           Quoted(options.crs)});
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
            problems.push_back({where, std::isfinite(*h)
                                           ? "высота вне пределов файла (±2147483,646 м)"
                                           : "высота не число"});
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
    return joined.empty() ? std::string("ни одного") : joined;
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
        result.problems.push_back({0,
                                   "точек без имени в файле: " + std::to_string(unnamed) +
                                       "; они названы P и номером объекта в файле (" + listed +
                                       ")",
                                   true});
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
        listed += ", ... (всего " + std::to_string(guessed.size()) + ")";
    result.problems.push_back({0,
                               "подписи неоднозначны: " + listed +
                                   ": рядом с точкой не одна подпись или подпись рядом с "
                                   "несколькими точками; проверьте имена",
                               true});
}

} // namespace

bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions& options,
                   ImportResult& result, std::string& error)
{
    CGdalScope gdal;
    result = ImportResult{};
    const std::string shown = in.string();
    auto fail = [&](const std::string& why) {
        error = shown + ": " + why;
        return false;
    };
    auto cancelled = [&] {
        result = ImportResult{};
        return fail(kCancelled);
    };

    std::error_code ec;
    const fs::file_status status = fs::status(in, ec);
    if (!fs::exists(status))
        return fail("файла нет");
    if (fs::is_regular_file(status) && fs::file_size(in, ec) == 0 && !ec)
        return fail("файл пуст");

    OGRSpatialReference wanted;
    std::string reason;
    const bool haveCrs = !options.crs.empty();
    if (haveCrs)
    {
        if (!ParseCrs(options.crs, wanted, gdal, reason))
            return fail(reason);
        if (wanted.IsGeographic())
            return fail("система координат " + Quoted(options.crs) +
                        " в градусах, а таблице нужны метры: укажите плоскую систему");
    }

    if (fs::is_regular_file(status) && DxfIsUtf8(in))
        gdal.SetOption("DXF_ENCODING", "UTF-8");
    GDALDatasetUniquePtr ds(GDALDataset::Open(in.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds)
        return fail("не векторный файл, который можно прочитать (DXF, GeoPackage, Shapefile, "
                    "GeoJSON, KML)");
    if (ds->GetLayerCount() == 0)
        return fail("в файле нет слоёв");
    const bool dxf = EQUAL(ds->GetDriver()->GetDescription(), "DXF");

    if (dxf)
    {
        // A drawing is one OGR layer; --layer names a CAD layer in it.
        OGRLayer* layer = ds->GetLayer(0);
        const int layerField = layer->GetLayerDefn()->GetFieldIndex("Layer");
        const int textField = layer->GetLayerDefn()->GetFieldIndex("Text");
        const int classField = layer->GetLayerDefn()->GetFieldIndex("SubClasses");
        std::vector<ReadPoint> read;
        std::vector<Label> labels;
        std::vector<std::string> cadLayers;
        bool layerSeen = false;
        std::size_t number = 0;
        const std::size_t total = FeatureTotal(*layer);
        for (auto& feature : *layer)
        {
            if (!Going(options.progress, number, total))
                return cancelled();
            ++number;
            const std::string cadLayer = FieldText(*feature, layerField);
            if (std::find(cadLayers.begin(), cadLayers.end(), cadLayer) == cadLayers.end())
                cadLayers.push_back(cadLayer);
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbPoint)
                continue;
            const std::string text = FieldText(*feature, textField);
            const char* style = feature->GetStyleString();
            if (!text.empty() || (style && std::strncmp(style, "LABEL", 5) == 0))
            {
                // Labels are taken from any CAD layer: names often have their
                // own; but the elevations an export writes are no names.
                if (!text.empty() && !geometry->IsEmpty() && cadLayer != kHeightLayer)
                {
                    const OGRPoint* at = geometry->toPoint();
                    labels.push_back({at->getX(), at->getY(), LabelHeight(style), text});
                }
                continue;
            }
            if (FieldText(*feature, classField).find("BlockReference") != std::string::npos)
                continue;
            if (!options.layer.empty() && cadLayer != options.layer)
                continue;
            layerSeen = true;
            ReadPoint point;
            point.point.source = number;
            if (IsTypeCode(cadLayer))
                point.point.code = cadLayer;
            std::string why;
            const OGRPoint* at = OnePoint(geometry, why);
            if (!at)
            {
                result.problems.push_back({number, why});
                continue;
            }
            // A drawing has no CRS: its units are taken as the table's metres.
            if (PlacePoint(point, *at, nullptr, std::nullopt, true, options, result.problems))
                read.push_back(std::move(point));
        }
        if (options.progress && !options.progress(number, std::max(total, number)))
            return cancelled();
        // A drawing cut short would lose its tail unnoticed.
        if (gdal.Failed())
            return fail("чертёж прочитан не полностью" + gdal.Detail());
        if (!options.layer.empty() && !layerSeen)
        {
            if (std::find(cadLayers.begin(), cadLayers.end(), options.layer) == cadLayers.end())
                return fail("в чертеже нет слоя " + Quoted(options.layer) +
                            "; слои в нём: " + JoinNames(cadLayers));
            return fail("в слое " + Quoted(options.layer) + " нет точек (POINT)");
        }
        if (read.empty() && result.problems.empty())
            return fail("в чертеже нет точек (POINT)");
        const std::vector<std::size_t> guessed = NameFromLabels(read, labels);
        NameTheUnnamed(read, result);
        ReportGuessedNames(guessed, result);
        if (result.points.empty())
            return fail("ни одна точка чертежа не прочитана");
        return true;
    }

    OGRLayer* layer = nullptr;
    if (!options.layer.empty())
    {
        layer = ds->GetLayerByName(options.layer.c_str());
        if (!layer)
        {
            std::vector<std::string> names;
            for (OGRLayer* each : ds->GetLayers())
                names.emplace_back(each->GetName());
            return fail("в файле нет слоя " + Quoted(options.layer) + "; слои в нём: " +
                        JoinNames(names));
        }
    }
    else
    {
        for (OGRLayer* each : ds->GetLayers())
            if (IsPointLayerType(each->GetGeomType()))
            {
                layer = each;
                break;
            }
        if (!layer)
            for (OGRLayer* each : ds->GetLayers())
                if (wkbFlatten(each->GetGeomType()) != wkbNone && HasPointFeature(*each))
                {
                    layer = each;
                    break;
                }
        if (!layer)
            return fail("в файле нет слоя с точками");
    }
    const std::string layerName = layer->GetName();

    std::unique_ptr<OGRCoordinateTransformation> transform;
    // A local (engineering) CRS says nothing a reprojection could use: the
    // coordinates are taken as they are, like those of a drawing.
    const OGRSpatialReference* source = layer->GetSpatialRef();
    if (source && !source->IsLocal())
    {
        OGRSpatialReference from(*source);
        from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (haveCrs)
        {
            transform.reset(OGRCreateCoordinateTransformation(&from, &wanted));
            if (!transform)
                return fail("точки слоя " + Quoted(layerName) + " нельзя перевести из " +
                            Quoted(CrsName(from)) + " в " + Quoted(options.crs) +
                            gdal.Detail());
        }
        else if (from.IsGeographic())
            return fail("точки слоя " + Quoted(layerName) + " в градусах (" + CrsName(from) +
                        "), а таблице нужны метры: укажите --crs, плоскую систему координат, "
                        "в которую их перевести");
    }

    OGRFeatureDefn& defn = *layer->GetLayerDefn();
    const int nameField = FindField(defn, {"name", "id", "point"});
    const int codeField = FindField(defn, {"code"});
    const int noteField = FindField(defn, {"note", "description"});
    const int hField = FindField(defn, {"h", "elev", "z"});
    const bool hIsText = hField >= 0 && defn.GetFieldDefn(hField)->GetType() == OFTString;

    std::vector<ReadPoint> read;
    std::size_t number = 0;
    const std::size_t total = FeatureTotal(*layer);
    layer->ResetReading();
    for (auto& feature : *layer)
    {
        if (!Going(options.progress, number, total))
            return cancelled();
        ++number;
        ReadPoint point;
        point.point.source = number;
        std::string why;
        const OGRPoint* at = OnePoint(feature->GetGeometryRef(), why);
        if (!at)
        {
            result.problems.push_back({number, why});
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
                    result.problems.push_back({number, "высота " + Quoted(text) + " не число"});
                    continue;
                }
                if (!text.empty())
                    h = value;
            }
            else
                h = feature->GetFieldAsDouble(hField);
        }
        if (PlacePoint(point, *at, transform.get(), h, hField < 0, options, result.problems))
            read.push_back(std::move(point));
    }
    if (options.progress && !options.progress(number, std::max(total, number)))
        return cancelled();
    if (gdal.Failed())
        return fail("слой " + Quoted(layerName) + " прочитан не полностью" + gdal.Detail());
    if (read.empty() && result.problems.empty())
        return fail("в слое " + Quoted(layerName) + " нет точек");
    NameTheUnnamed(read, result);
    if (result.points.empty())
        return fail("ни одна точка слоя " + Quoted(layerName) + " не прочитана");
    return true;
}

} // namespace marvex
