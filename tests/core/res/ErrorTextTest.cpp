#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace marvex
{
namespace
{

TEST(ErrorText, WordsEachFailureByWhatItConcerns)
{
    struct Case
    {
        Error error;
        const char* line;
    } cases[] = {
        {{Status::Busy, EAGAIN, Subject::Port, "/dev/ttyS0", 0},
         "/dev/ttyS0: порт занят другой программой: ресурс временно недоступен (errno 11)"},
        // The way out is the reason; the system's "permission denied" adds nothing.
        {{Status::Permission, EACCES, Subject::Port, "/dev/ttyUSB0", 0},
         "/dev/ttyUSB0: нет доступа к порту; добавьте пользователя в группу dialout "
         "(sudo usermod -aG dialout $USER) и войдите в систему заново"},
        {{Status::Protocol, 0, Subject::Port, "ttyUSB0", IDS_BAD_CHECKSUM},
         "ttyUSB0: ответ прибора искажён (неверная контрольная сумма)"},
        {{Status::NotFound, 0, Subject::Port, "", 0}, "порт не выбран"},
        {{Status::NotFound, ENOENT, Subject::File, "/home/u/a.txt", 0},
         "/home/u/a.txt: нет такого файла или папки (errno 2)"},
        {{Status::NotRegular, 0, Subject::File, "/dev/null", 0}, "/dev/null: это не обычный файл"},
        {{Status::InvalidInput, 0, Subject::File, "big.dat", IDS_TABLE_TOO_LARGE},
         "big.dat: слишком большая таблица"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(FormatError(c.error)), c.line);
}

TEST(ErrorText, EveryStatusHasRussianWordsForPortsAndFiles)
{
    for (int s = static_cast<int>(Status::Success); s <= static_cast<int>(Status::OutOfMemory); ++s)
        for (Subject subject : {Subject::Port, Subject::File})
        {
            const std::u16string reason =
                ErrorReason(Error{static_cast<Status>(s), 0, subject, "x", 0});
            SCOPED_TRACE(StatusName(static_cast<Status>(s)));
            ASSERT_FALSE(reason.empty());
            // The first word is Russian, never an English status name.
            EXPECT_GE(reason[0], u'\u0400');
        }
}

TEST(ErrorText, ReasonLeavesTheObjectToTheMessage)
{
    const Error error = FileError(ENOSPC, "/mnt/out.txt");
    EXPECT_EQ(error.status, Status::Io);
    EXPECT_EQ(ToUtf8(ErrorReason(error)), "на устройстве не осталось места (errno 28)");
    EXPECT_EQ(FileError(EACCES, "f").status, Status::Permission);
    // A file's EIO is a failed read or write, not an unplugged device.
    EXPECT_EQ(FileError(EIO, "f").status, Status::Io);
}

} // namespace
} // namespace marvex
