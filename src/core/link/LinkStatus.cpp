#include "LinkStatus.h"

#include "res/SystemError.h"

#include <cstring>

namespace marvex
{

const char* LinkStatusName(LinkStatus status)
{
    switch (status)
    {
    case LinkStatus::Success: return "success";
    case LinkStatus::Timeout: return "timeout";
    case LinkStatus::InvalidArgs: return "invalid arguments";
    case LinkStatus::NotFound: return "not found";
    case LinkStatus::Access: return "access denied";
    case LinkStatus::Busy: return "busy";
    case LinkStatus::LeftLocked: return "left locked";
    case LinkStatus::NotSerial: return "not a serial device";
    case LinkStatus::NoDevice: return "device gone";
    case LinkStatus::Io: return "i/o error";
    case LinkStatus::NotOpen: return "not open";
    case LinkStatus::Corrupt: return "corrupt reply";
    case LinkStatus::Refused: return "refused";
    }
    return "unknown";
}

std::string FormatLinkError(const LinkError& error)
{
    std::string reason;
    switch (error.status)
    {
    case LinkStatus::Success: reason = "ошибок нет"; break;
    case LinkStatus::Timeout: reason = "прибор не отвечает"; break;
    case LinkStatus::InvalidArgs: reason = "недопустимые настройки канала"; break;
    case LinkStatus::NotFound:
        reason = error.port.empty() ? "порт не выбран" : "устройство не найдено";
        break;
    case LinkStatus::Access:
        reason = "нет доступа к порту; добавьте пользователя в группу dialout "
                 "(sudo usermod -aG dialout $USER) и войдите в систему заново";
        break;
    case LinkStatus::Busy: reason = "порт занят другой программой"; break;
    case LinkStatus::LeftLocked:
        reason = "порт заперт для монопольного доступа, но ни одна программа не держит его "
                 "блокировку: вероятно, его оставил запертым прерванный запуск программы. Если "
                 "порт не нужен другой программе (например, ModemManager), освободите его, "
                 "отключив и снова подключив адаптер";
        break;
    case LinkStatus::NotSerial: reason = "устройство не является последовательным портом"; break;
    case LinkStatus::NoDevice: reason = "устройство отключено"; break;
    case LinkStatus::Io: reason = "ошибка ввода-вывода"; break;
    case LinkStatus::NotOpen: reason = "канал связи не открыт"; break;
    case LinkStatus::Corrupt: reason = "ответ прибора искажён"; break;
    case LinkStatus::Refused: reason = "прибор не принял команду"; break;
    }
    std::string line = error.port.empty() ? reason : error.port + ": " + reason;
    if (!error.detail.empty())
        line += " (" + error.detail + ")";
    else if (error.sysError != 0 && error.status != LinkStatus::Access)
        line += ": " + SystemErrorText(error.sysError);
    return line;
}

} // namespace marvex
