#pragma once

#include "SurveyRecord.h"

#include <cstdint>
#include <string_view>

namespace marvex
{

class CTableDoc;

// Whether a character typed into a cell is taken. Names and notes take any
// but "|";
// lengths take digits, '+' and '-', and the decimal separator only in a
// record whose lengths are in metres (length unit digit 1). Control
// characters, Backspace among them, are refused in lengths.
bool AcceptCellChar(unsigned fieldId, char16_t ch, std::uint8_t lengthUnitDigit,
                    char16_t decimalSeparator);

// True for the fields whose cells hold lengths that a user may type.
bool IsEditableLengthField(unsigned fieldId);

// Reads a typed length into whole millimetres: unit 0 reads a whole number
// of millimetres, unit 1 a decimal number of metres rounded to the
// millimetre, halves away from zero. Blanks around it and a sign are
// allowed; nothing typed (or a sign alone) is 0. False for anything else
// after the number, and for a value outside the 32-bit range or equal to the
// mark of an empty length, which would be stored as something else.
bool ParseTypedLength(std::u16string_view text, std::uint8_t unit, char16_t decimalSeparator,
                      std::int32_t& millimetres);

// Reads an angle as its cell shows it, in the unit of angle digit d3:
// 0 degrees, minutes and seconds (" 12°05'09\"", "-0°30'00\""; minutes and
// seconds may be left out, whole seconds only), 1 decimal degrees
// ("123,4567°"), 2 gon ("123,4567 гон"), the unit sign optional; decimals
// are rounded to ten-thousandths, halves away from zero. False for anything
// else, for d3 = 3 (no angle form), and for a value the slot cannot hold.
bool ParseTypedAngle(std::u16string_view text, unsigned d3, char16_t decimalSeparator,
                     ValueSlot& slot);

// The unit the units question offers first when a length of record index is
// to be edited: that record's own length unit digit, in which its lengths
// are shown (0, millimetres, when there is no such record).
std::uint8_t UnitToPreselect(const CTableDoc& doc, std::uint32_t index);

} // namespace marvex
