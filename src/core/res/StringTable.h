#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace marvex
{

// Ids of the program's texts.
enum StringId : unsigned
{
    IDS_SIZE_BYTES = 40963,       // "%ld байт"
    IDS_SIZE_KBYTES = 40964,      // "%0.1f Кбайт"
    IDS_SIZE_MBYTES = 40965,      // "%0.1f Мбайт"
    IDS_DOWNLOAD_TITLE = 40966,   // "Выгрузка из тахеометра"
    IDS_CANNOT_OPEN_LINK = 40967, // "Не удаётся открыть..."
    IDS_OPENING_LINK = 40968,     // "Открывается канал связи..."
    IDS_UPLOAD_TITLE = 40970,     // "Загрузка в тахеометр"
    IDS_DIR_SUMMARY = 40971,      // "Файлов: %1!u!, общий объём %2"
    IDS_REPLACE_FILE = 40973, // "Файл \"%1\" уже существует. Заменить?"
    IDS_TABLE_FILTER = 40974,
    IDS_DELETE_FILE = 40975,
    IDS_DELETE_FILES = 40976,
    IDS_LENGTH_MM = 40978,     // "%ld"
    IDS_LENGTH_M = 40979,      // "%0.3f"
    IDS_ANGLE_DEGREES = 40980, // "%0.4f°"
    IDS_ANGLE_GON = 40981,     // "%0.4f гон"
    IDS_ANGLE_DMS = 40982,     // "%c%u°%02hu'%02hu\""
    IDS_COL_TYPE = 40984,
    IDS_COL_HA_X = 40985,
    IDS_COL_NAME = 40986,
    IDS_COL_X = 40987,
    IDS_COL_NOTE = 40988,
    IDS_COL_HEIGHT = 40989,
    IDS_COL_V_Y = 40990,
    IDS_COL_DIST_H = 40991,
    IDS_COL_H0 = 40992,
    IDS_COL_D0 = 40993,
    IDS_NEW_RECORD = 40994, // "НОВ ЗАП"
    IDS_COL_Y = 40996,
    IDS_COL_H = 40997,
    IDS_UNIT_METRES = 40998,      // "М"
    IDS_UNIT_MILLIMETRES = 40999, // "ММ"
    IDS_RECORD_POSITION = 41000,  // "%1!d! / %2!d!"
    // Texts of our own (42001 on), for what the program now tells the user.
    IDS_DOWNLOAD_FAILED = 42001,
    IDS_UPLOAD_FAILED = 42002,
    IDS_DOWNLOAD_TAIL = 42003,
    IDS_UPLOAD_TAIL = 42004,
    IDS_BAD_INSTRUMENT_NAME = 42005,
    IDS_SKIPPED_ENTRIES = 42006,
    IDS_CANNOT_WRITE_FILE = 42007,
    IDS_CANNOT_READ_FILE = 42008,
    IDS_CANNOT_MAKE_CACHE = 42009,
    IDS_NOT_IN_DIRECTORY = 42010,
    IDS_UPLOAD_SIZE_MISMATCH = 42011,
    IDS_UPLOAD_NOT_LISTED = 42012,
    IDS_UPLOAD_CLOSE_FAILED = 42013,
    IDS_UPLOAD_UNVERIFIED = 42014,
    IDS_UPLOAD_PARTIAL_LEFT = 42015,
    IDS_UPLOAD_CANCELLED = 42016,
    IDS_UPLOAD_NUL = 42017,
    IDS_LISTING_CUT = 42018,
    IDS_LISTING_CANCELLED = 42019,
    IDS_DIRECTORY_INCOMPLETE = 42020,
    IDS_TARGET_NOT_REGULAR = 42021,
    IDS_CONVERT_ONTO_INPUT = 42022,
    IDS_DOWNLOAD_SHIFTED = 42023,
    IDS_REMOVE_UNVERIFIED = 42024,
    IDS_REMOVE_REFUSED = 42025,
    // The statement of a question without the question, for a front end
    // that goes on without asking (marvex-cli -f).
    IDS_UPLOAD_TAIL_NOTE = 42026,
    IDS_UPLOAD_NUL_NOTE = 42027,
    IDS_TABLE_UNLIKE_LINES = 42028,
    IDS_TABLE_OUT_OF_RANGE = 42029,
    IDS_TARGET_EXISTS = 42030,
    IDS_TARGET_FOLDER_MISSING = 42031,
    IDS_OLD_FILE_NOT_REMOVED = 42032,
    // Reasons that narrow a status (an error's detail).
    IDS_LINK_ALREADY_OPEN = 42033,
    IDS_BAD_SPEED_INDEX = 42034,
    IDS_BAD_PORT_NAME = 42035,
    IDS_REQUEST_NOT_SENT = 42036,
    IDS_BAD_ACK = 42037,
    IDS_BLOCK_SHORT = 42038,
    IDS_BAD_CHECKSUM = 42039,
    IDS_LISTING_UNFINISHED = 42040,
    IDS_DIR_ENTRY_SHORT = 42041,
    IDS_SPEED_UNSUPPORTED = 42042,
    IDS_LINE_SETTINGS_REFUSED = 42043,
    IDS_TABLE_TOO_LARGE = 42044,
    IDS_TABLE_NO_MEMORY = 42045,
    IDS_NOT_A_FOLDER = 42046,
    IDS_FOLDER_NOT_PRIVATE = 42047,
    IDS_LINE_COUNTER = 42048, // "Строка %1!u! из %2!u!"
    IDS_NO_PORT = 42049,
    // The words of each status.
    IDS_ERR_NONE = 42050,
    IDS_ERR_TIMEOUT = 42051,
    IDS_ERR_BAD_SETTINGS = 42052,
    IDS_ERR_DEVICE_NOT_FOUND = 42053,
    IDS_ERR_PORT_PERMISSION = 42054,
    IDS_ERR_PORT_BUSY = 42055,
    IDS_ERR_LEFT_LOCKED = 42056,
    IDS_ERR_NOT_SERIAL = 42057,
    IDS_ERR_DEVICE_GONE = 42058,
    IDS_ERR_IO = 42059,
    IDS_ERR_NOT_OPEN = 42060,
    IDS_ERR_PROTOCOL = 42061,
    IDS_ERR_REFUSED = 42062,
    IDS_ERR_CANCELLED = 42063,
    IDS_ERR_NO_MEMORY = 42064,
    IDS_ERR_BAD_CONTENT = 42065,
    IDS_PRINT_PAGE = 42066, // "Страница %1!u! из %2!u!"
    IDS_TABLE_CUT_ON_WRITE = 42067,
    IDS_TABLE_REPLACED_ON_WRITE = 42068,
    IDS_RECORD_LIMIT = 42069,
    IDS_FIND_TITLE = 42070,
    IDS_FIND_PROMPT = 42071,
    IDS_FIND_NOT_FOUND = 42072,
    IDS_CANCELLED_BY_USER = 42073,
    IDS_DOWNLOAD_PARTIAL = 42074,
    IDS_PARTIAL_TITLE = 42075,
    IDS_LISTING_FAILED = 42076,
    IDS_NO_PORT_CHOSEN = 42077,
    IDS_COPY_DIFFERS = 42078,
    IDS_PARTIAL_OPENED = 42079,
    IDS_TRANSFER_RATE = 42080, // "%1 Кбайт/с, осталось %2"
    // The copy of every file of the instrument.
    IDS_BACKUP_TITLE = 42081,
    IDS_BACKUP_PROGRESS_NAME = 42082,
    IDS_BACKUP_CANNOT_MAKE_FOLDER = 42083,
    IDS_BACKUP_AREA_MEMORY = 42084,
    IDS_BACKUP_AREA_CARD = 42085,
    IDS_BACKUP_LISTING_FAILED = 42086,
    IDS_BACKUP_LISTING_CUT = 42087,
    IDS_BACKUP_SKIPPED = 42088,
    IDS_BACKUP_PART_KEPT = 42089,
    IDS_BACKUP_NOT_SAVED = 42090,
    IDS_BACKUP_LINK_LOST = 42091,
    IDS_BACKUP_COPY_DIFFERS = 42092,
    IDS_BACKUP_AREA_NOT_RESTORED = 42093,
    IDS_BACKUP_DONE = 42094,
    IDS_BACKUP_INCOMPLETE = 42095,
    IDS_BACKUP_CANCELLED = 42096,
    IDS_BACKUP_NOT_MADE = 42097,
    IDS_BACKUP_TARGET_EXISTS = 42098,
    IDS_BACKUP_LINE = 42099, // "%1: %2"
    IDS_BACKUP_SHORT_COPY = 42100,
    // Points in and out of CSV, CAD, GIS and LandXML files. A text that sends the user to an input
    // names it by an insert the front end gives: an option of the command line, a field of the
    // dialog.
    IDS_PTS_NAMED = 42101,
    IDS_PTS_STDOUT = 42102,
    IDS_PTS_NOT_A_NUMBER = 42103,
    IDS_PTS_OUT_OF_RANGE = 42104,
    IDS_PTS_CHANGED = 42105,
    IDS_PTS_CHANGED_MORE = 42106,
    IDS_PTS_TABLE_FULL = 42107,
    IDS_PTS_NO_MEMORY_REST = 42108,
    IDS_PTS_QUOTED = 42109,
    IDS_PTS_RENAMED = 42110,
    IDS_PTS_CODE_OF_POINT = 42111,
    IDS_PTS_NOTE_CUT_OF = 42112,
    IDS_PTS_SAME_NAME = 42113,
    IDS_PTS_SECOND_POINT = 42114,
    IDS_PTS_NAMES_REPLACED = 42115,
    IDS_PTS_NAMES_CUT = 42116,
    IDS_PTS_CODES_MOVED = 42117,
    IDS_PTS_NOTES_REPLACED = 42118,
    IDS_PTS_NOTES_CUT = 42119,
    IDS_PTS_MAYBE_DEGREES = 42120,
    IDS_PTS_MAYBE_DEGREES_AS_READ = 42121,
    IDS_PTS_NO_SOURCE_CRS = 42122,
    IDS_PTS_POINTS_OF_FILE = 42123,
    IDS_PTS_INPUT_TOO_LARGE = 42124,
    IDS_PTS_NOTHING_TO_EXPORT = 42125,
    IDS_PTS_EXPORT_NEEDS_CRS = 42126,
    IDS_PTS_CANCELLED = 42127,
    IDS_PTS_NOT_TO_STDOUT = 42128,
    IDS_PTS_NO_SUCH_FILE = 42129,
    IDS_PTS_EMPTY_FILE = 42130,
    IDS_PTS_NO_POINT_READ = 42131,
    IDS_PTS_NO_PROGRAM_FILE = 42132,
    IDS_PTS_MODULE_NOT_FOUND = 42133,
    IDS_PTS_REASON_UNKNOWN = 42134,
    IDS_PTS_MODULE_NOT_LOADED = 42135,
    IDS_PTS_MODULE_NO_ENTRY = 42136,
    IDS_PTS_MODULE_OTHER_INTERFACE = 42137,
    IDS_PTS_MODULE_OTHER_BUILD = 42138,
    IDS_PTS_ROLE_NAME = 42139,
    IDS_PTS_ROLE_EAST = 42140,
    IDS_PTS_ROLE_NORTH = 42141,
    IDS_PTS_ROLE_CODE = 42142,
    IDS_PTS_ROLE_NOTE = 42143,
    IDS_PTS_UNKNOWN_ENCODING = 42144,
    IDS_PTS_ENCODING_MARK_DIFFERS = 42145,
    IDS_PTS_ENCODING = 42146,
    IDS_PTS_ENCODING_NAMED = 42147,
    IDS_PTS_ENCODING_NAMED_AND_MARKED = 42148,
    IDS_PTS_ENCODING_MARKED = 42149,
    IDS_PTS_ENCODING_GUESSED = 42150,
    IDS_PTS_ZERO_BYTES = 42151,
    IDS_PTS_NOT_IN_ENCODING = 42152,
    IDS_PTS_ENCODING_DOUBTFUL = 42153,
    IDS_PTS_INSTRUMENT_TABLE = 42154,
    IDS_PTS_NO_POINT_ROW = 42155,
    IDS_PTS_UNKNOWN_ROLE = 42156,
    IDS_PTS_OLD_HEADER = 42157,
    IDS_PTS_COLUMNS_UNCLEAR = 42158,
    IDS_PTS_NO_COORDINATE_COLUMNS = 42159,
    IDS_PTS_COLUMNS_NAMED = 42160,
    IDS_PTS_COLUMNS_BY_HEADER = 42161,
    IDS_PTS_COLUMNS_BY_NUMBERS = 42162,
    IDS_PTS_NO_NAME_COLUMN = 42163,
    IDS_PTS_COLUMN_NAMED = 42164,
    IDS_PTS_COLUMN = 42165,
    IDS_PTS_AXES_GEODETIC = 42166,
    IDS_PTS_AXES_AS_STORED = 42167,
    IDS_PTS_COLUMN_DEGREES = 42168,
    IDS_PTS_TOO_MANY_FIELDS = 42169,
    IDS_PTS_MEASUREMENT_ROW = 42170,
    IDS_PTS_NO_COORDINATE = 42171,
    IDS_PTS_VALUE_NOT_NUMBER = 42172,
    IDS_PTS_VALUE_NOT_FINITE = 42173,
    IDS_PTS_H_OUT_OF_RANGE = 42174,
    IDS_PTS_LANDXML_NOT_MADE = 42175,
    IDS_PTS_NOT_XML = 42176,
    IDS_PTS_FEET = 42177,
    IDS_PTS_LANDXML_UNITS = 42178,
    IDS_PTS_LANDXML_NO_POINTS = 42179,
    IDS_PTS_COORDINATES_NOT_NUMBERS = 42180,
    IDS_PTS_POINT_REFERENCE = 42181,
    IDS_PTS_TWO_OR_THREE_NUMBERS = 42182,
    IDS_PTS_HEIGHT_OUT_OF_RANGE = 42183,
    IDS_PTS_UNKNOWN_CRS = 42184,
    IDS_PTS_OGR_NEEDS_CRS = 42185,
    IDS_PTS_TEXT_HEIGHT = 42186,
    IDS_PTS_IN_DEGREES_NEED_CRS = 42187,
    IDS_PTS_SOURCE_IN_DEGREES_NEED_CRS = 42188,
    IDS_APP_TITLE = 57344, // "Marvex"
};

std::u16string_view LoadString(unsigned id);

// An insert of a message: a text or an unsigned number.
using MessageArg = std::variant<std::u16string_view, unsigned long long>;

// The message-format notation of the texts: %1..%9 take the inserts in order;
// %1 is a text, %1!u! (also !d!, !lu!, !s!) a number or text in that form;
// %% is a percent sign.
std::u16string FormatMessageText(std::u16string_view format,
                                 std::initializer_list<MessageArg> args);
std::u16string FormatMessageText(std::u16string_view format, std::span<const MessageArg> args);
std::u16string FormatString(unsigned id, std::initializer_list<MessageArg> args);
std::u16string FormatString(unsigned id, std::span<const MessageArg> args);

// An argument of a printf format: an integer, a floating-point number or a character.
using PrintfArg = std::variant<long long, double, char16_t>;

// The printf formats of the texts (%ld, %u, %02hu, %0.3f, %c, %%), locale-free:
// the decimal separator is given.
std::u16string FormatPrintf(std::u16string_view format, std::initializer_list<PrintfArg> args,
                            char16_t decimalSeparator = u'.');

} // namespace marvex
