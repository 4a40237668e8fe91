// marvex-cli: the instrument's files from a terminal.
#include "BackupCommand.h"
#include "CliUi.h"
#include "DoctorCommand.h"
#include "QtProfile.h"
#include "TableCommands.h"
#include "base/FileIo.h"
#include "exchange/Points.h"
#include "instrument/FileManager.h"
#include "link/PortDiscovery.h"
#include "link/SerialPort.h"
#include "link/TraceChannel.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"
#include "res/SystemError.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using namespace marvex;
namespace fs = std::filesystem;

// The help; %s stands for where the settings file is.
const char kUsage[] =
    "Использование: marvex-cli [-p ПОРТ] [-b СКОРОСТЬ] [-r ПОВТОРЫ] [-s mem|card] [--trace ФАЙЛ]\n"
    "                          [--stats] КОМАНДА ...\n"
    "  ports                  последовательные порты: имя, имя в /dev/serial/by-id,\n"
    "                         код USB, описание и доступность, через табуляцию\n"
    "  doctor                 почему нет связи: порты, права, чужие программы на порту,\n"
    "                         оставшийся запрет, таймер задержки адаптера и скорость, на\n"
    "                         которой отвечает тахеометр (порт - из -p, MARVEX_PORT или\n"
    "                         настроек; без него - все найденные); по находке на строку, с\n"
    "                         командой, которая её исправляет; код выхода 0, если тахеометр\n"
    "                         ответил, иначе 1\n"
    "  ls                     файлы тахеометра, по строке на файл: ИМЯ<TAB>РАЗМЕР-В-БАЙТАХ;\n"
    "                         затем итоговая строка на stderr\n"
    "  get ИМЯ... [-o КУДА] [-f]\n"
    "                         выгрузить из тахеометра (одно имя: КУДА - файл или папка,\n"
    "                         \"-\" - стандартный вывод; несколько: КУДА - папка; по\n"
    "                         умолчанию текущая папка); существующий файл заменяется\n"
    "                         только с -f\n"
    "  get --all [-o ПАПКА]   сохранить все файлы обеих памятей в новую папку\n"
    "                         ПАПКА/marvex-ГГГГММДД-ЧЧММСС/{mem,card}/ с файлом SHA256SUMS\n"
    "                         (проверка: sha256sum -c SHA256SUMS); ничего не заменяет\n"
    "  put ФАЙЛ... [--as ИМЯ] [-f]\n"
    "                         загрузить в тахеометр; существующее имя - ошибка без -f\n"
    "                         (с -f файл тахеометра сначала удаляется)\n"
    "  rm ИМЯ...              удалить файлы тахеометра\n"
    "  table show ФАЙЛ [--edit]\n"
    "                         тексты ячеек, как их показывает таблица (столбцы режима\n"
    "                         просмотра или правки), через табуляцию, сначала заголовки,\n"
    "                         в первом столбце номера записей с 1\n"
    "  table convert ВХОД ВЫХОД [-f]\n"
    "                         прочитать ВХОД как таблицу и записать ВЫХОД: таблицу, если\n"
    "                         ВЫХОД оканчивается на .txt или .dat, CSV, если на .csv;\n"
    "                         существующий файл заменяется только с -f\n"
    "  table export ТАБЛИЦА ВЫХОД [--format Ф] [--crs СК] [--axes geodetic|xy]\n"
    "               [--separator ;] [--text-height М] [--no-height-labels] [-f]\n"
    "                         точки (записи координат) таблицы в формат Ф: csv, dxf,\n"
    "                         gpkg, shp, geojson, kml или landxml (по умолчанию - по\n"
    "                         расширению ВЫХОДа); \"-\" - стандартный вывод (csv,\n"
    "                         geojson, landxml); geojson и kml требуют --crs; DXF - в\n"
    "                         метрах, у точки подпись имени и под ней (на слое\n"
    "                         SPOT_HEIGHTS) подпись высоты\n"
    "  table import ВХОД ВЫХОД.txt [--crs СК] [--source-crs СК] [--axes geodetic|xy]\n"
    "               [--layer СЛОЙ] [--separator С] [--columns СПИСОК] [--encoding К]\n"
    "               [-f]\n"
    "                         точки из CSV/TXT, DXF, GeoPackage, Shapefile, GeoJSON,\n"
    "                         KML или LandXML - в таблицу записей координат (тип 22010,\n"
    "                         метры); строки, не ставшие записями, перечисляются на\n"
    "                         stderr, остальные записываются\n"
    "  table compare ПРОЕКТ ИСПОЛНИТЕЛЬНАЯ [--tolerance-plan М] [--tolerance-h М]\n"
    "               [--format text|csv] [-o ВЫХОД] [-f]\n"
    "                         исполнительная съёмка против проекта: записи координат\n"
    "                         обеих таблиц в паре по имени (пробелы в конце имени не\n"
    "                         важны, регистр важен; мм и м в записях - как записаны);\n"
    "                         для пары dX, dY, dH (исполнительная минус проект) и\n"
    "                         расстояние в плане, в метрах, сначала вне допуска, затем\n"
    "                         по наибольшему отклонению; ниже - точки только одной из\n"
    "                         таблиц и повторяющиеся имена (у одинаковых координат\n"
    "                         берётся первая запись, у разных имя не сравнивается).\n"
    "                         Допуски в метрах, по умолчанию 0.05 в плане и 0.05 по\n"
    "                         высоте; отклонение, равное допуску, - в допуске. text -\n"
    "                         выровненная таблица (по умолчанию), csv - строки\n"
    "                         name,result,design_record,asbuilt_record,dx_m,dy_m,dh_m,\n"
    "                         plan_m (UTF-8, точка, 3 знака; result: ok, beyond_plan,\n"
    "                         beyond_h, beyond_plan_h, design_only, asbuilt_only,\n"
    "                         ambiguous); ВЫХОД на .csv - CSV и без --format. Код\n"
    "                         выхода 0, если у каждой точки есть пара в допуске, иначе 1\n"
    "                         (и если файл не прочитан или не записан)\n"
    "  --crs СК               система координат: EPSG:код или строка PROJ; при экспорте -\n"
    "                         та, в которой записаны X и Y таблицы, при импорте - та, в\n"
    "                         которую пересчитываются точки\n"
    "  --source-crs СК        при импорте: система координат, в которой записаны точки\n"
    "                         файла, вместо его собственной; без неё --crs не годится для\n"
    "                         файла без своей системы координат (CSV, DXF, Shapefile без\n"
    "                         .prj): пересчитывать не из чего\n"
    "  --axes geodetic|xy     geodetic (по умолчанию): X таблицы - север (northing), Y -\n"
    "                         восток (easting), как принято в геодезии; в CAD и GIS\n"
    "                         первой идёт восточная координата, поэтому x файла = Y\n"
    "                         таблицы, y файла = X таблицы; xy: X и Y без перестановки.\n"
    "                         CSV: столбцы X и Y - это X (север) и Y (восток) таблицы\n"
    "                         при любом --axes; восток и север (E/N, Easting/Northing,\n"
    "                         lon/lat) - как у CAD; без заголовка первая координата -\n"
    "                         восток. Экспорт CSV пишет X и Y таблицы в столбцы north_m\n"
    "                         и east_m (с xy - east_m и north_m)\n"
    "  --columns СПИСОК       роли столбцов CSV через запятую: name, x (X таблицы,\n"
    "                         север), y (Y таблицы, восток), h, code, note, e (восток),\n"
    "                         n (север), - (пропустить); без него - по заголовку или по\n"
    "                         числам. Код, который не тип записи (22010 и т. п.),\n"
    "                         переносится в примечание\n"
    "  --encoding К           кодировка CSV при импорте: cp866, cp1251, utf-8 или utf-16;\n"
    "                         без него - по метке в начале файла, UTF-8, если файл в нём\n"
    "                         читается, иначе CP866 или Windows-1251 по буквам текста\n"
    "  --text-height М        DXF: высота текста подписей в метрах чертежа (по умолчанию\n"
    "                         1 - 2 мм на бумаге в масштабе 1:500)\n"
    "  --no-height-labels     DXF: без подписей высот\n"
    "  -p ПОРТ                имя устройства относительно /dev (ttyUSB0), полный путь или\n"
    "                         имя из /dev/serial/by-id\n"
    "  -b СКОРОСТЬ            4800, 9600, 19200, 38400 или 57600 бит/с (по умолчанию 4800)\n"
    "  -r ПОВТОРЫ             повторов команды после первой попытки, 0..255 (по умолчанию 5)\n"
    "  -s mem|card            память тахеометра или карта памяти (по умолчанию mem)\n"
    "  --trace ФАЙЛ           записать в ФАЙЛ шестнадцатеричный дамп всего обмена\n"
    "  --stats                после команды - счётчики канала на stderr\n"
    "  --version              версия программы\n"
    "ПОРТ, СКОРОСТЬ и ПОВТОРЫ по умолчанию берутся из настроек программы Marvex\n"
    "(раздел Interface файла %s);\n"
    "переменная MARVEX_PORT задаёт порт на один запуск.\n"
    "Ctrl+C, SIGTERM или SIGHUP останавливают передачу между блоками: прерванная или\n"
    "оборванная выгрузка не трогает целевой файл, а полученные строки сохраняет рядом,\n"
    "в ИМЯ.part (если такой файл уже есть - в ИМЯ.1.part, ИМЯ.2.part и т. д.);\n"
    "о прерванной загрузке сообщается, сколько байт получил тахеометр.\n"
    "Второй Ctrl+C завершает программу сразу.\n"
    "Код выхода: 0 - успех, 1 - операция не выполнена (вся или частично), 2 - ошибка в\n"
    "командной строке, 128+N - прервано сигналом N (130 для Ctrl+C).\n";

