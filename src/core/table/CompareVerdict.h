#pragma once

#include "TableCompare.h"

#include <string>

namespace marvex
{

// The words of a comparison, the same in the command line's report and in
// the desktop's window.

// A length of the comparison in metres to the tables' millimetre, with the
// given decimal separator.
std::u16string CompareMetres(double metres, char16_t separator);
// The one line that sums a comparison up: why there is nothing to compare,
// or the pairs and what is off.
std::u16string CompareVerdict(const TableComparison& comparison);
// A pair's own: within, or beyond in plan, in height or both.
std::u16string PairVerdict(const PointPair& pair);
// What became of a name carried twice: compared by its first record, or not.
std::u16string DuplicateVerdict(const DuplicateName& duplicate);
// That points without a name were left out, and how many of each table;
// empty when all had one.
std::u16string UnnamedNote(const TableComparison& comparison);

} // namespace marvex
