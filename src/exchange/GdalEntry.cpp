// The GDAL module's one entry point: the table of its functions.
#include "GdalModule.h"
#include "LandXml.h"
#include "OgrPoints.h"

extern "C" __attribute__((visibility("default"))) const marvex::GdalModuleApi*
marvex_gdal_module()
{
    using namespace marvex;
    static const GdalModuleApi api = {
        kGdalModuleVersion,  sizeof(GdalModuleApi), GdalModuleLayout(),
        MARVEX_VERSION_TEXT, &WriteOgrPoints,       &ReadOgrPoints,
        &LandXmlText,        &ParseLandXmlPoints,   &PlacePointsWithoutCrs,
        &CheckCrs,
    };
    return &api;
}
