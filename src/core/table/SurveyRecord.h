#pragma once

#include <cstdint>
#include <cstring>

namespace marvex
{

// Five packed type digits, from the least significant bit: d1 (2 bits),
// d2 record kind (3), d3 angle unit (2), d4 length unit (1), d5 (2).
using RecordTypeCode = std::uint16_t;

struct DmsAngle
{
    std::uint8_t negative;
    std::int16_t degrees;
    std::uint8_t minutes;
    std::uint8_t seconds;
};

// Holds an int32 or a DmsAngle in the same bytes; the record's digits say
// which. Access goes through copies, so either view of the bytes is defined.
struct ValueSlot
{
    alignas(4) std::uint8_t bytes[8];

    std::int32_t GetInt() const
    {
        std::int32_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    void SetInt(std::int32_t value) { std::memcpy(bytes, &value, sizeof value); }
    DmsAngle GetDms() const
    {
        DmsAngle angle;
        std::memcpy(&angle, bytes, sizeof angle);
        return angle;
    }
    void SetDms(const DmsAngle& angle) { std::memcpy(bytes, &angle, sizeof angle); }
};
static_assert(sizeof(DmsAngle) <= sizeof(ValueSlot::bytes));

constexpr std::size_t kNameLength = 15;
constexpr std::size_t kNoteLength = 40;

struct SurveyRecord
{
    char16_t name[kNameLength + 1];
    RecordTypeCode type;
    char16_t note[kNoteLength + 1];
    std::int32_t height;
    ValueSlot haX;
    ValueSlot vY;
    std::int32_t distH;
    std::int32_t h0;
    std::int32_t d0;
};

// A length with no value.
constexpr std::int32_t kEmptyLength = 0x7FFFFFFF;

enum RecordFieldId : unsigned
{
    FIELD_NAME = 0,
    FIELD_D1 = 1,
    FIELD_D2 = 2, // record kind
    FIELD_D3 = 3, // angle unit
    FIELD_D4 = 4, // length unit
    FIELD_D5 = 5,
    FIELD_NOTE = 6,
    FIELD_HEIGHT = 7,
    FIELD_HA_DMS = 8,
    FIELD_HA_DECIMAL = 9,
    FIELD_X = 10,
    FIELD_V_DMS = 11,
    FIELD_V_DECIMAL = 12,
    FIELD_Y = 13,
    FIELD_DIST_H = 14,
    FIELD_H0 = 15,
    FIELD_D0 = 16,
    FIELD_LAST = FIELD_D0,
};

// Digit n (1..5) of a type code.
constexpr unsigned kDigitShift[6] = {0, 0, 2, 5, 7, 8};
constexpr unsigned kDigitMask[6] = {0, 3, 7, 3, 1, 3};

constexpr unsigned GetTypeDigit(RecordTypeCode type, unsigned digit)
{
    return (type >> kDigitShift[digit]) & kDigitMask[digit];
}

constexpr RecordTypeCode SetTypeDigit(RecordTypeCode type, unsigned digit, unsigned value)
{
    const unsigned mask = kDigitMask[digit] << kDigitShift[digit];
    return static_cast<RecordTypeCode>((type & ~mask) |
                                       ((value & kDigitMask[digit]) << kDigitShift[digit]));
}

} // namespace marvex