// A run ended by a signal exits with 128+N, which main works out apart from these.
enum ExitCode
{
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
};

// An empty optional means the option was not typed, so later code can tell "not given" from a
// value and keep its own default.
struct Options
{
    std::optional<std::string> port;
    // This is an index into CInstrumentLink::kBaudRates, not the rate itself.
    std::optional<std::uint8_t> baudIndex;
    std::optional<std::uint8_t> retries;
    StorageArea area = StorageArea::InternalMemory;
    std::optional<std::string> trace;
    bool stats = false;
    bool force = false;
    std::optional<std::string> dest;
    std::optional<std::string> asName;
    bool edit = false;
    bool all = false;
    std::optional<std::string> format;
    std::optional<std::string> crs;
    std::optional<std::string> axes;
    std::optional<std::string> layer;
    std::optional<std::string> separator;
    std::optional<std::string> columns;
    std::optional<std::string> encoding;
    std::optional<std::string> sourceCrs;
    std::optional<double> textHeight;
    bool noHeightLabels = false;
    // Metres, already range-checked by ParseOptions.
    std::optional<double> tolerancePlan;
    std::optional<double> toleranceHeight;
    // words[0] is the command, and each later item is one of its arguments.
    std::vector<std::string> words; // the command and its arguments
};

// Thrown only by ParseOptions and caught in main, which prints the message and exits with
// kExitUsage.
struct UsageError
{
    std::string message;
};

