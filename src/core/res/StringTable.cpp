/*
 * Keeps the program's texts in one constant table keyed by numeric id and fills their
 * placeholders. LoadString finds a text by its id, and the FormatString overloads pass it to
 * FormatMessageText, which fills numbered placeholders %1 to %9 with text or unsigned numbers.
 * FormatPrintf handles a small set of printf conversions and lets the caller choose the decimal
 * separator. FormatUtf8 converts UTF-8 arguments into the UTF-16 form that FormatMessageText
 * takes, then converts the result back. A compile-time check stops two table entries from sharing
 * an id.
 */
#include "StringTable.h"

#include "UniqueIds.h"
#include "base/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <iterator>
#include <vector>

namespace marvex
{
namespace
{

// One table row. The text views string literals with static storage, so any view handed out by
// LoadString stays valid for the whole run.
struct Entry
{
    // An IDS_ constant. It must differ from every other row's id, which the static_assert below
    // enforces.
    unsigned id;
    std::u16string_view text;
};

// The order of rows has no meaning, because lookup is a linear search. Texts written in printf
// style (%ld, %0.1f, %c) are meant for FormatPrintf. Texts with numbered placeholders such as %1
// or %2!u! are meant for FormatMessageText, which ignores the !type! part and prints whatever kind
// of value the argument holds. Placeholders may repeat or come in any order, as in
// IDS_DOC_SPEED_OTHER_CLI, where %1 appears twice.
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
    {IDS_LENGTH_MM, u"%ld"},
    {IDS_LENGTH_M, u"%0.3f"},
    {IDS_ANGLE_DEGREES, u"%0.4f°"},
    {IDS_ANGLE_GON, u"%0.4f гон"},
    {IDS_ANGLE_DMS, u"%c%u°%02hu'%02hu\""},
    {IDS_COL_TYPE, u"Тип"},
    {IDS_COL_HA_X, u"Ha / X"},
    {IDS_COL_NAME, u"Имя"},
    {IDS_COL_X, u"X"},
    {IDS_COL_NOTE, u"Примечание"},
    {IDS_COL_HEIGHT, u"Высота"},
    {IDS_COL_V_Y, u"V / Y"},
    {IDS_COL_DIST_H, u"Dist / H"},
    {IDS_COL_H0, u"H0"},
    {IDS_COL_D0, u"D0"},
    {IDS_NEW_RECORD, u"НОВ ЗАП"},
    {IDS_COL_Y, u"Y"},
    {IDS_COL_H, u"H"},
    {IDS_UNIT_METRES, u"М"},
    {IDS_UNIT_MILLIMETRES, u"ММ"},
    {IDS_RECORD_POSITION, u"%1!d! / %2!d!"},
    {IDS_DOWNLOAD_FAILED, u"Файл \"%1\" не выгружен из тахеометра: %2"},
    {IDS_UPLOAD_FAILED, u"Файл \"%1\" загружен в тахеометр не полностью: %2"},
    {IDS_DOWNLOAD_TAIL, u"Последние %1!u! байт файла \"%2\" не переданы: канал связи передаёт "
                        u"файлы блоками по 128 байт."},
    {IDS_UPLOAD_TAIL_NOTE, u"Размер файла \"%1\" не кратен 128 байтам: последние %2!u! байт не "
                           u"будут переданы в тахеометр."},
    {IDS_UPLOAD_NUL_NOTE, u"В файле \"%1\" есть нулевой байт (смещение %2!u!): на нём кончается "
                          u"текст блока, и тахеометр не получит %3!u! байт файла."},
    {IDS_UPLOAD_TAIL, u"Размер файла \"%1\" не кратен 128 байтам: последние %2!u! байт не будут "
                      u"переданы в тахеометр. Продолжить?"},
    {IDS_BAD_INSTRUMENT_NAME, u"Имя \"%1\" нельзя передать в тахеометр: допустимы имена вида "
                              u"ИМЯ.РАС (до 8 и до 3 знаков) из знаков кодовой страницы 866."},
    {IDS_SKIPPED_ENTRIES, u"пропущено файлов с недопустимыми именами: %1!u!"},
    {IDS_CANNOT_WRITE_FILE, u"Не удаётся записать файл \"%1\": %2"},
    {IDS_CANNOT_READ_FILE, u"Не удаётся прочитать файл \"%1\": %2"},
    {IDS_CANNOT_MAKE_CACHE, u"Не удаётся подготовить временную папку \"%1\": %2"},
    {IDS_NOT_IN_DIRECTORY, u"Файла \"%1\" нет в тахеометре"},
    {IDS_UPLOAD_SIZE_MISMATCH, u"тахеометр хранит %1!u! байт, а передано %2!u!"},
    {IDS_UPLOAD_NOT_LISTED, u"после передачи файла нет в списке тахеометра"},
    {IDS_UPLOAD_CLOSE_FAILED, u"тахеометр не подтвердил закрытие файла (%1)"},
    {IDS_UPLOAD_UNVERIFIED, u"список файлов после передачи не прочитан, и проверить "
                            u"записанное нельзя (%1)"},
    {IDS_UPLOAD_PARTIAL_LEFT, u"в тахеометре остался неполный файл \"%1\": %2!u! байт из %3!u!"},
    {IDS_UPLOAD_CANCELLED, u"Загрузка файла \"%1\" в тахеометр прервана"},
    {IDS_UPLOAD_NUL, u"В файле \"%1\" есть нулевой байт (смещение %2!u!): на нём кончается "
                     u"текст блока, и тахеометр не получит %3!u! байт файла. Продолжить?"},
    {IDS_LISTING_CUT, u"Список файлов тахеометра обрезан: прочитано %1!u! записей, остальные "
                      u"не показаны"},
    {IDS_LISTING_CANCELLED, u"Чтение списка файлов прервано"},
    {IDS_DIRECTORY_INCOMPLETE, u"Файл \"%1\" не загружен: список файлов тахеометра прочитан "
                               u"не полностью, и нельзя проверить, нет ли там файла с этим именем"},
    {IDS_TARGET_NOT_REGULAR, u"это не обычный файл"},
    {IDS_DOWNLOAD_SHIFTED, u"тахеометр передал больше данных, чем указано в списке файлов: "
                           u"блоки пришли со сдвигом"},
    {IDS_REMOVE_UNVERIFIED, u"Не удаётся проверить, удалён ли файл \"%1\": %2"},
    {IDS_REMOVE_REFUSED, u"Тахеометр не удалил файл \"%1\""},
    {IDS_TABLE_UNLIKE_LINES, u"в файле \"%1\" строк, не похожих на строки таблицы: %2!u!; они "
                             u"прочитаны как есть"},
    {IDS_TABLE_OUT_OF_RANGE, u"в файле \"%1\" значений вне допустимого диапазона: %2!u!; они "
                             u"прочитаны как пустые"},
    {IDS_TABLE_CUT_ON_WRITE, u"в файле \"%1\" значений, обрезанных по ширине столбца: %2!u!"},
    {IDS_TABLE_REPLACED_ON_WRITE, u"в файле \"%1\" знаков, которых нет в кодировке файла, "
                                  u"записанных как \"?\": %2!u!"},
    {IDS_TARGET_EXISTS, u"Файл \"%1\" уже существует. Чтобы заменить его, повторите команду с -f."},
    {IDS_TARGET_FOLDER_MISSING, u"Папка \"%1\" не найдена; файл \"%2\" не записан."},
    {IDS_OLD_FILE_NOT_REMOVED, u"прежний файл не удалён"},
    {IDS_LINK_ALREADY_OPEN, u"канал связи уже открыт"},
    {IDS_BAD_SPEED_INDEX, u"недопустимый номер скорости"},
    {IDS_BAD_PORT_NAME, u"недопустимое имя порта"},
    {IDS_REQUEST_NOT_SENT, u"запрос не передан"},
    {IDS_BAD_ACK, u"неверное подтверждение"},
    {IDS_BLOCK_SHORT, u"блок данных неполон"},
    {IDS_BAD_CHECKSUM, u"неверная контрольная сумма"},
    {IDS_LISTING_UNFINISHED, u"список файлов получен не полностью"},
    {IDS_DIR_ENTRY_SHORT, u"запись каталога неполна"},
    {IDS_SPEED_UNSUPPORTED, u"скорость не поддерживается"},
    {IDS_LINE_SETTINGS_REFUSED, u"драйвер не принял настройки линии"},
    {IDS_TABLE_TOO_LARGE, u"слишком большая таблица"},
    {IDS_TABLE_NO_MEMORY, u"недостаточно памяти для таблицы"},
    {IDS_NOT_A_FOLDER, u"не папка или символическая ссылка"},
    {IDS_FOLDER_NOT_PRIVATE, u"папка принадлежит другому пользователю или открыта для других"},
    {IDS_LINE_COUNTER, u"Строка %1!u! из %2!u!"},
    {IDS_NO_PORT, u"порт не выбран"},
    {IDS_ERR_NONE, u"ошибок нет"},
    {IDS_ERR_TIMEOUT, u"прибор не отвечает"},
    {IDS_ERR_BAD_SETTINGS, u"недопустимые настройки канала"},
    {IDS_ERR_DEVICE_NOT_FOUND, u"устройство не найдено"},
    {IDS_ERR_PORT_PERMISSION, u"нет доступа к порту; добавьте пользователя в группу dialout "
                              u"(sudo usermod -aG dialout $USER) и войдите в систему заново"},
    {IDS_ERR_PORT_BUSY, u"порт занят другой программой"},
    {IDS_ERR_LEFT_LOCKED, u"порт заперт для монопольного доступа, но ни одна программа не держит "
                          u"его блокировку: вероятно, его оставил запертым прерванный запуск "
                          u"программы. Если порт не нужен другой программе (например, "
                          u"ModemManager), освободите его, отключив и снова подключив адаптер"},
    {IDS_ERR_NOT_SERIAL, u"устройство не является последовательным портом"},
    {IDS_ERR_DEVICE_GONE, u"устройство отключено"},
    {IDS_ERR_IO, u"ошибка ввода-вывода"},
    {IDS_ERR_NOT_OPEN, u"канал связи не открыт"},
    {IDS_ERR_PROTOCOL, u"ответ прибора искажён"},
    {IDS_ERR_REFUSED, u"прибор не принял команду"},
    {IDS_ERR_CANCELLED, u"прервано пользователем"},
    {IDS_ERR_NO_MEMORY, u"не хватает памяти"},
    {IDS_ERR_BAD_CONTENT, u"недопустимое содержимое"},
    {IDS_PRINT_PAGE, u"Страница %1!u! из %2!u!"},
    {IDS_CONVERT_ONTO_INPUT, u"Файл \"%1\" — это входной файл; выберите другой выходной файл"},
    {IDS_HISTORY_UNDO, u"Отменить: %1"},
    {IDS_HISTORY_REDO, u"Повторить: %1"},
    {IDS_HISTORY_UNDO_NOTHING, u"Отменить"},
    {IDS_HISTORY_REDO_NOTHING, u"Повторить"},
    {IDS_STEP_CELL_EDIT, u"правка ячейки"},
    {IDS_STEP_INSERT_RECORD, u"вставка записи"},
    {IDS_STEP_DELETE_RECORD, u"удаление записи"},
    {IDS_STEP_INSERT_RECORDS, u"вставка записей"},
    {IDS_STEP_CUT_RECORDS, u"вырезание записей"},
    {IDS_STEP_DELETE_RECORDS, u"удаление записей"},
    {IDS_STEP_CHOOSE_UNIT, u"выбор единиц"},
    {IDS_STEP_IMPORT_POINTS, u"импорт точек"},
    {IDS_PASTE_ROW, u"строка %1!u!: %2"},
    {IDS_PASTE_NOT_A_NUMBER, u"«%1» в столбце «%2» — не число"},
    {IDS_PASTE_NOT_WHOLE, u"«%1» в столбце «%2» — не целое число миллиметров (длины этой записи "
                          u"в миллиметрах)"},
    {IDS_PASTE_OUT_OF_RANGE, u"«%1» в столбце «%2» вне пределов таблицы"},
    {IDS_PASTE_TOO_WIDE, u"«%1» в столбце «%2» не помещается в файл таблицы: столбец файла "
                         u"вмещает %3!u! знаков"},
    {IDS_PASTE_NOT_CP866, u"«%1» в столбце «%2»: знака «%3» нет в кодовой странице файла "
                          u"таблицы (CP866)"},
    {IDS_PASTE_BAR, u"«%1» в столбце «%2»: знак «|» разделяет столбцы файла таблицы"},
    {IDS_PASTE_CONTROL, u"«%1» в столбце «%2»: табуляция, перевод строки или другой "
                        u"управляющий знак"},
    {IDS_PASTE_BAD_TYPE, u"«%1» в столбце «%2» — не тип записи: пять цифр, первая от 0 до 3, "
                         u"вторая от 0 до 7, третья от 0 до 3, четвёртая 0 или 1, пятая от 0 "
                         u"до 3"},
    {IDS_PASTE_BAD_ANGLE, u"«%1» в столбце «%2» — не угол в единицах этой записи (например, %3)"},
    {IDS_PASTE_NO_ANGLE, u"«%1» в столбце «%2»: углы записи с единицей углов 3 в файл не "
                         u"пишутся"},
    {IDS_PASTE_NOT_OF_KIND, u"«%1» в столбце «%2»: у записи этого типа (%3) такого значения нет"},
    {IDS_PASTE_EXTRA_CELLS, u"ячеек %1!u!, а столбцов %2!u!: значениям сверх столбцов нет места"},
    {IDS_PASTE_EMPTY_ROW, u"пустая строка"},
    {IDS_PASTE_TOO_MANY, u"Вставка не сделана: к %1!u! записям таблицы прибавилось бы %2!u!, а "
                         u"файл таблицы вмещает не больше %3!u! записей. Вставить можно не "
                         u"больше %4!u!."},
    {IDS_PASTE_COLUMN_UNKNOWN, u"столбец «%1» не вставляется: в таблице такого нет"},
    {IDS_PASTE_COLUMN_TWICE, u"столбец «%1» не вставляется: то же значение берётся из "
                             u"столбца «%2»"},
    {IDS_PASTE_FORM_DAMAGED, u"Записи в буфере обмена повреждены (строка %1!u!): вставка не "
                             u"сделана."},
    {IDS_PASTE_FORM_NEWER, u"Записи в буфере обмена записаны более новой версией программы "
                           u"(формат %1!u!): вставка не сделана."},
    {IDS_PASTE_REASONS, u"%1; %2"},
    {IDS_RECORD_LIMIT, u"В таблице уже %1!u! записей: больше файл таблицы не вмещает."},
    {IDS_FIND_TITLE, u"Найти запись"},
    {IDS_FIND_PROMPT, u"Имя или примечание:"},
    {IDS_FIND_NOT_FOUND, u"Запись \"%1\" не найдена."},
    {IDS_CANCELLED_BY_USER, u"Прервано пользователем"},
    {IDS_DOWNLOAD_PARTIAL, u"Файл \"%1\" выгружен не полностью: %2; полученные строки "
                           u"(%3!u! из %4!u!) сохранены в \"%5\""},
    {IDS_PARTIAL_TITLE, u"%1 (неполный: %2!u! из %3!u! строк)"},
    {IDS_LISTING_FAILED, u"Не удалось прочитать список файлов тахеометра: %1"},
    {IDS_NO_PORT_CHOSEN, u"Порт не выбран. Выберите его в окне \"Связь > Настройка...\"."},
    {IDS_COPY_DIFFERS, u"Файл \"%1\" на тахеометре отличается от открытого: открыта новая копия"},
    {IDS_PARTIAL_OPENED, u"Файл \"%1\" выгружен не полностью: %2.\nОткрыты полученные строки: "
                         u"%3!u! из %4!u!."},
    {IDS_TRANSFER_RATE, u"%1 Кбайт/с, осталось %2"},
    {IDS_BACKUP_TITLE, u"Сохранение всех файлов тахеометра"},
    {IDS_BACKUP_PROGRESS_NAME, u"Файл %1!u! из %2!u!: %3 (%4)"},
    {IDS_BACKUP_CANNOT_MAKE_FOLDER, u"Не удаётся создать папку копии в \"%1\": %2"},
    {IDS_BACKUP_AREA_MEMORY, u"mem (внутренняя память)"},
    {IDS_BACKUP_AREA_CARD, u"card (карта памяти)"},
    {IDS_BACKUP_LISTING_FAILED, u"список файлов не прочитан: %1; файлы этой памяти не сохранены"},
    {IDS_BACKUP_LISTING_CUT, u"список файлов прочитан не весь (первые %1!u! записей); файлы "
                             u"дальше по списку не сохранены"},
    {IDS_BACKUP_SKIPPED, u"не сохранено файлов: %1!u!: их имена нельзя сделать именами файлов "
                         u"(\"/\", \"\\\", \".\", \"..\", управляющие знаки) или они "
                         u"повторяются"},
    {IDS_BACKUP_PART_KEPT, u"%1; полученные строки (%2!u! из %3!u!) сохранены в \"%4\" и в "
                           u"SHA256SUMS не внесены"},
    {IDS_BACKUP_NOT_SAVED, u"не сохранён: %1"},
    {IDS_BACKUP_LINK_LOST, u"тахеометр перестал отвечать"},
    {IDS_BACKUP_COPY_DIFFERS, u"файл на диске не совпадает с полученным; в SHA256SUMS не внесён"},
    {IDS_BACKUP_AREA_NOT_RESTORED, u"Не удалось снова выбрать память %1: %2"},
    {IDS_BACKUP_DONE, u"Все файлы тахеометра (%1!u!) сохранены в \"%2\"."},
    {IDS_BACKUP_INCOMPLETE, u"Копия тахеометра в \"%1\" неполная: сохранено файлов %2!u! из "
                            u"%3!u!, ошибок: %4!u!."},
    {IDS_BACKUP_CANCELLED, u"Сохранение прервано пользователем: в \"%1\" сохранено файлов "
                           u"%2!u! из %3!u!."},
    {IDS_BACKUP_NOT_MADE, u"Копия тахеометра не сохранена."},
    {IDS_BACKUP_TARGET_EXISTS, u"в папке копии уже есть файл с этим именем; он не заменён"},
    {IDS_BACKUP_LINE, u"%1: %2"},
    {IDS_BACKUP_SHORT_COPY, u"сохранено %1!u! из %2!u! байт: тахеометр передаёт файл целыми "
                            u"строками по 128 байт; в SHA256SUMS не внесён"},
    {IDS_PTS_NAMED, u"%1: %2"},
    {IDS_PTS_STDOUT, u"стандартный вывод"},
    {IDS_PTS_NOT_A_NUMBER, u"координата не число"},
    {IDS_PTS_OUT_OF_RANGE, u"координата вне пределов файла (от -999999,999 до 2147483,646 м)"},
    {IDS_PTS_CHANGED, u"%1, всего %2!u!: %3"},
    {IDS_PTS_CHANGED_MORE, u"%1, всего %2!u!: %3 и ещё %4!u!"},
    {IDS_PTS_TABLE_FULL, u"точек больше, чем вмещает таблица (%1!u!): эта и следующие (%2!u!) не "
                         u"вошли"},
    {IDS_PTS_NO_MEMORY_REST, u"не хватило памяти: эта и следующие не вошли"},
    {IDS_PTS_QUOTED, u"«%1»"},
    {IDS_PTS_RENAMED, u"«%1» → «%2»"},
    {IDS_PTS_CODE_OF_POINT, u"«%1» точки «%2»"},
    {IDS_PTS_NOTE_CUT_OF, u"«%1» без «%2»"},
    {IDS_PTS_SAME_NAME, u"«%1» и «%2» в файле получают одно имя «%3»"},
    {IDS_PTS_SECOND_POINT, u"вторая точка с именем «%1» и другими координатами"},
    {IDS_PTS_NAMES_REPLACED, u"в именах знаки, которых нет в кодовой странице таблицы (CP866), "
                             u"заменены на «?»"},
    {IDS_PTS_NAMES_CUT, u"имена длиннее 8 знаков обрезаны"},
    {IDS_PTS_CODES_MOVED, u"коды, которые не тип записи, перенесены в примечание (тип записи - "
                          u"22010)"},
    {IDS_PTS_NOTES_REPLACED, u"в примечаниях точек знаки, которых нет в кодовой странице таблицы "
                             u"(CP866), заменены на «?»"},
    {IDS_PTS_NOTES_CUT, u"примечания длиннее 39 знаков обрезаны"},
    {IDS_PTS_MAYBE_DEGREES, u"в файле нет системы координат, а все точки лежат в пределах ±180 по "
                            u"x и ±90 по y: возможно, это градусы (долгота и широта), а не метры; "
                            u"точки взяты как есть. Если это градусы, укажите систему файла (%1, "
                            u"например EPSG:4326) и плоскую систему, в которую пересчитать (%2)"},
    {IDS_PTS_MAYBE_DEGREES_AS_READ, u"в файле нет системы координат, а все точки лежат в пределах "
                                    u"±180 по x и ±90 по y: возможно, это градусы (долгота и "
                                    u"широта), а не метры; точки взяты как есть. Если это "
                                    u"градусы, пересчитайте их в плоскую систему до импорта: "
                                    u"точки этого файла читаются до 0,001"},
    {IDS_PTS_NO_SOURCE_CRS, u"%1 без системы координат: пересчитать их в «%2» не из чего; укажите "
                            u"систему, в которой они записаны (%3)"},
    {IDS_PTS_POINTS_OF_FILE, u"точки файла"},
    {IDS_PTS_INPUT_TOO_LARGE, u"файл слишком велик для списка точек"},
    {IDS_PTS_NOTHING_TO_EXPORT, u"в таблице нет записей координат с X и Y: экспортировать нечего"},
    {IDS_PTS_EXPORT_NEEDS_CRS, u"%1 хранит широту и долготу (WGS 84): укажите систему координат "
                               u"таблицы (%2, например EPSG:32637), чтобы пересчитать в неё"},
    {IDS_PTS_CANCELLED, u"отменено"},
    {IDS_PTS_NOT_TO_STDOUT, u"%1 не пишется в стандартный вывод: укажите файл"},
    {IDS_PTS_NO_SUCH_FILE, u"нет такого файла"},
    {IDS_PTS_EMPTY_FILE, u"файл пуст"},
    {IDS_PTS_NO_POINT_READ, u"ни одна строка не стала точкой"},
    {IDS_PTS_NO_PROGRAM_FILE, u"не найден файл самой программы (/proc/self/exe): %1"},
    {IDS_PTS_MODULE_NOT_FOUND, u"модуль GDAL не найден: %1"},
    {IDS_PTS_MODULE_NOT_LOADED, u"модуль GDAL %1 не загружен: %2"},
    {IDS_PTS_MODULE_NO_ENTRY, u"в нём нет %1"},
    {IDS_PTS_MODULE_OTHER_INTERFACE, u"он от другой сборки Marvex (интерфейс %1!u!, нужен %2!u!); "
                                     u"переустановите программу"},
    {IDS_PTS_MODULE_OTHER_BUILD, u"он от другой сборки Marvex; переустановите программу"},
    {IDS_PTS_ROLE_NAME, u"имя"},
    {IDS_PTS_ROLE_EAST, u"восток"},
    {IDS_PTS_ROLE_NORTH, u"север"},
    {IDS_PTS_ROLE_CODE, u"код"},
    {IDS_PTS_ROLE_NOTE, u"примечание"},
    {IDS_PTS_UNKNOWN_ENCODING, u"неизвестная кодировка «%1» (%2): cp866, cp1251, utf-8 или utf-16"},
    {IDS_PTS_ENCODING_MARK_DIFFERS, u"в начале файла метка кодировки %1, а указана %2 (%3)"},
    {IDS_PTS_ENCODING, u"кодировка: %1"},
    {IDS_PTS_ENCODING_NAMED, u"кодировка: %1 (%2)"},
    {IDS_PTS_ENCODING_NAMED_AND_MARKED, u"кодировка: %1 (%2 и метка в начале файла)"},
    {IDS_PTS_ENCODING_MARKED, u"кодировка: %1 (по метке в начале файла)"},
    {IDS_PTS_ENCODING_GUESSED, u"кодировка: %1 (по буквам текста)"},
    {IDS_PTS_ZERO_BYTES, u"в файле нулевые байты: если он в UTF-16 без метки порядка байтов, "
                         u"укажите кодировку utf-16 (%1)"},
    {IDS_PTS_NOT_IN_ENCODING, u"файл не в %1: в нём есть байты, которые в этой кодировке ничего не "
                              u"значат"},
    {IDS_PTS_ENCODING_DOUBTFUL, u"кодировка угадана неуверенно (%1): проверьте имена и примечания; "
                                u"другую кодировку задаёт %2"},
    {IDS_PTS_INSTRUMENT_TABLE, u"это таблица тахеометра, а не список точек: откройте её (%1)"},
    {IDS_PTS_NO_POINT_ROW, u"нет ни одной строки с точкой"},
    {IDS_PTS_UNKNOWN_ROLE, u"неизвестная роль столбца «%1» (%2)"},
    {IDS_PTS_OLD_HEADER, u"заголовок name,x_m,y_m (экспорт прежних версий) не говорит, где север: "
                         u"назовите столбцы (%1): name,e,n,h,code,note, если x_m - восток, или "
                         u"name,x,y,h,code,note, если x_m - X таблицы"},
    {IDS_PTS_COLUMNS_UNCLEAR, u"порядок столбцов неясен без строки заголовков (в первой строке: "
                              u"%1): назовите столбцы (%2), например name,x,y,h"},
    {IDS_PTS_NO_COORDINATE_COLUMNS, u"не найдены столбцы координат (x и y или e и n); назовите их "
                                    u"(%1)"},
    {IDS_PTS_COLUMNS_NAMED, u"столбцы: %1 (%2)"},
    {IDS_PTS_COLUMNS_BY_HEADER, u"столбцы: %1 (по заголовку)"},
    {IDS_PTS_COLUMNS_BY_NUMBERS, u"столбцы: %1 (по числам первой строки)"},
    {IDS_PTS_NO_NAME_COLUMN, u"столбца имени нет: точки названы номерами строк"},
    {IDS_PTS_COLUMN_NAMED, u"столбец %1!u! «%2»"},
    {IDS_PTS_COLUMN, u"столбец %1!u!"},
    {IDS_PTS_AXES_GEODETIC, u"X таблицы (север) - %1, Y таблицы (восток) - %2"},
    {IDS_PTS_AXES_AS_STORED, u"X таблицы - %1 (восток, %2), Y - %3 (север)"},
    {IDS_PTS_COLUMN_DEGREES, u"столбец «%1» - вероятно, градусы: они записаны в таблицу как метры, "
                             u"без пересчёта"},
    {IDS_PTS_TOO_MANY_FIELDS, u"полей в строке %1!u!, а столбцов %2!u!"},
    {IDS_PTS_MEASUREMENT_ROW, u"запись измерений (углы и расстояния), не точка"},
    {IDS_PTS_NO_COORDINATE, u"нет координаты %1"},
    {IDS_PTS_VALUE_NOT_NUMBER, u"%1 «%2» не число"},
    {IDS_PTS_VALUE_NOT_FINITE, u"%1 «%2» не конечное число"},
    {IDS_PTS_H_OUT_OF_RANGE, u"h вне пределов файла (±2147483,646 м)"},
    {IDS_PTS_LANDXML_NOT_MADE, u"не удалось составить LandXML"},
    {IDS_PTS_NOT_XML, u"разметка XML нарушена"},
    {IDS_PTS_FEET, u"футы"},
    {IDS_PTS_LANDXML_UNITS, u"единицы LandXML - %1, а таблица берёт только метры (Metric "
                            u"linearUnit=\"meter\")"},
    {IDS_PTS_LANDXML_NO_POINTS, u"в LandXML нет ни одной точки (CgPoint)"},
    {IDS_PTS_COORDINATES_NOT_NUMBERS, u"координаты не числа"},
    {IDS_PTS_POINT_REFERENCE, u"точка-ссылка (pntRef) без координат"},
    {IDS_PTS_TWO_OR_THREE_NUMBERS, u"нужно 2 или 3 числа: север восток [высота]"},
    {IDS_PTS_HEIGHT_OUT_OF_RANGE, u"высота вне пределов файла"},
    {IDS_PTS_UNKNOWN_CRS, u"система координат «%1» (%2) неизвестна: нужен код EPSG:NNNN, строка "
                          u"PROJ или WKT"},
    {IDS_PTS_OGR_NEEDS_CRS, u"для %1 нужна система координат (%2), в которой записаны X и Y "
                            u"таблицы: %1 хранит широту и долготу WGS 84, и точки переводятся в "
                            u"них"},
    {IDS_PTS_TEXT_HEIGHT, u"высота текста подписей (%1) должна быть больше нуля"},
    {IDS_PTS_IN_DEGREES_NEED_CRS, u"%1 в градусах (%2), а таблице нужны метры: укажите плоскую "
                                  u"систему координат, в которую их перевести (%3)"},
    {IDS_PTS_SOURCE_IN_DEGREES_NEED_CRS, u"система координат «%1» в градусах, а таблице нужны "
                                         u"метры: укажите плоскую систему координат, в которую "
                                         u"перевести точки (%2)"},
    {IDS_PTS_NO_TEMPORARY_FILE, u"временный файл рядом с ним нельзя создать: %1"},
    {IDS_PTS_ALL_NAMES_TAKEN, u"все имена заняты"},
    {IDS_PTS_DXF_HEADER_MISSING,
     u"шаблон заголовка DXF из GDAL (header.dxf) не найден или не читается"},
    {IDS_PTS_DXF_HEADER_NO_SECTION, u"шаблон заголовка DXF из GDAL (%1) без раздела HEADER"},
    {IDS_PTS_DXF_HEADER_NOT_WRITTEN, u"шаблон заголовка DXF нельзя записать в память"},
    {IDS_PTS_NOT_THROUGH_GDAL, u"%1 пишется не через GDAL"},
    {IDS_PTS_SHP_EXTENSION, u"имя файла Shapefile должно оканчиваться на .shp"},
    {IDS_PTS_TABLE_CRS_IN_DEGREES, u"система координат «%1» в градусах, а в таблице метры: укажите "
                                   u"плоскую систему, в которой записаны X и Y"},
    {IDS_PTS_NO_TRANSFORM_TO_WGS84, u"из системы координат «%1» нельзя перевести точки в WGS 84"},
    {IDS_PTS_NO_DRIVER, u"в этой сборке GDAL нет драйвера %1"},
    {IDS_PTS_NOT_A_FOLDER, u"«%1» не папка, в неё нельзя записать"},
    {IDS_PTS_NO_FOLDER, u"папки «%1» нет"},
    {IDS_PTS_FILE_NOT_CREATED, u"файл нельзя создать"},
    {IDS_PTS_LAYER_NOT_CREATED, u"слой точек нельзя создать"},
    {IDS_PTS_FILE_NOT_WRITTEN, u"файл нельзя записать"},
    {IDS_PTS_POINT_NOT_TO_WGS84, u"точку «%1» (запись %2!u!) нельзя перевести из «%3» в WGS 84"},
    {IDS_PTS_POINT_NOT_WRITTEN, u"точку «%1» нельзя записать"},
    {IDS_PTS_LABEL_NOT_WRITTEN, u"подпись точки «%1» нельзя записать"},
    {IDS_PTS_HEIGHT_LABEL_NOT_WRITTEN, u"отметку высоты точки «%1» нельзя записать"},
    {IDS_PTS_FILE_INCOMPLETE, u"файл записан не полностью"},
    {IDS_PTS_NOT_WRITTEN, u"не записан: %1"},
    {IDS_PTS_FILE_WRITE_FAILED, u"файл нельзя записать: %1"},
    {IDS_PTS_FILE_NOT_REPLACED, u"файл нельзя заменить: %1"},
    {IDS_PTS_NO_GEOMETRY, u"нет геометрии"},
    {IDS_PTS_MULTIPOINT, u"не точка, а %1!u! точек (MULTIPOINT)"},
    {IDS_PTS_NOT_A_POINT, u"не точка (%1)"},
    {IDS_PTS_POINT_EMPTY, u"у точки нет координат (пусто или не число)"},
    {IDS_PTS_POINT_NOT_TRANSFORMED, u"точку нельзя перевести в систему координат «%1»"},
    {IDS_PTS_HEIGHT_BEYOND_FILE, u"высота вне пределов файла (±2147483,646 м)"},
    {IDS_PTS_HEIGHT_NOT_NUMBER, u"высота не число"},
    {IDS_PTS_NONE, u"ни одного"},
    {IDS_PTS_UNNAMED,
     u"точек без имени в файле: %1!u!; они названы P и номером объекта в файле (%2)"},
    {IDS_PTS_LIST_MORE, u"%1, ... (всего %2!u!)"},
    {IDS_PTS_LABELS_AMBIGUOUS, u"подписи неоднозначны: %1: рядом с точкой не одна подпись или "
                               u"подпись рядом с несколькими точками; проверьте имена"},
    {IDS_PTS_CANNOT_TRANSFORM, u"%1 нельзя перевести из «%2» в «%3»"},
    {IDS_PTS_KML_HEIGHTS_DROPPED,
     u"высоты точек KML не взяты (%1!u!): они отсчитаны не от уровня моря (%2), H оставлены "
     u"пустыми; абсолютная высота - только при altitudeMode absolute"},
    {IDS_PTS_DRAWING_INCOMPLETE, u"чертёж прочитан не полностью"},
    {IDS_PTS_DRAWING_NO_LAYER, u"в чертеже нет слоя «%1»; слои в нём: %2"},
    {IDS_PTS_CAD_LAYER_NO_POINTS, u"в слое «%1» нет точек (POINT)"},
    {IDS_PTS_DRAWING_NO_POINTS, u"в чертеже нет точек (POINT)"},
    {IDS_PTS_PART_POINTS, u"точек в составе размеров и других составных объектов не взято: %1!u!"},
    {IDS_PTS_PAPER_POINTS, u"точек пространства листа не взято: %1!u!"},
    {IDS_PTS_BLOCK_POINTS,
     u"точек из вставок блоков: %1!u! (блоки %2): в точке блока, имя - из атрибута %3"},
    {IDS_PTS_BLOCK_NAMES_BY_VALUE, u"вставок блоков без атрибута, который по тегу - имя или номер: "
                                   u"%1!u!; их имена взяты из других атрибутов, проверьте их"},
    {IDS_PTS_BLOCKS_NOT_TAKEN, u"вставки блоков с точкой внутри не взяты как точки (%1!u!, блоки "
                               u"%2): у них нет атрибута с именем или в блоке не одна точка"},
    {IDS_PTS_NO_DRAWING_POINT_READ, u"ни одна точка чертежа не прочитана"},
    {IDS_PTS_NO_FILE, u"файла нет"},
    {IDS_PTS_CRS_IN_DEGREES,
     u"система координат «%1» в градусах, а таблице нужны метры: укажите плоскую систему"},
    {IDS_PTS_NOT_VECTOR,
     u"не векторный файл, который можно прочитать (DXF, GeoPackage, Shapefile, GeoJSON, KML)"},
    {IDS_PTS_NO_LAYERS, u"в файле нет слоёв"},
    {IDS_PTS_POINTS_OF_DRAWING, u"точки чертежа"},
    {IDS_PTS_NO_LAYER, u"в файле нет слоя «%1»; слои в нём: %2"},
    {IDS_PTS_NO_POINT_LAYER, u"в файле нет слоя с точками"},
    {IDS_PTS_IN_LAYER, u"слой «%1»: %2"},
    {IDS_PTS_POINTS_OF_LAYER, u"точки слоя «%1»"},
    {IDS_PTS_HEIGHT_TEXT_NOT_NUMBER, u"высота «%1» не число"},
    {IDS_PTS_CLAMP_TO_GROUND, u"clampToGround (по умолчанию)"},
    {IDS_PTS_LAYER_INCOMPLETE, u"слой «%1» прочитан не полностью"},
    {IDS_PTS_LAYER_COUNT, u"слой «%1»: точек %2!u! из %3!u! объектов"},
    {IDS_PTS_LAYERS_SKIPPED, u"слои без точек пропущены: %1"},
    {IDS_PTS_FILE_NO_POINTS, u"в файле нет точек"},
    {IDS_PTS_LAYER_NO_POINTS, u"в слое «%1» нет точек"},
    {IDS_PTS_NO_FILE_POINT_READ, u"ни одна точка файла не прочитана"},
    {IDS_PTS_NO_LAYER_POINT_READ, u"ни одна точка слоя «%1» не прочитана"},
    {IDS_PTS_SOURCE_DEGREES_ROUNDED,
     u"система координат «%1» в градусах, а точки этого файла прочитаны в метрах до миллиметра: "
     u"градусы в них уже округлены до 0,001°, и пересчёт дал бы ошибку до сотни метров"},
    {IDS_PTS_POINTS_NOT_TRANSFORMED, u"точки нельзя перевести из «%1» в «%2»"},
    {IDS_PTS_CRS_NOT_RECOGNISED,
     u"Система координат не распознана: нужен код EPSG:NNNN, строка PROJ или WKT."},
    {IDS_PTS_CRS_NOT_IN_METRES, u"«%1» - система в градусах, а X и Y таблицы - метры: нужна "
                                u"плоская система (например, зона UTM или МСК)."},
    {IDS_PTS_MODULE_MISSING, u"файла нет; переустановите программу"},
    {IDS_PTS_MODULE_UNUSABLE, u"система не смогла его загрузить: файл повреждён или нет нужной "
                              u"ему библиотеки GDAL; переустановите программу"},
    {IDS_UNIT_METRES_SHORT, u"м"},
    {IDS_UNIT_MILLIMETRES_SHORT, u"мм"},
    {IDS_PASTE_GOOD_OF, u"Годных строк в буфере обмена: %1!u! из %2!u!. Не войдут:"},
    {IDS_CMP_NO_POINTS_DESIGN, u"в проекте нет записей координат с X и Y: сравнивать не с чем"},
    {IDS_CMP_NO_POINTS_ASBUILT,
     u"в исполнительной таблице нет записей координат с X и Y: сравнивать нечего"},
    {IDS_CMP_NO_POINTS_EITHER, u"ни в одной из таблиц нет записей координат с X и Y"},
    {IDS_CMP_NO_COMMON_NAMES,
     u"у таблиц нет ни одного общего имени точки: проверьте, те ли таблицы сравниваются"},
    {IDS_CMP_ALL_WITHIN, u"все пары в допуске, пар: %1!u!"},
    {IDS_CMP_SOME_BEYOND, u"пар: %1!u!, вне допуска: %2!u!"},
    {IDS_CMP_ONLY_IN_DESIGN, u"только в проекте: %1!u!"},
    {IDS_CMP_ONLY_IN_ASBUILT, u"только в исполнительной: %1!u!"},
    {IDS_CMP_AMBIGUOUS, u"неоднозначных имён: %1!u!"},
    {IDS_CMP_WITHOUT_HEIGHT, u"без сравнения высоты: %1!u!"},
    {IDS_CMP_PAIR_WITHIN, u"в допуске"},
    {IDS_CMP_PAIR_BEYOND_PLAN, u"вне допуска в плане"},
    {IDS_CMP_PAIR_BEYOND_HEIGHT, u"вне допуска по высоте"},
    {IDS_CMP_PAIR_BEYOND_BOTH, u"вне допуска в плане и по высоте"},
    {IDS_CMP_TWIN_SAME, u"координаты совпадают, сравнивается запись %1!u!"},
    {IDS_CMP_TWIN_APART, u"координаты разные, имя не сравнивается"},
    {IDS_CMP_UNNAMED, u"Точки без имени не сравниваются: в проекте %1!u!, в исполнительной %2!u!"},
    {IDS_DOC_PORT_FOUND, u"найден порт %1"},
    {IDS_DOC_PORT_FOUND_DETAILS, u"найден порт %1: %2"},
    {IDS_DOC_USB_ID, u"USB %1"},
    {IDS_DOC_PERMISSION_OK, u"права на %1 есть (группа устройства %2)"},
    {IDS_DOC_USER, u"пользователь"},
    {IDS_DOC_USER_NAMED, u"пользователь %1"},
    {IDS_DOC_SESSION_BEFORE_GROUP, u"нет прав на %1: %2 уже в группе %3, но этот сеанс начат до "
                                   u"того; войдите в систему заново"},
    {IDS_DOC_LOG_IN_AGAIN, u"войдите в систему заново (или на время: newgrp %1)"},
    {IDS_DOC_NOT_IN_GROUP, u"нет прав на %1: устройство принадлежит группе %2, а %3 в ней не "
                           u"состоит; после добавления войдите в систему заново"},
    {IDS_DOC_BUSY, u"%1 занят другой программой"},
    {IDS_DOC_BUSY_BY, u"%1 занят программой %2 (процесс %3): закройте её"},
    {IDS_DOC_HELD_BY_SERVICE, u"%1 занят службой %2"},
    {IDS_DOC_HELD_BY_BRLTTY,
     u"%1 занят службой %2 (служба для брайлевских дисплеев, забирает USB-адаптеры)"},
    {IDS_DOC_HELD_BY_MODEMMANAGER, u"%1 занят службой %2 (опрашивает порты в поисках модема)"},
    {IDS_DOC_MODEMMANAGER_RUNS, u"работает ModemManager: в первые секунды после подключения "
                                u"адаптера он опрашивает %1 и может помешать связи"},
    {IDS_DOC_BRLTTY_RUNS, u"работает brltty: он может забрать USB-адаптер %1"},
    {IDS_DOC_LEFT_LOCKED_CLI,
     u"%1 заперт прерванным запуском (монопольный доступ не снят, хотя порт никто не держит); "
     u"снимает запрет запуск от root или переподключение адаптера"},
    {IDS_DOC_LEFT_LOCKED_DESKTOP,
     u"%1 заперт прерванным запуском (монопольный доступ не снят, хотя порт никто не держит); "
     u"снимает запрет переподключение адаптера"},
    {IDS_DOC_REPLUG, u"выньте адаптер из разъёма USB и вставьте снова"},
    {IDS_DOC_NO_PERMISSION_TO_OPEN, u"%1 не открывается: нет прав"},
    {IDS_DOC_CANNOT_OPEN, u"%1 не открывается: %2"},
    {IDS_DOC_TIMER, u"%1: таймер задержки адаптера %2 мс"},
    {IDS_DOC_TIMER_LOW_LATENCY, u"%1: таймер задержки адаптера %2 мс; программа включает малую "
                                u"задержку (low latency) при подключении"},
    {IDS_DOC_TIMER_NO_LOW_LATENCY,
     u"%1: таймер задержки адаптера %2 мс, а малую задержку (low latency) драйвер не даёт: "
     u"каждый блок ждёт до %2 мс дольше"},
    {IDS_DOC_TIMER_UNKNOWN, u"%1: таймер задержки адаптера %2 мс; даст ли драйвер малую "
                            u"задержку (low latency), видно, когда порт открывается"},
    {IDS_DOC_PROBE_CANCELLED, u"проверка скорости прервана"},
    {IDS_DOC_SPEED_AS_STORED_CLI, u"тахеометр ответил на %1!u! бит/с, как в настройках"},
    {IDS_DOC_SPEED_AS_STORED_DESKTOP,
     u"тахеометр ответил на %1!u! бит/с, как выбрано в поле «Скорость»"},
    {IDS_DOC_SPEED_OTHER_CLI, u"тахеометр ответил на %1!u! бит/с; в настройках %2!u! бит/с: "
                              u"задайте скорость ключом -b %1!u!"},
    {IDS_DOC_SPEED_OTHER_DESKTOP,
     u"тахеометр ответил на %1!u! бит/с, а в поле «Скорость» выбрано %2!u!"},
    {IDS_DOC_CHOOSE_SPEED, u"выберите %1!u! в поле «Скорость» и нажмите OK"},
    {IDS_DOC_NO_ANSWER_CLI,
     u"тахеометр не ответил на %1 ни на одной скорости (%2!u!-%3!u! бит/с): проверьте, что он "
     u"включён, кабель вставлен до упора и тахеометр ждёт связи; протокол обмена покажет, что "
     u"идёт по линии"},
    {IDS_DOC_NO_ANSWER_DESKTOP,
     u"тахеометр не ответил на %1 ни на одной скорости (%2!u!-%3!u! бит/с): проверьте, что он "
     u"включён, кабель вставлен до упора и тахеометр ждёт связи"},
    {IDS_DOC_PORT_NOT_FOUND, u"порт %1 не найден"},
    {IDS_DOC_CHOOSE_LISTED_PORT, u"выберите порт из списка в поле «Порт»"},
    {IDS_DOC_SEVERAL_PORTS, u"портов несколько: скорость проверяется на выбранном"},
    {IDS_DOC_CHOOSE_PORT, u"выберите порт в поле «Порт»"},
    {IDS_DOC_NO_PORTS, u"последовательные порты не найдены: система не видит кабель или не "
                       u"загрузила драйвер USB-адаптера (что сказало ядро при подключении, видно "
                       u"в dmesg)"},
    {IDS_DOC_BRLTTY_TAKES_PORTS,
     u"работает brltty: он забирает USB-адаптеры (CH340 и похожие), и порт пропадает"},
    {IDS_DOC_IN_USE_HERE_CLI, u"порт занят этой программой: отключитесь, чтобы проверить скорость"},
    {IDS_DOC_IN_USE_HERE_DESKTOP,
     u"порт занят этой программой: отключитесь (Связь > Установить), чтобы проверить скорость"},
    {IDS_DOC_TRACE_FILE, u"обмен.txt"},
    {IDS_APP_TITLE, u"Marvex"},
};

// Compilation fails when IdsAreUnique rejects the table. Without this check a second row with the
// same id could never be reached, because LoadString returns the first match.
static_assert(IdsAreUnique(kStrings), "two texts of the string table share an id");

// Builds the decimal digits of an unsigned number from least to most significant, putting each new
// digit at the front. For 305 the string grows as "5", "05", "305". The do-while makes 0 produce
// "0" rather than an empty string.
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

// Scans the table from the start and returns the first row with this id. An unknown id gives an
// empty view, so every formatter below turns it into an empty result instead of failing.
std::u16string_view LoadString(unsigned id)
{
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [id](const Entry& e) { return e.id == id; });
    return it == std::end(kStrings) ? std::u16string_view() : it->text;
}

