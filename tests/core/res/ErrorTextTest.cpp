#include "res/ErrorText.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace marvex
{
namespace
{

// The line names the port or file once and says the reason once, with no
// number; the number and the system's words are in the detail.
TEST(ErrorText, LineForPeopleDetailForBugReports)
{
    struct Case
    {
        Error error;
        const char* line;
        const char* detail;
    } cases[] = {
        {{Status::Busy, EBUSY, Subject::Port, "/dev/ttyS0", 0},
         "/dev/ttyS0: порт занят другой программой",
         "/dev/ttyS0: busy; errno 16 (EBUSY): устройство или ресурс занят"},
        {{Status::NotFound, ENOENT, Subject::Port, "/dev/ttyUSB3", 0},
         "/dev/ttyUSB3: устройство не найдено",
         "/dev/ttyUSB3: not found; errno 2 (ENOENT): нет такого файла или папки"},
        {{Status::DeviceGone, EIO, Subject::Port, "/dev/pts/3", 0},
         "/dev/pts/3: устройство отключено",
         "/dev/pts/3: device gone; errno 5 (EIO): ошибка ввода-вывода"},
        // The way out is the reason; the system's "permission denied" adds nothing.
        {{Status::Permission, EACCES, Subject::Port, "/dev/ttyUSB0", 0},
         "/dev/ttyUSB0: нет доступа к порту; добавьте пользователя в группу dialout "
         "(sudo usermod -aG dialout $USER) и войдите в систему заново",
         "/dev/ttyUSB0: permission denied; errno 13 (EACCES): нет доступа"},
        {{Status::Timeout, 0, Subject::Port, "/dev/pts/3", 0},
         "/dev/pts/3: прибор не отвечает",
         "/dev/pts/3: timeout"},
        {{Status::Protocol, 0, Subject::Port, "ttyUSB0", IDS_BAD_CHECKSUM},
         "ttyUSB0: ответ прибора искажён (неверная контрольная сумма)",
         "ttyUSB0: protocol error"},
        {{Status::Io, EINVAL, Subject::Port, "ttyS1", IDS_LINE_SETTINGS_REFUSED},
         "ttyS1: ошибка ввода-вывода (драйвер не принял настройки линии)",
         "ttyS1: i/o error; errno 22 (EINVAL): недопустимый аргумент"},
        {{Status::NotFound, 0, Subject::Port, "", 0}, "порт не выбран", "not found"},
        {{Status::NotFound, ENOENT, Subject::File, "/home/u/a.txt", 0},
         "/home/u/a.txt: нет такого файла или папки",
         "/home/u/a.txt: not found; errno 2 (ENOENT): нет такого файла или папки"},
        {{Status::Io, ENOSPC, Subject::File, "/mnt/out.txt", 0},
         "/mnt/out.txt: на устройстве не осталось места",
         "/mnt/out.txt: i/o error; errno 28 (ENOSPC): на устройстве не осталось места"},
        {{Status::NotRegular, 0, Subject::File, "/dev/null", 0},
         "/dev/null: это не обычный файл",
         "/dev/null: not a regular file"},
        {{Status::InvalidInput, 0, Subject::File, "big.dat", IDS_TABLE_TOO_LARGE},
         "big.dat: слишком большая таблица",
         "big.dat: invalid input"},
        {{}, "ошибок нет", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ToUtf8(FormatError(c.error)), c.line);
        EXPECT_EQ(ToUtf8(ErrorDetail(c.error)), c.detail);
        // The reason alone leaves the object to the sentence around it.
        const std::string reason = ToUtf8(ErrorReason(c.error));
        EXPECT_EQ(c.error.object.empty() ? reason : c.error.object + ": " + reason, c.line);
    }
}

// Whatever the status and the system's error, the reason is Russian words
// with no number and no object in it.
TEST(ErrorText, EveryReasonIsWordsForAPerson)
{
    for (int s = static_cast<int>(Status::Success); s <= static_cast<int>(Status::OutOfMemory); ++s)
        for (Subject subject : {Subject::Port, Subject::File})
            for (int sysError : {0, EIO, EAGAIN, 9999})
            {
                const Error error{static_cast<Status>(s), sysError, subject, "/dev/pts/7", 0};
                const std::u16string reason = ErrorReason(error);
                SCOPED_TRACE(std::string(StatusName(error.status)) + " errno " +
                             std::to_string(sysError));
                ASSERT_FALSE(reason.empty());
                // The first word is Russian, never an English status name.
                EXPECT_GE(reason[0], u'\u0400');
                EXPECT_EQ(reason.find_first_of(u"0123456789"), std::u16string::npos)
                    << ToUtf8(reason);
                EXPECT_EQ(reason.find(u"/dev"), std::u16string::npos) << ToUtf8(reason);
            }
}

TEST(ErrorText, FileErrorsTakeTheirStatusFromErrno)
{
    EXPECT_EQ(FileError(ENOSPC, "/mnt/out.txt").status, Status::Io);
    EXPECT_EQ(FileError(EACCES, "f").status, Status::Permission);
    // A file's EIO is a failed read or write, not an unplugged device.
    EXPECT_EQ(FileError(EIO, "f").status, Status::Io);
}

// The UTF-8 parts (the exchange, the connection check) get the table's texts
// with their inserts; an insert the text asks for and is not given shows as
// %N rather than vanishing from the sentence.
TEST(StringTable, Utf8TextsTakeTheirInserts)
{
    EXPECT_EQ(FormatUtf8(IDS_DOC_PORT_FOUND_DETAILS, {"ttyUSB0", "ПЛ2303, 067b:2303"}),
              "найден порт ttyUSB0: ПЛ2303, 067b:2303");
    EXPECT_EQ(FormatUtf8(IDS_PTS_COLUMNS_NAMED, {"имя, x, y", "--columns"}),
              "столбцы: имя, x, y (--columns)");
    EXPECT_EQ(FormatUtf8(IDS_PTS_COLUMNS_NAMED, {"имя"}), "столбцы: имя (%2)");
    EXPECT_EQ(FormatUtf8(IDS_DOC_PORT_FOUND, {12ull}), "найден порт 12");
}

} // namespace
} // namespace marvex