// The number is read in base 10 and must use the whole text: "12x" fails because end stops at 'x'.
// errno catches overflow, and the range is inclusive: "256" with max 255 fails. Empty text is
// rejected.
bool ParseNumber(const std::string& text, long min, long max, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= min && value <= max;
}

// Works in two passes. First every argument is sorted into Options; then the combinations are
// checked against the command and table subcommand. Each error throws UsageError. Anything not
// starting with '-', a lone "-", and everything after "--" becomes a word.
Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool onlyWords = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (onlyWords || arg.empty() || arg[0] != '-' || arg == "-")
        {
            options.words.push_back(arg);
            continue;
        }
        // The value is taken from the next argument and i is advanced past it, so the value is
        // never read as an option: "-o -" stores "-". An option at the end throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{"после " + arg + " нужно значение"};
            return argv[++i];
        };
        long number = 0;
        if (arg == "--")
            onlyWords = true;
        else if (arg == "-h" || arg == "--help")
            options.words = {"help"};
        else if (arg == "--version")
            options.words = {"version"};
        else if (arg == "-p")
            options.port = value();
        else if (arg == "-b")
        {
            const std::string text = value();
            bool found = false;
            // The typed rate is matched against the link's rate table, and its index is stored:
            // "9600" keeps the position of 9600.
            for (std::size_t k = 0; k < CInstrumentLink::kBaudRates.size(); ++k)
                if (ParseNumber(text, 0, 1000000, number) &&
                    static_cast<unsigned long>(number) == CInstrumentLink::kBaudRates[k])
                {
                    options.baudIndex = static_cast<std::uint8_t>(k);
                    found = true;
                }
            if (!found)
                throw UsageError{"скорость должна быть 4800, 9600, 19200, 38400 или 57600, а не " +
                                 text};
        }
        else if (arg == "-r")
        {
            const std::string text = value();
            // 0..255 fits the uint8_t field exactly.
            if (!ParseNumber(text, 0, 255, number))
                throw UsageError{"число повторов должно быть от 0 до 255, а не " + text};
            options.retries = static_cast<std::uint8_t>(number);
        }
        else if (arg == "-s")
        {
            const std::string area = value();
            if (area != "mem" && area != "card")
                throw UsageError{"память должна быть mem или card, а не " + area};
            options.area = area == "mem" ? StorageArea::InternalMemory : StorageArea::MemoryCard;
        }
        else if (arg == "--trace")
            options.trace = value();
        else if (arg == "--stats")
            options.stats = true;
        else if (arg == "-f")
            options.force = true;
        else if (arg == "-o")
            options.dest = value();
        else if (arg == "--as")
            options.asName = value();
        else if (arg == "--edit")
            options.edit = true;
        else if (arg == "--all")
            options.all = true;
        else if (arg == "--format")
            options.format = value();
        else if (arg == "--crs")
            options.crs = value();
        else if (arg == "--axes")
        {
            options.axes = value();
            // Checked at once, so later code only tests for "xy".
            if (*options.axes != "geodetic" && *options.axes != "xy")
                throw UsageError{"--axes должно быть geodetic или xy, а не " + *options.axes};
        }
        else if (arg == "--layer")
            options.layer = value();
        else if (arg == "--separator")
            options.separator = value();
        else if (arg == "--columns")
            options.columns = value();
        else if (arg == "--encoding")
        {
            // Only these four names are accepted; anything else stops here, before the importer
            // sees it.
            options.encoding = value();
            if (*options.encoding != "cp866" && *options.encoding != "cp1251" &&
                *options.encoding != "utf-8" && *options.encoding != "utf-16")
                throw UsageError{"--encoding должно быть cp866, cp1251, utf-8 или utf-16, а не " +
                                 *options.encoding};
        }
        else if (arg == "--source-crs")
            options.sourceCrs = value();
        else if (arg == "--text-height")
        {
            // Metres of the drawing: a few millimetres meant as metres, or
            // the other way round, are caught.
            const std::string text = value();
            double height = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), height);
            // The whole text must be a number. !(height >= 0.01) also rejects a NaN, which
            // from_chars can parse.
            if (ec != std::errc() || end != text.data() + text.size() || !(height >= 0.01) ||
                height > 100)
                throw UsageError{"--text-height: высота текста в метрах от 0.01 до 100, а не " +
                                 text};
            options.textHeight = height;
        }
        else if (arg == "--no-height-labels")
            options.noHeightLabels = true;
        else if (arg == "--tolerance-plan" || arg == "--tolerance-h")
        {
            // Metres; a kilometre is far past any stakeout and catches a
            // tolerance typed in millimetres.
            const std::string text = value();
            double metres = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), metres);
            // Both flags share this check, and the ternary stores the value in the right optional.
            if (ec != std::errc() || end != text.data() + text.size() || !(metres >= 0) ||
                metres > kMaxTolerance)
                throw UsageError{arg + ": допуск в метрах от 0 до " +
                                 std::to_string(int(kMaxTolerance)) + " (с точкой: 0.05), а не " +
                                 text};
            (arg == "--tolerance-plan" ? options.tolerancePlan : options.toleranceHeight) = metres;
        }
        else
            throw UsageError{"неизвестный параметр " + arg};
    }
    // Reached only after every argument was read.
    if (options.words.empty())
        throw UsageError{"не указана команда"};
    const std::string& command = options.words[0];
    // Counts the words after the command, so "table export IN OUT" gives 3 and "table show FILE"
    // gives 2.
    const std::size_t args = options.words.size() - 1;
    // Help and version skip all command checks.
    if (command == "help" || command == "version")
        return options;
    if (command != "ports" && command != "ls" && command != "get" && command != "put" &&
        command != "rm" && command != "table" && command != "doctor")
        throw UsageError{"неизвестная команда " + command};
    if ((command == "ports" || command == "ls" || command == "doctor") && args != 0)
        throw UsageError{command + ": лишние аргументы"};
    if (options.all && command != "get")
        throw UsageError{"--all подходит только к get"};
    if (options.all && (args != 0 || options.force))
        throw UsageError{"get --all: имена и -f не нужны, копия всегда идёт в новую папку"};
    // get --all is the only form without names.
    if ((command == "get" || command == "put" || command == "rm") && args == 0 && !options.all)
        throw UsageError{command + ": нужно хотя бы одно имя"};
    // What works without the instrument has no link to trace or count.
    if ((command == "table" || command == "ports" || command == "doctor") &&
        (options.trace || options.stats))
        throw UsageError{std::string(options.trace ? "--trace" : "--stats") +
                         " не подходит к команде " + command};
    std::string sub;
    if (command == "table")
    {
        // A missing subcommand becomes "", which the next test rejects.
        sub = args > 0 ? options.words[1] : "";
        if (sub != "show" && sub != "convert" && sub != "export" && sub != "import" &&
            sub != "compare")
            throw UsageError{"table: нужна подкоманда show, convert, export, import или compare"};
        if ((sub == "export" || sub == "import") && args != 3)
            throw UsageError{"table " + sub + ": нужны ВХОД и ВЫХОД"};
        if (sub == "compare" && args != 3)
            throw UsageError{"table compare: нужны ПРОЕКТ и ИСПОЛНИТЕЛЬНАЯ"};
        if (sub == "show" && args != 2)
            throw UsageError{"table show: нужен один ФАЙЛ"};
        // A convert target is checked here, so a bad extension is a usage error with code 2.
        if (sub == "convert" && (args != 3 || !IsConvertTarget(options.words[3])))
            throw UsageError{"table convert: нужны ВХОД и ВЫХОД, оканчивающийся на .txt, .dat "
                             "или .csv"};
    }
    // sub is empty for every command except table, so these per-subcommand checks also reject the
    // options for any other command.
    if (options.edit && sub != "show")
        throw UsageError{"--edit подходит только к table show"};
    const bool points = sub == "export" || sub == "import";
    if ((options.crs || options.axes || options.separator) && !points)
        throw UsageError{"--crs, --axes и --separator подходят только к table export и import"};
    if (options.format && sub != "export" && sub != "compare")
        throw UsageError{"--format подходит только к table export и compare"};
    if (options.format && sub == "compare" && *options.format != "text" && *options.format != "csv")
        throw UsageError{"table compare: --format должно быть text или csv, а не " +
                         *options.format};
    if ((options.tolerancePlan || options.toleranceHeight) && sub != "compare")
        throw UsageError{"--tolerance-plan и --tolerance-h подходят только к table compare"};
    if ((options.layer || options.columns) && sub != "import")
        throw UsageError{"--layer и --columns подходят только к table import"};
    if (options.encoding && sub != "import")
        throw UsageError{"--encoding подходит только к table import"};
    if (options.sourceCrs && sub != "import")
        throw UsageError{"--source-crs подходит только к table import"};
    // The format is worked out the way ExportPoints does it: --format first, else out's extension.
    // For anything but export it is nullopt, which never equals Dxf.
    if (options.textHeight || options.noHeightLabels)
    {
        const std::optional<PointFormat> format =
            sub != "export"  ? std::nullopt
            : options.format ? PointFormatFromName(*options.format)
                             : PointFormatFromPath(options.words[3]);
        if (format != PointFormat::Dxf)
            throw UsageError{"--text-height и --no-height-labels подходят только к table export "
                             "в DXF"};
    }
    // The value must be one character from the set ", ; tab space |".
    if (options.separator && (options.separator->size() != 1 ||
                              std::string(",;\t |").find((*options.separator)[0]) ==
                                  std::string::npos))
        throw UsageError{"--separator: один знак из , ; | пробел или табуляция"};
    if (options.dest && command != "get" && sub != "compare")
        throw UsageError{"-o подходит только к get и table compare"};
    // A stream can only take one file.
    if (options.dest && *options.dest == "-" && command == "get" && args != 1)
        throw UsageError{"-o - (стандартный вывод) подходит только к одному файлу"};
    if (options.asName && (command != "put" || args != 1))
        throw UsageError{"--as подходит только к put с одним ФАЙЛОМ"};
    // Every other command rejects -f.
    if (options.force && command != "put" && command != "get" && sub != "convert" && !points &&
        sub != "compare")
        throw UsageError{"-f подходит только к get, put и table convert, export, import, compare"};
    return options;
}