// Forwards the braced list as a span. The list lives until the end of the caller's full
// expression, which covers the whole call.
std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<MessageArg> args)
{
    return FormatMessageText(format, std::span<const MessageArg>(args.begin(), args.size()));
}

// Copies the format and replaces %N, where N is one digit from 1 to 9, with the Nth argument. A
// text argument is inserted as it is, and a number is written in decimal. For example, "%1!u! /
// %2!d!" with 3 and 7 gives "3 / 7". Any other character after % is copied without the %, and a
// placeholder with no matching argument is dropped.
std::u16string FormatMessageText(std::u16string_view format, std::span<const MessageArg> args)
{
    std::u16string out;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        const char16_t c = format[i];
        // A lone % at the very end of the format has nothing after it, so it is copied as it
        // stands.
        if (c != u'%' || i + 1 >= format.size())
        {
            out += c;
            continue;
        }
        const char16_t next = format[i + 1];
        // This covers %% and any non-digit after %, including %0: the % is dropped and the next
        // character is kept, so "%%" gives "%" and "%x" gives "x".
        if (next < u'1' || next > u'9')
        {
            // %% and any other escape stand for the character itself.
            out += next;
            ++i;
            continue;
        }
        // Only one digit is read, so %10 means argument 1 followed by a literal "0". At most nine
        // arguments can be reached.
        const std::size_t index = static_cast<std::size_t>(next - u'1');
        // i now points at the digit. The loop's own increment moves past it, or past the closing
        // '!' when the type is skipped below.
        i += 1;
        // An optional !type! after the number; the type follows the argument.
        if (i + 1 < format.size() && format[i + 1] == u'!')
        {
            const std::size_t close = format.find(u'!', i + 2);
            if (close != std::u16string_view::npos)
                i = close;
        }
        // The placeholder and its type are already used up, so a missing argument produces nothing
        // at all, not the placeholder text. FormatUtf8 works around this by padding its arguments.
        if (index >= args.size())
            continue;
        const MessageArg& arg = args[index];
        // The variant's type decides the output, not the !type! in the format. A text argument is
        // inserted even under !u!.
        if (const auto* text = std::get_if<std::u16string_view>(&arg))
            out += *text;
        else
            out += Decimal(std::get<unsigned long long>(arg));
    }
    return out;
}

