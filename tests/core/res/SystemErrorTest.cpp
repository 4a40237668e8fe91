#include "res/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace marvex
{
namespace
{

TEST(SystemError, RussianReasonWithItsNumber)
{
    struct Case
    {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "нет такого файла или папки (errno 2)"},
        {EACCES, "нет доступа (errno 13)"},
        {ENOSPC, "на устройстве не осталось места (errno 28)"},
        {9999, "системная ошибка (errno 9999)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(c.error), c.text);
}

} // namespace
} // namespace marvex
