#pragma once

#include <cstdint>
#include <string_view>

namespace marvex
{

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

} // namespace marvex
