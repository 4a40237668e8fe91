/*
 * Turns an errno value into Russian words for a person and into a longer trace line for a
 * developer. Reason holds the fixed table. SystemErrorText adds a general fallback for numbers the
 * table lacks. SystemErrorDetail builds on SystemErrorText, so both show the same words for the
 * same error.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace marvex
{
namespace
{

// Returns a string literal, so the pointer stays valid and there is nothing to free. nullptr means
// the table does not name this errno, and the caller chooses the fallback.
const char* Reason(int error)
{
    // Each case must be a distinct value or the switch would not compile. An alias with the same
    // value as a listed errno, such as EWOULDBLOCK where it equals EAGAIN, takes that listed case.
    switch (error)
    {
    case EPERM: return "операция не разрешена";
    case ENOENT: return "нет такого файла или папки";
    case EINTR: return "прервано сигналом";
    case EIO: return "ошибка ввода-вывода";
    case ENXIO: return "нет такого устройства или адреса";
    case EBADF: return "неверный дескриптор файла";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "не хватает памяти";
    case EACCES: return "нет доступа";
    case EBUSY: return "устройство или ресурс занят";
    case EEXIST: return "файл уже существует";
    case EXDEV: return "файлы на разных файловых системах";
    case ENODEV: return "нет такого устройства";
    case ENOTDIR: return "не папка";
    case EISDIR: return "это папка";
    case EINVAL: return "недопустимый аргумент";
    case ENFILE: return "в системе открыто слишком много файлов";
    case EMFILE: return "открыто слишком много файлов";
    case ENOTTY: return "устройство не является терминалом";
    case ETXTBSY: return "файл занят";
    case EFBIG: return "файл слишком велик";
    case ENOSPC: return "на устройстве не осталось места";
    case ESPIPE: return "недопустимое позиционирование";
    case EROFS: return "файловая система только для чтения";
    case EMLINK: return "слишком много ссылок";
    case EPIPE: return "канал закрыт";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ELOOP: return "слишком много уровней символических ссылок";
    case ENOTEMPTY: return "папка не пуста";
    case EDQUOT: return "превышена дисковая квота";
    case ESTALE: return "устаревший дескриптор сетевого файла";
    case ETIMEDOUT: return "время ожидания истекло";
    case EOVERFLOW: return "значение слишком велико";
    case ENOTSUP: return "операция не поддерживается";
    default: return nullptr;
    }
}

} // namespace

std::string SystemErrorText(int error)
{
    const char* reason = Reason(error);
    // Any unlisted number, including a negative one, gets the general words rather than an empty
    // text.
    return reason ? reason : "системная ошибка";
}

std::string SystemErrorDetail(int error)
{
    // The number comes first so the line still identifies the error when neither the symbol nor
    // the table knows it.
    std::string detail = "errno " + std::to_string(error);
    // The symbol is what a developer searches for; glibc knows them all.
    if (const char* name = ::strerrorname_np(error))
        detail += " (" + std::string(name) + ")";
    // ENOENT gives "errno 2 (ENOENT): нет такого файла или папки", while an unknown 99999 gives
    // "errno 99999: системная ошибка".
    return detail + ": " + SystemErrorText(error);
}

} // namespace marvex
