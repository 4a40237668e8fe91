#pragma once

#include "exchange/Points.h"

namespace marvex::test
{

// Names a front end gives its inputs, unlike any option of the command line:
// the messages must take them from the caller, never word them themselves.
inline InputNames FrontEndNames()
{
    InputNames names;
    names.crs = "<crs>";
    names.sourceCrs = "<source-crs>";
    names.encoding = "<encoding>";
    names.columns = "<columns>";
    names.axesAsStored = "<axes>";
    names.textHeight = "<text-height>";
    names.openTable = "<open-table>";
    return names;
}

} // namespace marvex::test
