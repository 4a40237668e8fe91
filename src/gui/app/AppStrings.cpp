/*
 * Holds the program's built-in UTF-16 string table and gives its texts by id. The table is turned
 * into a hash once, on first use, and an id it lacks falls back to LoadString. Many texts carry
 * several parts divided by newlines: a command's status-bar prompt comes before the first newline
 * and its tool tip after it, and a document type's string is a list of fields picked by
 * DocStringIndex. FormatAppString fills a text's numbered inserts through FormatMessageText.
 */
#include "AppStrings.h"

#include "Resource.h"
#include "res/UniqueIds.h"

#include <QHash>

namespace marvex
{
namespace
{

// One text of the table: text points at a UTF-16 string literal, which lives for the whole run, so
// entries own nothing.
struct StringEntry
{
    unsigned id;
    const char16_t* text;
};

// The program's own string table.
constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, u"Marvex"},
    {IDR_TABLETYPE, u"\nТаблица\nТаблица данных\nТаблицы данных (*.txt)\n.txt\n\n"},
    {IDS_TOOLBAR, u"Панель инструментов"},
    {IDS_FILE_LIST, u"Список файлов"},
    {IDS_LINK_SHEET, u"канал связи"},
    {IDS_IDLE_MESSAGE, u"Для вызова справки нажмите F1"},
    {IDS_CANNOT_CREATE_DOC, u"Не удалось создать новый документ."},
    {IDS_NO_RECENT_FILES, u"Последние файлы"},
    // Standard commands.
    {ID_FILE_NEW, u"Создание нового документа\nСоздать"},
    {ID_FILE_OPEN, u"Открытие существующего документа\nОткрыть"},
    {ID_FILE_CLOSE, u"Закрытие активного документа\nЗакрыть"},
    {ID_FILE_SAVE, u"Сохранение активного документа\nСохранить"},
    {ID_FILE_SAVE_AS, u"Сохранение активного документа под другим именем\nСохранить как"},
    {ID_FILE_PRINT_SETUP, u"Выбор принтера и параметров печати\nНастройка печати"},
    {ID_FILE_PRINT, u"Печать активного документа\nПечать"},
    {ID_FILE_PRINT_PREVIEW,
     u"Просмотр документа в полностраничном режиме\nПредварительный просмотр"},
    {ID_FILE_EXPORT, u"Запись точек таблицы в файл CAD, ГИС или LandXML\nЭкспорт точек"},
    {ID_FILE_IMPORT, u"Открытие точек проекта из CSV, DXF, ГИС или LandXML новой таблицей\n"
                     u"Импорт точек"},
    {ID_EDIT_COPY, u"Копирование выделенного фрагмента в буфер обмена\nКопировать"},
    {ID_EDIT_CUT, u"Удаление выделенного фрагмента в буфер обмена\nВырезать"},
    {ID_EDIT_PASTE, u"Вставка содержимого буфера обмена\nВставить"},
    {ID_EDIT_UNDO, u"Отмена последнего действия\nОтменить"},
    {ID_EDIT_REDO, u"Повтор отменённого действия\nПовторить"},
    {ID_WINDOW_NEW, u"Открытие другого окна для активного документа\nНовое окно"},
    {ID_WINDOW_ARRANGE, u"Упорядочение значков в нижней части окна\nУпорядочить значки"},
    {ID_WINDOW_CASCADE, u"Расположение окон с частичным перекрытием\nОкна каскадом"},
    {ID_WINDOW_TILE_HORZ, u"Расположение окон без перекрытия\nОкна рядом"},
    {ID_WINDOW_TILE_VERT, u"Расположение окон без перекрытия\nОкна рядом"},
    {ID_APP_ABOUT, u"Вывод сведений о программе, ее версии и авторских правах\nО программе"},
    {ID_APP_EXIT, u"Завершение работы приложения с запросом на сохранение документов\nВыход"},
    {ID_HELP_FINDER, u"Вывод содержания справочной системы\nВызов справки"},
    {ID_CONTEXT_HELP, u"Вывод справки об использовании кнопок, меню и элементов окна\nСправка"},
    {ID_HELP, u"Вывод справки о текущей задаче или команде\nСправка"},
    {ID_VIEW_TOOLBAR, u"Вывод и скрытие панели инструментов\nПанель инструментов"},
    {ID_VIEW_STATUS_BAR, u"Вывод и скрытие строки состояния\nСтрока состояния"},
    {ID_VIEW_TOOLBARS, u"Вывод и скрытие панелей инструментов"},
    {ID_VIEW_FILELIST, u"Вывод и скрытие списка файлов"},
    // Instrument commands.
    {ID_LINK_CONNECT, u"Установка связи с тахеометром\nСвязь"},
    {ID_LINK_REFRESH, u"Обновление списка файлов\nОбновить"},
    {ID_STORAGE_MEMORY, u"Отображение файлов из внутренней памяти тахеометра\nВнутренняя память"},
    {ID_STORAGE_CARD, u"Отображение файлов из карты памяти тахеометра\nКарта памяти"},
    {ID_FILE_DOWNLOAD, u"Выгрузка файлов из тахеометра\nВыгрузить"},
    {ID_FILE_UPLOAD, u"Загрузка файлов в тахеометр\nЗагрузить..."},
    {ID_FILE_DELETE, u"Удаление файлов из тахеометра\nУдалить"},
    {ID_LINK_SETTINGS, u"Установка параметров связи с тахеометром\nНастройка связи..."},
    {ID_LINK_BACKUP, u"Сохранение всех файлов внутренней памяти и карты памяти тахеометра в новую "
                     u"папку\nСохранить всё с прибора..."},
    {ID_FILE_COMPARE, u"Сравнение точек активной таблицы (проекта) с исполнительной таблицей\n"
                      u"Сравнить с..."},
    {ID_VIEW_PLAN, u"План точек активной таблицы в отдельном окне\nПлан"},
    // Table commands.
    {ID_EDIT_MODE, u"Переключение в режим правки таблицы\nПравка таблицы"},
    {ID_INSERT_RECORD, u"Вставка новой записи после текущей\nВставить запись"},
    {ID_DELETE_RECORD, u"Удаление текущей записи\nУдалить запись"},
    // Texts of our own.
    {IDS_OPEN_TITLE, u"Открыть"},
    {IDS_SAVE_AS_TITLE, u"Сохранить как"},
    {IDS_UPLOAD_FILES_TITLE, u"Загрузить в тахеометр"},
    {IDS_PASTE_GOOD_ROWS, u"Вставить годные"},
    {IDS_CANCEL_BUTTON_TEXT, u"Отмена"},
    {IDS_ASK_TO_SAVE, u"Сохранить изменения в \"%1\"?"},
    {IDS_LINK_REASON, u"%1\n%2"},
    {IDS_CANNOT_OPEN_DOC, u"Не удаётся открыть файл \"%1\": %2"},
    {IDS_CANNOT_SAVE_DOC, u"Не удаётся сохранить файл \"%1\": %2"},
    {IDS_TABLE_WARNINGS, u"Таблица \"%1\" открыта с замечаниями:\n%2"},
    {IDS_CONTEXT_HELP_MODE, u"Выберите элемент окна, о котором нужна справка"},
    {IDS_HELP_TITLE, u"Справка Marvex"},
    {IDS_CANNOT_PRINT, u"Не удалось напечатать \"%1\": принтер не принял задание."},
    {IDS_PRINTING, u"Печать \"%1\": страница %2 из %3"},
    {IDS_SAVE_WARNINGS, u"Таблица \"%1\" сохранена с замечаниями:\n%2\nВ окне таблицы "
                        u"остались значения до записи."},
    {IDS_STOP_TO_CLOSE, u"Идёт обмен с тахеометром. Прервать его и закрыть программу?"},
    {IDS_CONNECT_TITLE, u"Соединение с тахеометром"},
    {IDS_LISTING_TITLE, u"Чтение списка файлов"},
    {IDS_DELETE_TITLE, u"Удаление файлов из тахеометра"},
    {IDS_SELECT_STORAGE_TITLE, u"Выбор памяти тахеометра"},
    {IDS_PORT_LINE, u"Порт: %1"},
    {IDS_BACKUP_FOLDER_TITLE, u"Папка для копии всех файлов тахеометра"},
    {IDS_BACKUP_MORE_LINES, u"...и ещё строк: %1!u!"},
    {IDS_POINTS_AT_LINE, u"Строка %1!u!: %2"},
    {IDS_POINTS_AT_FEATURE, u"Объект %1!u!: %2"},
    {IDS_POINTS_WARNING, u"внимание: %1"},
    {IDS_POINTS_OPEN_TABLE, u"Файл > Открыть"},
    {IDS_POINTS_REPLACE_FILE, u"Файл %1 уже есть.\nЗаменить его?"},
    {IDS_POINTS_REPLACE_FILES, u"Файлы уже есть:\n%1\nЗаменить их?"},
    {IDS_POINTS_ONTO_TABLE, u"Файл %1 - это сама таблица: выберите другое имя."},
    {IDS_POINTS_EXPORTING, u"Экспорт точек в %1"},
    {IDS_POINTS_EXPORTED, u"В файл %1 записано точек: %2!u!."},
    {IDS_POINTS_OBSERVATIONS_WRITTEN, u"Записи измерений (%1!u!) записаны с их углами и длинами."},
    {IDS_POINTS_MEASUREMENTS_LEFT_OUT, u"Записи измерений (%1!u!) - не точки, они пропущены."},
    {IDS_POINTS_NO_COORDINATES_LEFT_OUT, u"Записи координат без X или Y (%1!u!) пропущены."},
    {IDS_POINTS_IMPORTING, u"Импорт точек из %1"},
    {IDS_POINTS_NO_MEMORY, u"не хватило памяти для таблицы"},
    {IDS_POINTS_IMPORTED_TITLE, u"%1 (импорт)"},
    {IDS_POINTS_IMPORTED, u"Из файла %1 взято точек: %2!u!."},
    {IDS_POINTS_LEFT_OUT, u"Не вошло: %1!u! - причины в подробностях."},
    {IDS_POINTS_SAME_NAMES, u"У разных точек получилось одно имя (имя в файле таблицы - не длиннее "
                            u"8 знаков): при выносе в натуру их не различить. Подробности ниже."},
    {IDS_COMPARE_OPEN_TITLE, u"Исполнительная таблица для сравнения"},
    {IDS_COMPARE_CSV_FILTER, u"Таблицы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*|"},
    {IDS_FILE_OPEN_ELSEWHERE,
     u"Файл \"%1\" открыт в другом окне. Закройте его или выберите другое имя."},
};

