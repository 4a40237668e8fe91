#include "GdalModule.h"

#include "res/StringTable.h"
#include "res/SystemError.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// The running program's file, as the kernel knows it (links resolved).
fs::path ThisProgram(std::string& reason)
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
    {
        reason = FormatUtf8(IDS_PTS_NO_PROGRAM_FILE,
                            {SystemErrorText(length < 0 ? errno : ENAMETOOLONG)});
        return {};
    }
    return fs::path(std::string(buffer, static_cast<std::size_t>(length)));
}

bool Inside(const fs::path& file, const fs::path& folder)
{
    if (folder.empty() || file.empty())
        return false;
    auto f = file.begin();
    for (const fs::path& part : folder)
    {
        if (part.empty())
            continue; // the trailing separator's empty part
        if (f == file.end() || *f != part)
            return false;
        ++f;
    }
    return f != file.end();
}

// A program of the build tree takes the module the build made beside it;
// an installed one the module installed with it. A program copied elsewhere
// finds none, rather than one of another build.
fs::path ModulePath(std::string& reason)
{
    const fs::path program = ThisProgram(reason);
    if (program.empty())
        return {};
    std::error_code ec;
    const fs::path build = fs::canonical(MARVEX_BUILD_DIR, ec);
    if (!ec && Inside(program, build))
        return fs::path(MARVEX_BUILD_MODULE_DIR) / kGdalModuleFile;
    return (program.parent_path() / MARVEX_MODULE_FROM_BIN / kGdalModuleFile).lexically_normal();
}

struct Loaded
{
    const GdalModuleApi* api = nullptr;
    PointsError reason;
};

Loaded Load()
{
    Loaded loaded;
    std::string why;
    const fs::path path = ModulePath(why);
    if (path.empty())
    {
        loaded.reason.text = FormatUtf8(IDS_PTS_MODULE_NOT_FOUND, {why});
        return loaded;
    }
    const std::string shown = path.string();
    // Never unloaded: GDAL keeps threads and caches for the process's life.
    void* handle = dlopen(shown.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        // The loader's words are English and name no errno: the user is
        // told whether the file is there, the loader's words go to the detail.
        const char* text = dlerror();
        std::string said = text ? text : std::string();
        // dlerror names the file first; it is named once.
        if (said.compare(0, shown.size() + 2, shown + ": ") == 0)
            said.erase(0, shown.size() + 2);
        std::error_code ec;
        const bool there = fs::exists(path, ec);
        loaded.reason = {FormatUtf8(IDS_PTS_MODULE_NOT_LOADED,
                                    {shown, FormatUtf8(there ? IDS_PTS_MODULE_UNUSABLE
                                                             : IDS_PTS_MODULE_MISSING)}),
                         said.empty() ? said : "dlopen: " + said};
        return loaded;
    }
    using Entry = const GdalModuleApi* (*)();
    dlerror();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kGdalModuleEntry));
    const GdalModuleApi* api = entry ? entry() : nullptr;
    if (!api)
    {
        loaded.reason.text =
            FormatUtf8(IDS_PTS_MODULE_NOT_LOADED,
                       {shown, FormatUtf8(IDS_PTS_MODULE_NO_ENTRY, {kGdalModuleEntry})});
        return loaded;
    }
    // The first four fields are in the table of every build's module.
    if (api->version != kGdalModuleVersion || api->size != sizeof(GdalModuleApi) ||
        api->layout != GdalModuleLayout() || !api->release ||
        std::strcmp(api->release, MARVEX_VERSION_TEXT) != 0)
    {
        loaded.reason.text = FormatUtf8(IDS_PTS_MODULE_NOT_LOADED,
                                        {shown, api->version != kGdalModuleVersion
                                                    ? FormatUtf8(IDS_PTS_MODULE_OTHER_INTERFACE,
                                                                 {api->version, kGdalModuleVersion})
                                                    : FormatUtf8(IDS_PTS_MODULE_OTHER_BUILD)});
        return loaded;
    }
    loaded.api = api;
    return loaded;
}


} // namespace

fs::path GdalModulePath()
{
    std::string ignored;
    return ModulePath(ignored);
}

const GdalModuleApi* GdalModule(PointsError& reason)
{
    // Loaded once, by whichever thread comes first.
    static const Loaded loaded = Load();
    if (!loaded.api)
        reason = loaded.reason;
    return loaded.api;
}

namespace gdal
{

bool WriteOgrPoints(const PointTable& table, const fs::path& out, const ExportOptions& options,
                    PointsError& error)
{
    PointsError reason;
    const GdalModuleApi* api = GdalModule(reason);
    if (!api)
    {
        error = {NamedPath(out, reason.text), reason.detail};
        return false;
    }
    return api->writeOgrPoints(table, out, options, error);
}

bool ReadOgrPoints(const fs::path& in, const ImportOptions& options, ImportResult& result,
                   PointsError& error)
{
    result = {};
    PointsError reason;
    const GdalModuleApi* api = GdalModule(reason);
    if (!api)
    {
        error = {NamedPath(in, reason.text), reason.detail};
        return false;
    }
    return api->readOgrPoints(in, options, result, error);
}

std::string LandXmlText(const PointTable& table, const ExportOptions& options, PointsError& error)
{
    const GdalModuleApi* api = GdalModule(error);
    return api ? api->landXmlText(table, options, error) : std::string();
}

bool ParseLandXmlPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                        PointsError& error)
{
    const GdalModuleApi* api = GdalModule(error);
    return api && api->parseLandXmlPoints(text, options, result, error);
}

bool PlacePointsWithoutCrs(ImportResult& result, const ImportOptions& options, PointsError& error)
{
    const GdalModuleApi* api = GdalModule(error);
    return api && api->placePointsWithoutCrs(result, options, error);
}

bool CheckCrs(const std::string& text, bool metres, PointsError& error)
{
    const GdalModuleApi* api = GdalModule(error);
    return api && api->checkCrs(text, metres, error);
}

} // namespace gdal

} // namespace marvex