// One connection as the desktop program makes it: port, storage, directory.
class CSession
{
public:
    // Only a reference to options is kept, so the Options must outlive the session, as main's do.
    // The UI and profile are given to the file manager before anything else is called.
    CSession(const Options& options, CCliUi& ui) : m_options(options)
    {
        m_fm.SetUi(&ui);
        m_fm.SetProfile(&m_profile);
    }
    // The trace channel was given this FILE*, so the file is closed only after the link is down.
    ~CSession()
    {
        if (m_fm.IsConnected())
            m_fm.Disconnect();
        if (m_trace)
            std::fclose(m_trace);
    }

    CFileManager& Manager() { return m_fm; }

    bool Connect()
    {
        // Stored settings are loaded first; the overrides below replace single fields.
        m_fm.LoadSettings();
        LinkSettings settings;
        m_fm.GetLink().GetSettings(settings);
        // -p first, then the variable for one run, then the stored port.
        if (m_options.port)
            settings.portName = *m_options.port;
        else if (const char* port = std::getenv("MARVEX_PORT"); port && *port)
            settings.portName = port;
        // A stable /dev/serial/by-id name opens the device it leads to.
        if (const std::string device = ResolvePortName(settings.portName); !device.empty())
            settings.portName = device;
        if (m_options.baudIndex)
            settings.baudIndex = *m_options.baudIndex;
        if (m_options.retries)
            settings.maxRetries = *m_options.retries;
        // Checked after every source was tried.
        if (settings.portName.empty())
        {
            CCliUi::Error("порт не выбран: укажите его с -p или в настройках программы Marvex");
            return false;
        }
        m_fm.GetLink().SetSettings(settings);
        // The waits watch it too: Ctrl+C ends a wait on a silent line at once
        // rather than after its retries.
        m_fm.GetLink().SetCancelFlag(&g_bCancelRequested);
        // The trace must be set up before Connect, because its channel factory is what opens the
        // port.
        if (m_options.trace && !OpenTrace())
            return false;
        // Connect, storage selection and directory reading each report failure through
        // LinkFailure. Later commands rely on the directory read here, for example FindEntry in
        // InstrumentName.
        bool ok = m_fm.Connect();
        if (ok && !m_fm.SelectStorage(m_options.area))
            ok = false;
        if (!ok)
        {
            CCliUi::Error(LinkFailure());
            return false;
        }
        if (!m_fm.ReadDirectory())
        {
            CCliUi::Error(LinkFailure());
            return false;
        }
        return true;
    }