// Checked at compile time because the hash keeps only the last text inserted under an id, which
// would hide the other without a word.
static_assert(IdsAreUnique(kStrings), "two texts of the string table share an id");

const QHash<unsigned, QString>& Table()
{
    // The lambda runs once, on the first call, and C++ makes that initialization thread-safe; each
    // literal is copied into a QString there.
    static const QHash<unsigned, QString> table = [] {
        QHash<unsigned, QString> t;
        for (const StringEntry& entry : kStrings)
            t.insert(entry.id, QString::fromUtf16(entry.text));
        return t;
    }();
    return table;
}

} // namespace

QString AppString(unsigned id)
{
    // Every recent-file command shares one prompt, so these ids have no entries and are answered
    // before the table is searched.
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
        return QStringLiteral("Открытие этого документа");
    const auto& table = Table();
    if (const auto it = table.find(id); it != table.end())
        return *it;
    // Ids not in the program's own table, e.g. those of the exchange's messages, come from
    // LoadString's table.
    return ToQString(LoadString(id));
}

QString PromptText(unsigned id)
{
    const QString text = AppString(id);
    // The prompt is the text up to the first newline, or all of it when there is none; ID_FILE_NEW
    // gives "Создание нового документа".
    return text.left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n'));
}

QString ToolTipText(unsigned id)
{
    const QString text = AppString(id);
    const qsizetype brk = text.indexOf(u'\n');
    // Everything after the first newline, or empty when there is none: ID_FILE_NEW gives
    // "Создать", IDS_TOOLBAR gives an empty tip.
    return brk < 0 ? QString() : text.mid(brk + 1);
}

QString FormatAppString(unsigned id, std::initializer_list<MessageArg> args)
{
    // The text goes to UTF-16 for FormatMessageText, which fills markers such as %1 and %1!u!,
    // then comes back as a QString.
    return ToQString(FormatMessageText(ToU16(AppString(id)), args));
}

QString DocString(unsigned id, DocStringIndex index)
{
    // Splits on every newline and value gives an empty string for an index past the end;
    // IDR_TABLETYPE splits into seven fields, the first empty and the fifth (index 4) ".txt".
    return AppString(id).split(u'\n').value(index);
}

} // namespace marvex
