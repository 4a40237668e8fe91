/*
 * Writes a comparison as UTF-8 CSV text. CsvField quotes a field when needed. CompareCsv writes
 * the heading and then one row for each pair, each lone point and each record of an ambiguous
 * name, ending every row with CR LF. Lengths go through CompareMetres with '.' as the separator.
 */
#include "CompareCsv.h"

#include "CompareVerdict.h"
#include "base/TextCodec.h"

#include <algorithm>

namespace marvex
{

std::string CsvField(const std::u16string& text)
{
    // The need for quotes is decided on the UTF-16 text before conversion. Inside quotes each '"'
    // is doubled, so a"b becomes "a""b".
    const bool quote = std::any_of(text.begin(), text.end(), [](char16_t c) {
        return c == u',' || c == u'"' || IsControlChar(c);
    });
    const std::string utf8 = ToUtf8(text);
    if (!quote)
        return utf8;
    std::string quoted = "\"";
    for (const char c : utf8)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CompareCsv(const TableComparison& c)
{
    std::string text = "name,result,design_record,asbuilt_record,dx_m,dy_m,dh_m,plan_m\r\n";
    // A record number of 0 means none and leaves its field empty.
    auto row = [&](const std::string& name, const char* result, std::size_t design,
                   std::size_t asBuilt, const std::string& rest) {
        text += CsvField(FromUtf8(name)) + "," + result + "," +
                (design ? std::to_string(design) : "") + "," +
                (asBuilt ? std::to_string(asBuilt) : "") + "," + rest + "\r\n";
    };
    auto metres = [](double value) { return ToUtf8(CompareMetres(value, u'.')); };
    // The result column gives both-beyond first, then plan, then height, then ok. dh is empty when
    // the pair has no height.
    for (const PointPair& p : c.pairs)
        row(p.name,
            p.planBeyond && p.heightBeyond ? "beyond_plan_h"
            : p.planBeyond                 ? "beyond_plan"
            : p.heightBeyond               ? "beyond_h"
                                           : "ok",
            p.designRecord, p.asBuiltRecord,
            metres(p.dx) + "," + metres(p.dy) + "," + (p.dh ? metres(*p.dh) : "") + "," +
                metres(p.plan));
    // Lone points carry no lengths; the three commas leave the four length fields empty.
    for (const LonePoint& p : c.onlyInDesign)
        row(p.name, "design_only", p.record, 0, ",,,");
    for (const LonePoint& p : c.onlyInAsBuilt)
        row(p.name, "asbuilt_only", 0, p.record, ",,,");
    // A duplicate name with the same coordinates gets no rows. An ambiguous one gets a row for
    // each of its records, on the side the name was duplicated in.
    for (const DuplicateName& d : c.duplicates)
        if (!d.sameCoordinates)
            for (const std::size_t r : d.records)
                row(d.name, "ambiguous", d.side == CompareSide::Design ? r : 0,
                    d.side == CompareSide::AsBuilt ? r : 0, ",,,");
    return text;
}

} // namespace marvex
