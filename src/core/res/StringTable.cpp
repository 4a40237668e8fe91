#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace marvex
{
namespace
{

struct Entry
{
    unsigned id;
    std::u16string_view text;
};

constexpr Entry kStrings[] = {
    {IDS_SIZE_BYTES, u"%ld байт"},
    {IDS_SIZE_KBYTES, u"%0.1f Кбайт"},
    {IDS_SIZE_MBYTES, u"%0.1f Мбайт"},
    {IDS_DOWNLOAD_TITLE, u"Выгрузка из тахеометра"},
    {IDS_CANNOT_OPEN_LINK, u"Не удаётся открыть..."},
    {IDS_OPENING_LINK, u"Открывается канал связи..."},
    {IDS_UPLOAD_TITLE, u"Загрузка в тахеометр"},
    {IDS_DIR_SUMMARY, u"Файлов: %1!u!, общий объём %2"},
    {IDS_REPLACE_FILE, u"Файл \"%1\" уже существует. Заменить?"},
    {IDS_TABLE_FILTER, u"Таблицы данных (*.txt;*.dat)|*.txt;*.dat|Все файлы (*.*)|*.*|"},
    {IDS_DELETE_FILE, u"Вы действительно хотите удалить файл \"%1\"?"},
    {IDS_DELETE_FILES, u"Вы действительно хотите удалить выбранные файлы?"},
    {IDS_DOWNLOAD_FAILED, u"Файл \"%1\" не выгружен из тахеометра: %2"},
    {IDS_UPLOAD_FAILED, u"Файл \"%1\" загружен в тахеометр не полностью: %2"},
    {IDS_DOWNLOAD_TAIL, u"Последние %1!u! байт файла \"%2\" не переданы: канал связи передаёт "
                        u"файлы блоками по 128 байт."},
    {IDS_UPLOAD_TAIL, u"Размер файла \"%1\" не кратен 128 байтам: последние %2!u! байт не будут "
                      u"переданы в тахеометр. Продолжить?"},
    {IDS_BAD_INSTRUMENT_NAME, u"Имя \"%1\" нельзя передать в тахеометр: допустимы имена вида "
                              u"ИМЯ.РАС (до 8 и до 3 знаков) из знаков кодовой страницы 866."},
    {IDS_SKIPPED_ENTRIES, u"пропущено файлов с недопустимыми именами: %1!u!"},
    {IDS_CANNOT_WRITE_FILE, u"Не удаётся записать файл \"%1\": %2"},
    {IDS_CANNOT_READ_FILE, u"Не удаётся прочитать файл \"%1\": %2"},
    {IDS_CANNOT_MAKE_CACHE, u"Не удаётся подготовить временную папку \"%1\": %2"},
    {IDS_NOT_IN_DIRECTORY, u"Файла \"%1\" нет в тахеометре"},
    {IDS_APP_TITLE, u"Marvex"},
};

std::u16string Decimal(unsigned long long value)
{
    std::u16string digits;
    do
    {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

} // namespace

std::u16string_view LoadString(unsigned id)
{
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [id](const Entry& e) { return e.id == id; });
    return it == std::end(kStrings) ? std::u16string_view() : it->text;
}

std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<MessageArg> args)
{
    std::u16string out;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        const char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size())
        {
            out += c;
            continue;
        }
        const char16_t next = format[i + 1];
        if (next < u'1' || next > u'9')
        {
            // %% and any other escape stand for the character itself.
            out += next;
            ++i;
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(next - u'1');
        i += 1;
        // An optional !type! after the number; the type follows the argument.
        if (i + 1 < format.size() && format[i + 1] == u'!')
        {
            const std::size_t close = format.find(u'!', i + 2);
            if (close != std::u16string_view::npos)
                i = close;
        }
        if (index >= args.size())
            continue;
        const MessageArg& arg = *(args.begin() + index);
        if (const auto* text = std::get_if<std::u16string_view>(&arg))
            out += *text;
        else
            out += Decimal(std::get<unsigned long long>(arg));
    }
    return out;
}

std::u16string FormatString(unsigned id, std::initializer_list<MessageArg> args)
{
    return FormatMessageText(LoadString(id), args);
}

} // namespace marvex