// Formats the table text with this id. An unknown id gives an empty string whatever the arguments
// are.
std::u16string FormatString(unsigned id, std::initializer_list<MessageArg> args)
{
    return FormatMessageText(LoadString(id), args);
}

// The same as the braced-list form, for arguments collected at run time.
std::u16string FormatString(unsigned id, std::span<const MessageArg> args)
{
    return FormatMessageText(LoadString(id), args);
}

// A small printf: it handles the flags 0 and -, a width, a precision, the length letters l and h,
// and the conversions d, i, u, f, c and %%. Arguments are used in order. Every '.' in a formatted
// number is replaced by decimalSeparator, so 1.5 with "%0.1f" and ',' gives "1,5". The DMS text
// "%c%u°%02hu'%02hu\"" with '-', 12, 5 and 7 gives "-12°05'07\"".
std::u16string FormatPrintf(std::u16string_view format, std::initializer_list<PrintfArg> args,
                            char16_t decimalSeparator)
{
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        // A % that is the last character is copied as text.
        if (format[i] != u'%' || i + 1 >= format.size())
        {
            out += format[i];
            continue;
        }
        ++i;
        bool zeroPad = false;
        bool leftAlign = false;
        // Flags come before the width. In "%0.1f" the 0 is read as the zero flag and the width
        // stays 0, so no padding happens. In "%02hu" the 0 is the flag and 2 is the width.
        for (; i < format.size() && (format[i] == u'0' || format[i] == u'-'); ++i)
            (format[i] == u'0' ? zeroPad : leftAlign) = true;
        std::size_t width = 0;
        for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
            width = width * 10 + (format[i] - u'0');
        // The default precision is 6, as in printf. A '.' with no digits after it means precision
        // 0, so "%.f" prints no fraction.
        int precision = 6;
        if (i < format.size() && format[i] == u'.')
        {
            precision = 0;
            for (++i; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
                precision = precision * 10 + (format[i] - u'0');
        }
        bool halfWord = false;
        // The letter l changes nothing, since every integer is already a long long. A single h
        // anywhere in the run makes %d and %u work on a 16-bit value.
        for (; i < format.size() && (format[i] == u'l' || format[i] == u'h'); ++i)
            halfWord = halfWord || format[i] == u'h';
        // A format that ends inside a specification, such as "%5", ends the output there, and that
        // specification prints nothing.
        if (i >= format.size())
            break;
        const char16_t conversion = format[i];
        // %% is checked only after flags and width are read, so "%5%" also gives a single "%" with
        // no padding, and it uses no argument.
        if (conversion == u'%')
        {
            out += u'%';
            continue;
        }
        // With no argument left the conversion prints nothing. The loop goes on, so later literal
        // text still appears.
        if (next == args.end())
            continue;
        // The argument is used up before the conversion letter is checked, so an unsupported
        // letter still moves later conversions on to the next argument.
        const PrintfArg& arg = *next++;
        long long integer = 0;
        double real = 0;
        // Each argument is given both an integer form and a real form, so %d of a double prints
        // its value truncated toward zero and %f of an integer prints it with a fraction. A
        // char16_t has only an integer form, so %f of a char16_t prints 0.
        if (const auto* p = std::get_if<long long>(&arg))
            integer = *p, real = static_cast<double>(*p);
        else if (const auto* d = std::get_if<double>(&arg))
            real = *d, integer = static_cast<long long>(*d);
        else
            integer = std::get<char16_t>(arg);

        // to_chars writes plain ASCII into this buffer. These characters are widened one by one
        // below.
        char buffer[512];
        // r.ptr starts at the buffer so that r is defined in the %c case, where to_chars is not
        // called.
        std::to_chars_result r{buffer, {}};
        std::u16string field;
        switch (conversion)
        {
        case u'd':
        case u'i':
            // With h the value wraps as a short, so 70000 under %hd prints 4464.
            r = std::to_chars(buffer, buffer + sizeof buffer,
                              halfWord ? static_cast<short>(integer) : integer);
            break;
        // Without h the value is cast to unsigned, so a negative argument comes out as a large
        // positive number instead of with a minus sign.
        case u'u':
            r = std::to_chars(buffer, buffer + sizeof buffer,
                              halfWord ? static_cast<unsigned short>(integer)
                                       : static_cast<unsigned>(integer));
            break;
        // The value is written in fixed notation with exactly precision digits after the point.
        // For example, 2.25 with precision 3 gives "2.250".
        case u'f':
            r = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::fixed,
                              precision);
            break;
        // %c writes a single UTF-16 code unit from the argument, such as the sign in the DMS angle
        // text.
        case u'c': field = std::u16string(1, static_cast<char16_t>(integer)); break;
        // Any other conversion letter prints nothing, and its argument has already been used up.
        default: continue;
        }
        // Only numeric conversions leave field empty here, because %c always gives one character.
        // A %c field is never touched by the separator swap.
        if (field.empty())
        {
            for (const char* p = buffer; p < r.ptr; ++p)
                field += *p == '.' ? decimalSeparator : static_cast<char16_t>(*p);
        }
        // The width counts UTF-16 code units. The - flag beats the 0 flag. Zero padding goes after
        // a leading minus, so -5 with "%04d" gives "-005". A %c field is padded with spaces even
        // with the 0 flag.
        if (field.size() < width)
        {
            const std::size_t pad = width - field.size();
            if (leftAlign)
                field.append(pad, u' ');
            else if (zeroPad && conversion != u'c')
                field.insert(field.empty() || field[0] != u'-' ? 0 : 1, pad, u'0');
            else
                field.insert(0, pad, u' ');
        }
        out += field;
    }
    return out;
}

