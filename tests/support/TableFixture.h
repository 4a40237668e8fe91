#pragma once

#include "table/TableDoc.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace marvex::test
{

// Makes doc a new table of count coordinate records named prefix plus a
// running number from first (P1, P2, ...), unmodified.
inline void FillTable(CTableDoc& doc, std::uint32_t count, std::u16string_view prefix = u"P",
                      std::uint32_t first = 1)
{
    doc.OnNewDocument();
    for (std::uint32_t i = 1; i < count; ++i)
    {
        doc.SelectRecord(i - 1);
        doc.InsertRecord();
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        doc.SelectRecord(i);
        std::u16string name(prefix);
        for (const char digit : std::to_string(first + i))
            name += static_cast<char16_t>(digit);
        doc.SetField(FIELD_NAME, name.c_str(), 64);
    }
    doc.SetModifiedFlag(false);
}

} // namespace marvex::test
