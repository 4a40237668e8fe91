/*
 * Turns a LinkError into one line: a reason chosen by its status, the port in front when one is
 * named, and after it either the detail in parentheses or the system's text for errno. For
 * example, port "ttyUSB0" with Status::Busy and no detail gives "ttyUSB0: " plus the busy reason,
 * plus ": " and the errno text when sysError is set.
 */
#include "LinkStatus.h"

#include "res/SystemError.h"


namespace marvex
{

std::string FormatLinkError(const LinkError& error)
{
    std::string reason;
    // There is no default branch, so a status not listed here leaves reason empty.
    switch (error.status)
    {
    case Status::Success: reason = "ошибок нет"; break;
    case Status::Timeout: reason = "прибор не отвечает"; break;
    case Status::InvalidInput: reason = "недопустимые настройки канала"; break;
    case Status::NotFound:
        // NotFound with no port means nothing was chosen; with a port it means that device is
        // missing.
        reason = error.port.empty() ? "порт не выбран" : "устройство не найдено";
        break;
    case Status::Permission:
        reason = "нет доступа к порту; добавьте пользователя в группу dialout "
                 "(sudo usermod -aG dialout $USER) и войдите в систему заново";
        break;
    case Status::Busy: reason = "порт занят другой программой"; break;
    case Status::LeftLocked:
        reason = "порт заперт для монопольного доступа, но ни одна программа не держит его "
                 "блокировку: вероятно, его оставил запертым прерванный запуск программы. Если "
                 "порт не нужен другой программе (например, ModemManager), освободите его, "
                 "отключив и снова подключив адаптер";
        break;
    case Status::NotSerial: reason = "устройство не является последовательным портом"; break;
    case Status::DeviceGone: reason = "устройство отключено"; break;
    case Status::Io: reason = "ошибка ввода-вывода"; break;
    case Status::NotOpen: reason = "канал связи не открыт"; break;
    case Status::Protocol: reason = "ответ прибора искажён"; break;
    case Status::Refused: reason = "прибор не принял команду"; break;
    case Status::Cancelled: reason = "прервано"; break;
    case Status::OutOfMemory: reason = "не хватает памяти"; break;
    }
    std::string line = error.port.empty() ? reason : error.port + ": " + reason;
    // The detail wins over the errno text; the two are never both appended.
    if (!error.detail.empty())
        line += " (" + error.detail + ")";
    else if (error.sysError != 0 && error.status != Status::Permission)
        line += ": " + SystemErrorText(error.sysError);
    return line;
}

} // namespace marvex
