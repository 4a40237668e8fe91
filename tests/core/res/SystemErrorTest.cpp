/*
 * Checks that SystemErrorText gives Russian words for an errno value and that SystemErrorDetail
 * puts "errno N (SYMBOL): " in front of the same words. An unknown number such as 9999 gets
 * generic wording and a detail with no symbol.
 */
#include "res/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace marvex
{
namespace
{

// Words for the message, the number and symbol only for the bug report.
TEST(SystemError, RussianReasonAndItsTechnicalDetail)
{
    struct Case
    {
        int error;
        const char* text;
        const char* detail;
    } cases[] = {
        {ENOENT, "нет такого файла или папки", "errno 2 (ENOENT): нет такого файла или папки"},
        {EACCES, "нет доступа", "errno 13 (EACCES): нет доступа"},
        {ENOSPC, "на устройстве не осталось места",
         "errno 28 (ENOSPC): на устройстве не осталось места"},
        {ENXIO, "нет такого устройства или адреса",
         "errno 6 (ENXIO): нет такого устройства или адреса"},
        {9999, "системная ошибка", "errno 9999: системная ошибка"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SystemErrorText(c.error), c.text);
        EXPECT_EQ(SystemErrorDetail(c.error), c.detail);
    }
}

} // namespace
} // namespace marvex
