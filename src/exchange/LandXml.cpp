/*
 * Writes a point table as LandXML 1.2 text and reads CgPoint elements back into survey points,
 * both through GDAL's minixml trees. Writing builds the root with metric units, an optional
 * coordinate system, an application tag and one CgPoint per point, then serializes it behind an
 * XML declaration. Reading parses quietly, strips namespaces, refuses lengths that are not metres,
 * collects every CgPoint and turns each one's text into northing, easting and an optional height.
 * Points that cannot be read go to result.problems under their 1-based number, and the rest are
 * still read. Each tree is held by a Tree, so it is freed on every return.
 */
#include "LandXml.h"

#include "CsvPoints.h"
#include "res/StringTable.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

namespace marvex
{
namespace
{

struct TreeDeleter
{
    // CPLDestroyXMLNode frees the node with its children and following siblings, so freeing the
    // root frees the whole document.
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using Tree = std::unique_ptr<CPLXMLNode, TreeDeleter>;

// Appending through the sibling list walks it every time; a long list of
// points keeps its own end instead.
class CChildren
{
public:
    // Starts at the parent's current last child, so children added before construction stay ahead
    // of the new ones.
    explicit CChildren(CPLXMLNode* parent) : m_parent(parent)
    {
        for (CPLXMLNode* n = parent->psChild; n; n = n->psNext)
            m_last = n;
    }
    // Links the node as the new last child in constant time. The node must be unattached, as the
    // CgPoints made with a null parent are, or it would be linked twice.
    CPLXMLNode* Add(CPLXMLNode* node)
    {
        if (m_last)
            m_last->psNext = node;
        else
            m_parent->psChild = node;
        m_last = node;
        return node;
    }

private:
    CPLXMLNode* m_parent;
    CPLXMLNode* m_last = nullptr;
};

void Attribute(CPLXMLNode* element, const char* name, const std::string& value)
{
    CPLAddXMLAttributeAndValue(element, name, value.c_str());
}

// XML 1.0 has no place for control characters, even escaped.
std::string XmlSafe(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F ? ' ' : c;
    return out;
}

// The digits after a case-insensitive "EPSG:" prefix, else empty: "epsg:2056" gives "2056", while
// "EPSG:" alone or "EPSG:12a" give empty and fall back to a desc attribute.
std::string EpsgCode(const std::string& crs)
{
    const std::string prefix = "EPSG:";
    if (crs.size() <= prefix.size())
        return {};
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(crs[i])) != prefix[i])
            return {};
    const std::string code = crs.substr(prefix.size());
    return code.find_first_not_of("0123456789") == std::string::npos ? code : std::string();
}

// Descends through element children but not into a CgPoint, so a CgPoint nested in another is not
// collected; the order is document order.
void CollectPoints(const CPLXMLNode* node, std::vector<const CPLXMLNode*>& points)
{
    for (; node; node = node->psNext)
    {
        if (node->eType != CXT_Element)
            continue;
        if (std::string_view(node->pszValue) == "CgPoint")
            points.push_back(node);
        else
            CollectPoints(node->psChild, points);
    }
}

// from_chars rejects a leading '+', so one is dropped first. The whole word must be used and the
// value finite, so "1e400" (out of range) and "nan" both fail.
bool ParseNumber(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

} // namespace

std::string LandXmlText(const PointTable& table, const ExportOptions& options, PointsError& error)
{
    // The date and time attributes are the writer's local time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);

    Tree root(CPLCreateXMLNode(nullptr, CXT_Element, "LandXML"));
    CPLXMLNode* landXml = root.get();
    Attribute(landXml, "xmlns", "http://www.landxml.org/schema/LandXML-1.2");
    Attribute(landXml, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    Attribute(landXml, "xsi:schemaLocation",
              "http://www.landxml.org/schema/LandXML-1.2 "
              "http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd");
    Attribute(landXml, "version", "1.2");
    Attribute(landXml, "date", date);
    Attribute(landXml, "time", time);
    CPLXMLNode* metric =
        CPLCreateXMLNode(CPLCreateXMLNode(landXml, CXT_Element, "Units"), CXT_Element, "Metric");
    Attribute(metric, "areaUnit", "squareMeter");
    Attribute(metric, "linearUnit", "meter");
    Attribute(metric, "volumeUnit", "cubicMeter");
    Attribute(metric, "angularUnit", "decimal degrees");
    if (!options.crs.empty())
    {
        CPLXMLNode* crs = CPLCreateXMLNode(landXml, CXT_Element, "CoordinateSystem");
        if (const std::string code = EpsgCode(options.crs); !code.empty())
            Attribute(crs, "epsgCode", code);
        else
            Attribute(crs, "desc", XmlSafe(options.crs));
    }
    CPLXMLNode* application = CPLCreateXMLNode(landXml, CXT_Element, "Application");
    Attribute(application, "name", "Marvex");
    CPLXMLNode* cgPoints = CPLCreateXMLNode(landXml, CXT_Element, "CgPoints");
    CChildren children(cgPoints);
    for (const SurveyPoint& p : table.points)
    {
        CPLXMLNode* point = children.Add(CPLCreateXMLNode(nullptr, CXT_Element, "CgPoint"));
        Attribute(point, "name", XmlSafe(p.name));
        Attribute(point, "code", p.code);
        if (!p.note.empty())
            Attribute(point, "desc", XmlSafe(p.note));
        // With geodetic axes p.x is the northing. The text is northing first, then easting: with
        // geodetic axes, x = 5200000 mm and y = 2600000 mm give "5200.000 2600.000".
        const std::int32_t e = options.axes == AxisOrder::Geodetic ? p.y : p.x;
        const std::int32_t n = options.axes == AxisOrder::Geodetic ? p.x : p.y;
        std::string text = MetresText(n) + ' ' + MetresText(e);
        if (p.h)
            text += ' ' + MetresText(*p.h);
        CPLCreateXMLNode(point, CXT_Text, text.c_str());
    }
    char* serialized = CPLSerializeXMLTree(landXml);
    if (!serialized)
    {
        error = {FormatUtf8(IDS_PTS_LANDXML_NOT_MADE), {}};
        return {};
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += serialized;
    CPLFree(serialized);
    return out;
}

bool ParseLandXmlPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                        PointsError& error)
{
    // CPLParseXMLString needs a NUL-terminated string, which a string_view does not promise.
    const std::string copy(text);
    // The quiet handler keeps the parser from printing, while CPLGetLastErrorMsg still holds its
    // message.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    Tree root(CPLParseXMLString(copy.c_str()));
    CPLPopErrorHandler();
    if (!root)
    {
        // The parser's words say where the markup breaks.
        const std::string said = CPLGetLastErrorMsg();
        error = {FormatUtf8(IDS_PTS_NOT_XML), said.empty() ? said : "GDAL: " + said};
        return false;
    }
    // With prefixes gone, the plain names searched below match namespaced files too.
    CPLStripXMLNamespace(root.get(), nullptr, TRUE);
    // Lengths in metres only: feet or millimetres taken for metres would be
    // a wrong file that looks right.
    const CPLXMLNode* landXml = CPLSearchXMLNode(root.get(), "=LandXML");
    // Units are checked only when present, so a file without Units is read as metres. Metric
    // without a linearUnit counts as metres. Otherwise the named unit is reported, or feet for
    // Imperial with none.
    if (const CPLXMLNode* units = landXml ? CPLGetXMLNode(landXml, "Units") : nullptr)
    {
        const CPLXMLNode* metric = CPLGetXMLNode(units, "Metric");
        const std::string linear = metric ? CPLGetXMLValue(metric, "linearUnit", "meter") : "";
        if (!metric || linear != "meter")
        {
            const std::string feet = FormatUtf8(IDS_PTS_FEET);
            error = {FormatUtf8(IDS_PTS_LANDXML_UNITS,
                                {metric ? linear
                                        : std::string(CPLGetXMLValue(units, "Imperial.linearUnit",
                                                                     feet.c_str()))}),
                     {}};
            return false;
        }
    }
    std::vector<const CPLXMLNode*> points;
    CollectPoints(root.get(), points);
    if (points.empty())
    {
        error = {FormatUtf8(IDS_PTS_LANDXML_NO_POINTS), {}};
        return false;
    }
    // Counts every CgPoint, rejected ones too, so problem numbers and p.source follow the file's
    // order.
    std::size_t number = 0;
    for (const CPLXMLNode* node : points)
    {
        ++number;
        SurveyPoint p;
        p.source = number;
        p.name = CPLGetXMLValue(node, "name", "");
        p.code = CPLGetXMLValue(node, "code", "");
        p.note = CPLGetXMLValue(node, "desc", "");
        std::istringstream values(CPLGetXMLValue(node, nullptr, ""));
        std::vector<double> numbers;
        std::string word;
        bool numeric = true;
        // A word that is no number is still counted, so a bad coordinate is reported as not a
        // number rather than as a wrong count.
        while (values >> word)
        {
            double value = 0;
            numeric = numeric && ParseNumber(word, value);
            numbers.push_back(value);
        }
        std::string reason;
        if (!numeric)
            reason = FormatUtf8(IDS_PTS_COORDINATES_NOT_NUMBERS);
        else if (numbers.size() < 2 || numbers.size() > 3)
            reason = FormatUtf8(CPLGetXMLNode(node, "pntRef") ? IDS_PTS_POINT_REFERENCE
                                                              : IDS_PTS_TWO_OR_THREE_NUMBERS);
        else if (SetEastingNorthing(p, numbers[1], numbers[0], options.axes, reason) &&
                 numbers.size() == 3)
        {
            std::int32_t h = 0;
            if (MetresToMillimetres(numbers[2], h))
                p.h = h;
            else
                reason = FormatUtf8(IDS_PTS_HEIGHT_OUT_OF_RANGE);
        }
        if (!reason.empty())
        {
            result.problems.push_back({number, reason});
            continue;
        }
        // An unnamed point is named by its number in the file.
        if (p.name.empty())
            p.name = std::to_string(number);
        result.points.push_back(std::move(p));
    }
    // True even when every CgPoint was rejected; ImportPointsFile turns an empty result into its
    // own error.
    return true;
}

} // namespace marvex