    // The line names the port when the link failed, as a terminal user wants it.
    std::string LinkFailure()
    {
        // When the link has no error, or was cancelled, the file manager's own text says more.
        // Otherwise the link's formatted error is used.
        const Error& error = m_fm.GetLink().GetLastError();
        return ToUtf8(error.Ok() || error.status == Status::Cancelled ? m_fm.GetLastErrorText()
                                                                      : FormatError(error));
    }

    void PrintStats()
    {
        LinkStatistics s;
        m_fm.GetLink().GetStatistics(s);
        // Stdout is flushed first so the stats line follows all data when both go to one terminal.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "stats: bytesSent=%u bytesReceived=%u retries=%u commandsNotAccepted=%u "
                     "commandsCorrupted=%u dataCorrupted=%u\n",
                     s.bytesSent, s.bytesReceived, s.retries, s.commandsNotAccepted,
                     s.commandsCorrupted, s.dataCorrupted);
    }

private:
    bool OpenTrace()
    {
        // "w" empties an existing trace file.
        m_trace = std::fopen(m_options.trace->c_str(), "w");
        if (!m_trace)
        {
            CCliUi::Error(*m_options.trace + ": " + SystemErrorText(errno));
            return false;
        }
        // The pointer is copied so the factory captures the FILE* by value, not this.
        std::FILE* log = m_trace;
        m_fm.GetLink().SetChannelFactory(
            [log](const std::string& port, Error& error) -> std::unique_ptr<IByteChannel> {
                // A port that fails to open returns nullptr and leaves the reason in error.
                auto port_ = CSerialPort::Open(port, error);
                if (!port_)
                    return nullptr;
                return std::make_unique<CTraceChannel>(std::move(port_), log);
            });
        return true;
    }

    const Options& m_options;
    CQtProfile m_profile;
    CFileManager m_fm;
    std::FILE* m_trace = nullptr;
};

