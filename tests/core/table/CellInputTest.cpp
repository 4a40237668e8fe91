#include "table/CellInput.h"

#include <gtest/gtest.h>

#include <climits>

namespace marvex
{
namespace
{

TEST(CellInput, TypedLengthsBecomeMillimetres)
{
    struct Case
    {
        const char16_t* text;
        std::uint8_t unit;
        bool ok;
        std::int32_t mm;
    } cases[] = {
        {u"12500", 0, true, 12500},
        {u"", 0, true, 0},
        {u"  -42", 0, true, -42},
        {u"+7", 0, true, 7},
        // Anything left after the number is a slip, not a shorter number.
        {u"12abc", 0, false, 0},
        {u"1-2", 0, false, 0},
        {u"12,5", 0, false, 0},
        {u" 15 ", 0, true, 15},
        {u"-", 0, true, 0},
        {u"2147483646", 0, true, 2147483646},
        {u"-2147483648", 0, true, INT32_MIN},
        // The largest value is the mark of an empty length; beyond it wraps.
        {u"2147483647", 0, false, 0},
        {u"2147483648", 0, false, 0},
        {u"-2147483649", 0, false, 0},
        {u"99999999999999999999999", 0, false, 0},
        {u"12,5", 1, true, 12500},
        {u"1,005", 1, true, 1005},
        {u"0,0005", 1, true, 1},
        {u"-0,0005", 1, true, -1},
        {u"0,00049", 1, true, 0},
        {u"1,23449999", 1, true, 1234},
        {u"-12,", 1, true, -12000},
        {u",5", 1, true, 500},
        {u"1.5", 1, false, 0}, // a full stop is no separator here
        {u"12,5,7", 1, false, 0},
        {u"+-5", 1, false, 0},
        {u"", 1, true, 0},
        {u"2147483,646", 1, true, 2147483646},
        {u"2147483,6465", 1, false, 0},
        {u"2147483,647", 1, false, 0},
        {u"-2147483,648", 1, true, INT32_MIN},
        {u"-2147483,6485", 1, false, 0},
    };
    for (const Case& c : cases)
    {
        std::int32_t mm = -7;
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << ", case " << (&c - cases));
        ASSERT_EQ(ParseTypedLength(c.text, c.unit, u',', mm), c.ok);
        if (c.ok)
            EXPECT_EQ(mm, c.mm);
        else
            EXPECT_EQ(mm, -7) << "a refused value is not stored";
    }
}

TEST(CellInput, CharacterFilterByFieldAndUnit)
{
    struct Case
    {
        unsigned field;
        char16_t ch;
        std::uint8_t d4;
        bool accepted;
    } cases[] = {
        {0, u'Я', 0, true},   {6, u' ', 0, true},   {0, u'|', 0, false}, {6, u'|', 1, false},
        {7, u'5', 0, true},   {10, u'-', 0, true},  {13, u'+', 0, true}, {14, u',', 1, true},
        {14, u',', 0, false}, // millimetres take no fraction
        {7, u'.', 1, false},  // not the user's separator
        {7, u'\b', 1, false}, // Backspace too: corrections go by Delete or overtyping
        {10, u'e', 1, false}, {13, u' ', 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptCellChar(c.field, c.ch, c.d4, u','), c.accepted)
            << "field " << c.field << ", char " << int(c.ch) << ", d4 " << int(c.d4);
}

} // namespace
} // namespace marvex
