/*
 * Turns a comparison into the strings shown to the user, drawn from the string table.
 * CompareVerdict first answers the statuses in which nothing was compared. Otherwise it gives a
 * count of pairs and appends the other counts joined by "; ". The remaining functions word a
 * single pair, a duplicate name, or the unnamed points. Lengths go through CompareMetres with the
 * caller's separator.
 */
#include "CompareVerdict.h"

#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <algorithm>

namespace marvex
{

std::u16string CompareMetres(double metres, char16_t separator)
{
    // Formats with three decimals and then swaps the point for the separator, so 1.5 becomes
    // "1.500", or "1,500" with a comma.
    std::u16string text = FromUtf8(CNumericLocale().FormatFixed(metres, 3));
    std::replace(text.begin(), text.end(), u'.', separator);
    return text;
}

std::u16string CompareVerdict(const TableComparison& c)
{
    // Each status other than Compared has its own fixed message and no counts.
    switch (c.status)
    {
    case CompareStatus::NoPointsInDesign:
        return std::u16string(LoadString(IDS_CMP_NO_POINTS_DESIGN));
    case CompareStatus::NoPointsInAsBuilt:
        return std::u16string(LoadString(IDS_CMP_NO_POINTS_ASBUILT));
    case CompareStatus::NoPointsInEither:
        return std::u16string(LoadString(IDS_CMP_NO_POINTS_EITHER));
    case CompareStatus::NoCommonNames: return std::u16string(LoadString(IDS_CMP_NO_COMMON_NAMES));
    case CompareStatus::Compared: break;
    }
    std::u16string text = c.AllWithin()
                              ? FormatString(IDS_CMP_ALL_WITHIN, {c.pairs.size()})
                              : FormatString(IDS_CMP_SOME_BEYOND, {c.pairs.size(), c.beyond});
    // A count of zero adds nothing, so only the problems that exist are listed.
    auto add = [&](unsigned id, std::size_t count) {
        if (count > 0)
            text += u"; " + FormatString(id, {count});
    };
    add(IDS_CMP_ONLY_IN_DESIGN, c.onlyInDesign.size());
    add(IDS_CMP_ONLY_IN_ASBUILT, c.onlyInAsBuilt.size());
    add(IDS_CMP_AMBIGUOUS, c.ambiguous);
    add(IDS_CMP_WITHOUT_HEIGHT, c.withoutHeight);
    return text;
}

std::u16string PairVerdict(const PointPair& pair)
{
    // Same order as the CSV result column: both first, then plan, then height.
    const unsigned id = pair.planBeyond && pair.heightBeyond ? IDS_CMP_PAIR_BEYOND_BOTH
                        : pair.planBeyond                    ? IDS_CMP_PAIR_BEYOND_PLAN
                        : pair.heightBeyond                  ? IDS_CMP_PAIR_BEYOND_HEIGHT
                                                             : IDS_CMP_PAIR_WITHIN;
    return std::u16string(LoadString(id));
}

std::u16string DuplicateVerdict(const DuplicateName& duplicate)
{
    // A name whose records agree names its first record. A name whose records are apart, or one
    // with no records, gets the other message.
    if (duplicate.sameCoordinates && !duplicate.records.empty())
        return FormatString(IDS_CMP_TWIN_SAME, {duplicate.records.front()});
    return std::u16string(LoadString(IDS_CMP_TWIN_APART));
}

std::u16string UnnamedNote(const TableComparison& c)
{
    // Empty when neither table had an unnamed point.
    if (c.design.unnamed + c.asBuilt.unnamed == 0)
        return {};
    return FormatString(IDS_CMP_UNNAMED, {c.design.unnamed, c.asBuilt.unnamed});
}

} // namespace marvex
