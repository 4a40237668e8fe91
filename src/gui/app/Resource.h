#pragma once

// Command, bar, pane and string ids of the desktop program. The numbers are
// those the menus, toolbars and the string table use.

namespace marvex
{

enum CommandId : unsigned
{
    // File
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PAGE_SETUP = 57605,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608, // no menu item: prints without the dialog
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_APP_EXIT = 57665,
    // Edit
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    // Window
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    // Help
    ID_APP_ABOUT = 57664,
    ID_HELP_INDEX = 57666,
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    // View: bars and panes
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_TOOLBARS = 59396,
    ID_VIEW_CELLS = 59408,
    ID_VIEW_FILELIST = 59424,
    // Status bar indicators
    ID_INDICATOR_UNIT = 59152,
    ID_INDICATOR_POSITION = 59153,
    // Instrument
    ID_LINK_CONNECT = 32774,
    ID_LINK_REFRESH = 32778,
    ID_STORAGE_MEMORY = 32779,
    ID_STORAGE_CARD = 32780,
    ID_FILE_DOWNLOAD = 32781,
    ID_FILE_UPLOAD = 32783,
    ID_FILE_DELETE = 32787,
    ID_LINK_SETTINGS = 32796,
    ID_LINK_BACKUP = 32800,  // every file of both storage areas into a new folder
    ID_FILE_EXPORT = 32801,  // a table's points to a CAD, GIS or LandXML file
    ID_FILE_IMPORT = 32802,  // design points of such a file as a new table
    ID_FILE_COMPARE = 32803, // the active table against an as-built one
    ID_VIEW_PLAN = 32804,    // the active table's points on a plan
                             // Table
    ID_EDIT_MODE = 32782,
    ID_INSERT_RECORD = 32790,
    ID_DELETE_RECORD = 32793,
};

enum AppStringId : unsigned
{
    IDR_MAINFRAME = 128,      // "Marvex"
    IDR_TABLETYPE = 129,      // the document string of data tables
    IDS_TOOLBAR = 40961,      // "Панель инструментов"
    IDS_FILE_LIST = 40962,    // "Список файлов"
    IDS_LINK_SHEET = 41002,   // "канал связи"
    IDS_IDLE_MESSAGE = 57345, // "Для вызова справки нажмите F1"
    IDS_MRU_PROMPT = 57616,   // "Открытие этого документа"
    IDS_CANNOT_CREATE_DOC = 61700,
    // Texts of our own.
    IDS_OPEN_TITLE = 43001,
    IDS_SAVE_AS_TITLE = 43002,
    IDS_ASK_TO_SAVE = 43004,
    IDS_LINK_REASON = 43005,
    IDS_CANNOT_OPEN_DOC = 43006,
    IDS_CANNOT_SAVE_DOC = 43007,
    IDS_TABLE_WARNINGS = 43008,
    IDS_CONTEXT_HELP_MODE = 43009,
    IDS_HELP_TITLE = 43010,
    IDS_CANNOT_PRINT = 43011,
    IDS_PRINTING = 43012,
    IDS_FILE_OPEN_ELSEWHERE = 43013,
    IDS_SAVE_WARNINGS = 43014,
    IDS_STOP_TO_CLOSE = 43016,
    IDS_CONNECT_TITLE = 43017,
    IDS_LISTING_TITLE = 43018,
    IDS_DELETE_TITLE = 43019,
    IDS_SELECT_STORAGE_TITLE = 43020,
    IDS_PORT_LINE = 43021,
    IDS_NO_RECENT_FILES = 43022,
    IDS_UPLOAD_FILES_TITLE = 43023, // the chooser of files to upload
    IDS_PASTE_GOOD_ROWS = 43100,    // "Вставить годные"
    IDS_CANCEL_BUTTON_TEXT = 43101, // "Отмена"
    IDS_BACKUP_FOLDER_TITLE = 43040,
    IDS_BACKUP_MORE_LINES = 43041,
    // Export and import of points.
    IDS_POINTS_AT_LINE = 43050,
    IDS_POINTS_AT_FEATURE = 43051,
    IDS_POINTS_WARNING = 43052,
    IDS_POINTS_OPEN_TABLE = 43053,
    IDS_POINTS_REPLACE_FILE = 43054,
    IDS_POINTS_REPLACE_FILES = 43055,
    IDS_POINTS_ONTO_TABLE = 43056,
    IDS_POINTS_EXPORTING = 43057,
    IDS_POINTS_EXPORTED = 43058,
    IDS_POINTS_OBSERVATIONS_WRITTEN = 43059,
    IDS_POINTS_MEASUREMENTS_LEFT_OUT = 43060,
    IDS_POINTS_NO_COORDINATES_LEFT_OUT = 43061,
    IDS_POINTS_IMPORTING = 43062,
    IDS_POINTS_NO_MEMORY = 43063,
    IDS_POINTS_IMPORTED_TITLE = 43064,
    IDS_POINTS_IMPORTED = 43065,
    IDS_POINTS_LEFT_OUT = 43066,
    IDS_POINTS_SAME_NAMES = 43067,
    IDS_COMPARE_OPEN_TITLE = 43070,
    IDS_COMPARE_CSV_FILTER = 43071,
};

// Message box styles and answers, as the program's boxes use them.
enum MessageBoxStyle : unsigned
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
    MB_DEFMASK = 0xF00,
};

enum DialogAnswer : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// File dialog options the commands ask for.
enum FileDialogFlags : unsigned
{
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_ALLOWMULTISELECT = 0x200,
};

} // namespace marvex