// The instrument name (code page 866) of a name typed on the command line.
std::optional<std::string> InstrumentName(const CFileManager& fm, const std::string& typed)
{
    // The typed UTF-8 name is decoded and then encoded into the instrument's text locale. Invalid
    // UTF-8, a character the locale cannot hold, or a name not in the directory each give the same
    // not-in-directory message. The lossless check keeps a '?' substitute from matching some other
    // file.
    bool ok = false;
    const std::u16string wide = FromUtf8(typed, &ok);
    bool lossless = false;
    const std::string name = fm.GetTextLocale().Encode(wide, '?', &lossless);
    if (!ok || !lossless || !fm.FindEntry(name))
    {
        CCliUi::Error(ToUtf8(FormatString(IDS_NOT_IN_DIRECTORY, {wide})));
        return std::nullopt;
    }
    return name;
}

// Each line is the decoded name, a tab and the size in bytes. Stdout is flushed before the status
// line goes to stderr, so the list comes first.
int ListFiles(CSession& session, CCliUi& ui)
{
    CFileManager& fm = session.Manager();
    for (std::size_t i = 0; i < fm.GetEntryCount(); ++i)
    {
        const InstrumentDirEntry& entry = fm.GetEntry(i);
        std::printf("%s\t%u\n", ToUtf8(fm.GetTextLocale().Decode(entry.name)).c_str(), entry.size);
    }
    if (!CCliUi::FlushOutput())
        return kExitFailed;
    std::fprintf(stderr, "%s\n", ToUtf8(ui.StatusText()).c_str());
    // A list cut short has been said to be so, and is not a whole answer.
    return fm.GetListingResult() == ListingResult::Complete ? kExitOk : kExitFailed;
}

// The target is "." when -o is absent. "-" streams a single file to stdout. Whether dest is a
// folder is checked once, up front.
int GetFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    const std::vector<std::string> names(options.words.begin() + 1, options.words.end());
    const bool toStdout = options.dest && *options.dest == "-";
    const fs::path dest = options.dest ? fs::path(*options.dest) : fs::path(".");
    std::error_code ec;
    const bool destIsFolder = !toStdout && fs::is_directory(dest, ec);
    // Several names, or a name ending in a slash, need a folder.
    if (!toStdout && !destIsFolder && (names.size() > 1 || !dest.has_filename()))
    {
        // An existing non-folder gets "not a directory". Otherwise the missing folder is named;
        // with "out/" it is "out", since a trailing slash leaves no filename.
        if (fs::exists(dest, ec))
            CCliUi::Error(dest.string() + ": " + SystemErrorText(ENOTDIR));
        else
            CCliUi::Error(ToUtf8(
                FormatString(IDS_TARGET_FOLDER_MISSING,
                             {FromUtf8((dest.has_filename() ? dest : dest.parent_path()).string()),
                              FromUtf8(names.front())})));
        return kExitFailed;
    }
    int code = kExitOk;
    for (const std::string& typed : names)
    {
        // Cancel is checked between files; a file in progress is stopped by the link itself.
        if (g_bCancelRequested)
            return kExitFailed;
        const auto name = InstrumentName(fm, typed);
        if (!name)
        {
            code = kExitFailed;
            continue;
        }
        // In a folder, the file takes its decoded instrument name; otherwise dest is the file
        // itself.
        const fs::path target =
            destIsFolder ? dest / ToUtf8(fm.GetTextLocale().Decode(*name)) : dest;
        // Never replaced without being asked.
        if (!toStdout && !CCliUi::CheckLocalTarget(target, options.force))
        {
            code = kExitFailed;
            continue;
        }
        // With no target path, the fetched file is only held by the handle and copied to stdout
        // below.
        CFileHandle handle = fm.FetchFile(*name, toStdout ? nullptr : &target, nullptr);
        if (!handle.IsValid())
        {
            // With the lines kept as NAME.part the file manager has said so.
            if (fm.GetLastTransferResult() == TransferResult::Cancelled &&
                fm.GetLastPartial().path.empty())
                CCliUi::Error(typed + ": передача прервана, файл не записан");
            code = kExitFailed;
        }
        else if (toStdout && !CCliUi::FlushOutput())
            code = kExitFailed;
        else if (toStdout && !CopyAll(handle.Get(), STDOUT_FILENO))
        {
            CCliUi::Error("стандартный вывод: " + SystemErrorText(errno));
            code = kExitFailed;
        }
        // Released on every pass, whether the handle is valid or not.
        fm.ReleaseFile(handle);
    }
    return code;
}

