// A GDAL module as an older build would have left it: the same entry
// point, a table of another version and no functions behind it.
#include "exchange/GdalModule.h"

extern "C" __attribute__((visibility("default"))) const marvex::GdalModuleApi*
marvex_gdal_module()
{
    using namespace marvex;
    static const GdalModuleApi api = {kGdalModuleVersion + 1,
                                      sizeof(GdalModuleApi),
                                      0,
                                      "0.0.0",
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
    return &api;
}
