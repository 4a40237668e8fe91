// Telling LandXML from CSV needs no XML parser: the programs decide it
// without loading the GDAL module.
#include "LandXml.h"

#include <algorithm>
#include <cctype>

namespace marvex
{

bool LooksLikeLandXml(std::string_view text)
{
    const std::string_view head = text.substr(0, std::min<std::size_t>(text.size(), 4096));
    // The root may carry a namespace prefix: <lx:LandXML ...>.
    for (std::size_t at = head.find("LandXML"); at != std::string_view::npos;
         at = head.find("LandXML", at + 1))
    {
        std::size_t start = at;
        if (start > 0 && head[start - 1] == ':')
            for (--start; start > 0 && (std::isalnum(static_cast<unsigned char>(head[start - 1])) ||
                                        head[start - 1] == '_' || head[start - 1] == '-');
                 --start)
            {
            }
        if (start > 0 && head[start - 1] == '<')
            return true;
    }
    return false;
}

} // namespace marvex