// The instrument name is --as when given, else the local file's name. One failure does not stop
// the rest.
int PutFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    int code = kExitOk;
    for (std::size_t i = 1; i < options.words.size(); ++i)
    {
        if (g_bCancelRequested)
            return kExitFailed;
        const fs::path local = options.words[i];
        const std::string typedName = options.asName ? *options.asName : local.filename().string();
        bool ok = false;
        const std::u16string name = FromUtf8(typedName, &ok);
        // The file manager says what went wrong, and what the instrument holds.
        if (!fm.UploadOneFile(name, local))
            code = kExitFailed;
    }
    return code;
}

// Each name is removed, and the fresh directory listing is checked. An incomplete listing cannot
// show whether the file went, so the remaining names are not tried.
int RemoveFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    int code = kExitOk;
    for (std::size_t i = 1; i < options.words.size(); ++i)
    {
        if (g_bCancelRequested)
            return kExitFailed;
        const auto name = InstrumentName(fm, options.words[i]);
        if (!name)
        {
            code = kExitFailed;
            continue;
        }
        // Decoded before removal, for the messages below.
        const std::u16string wide = fm.GetTextLocale().Decode(*name);
        fm.RemoveFile(*name);
        // Only a whole new list tells that the file is gone.
        if (fm.GetListingResult() != ListingResult::Complete)
        {
            CCliUi::Error(
                ToUtf8(FormatString(IDS_REMOVE_UNVERIFIED, {wide, fm.GetLastErrorText()})));
            return kExitFailed;
        }
        if (fm.FindEntry(*name))
        {
            CCliUi::Error(ToUtf8(FormatString(IDS_REMOVE_REFUSED, {wide})));
            code = kExitFailed;
        }
    }
    return code;
}

// Why a port cannot be opened now, or "доступен".
std::string AccessText(const PortInfo& port)
{
    // Each access state has its own text; the permission case gives the group and the command that
    // adds the user to it.
    switch (port.access)
    {
    case PortAccess::Available: return "доступен";
    case PortAccess::NoPermission:
        return "нет прав: добавьте пользователя в группу " + port.group + " (sudo usermod -aG " +
               port.group + " $USER) и войдите в систему заново";
    case PortAccess::Busy:
        return port.holder.empty() ? "занят другой программой" : "занят программой " + port.holder;
    case PortAccess::HeldByService:
        return "занят службой " + port.holder + "; остановите её или исключите из неё этот порт";
    }
    // Reached only for a value outside the four cases.
    return {};
}

int ListPorts()
{
    // Finding no ports is said, but it is not a failure: the exit code still comes from the flush.
    const std::vector<PortInfo> ports = DiscoverPorts();
    if (ports.empty())
        CCliUi::Error("последовательные порты не найдены");
    // Names, product texts and process names come from devices and other
    // programs: escaped, they keep to their column and leave the terminal be.
    auto field = [](const std::string& text) { return ToUtf8(EscapeControls(FromUtf8(text))); };
    for (const PortInfo& port : ports)
        std::printf("%s\t%s\t%s\t%s\t%s\n", field(port.name).c_str(), field(port.byIdPath).c_str(),
                    field(port.usbId).c_str(), field(port.description).c_str(),
                    field(AccessText(port)).c_str());
    return CCliUi::FlushOutput() ? kExitOk : kExitFailed;
}

// The port and speed as a connection would take them: options, then the
// variable, then the stored settings.
int Doctor(const Options& options)
{
    // Uses its own file manager without connecting, so the doctor can run even when the link
    // cannot be opened.
    CQtProfile profile;
    CFileManager fm;
    fm.SetProfile(&profile);
    fm.LoadSettings();
    LinkSettings settings;
    fm.GetLink().GetSettings(settings);
    std::string port = settings.portName;
    if (options.port)
        port = *options.port;
    else if (const char* value = std::getenv("MARVEX_PORT"); value && *value)
        port = value;
    // A stored index outside the table falls back to 0, the first rate.
    std::uint8_t baudIndex = options.baudIndex.value_or(settings.baudIndex);
    if (baudIndex >= CInstrumentLink::kBaudRates.size())
        baudIndex = 0;
    return RunDoctor(port, CInstrumentLink::kBaudRates[baudIndex]);
}

// The locale is set from the environment only long enough to read its decimal point, then set back
// to "C". A de_DE locale gives ','; LC_ALL=C gives '.'. An empty point also gives '.'.
char16_t UserDecimalSeparator()
{
    std::setlocale(LC_ALL, "");
    const std::u16string point = FromUtf8(std::localeconv()->decimal_point);
    std::setlocale(LC_ALL, "C");
    return point.empty() ? u'.' : point[0];
}

} // namespace