// A UTF-8 wrapper around FormatMessageText for the table text with this id. Text arguments are
// converted to UTF-16 and numbers pass through. The result is converted back to UTF-8.
std::string FormatUtf8(unsigned id, std::initializer_list<Utf8Arg> args)
{
    const std::u16string_view format = LoadString(id);
    std::size_t needed = 0;
    // Finds the highest placeholder digit in the text, which is the number of arguments the text
    // expects. The ++i skips the character after each %, so "%%1" counts no placeholder, the same
    // way FormatMessageText reads it.
    for (std::size_t i = 0; i + 1 < format.size(); ++i)
    {
        if (format[i] != u'%')
            continue;
        if (format[i + 1] >= u'1' && format[i + 1] <= u'9')
            needed = std::max<std::size_t>(needed, format[i + 1] - u'0');
        ++i;
    }
    // Each converted argument must stay in one place because wide holds views into it. A deque
    // keeps its elements where they are when it grows at the end, while a vector could move them
    // and leave the views pointing at freed memory.
    std::deque<std::u16string> texts; // stays where it is as it grows
    std::vector<MessageArg> wide;
    // The arguments keep their order, so the first Utf8Arg fills %1. Arguments beyond the highest
    // placeholder are kept but never used.
    for (const Utf8Arg& arg : args)
    {
        if (const auto* text = std::get_if<std::string_view>(&arg))
            wide.emplace_back(std::u16string_view(texts.emplace_back(FromUtf8(*text))));
        else
            wide.emplace_back(std::get<unsigned long long>(arg));
    }
    // A missing argument is filled with the text of its own placeholder, so it stays visible
    // instead of vanishing. With placeholders up to %3 and one argument, the loop adds "%2"
    // (written as '1' plus a size of 1) and then "%3".
    while (wide.size() < needed)
    {
        const auto number = static_cast<char16_t>(u'1' + wide.size());
        wide.emplace_back(std::u16string_view(texts.emplace_back(std::u16string{u'%', number})));
    }
    // The span views the vector and the strings stored in the deque. Both live until this
    // statement ends, which is after the formatting and the UTF-8 conversion are done.
    return ToUtf8(FormatMessageText(format, std::span<const MessageArg>(wide)));
}

} // namespace marvex