// Parses the command line, then runs the table, ports and doctor commands without a session.
// Instrument commands get a session, a connection and a disconnect. Commands that install the
// cancel handler map a caught signal to 128+N.
int main(int argc, char** argv)
{
    Options options;
    try
    {
        options = ParseOptions(argc, argv);
    }
    catch (const UsageError& error)
    {
        // Every usage error exits with code 2, the message and a pointer to --help.
        std::fprintf(stderr, "marvex-cli: %s\nподробнее: marvex-cli --help\n",
                     error.message.c_str());
        return kExitUsage;
    }
    // ParseOptions guarantees at least one word.
    const std::string& command = options.words[0];
    // Settings found at their old place are moved before anything reads them.
    if (const QString notice = TakeSettingsMoveNotice(); !notice.isEmpty())
        CCliUi::Error(notice.toStdString());
    if (command == "help")
    {
        const CQtProfile profile;
        // kUsage holds one %s, filled with the settings file's name.
        std::printf(kUsage, profile.FileName().toLocal8Bit().constData());
        return kExitOk;
    }
    if (command == "version")
    {
        std::printf("marvex-cli %s\n", MARVEX_VERSION);
        return kExitOk;
    }
    // Read once: numbers on screen follow the user's locale (LC_ALL=C gives
    // "."), everything else in the program stays locale-free.
    const char16_t decimalSeparator = UserDecimalSeparator();
    if (command == "table")
    {
        // ParseOptions has already checked the subcommand and its argument count, so words[1] to
        // words[3] exist where used.
        if (options.words[1] == "convert")
        {
            // Interrupted, the conversion still ends whole or not at all
            // rather than leaving its temporary file beside the output.
            InstallCancelHandler();
            const int code = ConvertTable(options.words[2], options.words[3], options.force);
            // A signal outranks the command's own result.
            if (const int signal = g_nSignalReceived.load(); signal != 0)
                return 128 + signal;
            return code;
        }
        if (options.words[1] == "export" || options.words[1] == "import")
        {
            PointsRequest request;
            request.in = options.words[2];
            request.out = options.words[3];
            request.force = options.force;
            request.format = options.format.value_or("");
            request.crs = options.crs.value_or("");
            request.axesAsStored = options.axes && *options.axes == "xy";
            request.layer = options.layer.value_or("");
            // ParseOptions ensured exactly one character; '\0' means not given.
            request.separator = options.separator ? (*options.separator)[0] : '\0';
            request.columns = options.columns.value_or("");
            request.encoding = options.encoding.value_or("");
            request.sourceCrs = options.sourceCrs.value_or("");
            request.textHeight = options.textHeight;
            request.heightLabels = !options.noHeightLabels;
            InstallCancelHandler();
            const int code = options.words[1] == "export" ? ExportPoints(request)
                                                          : ImportPoints(request);
            if (const int signal = g_nSignalReceived.load(); signal != 0)
                return 128 + signal;
            return code;
        }
        if (options.words[1] == "compare")
        {
            CompareRequest request;
            request.design = options.words[2];
            request.asBuilt = options.words[3];
            request.out = options.dest.value_or("");
            request.force = options.force;
            request.format = options.format.value_or("");
            // value_or keeps CompareTolerances' own defaults when no tolerance was typed.
            request.tolerances.plan = options.tolerancePlan.value_or(request.tolerances.plan);
            request.tolerances.height = options.toleranceHeight.value_or(request.tolerances.height);
            // A report written to a file ends whole or not at all.
            InstallCancelHandler();
            const int code = CompareTableFiles(request, decimalSeparator);
            if (const int signal = g_nSignalReceived.load(); signal != 0)
                return 128 + signal;
            return code;
        }
        // Only show remains; it installs no cancel handler, so signals keep their default action.
        return ShowTable(options.words[2], options.edit, decimalSeparator);
    }
    if (command == "ports")
        return ListPorts();
    if (command == "doctor")
    {
        InstallCancelHandler();
        const int code = Doctor(options);
        if (const int signal = g_nSignalReceived.load(); signal != 0)
            return 128 + signal;
        return code;
    }

    // Every instrument command gets the handler before the port is opened.
    InstallCancelHandler();
    // A closed pipe on the output must not end the run before the port is
    // given back; the failed write is enough.
    std::signal(SIGPIPE, SIG_IGN);
    // The UI is given -f and the decimal separator.
    CCliUi ui(options.force, decimalSeparator);
    CSession session(options, ui);
    // Stays failed if connecting fails or a cancel came first.
    int code = kExitFailed;
    if (session.Connect() && !g_bCancelRequested)
    {
        if (command == "ls")
            code = ListFiles(session, ui);
        else if (command == "get" && options.all)
            code = BackupAll(session.Manager(), options.dest ? fs::path(*options.dest) : ".",
                             options.area);
        else if (command == "get")
            code = GetFiles(session, options);
        else if (command == "put")
            code = PutFiles(session, options);
        else if (command == "rm")
            code = RemoveFiles(session, options);
    }
    // Called on every path, even after a failed connect. The session's destructor disconnects only
    // if still connected.
    session.Manager().Disconnect();
    // Printed after the disconnect, so the counters cover the whole exchange.
    if (options.stats)
        session.PrintStats();
    // Ended by a signal: the shell's status for it, once all is put away.
    if (const int signal = g_nSignalReceived.load(); signal != 0)
        return 128 + signal;
    return code;
}
