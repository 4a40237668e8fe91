/*
 * Builds and runs the application's main window: the area of table windows, two sets of menus, two
 * toolbars, the instrument's file list, the status bar and context help. Each command id has one
 * QAction, shared by menus, toolbars and shortcuts, and triggering it calls RouteCommand.
 * RouteCommand offers the id to the active view and window, the frame, the instrument commands,
 * the plan commands and the application commands, in that order, until one handles it.
 * UpdateCommandUI asks the same route for each action's state when the loop is about to block, a
 * menu opens or a job ends. Closing waits for a running exchange before documents are saved and
 * closed.
 */
#include "MainFrame.h"

#include "AppSettings.h"
#include "AppStrings.h"
#include "ChildFrame.h"
#include "DocManager.h"
#include "FileManagerHost.h"
#include "HelpWindow.h"
#include "Icons.h"
#include "InstrumentCommands.h"
#include "InstrumentSession.h"
#include "PlanCommands.h"
#include "PointCommands.h"
#include "Prompts.h"
#include "RecentFileList.h"
#include "Resource.h"
#include "TableWindows.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"
#include "ui/MenuMnemonics.h"

#include <QAbstractEventDispatcher>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

// The buttons of the toolbars, 0 for a separator.
constexpr unsigned kMainButtons[] = {ID_FILE_NEW,       ID_FILE_OPEN,     ID_FILE_SAVE,
                                     0,                 ID_FILE_PRINT,    0,
                                     ID_LINK_SETTINGS,  ID_LINK_CONNECT,  ID_LINK_REFRESH,
                                     ID_STORAGE_MEMORY, ID_STORAGE_CARD,  0,
                                     ID_FILE_UPLOAD,    ID_FILE_DOWNLOAD, ID_FILE_DELETE,
                                     0,                 ID_APP_ABOUT,     ID_CONTEXT_HELP};
// The table toolbar's entries, 0 again for a separator: eight entries, so eight toolbar actions,
// which CreateToolBars checks.
constexpr unsigned kTableButtons[] = {
    ID_EDIT_MODE, ID_INSERT_RECORD, ID_DELETE_RECORD, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_VIEW_PLAN};

// Every command the menus, the toolbars and the accelerators reach.
constexpr unsigned kCommands[] = {ID_FILE_NEW,         ID_FILE_OPEN,          ID_FILE_CLOSE,
                                  ID_FILE_SAVE,        ID_FILE_SAVE_AS,       ID_FILE_PRINT_SETUP,
                                  ID_FILE_PRINT,       ID_FILE_PRINT_PREVIEW, ID_APP_EXIT,
                                  ID_EDIT_UNDO,        ID_EDIT_REDO,          ID_EDIT_CUT,
                                  ID_EDIT_COPY,        ID_EDIT_PASTE,         ID_EDIT_MODE,
                                  ID_INSERT_RECORD,    ID_DELETE_RECORD,      ID_LINK_SETTINGS,
                                  ID_LINK_CONNECT,     ID_LINK_REFRESH,       ID_STORAGE_MEMORY,
                                  ID_STORAGE_CARD,     ID_FILE_UPLOAD,        ID_FILE_DOWNLOAD,
                                  ID_FILE_DELETE,      ID_LINK_BACKUP,        ID_FILE_EXPORT,
                                  ID_FILE_IMPORT,      ID_VIEW_TOOLBAR,       ID_VIEW_TOOLBARS,
                                  ID_VIEW_CELLS,       ID_VIEW_STATUS_BAR,    ID_VIEW_FILELIST,
                                  ID_WINDOW_NEW,       ID_WINDOW_CASCADE,     ID_WINDOW_TILE_HORZ,
                                  ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE,     ID_HELP_FINDER,
                                  ID_APP_ABOUT,        ID_CONTEXT_HELP,       ID_HELP,
                                  ID_DEFAULT_HELP,     ID_NEXT_PANE,          ID_PREV_PANE,
                                  ID_VIEW_PLAN,        ID_FILE_COMPARE};

// One shortcut of a command; a command may appear several times, and CreateActions gives it all of
// them.
struct Accelerator
{
    // The command the keys trigger, an id of kCommands.
    unsigned id;
    QKeyCombination keys;
};

// Undo, cut, copy, paste and redo each have two key combinations here.
const Accelerator kAccelerators[] = {
    {ID_FILE_NEW, Qt::CTRL | Qt::Key_N},         {ID_FILE_OPEN, Qt::CTRL | Qt::Key_O},
    {ID_FILE_SAVE, Qt::CTRL | Qt::Key_S},        {ID_FILE_PRINT, Qt::CTRL | Qt::Key_P},
    {ID_EDIT_UNDO, Qt::CTRL | Qt::Key_Z},        {ID_EDIT_CUT, Qt::CTRL | Qt::Key_X},
    {ID_EDIT_COPY, Qt::CTRL | Qt::Key_C},        {ID_EDIT_PASTE, Qt::CTRL | Qt::Key_V},
    {ID_EDIT_UNDO, Qt::ALT | Qt::Key_Backspace}, {ID_EDIT_CUT, Qt::SHIFT | Qt::Key_Delete},
    {ID_EDIT_REDO, Qt::CTRL | Qt::Key_Y},        {ID_EDIT_REDO, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {ID_EDIT_COPY, Qt::CTRL | Qt::Key_Insert},   {ID_EDIT_PASTE, Qt::SHIFT | Qt::Key_Insert},
    {ID_NEXT_PANE, QKeyCombination(Qt::Key_F6)}, {ID_PREV_PANE, Qt::SHIFT | Qt::Key_F6},
    {ID_CONTEXT_HELP, Qt::SHIFT | Qt::Key_F1},   {ID_HELP, QKeyCombination(Qt::Key_F1)},
};

// Commands whose menu item or button shows a check mark.
constexpr unsigned kCheckCommands[] = {ID_LINK_CONNECT,    ID_EDIT_MODE,    ID_VIEW_TOOLBAR,
                                       ID_VIEW_STATUS_BAR, ID_VIEW_FILELIST};

} // namespace

// Only the shared parts are stored here; every widget comes in Create, so until then m_pMdiArea is
// null and UpdateCommandUI returns at once.
CMainFrame::CMainFrame(const MainFrameParts& parts)
    : m_session(parts.session), m_docs(parts.documents), m_settings(parts.settings),
      m_appCommands(parts.appCommands), m_printer(parts.printer), m_strHelpPath(parts.helpPath),
      m_chDecimal(parts.decimalSeparator)
{
    setObjectName(QStringLiteral("MainFrame"));
    // Closing deletes the frame, so after a normal close the destructor runs once OnDestroy has
    // already set m_bDestroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(200, 200);
    setWindowIcon(AppIcon());
    // No menu of bars: only the menus' commands show and hide them.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// Runs after OnDestroy on a normal close, or alone when the application ends with the frame open.
CMainFrame::~CMainFrame()
{
    // Gone without being closed (the application ends with it open): its
    // table windows go now, while it is whole, and their tables with them;
    // nothing of their going may reach a window that is half gone.
    m_bDestroyed = true;
    // Removing table windows changes the active sub-window; without this the signal would reach
    // OnActiveChildChanged on a frame being destroyed.
    if (m_pMdiArea)
        disconnect(m_pMdiArea, nullptr, this, nullptr);
    if (m_pTableWindows)
    {
        disconnect(m_pTableWindows, nullptr, this, nullptr);
        // Signals are cut before the documents close, so their titlesChanged and statusChanged
        // reach no slot of this frame.
        m_docs.CloseAllDocuments();
    }
    if (m_bHelpMode)
        LeaveContextHelp();
    if (m_pHelpWindow)
        delete m_pHelpWindow;
    // The documents and the session must not keep a pointer to windows that are going; calls a job
    // queued earlier test the session's pointer when they run and are dropped.
    m_docs.SetWindows(nullptr);
    m_session.SetUi(nullptr);
}

// The order of steps matters: the MDI area and table windows first, the actions before the
// toolbars and menus that look them up, the file list, status bar and progress dialog before the
// host that takes references to them. Returns false only when a toolbar did not get all its
// entries.
bool CMainFrame::Create()
{
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName(QStringLiteral("MdiClient"));
    setCentralWidget(m_pMdiArea);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnActiveChildChanged);
    // The table windows live in the MDI area and report titles, status and messages back to the
    // frame through the three connections below.
    m_pTableWindows = new CTableWindows(*m_pMdiArea, m_docs, m_printer, m_chDecimal);
    connect(m_pTableWindows, &CTableWindows::titlesChanged, this, &CMainFrame::UpdateFrameTitle);
    connect(m_pTableWindows, &CTableWindows::statusChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pTableWindows, &CTableWindows::statusText, this, &CMainFrame::SetMessageText);
    m_docs.SetWindows(m_pTableWindows);
    // The plan commands find the active table through the callback, so they always see the window
    // current at the time of the command.
    m_pPlanCommands =
        std::make_unique<CPlanCommands>(*m_pMdiArea, *m_pTableWindows, m_docs, m_settings,
                                        m_printer, m_chDecimal, [this] { return ActiveChild(); });

    CreateActions();
    if (!CreateToolBars())
        return false;
    CreateFileList();
    CreateStatusBar();
    // Made before the host, which shows transfers and the busy state in it.
    m_dlgProgress = new CFileProgressDlg(this);

    // One list of items used by both sets of menus; each CreateMenu call makes its own QMenu from
    // it, while the actions inside stay shared.
    const std::vector<Popup> connectMenu = {{u"С&вязь",
                                             {{ID_LINK_SETTINGS, u"&Настройка..."},
                                              {ID_LINK_CONNECT, u"&Установить"},
                                              {0, nullptr},
                                              {ID_STORAGE_MEMORY, u"Память"},
                                              {ID_STORAGE_CARD, u"Карта"},
                                              {0, nullptr},
                                              {ID_LINK_BACKUP, u"&Сохранить всё с прибора..."}}}};
    const Popup helpMenu = {u"&Справка",
                            {{ID_HELP_FINDER, u"&Содержание"}, {0, nullptr}, {ID_APP_ABOUT, u"&О программе..."}}};
    // The menus shown while no window is open. ID_FILE_MRU_FILE1 with no text stands for the whole
    // recent-file list.
    CreateMenu({{u"&Файл",
                 {{ID_FILE_NEW, u"Созд&ать\tCtrl+N"},
                  {ID_FILE_OPEN, u"&Открыть...\tCtrl+O"},
                  {ID_FILE_IMPORT, u"&Импорт..."},
                  {0, nullptr},
                  {ID_FILE_PRINT_SETUP, u"&Параметры печати..."},
                  {0, nullptr},
                  {ID_FILE_MRU_FILE1, nullptr},
                  {0, nullptr},
                  {ID_APP_EXIT, u"&Выход"}}},
                {u"&Вид",
                 {{ID_VIEW_TOOLBARS, u"&Панели инструментов"},
                  {ID_VIEW_STATUS_BAR, u"&Строка состояния"},
                  {ID_VIEW_FILELIST, u"Список &файлов"}}},
                connectMenu[0],
                helpMenu},
               m_instrumentMenus, m_instrumentMenuTexts);
    // The menus shown while a window is open. Exit and print setup have other mnemonic letters
    // here, which is why ShowMenu sets each action's text from the set it shows.
    CreateMenu({{u"&Файл",
                 {{ID_FILE_NEW, u"Созд&ать\tCtrl+N"},
                  {ID_FILE_OPEN, u"&Открыть...\tCtrl+O"},
                  {ID_FILE_CLOSE, u"&Закрыть"},
                  {ID_FILE_SAVE, u"&Сохранить\tCtrl+S"},
                  {ID_FILE_SAVE_AS, u"Сохранить &как..."},
                  {0, nullptr},
                  {ID_FILE_IMPORT, u"&Импорт..."},
                  {ID_FILE_EXPORT, u"&Экспорт..."},
                  {ID_FILE_COMPARE, u"Сра&внить с..."},
                  {0, nullptr},
                  {ID_FILE_PRINT, u"&Печать...\tCtrl+P"},
                  {ID_FILE_PRINT_PREVIEW, u"Пред&варительный просмотр"},
                  {ID_FILE_PRINT_SETUP, u"Па&раметры печати..."},
                  {0, nullptr},
                  {ID_FILE_MRU_FILE1, nullptr},
                  {0, nullptr},
                  {ID_APP_EXIT, u"В&ыход"}}},
                {u"&Правка",
                 {{ID_EDIT_UNDO, u"&Отменить\tCtrl+Z"},
                  {ID_EDIT_REDO, u"&Повторить\tCtrl+Y"},
                  {0, nullptr},
                  {ID_EDIT_CUT, u"&Вырезать\tCtrl+X"},
                  {ID_EDIT_COPY, u"&Копировать\tCtrl+C"},
                  {ID_EDIT_PASTE, u"Вст&авить\tCtrl+V"},
                  {ID_EDIT_MODE, u"&Режим правки"},
                  {ID_INSERT_RECORD, u"Вставить запись"},
                  {ID_DELETE_RECORD, u"Удалить запись"}}},
                connectMenu[0],
                {u"&Вид",
                 {{ID_VIEW_TOOLBAR, u"&Панели инструментов"},
                  {ID_VIEW_CELLS, u"Ячейки"},
                  {ID_VIEW_PLAN, u"П&лан"},
                  {ID_VIEW_STATUS_BAR, u"&Строка состояния"},
                  {ID_VIEW_FILELIST, u"Список &файлов"}}},
                {u"&Окно",
                 {{ID_WINDOW_NEW, u"&Новое"},
                  {ID_WINDOW_CASCADE, u"&Каскадом"},
                  {ID_WINDOW_TILE_HORZ, u"С&верху вниз"},
                  {ID_WINDOW_TILE_VERT, u"С&лева направо"},
                  {ID_WINDOW_ARRANGE, u"&Упорядочить значки"}}},
                helpMenu},
               m_tableMenus, m_tableMenuTexts);
    // Fills the menu bar the first time even if m_bTableMenu is already false, because the bar is
    // still empty.
    ShowMenu(false);
    // "&Вид" and "С&вязь" share a letter: Alt+В goes to each in turn.
    new CMenuMnemonics(menuBar());

    // The frame blanks both indicator panes; a table's view comes earlier in the route and fills
    // them when it handles the update.
    OnUpdateRange(ID_INDICATOR_UNIT, ID_INDICATOR_POSITION,
                  [this](CCmdUI& ui) { OnUpdateIndicator(ui); });

    // Bars. Both toolbars answer to one id; the table bar, made first, is
    // the one it finds. No bar answers to the other id.
    OnCommand(ID_VIEW_TOOLBAR, [this] { ToggleBar(m_wndTableBar); });
    // isVisibleTo(this) gives the bar's own state even while the frame is minimised or hidden.
    OnUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) { ui.SetCheck(m_wndTableBar->isVisibleTo(this)); });
    // An empty handler still counts for HasCommandHandler, so UpdateCommandUI keeps the item
    // enabled though choosing it does nothing.
    OnCommand(ID_VIEW_TOOLBARS, [] {});
    OnCommand(ID_VIEW_STATUS_BAR, [this] { ToggleBar(m_wndStatusBar); });
    OnUpdate(ID_VIEW_STATUS_BAR,
             [this](CCmdUI& ui) { ui.SetCheck(m_wndStatusBar->isVisibleTo(this)); });
    OnCommand(ID_VIEW_FILELIST, [this] { ToggleBar(m_wndFileList); });
    OnUpdate(ID_VIEW_FILELIST, [this](CCmdUI& ui) { ui.SetCheck(m_wndFileList->isVisibleTo(this)); });

    // Windows.
    OnCommand(ID_WINDOW_NEW, [this] {
        // A second window on the active table's document.
        if (CChildFrame* child = ActiveChild())
            m_pTableWindows->Open(child->GetDocument());
    });
    OnCommand(ID_WINDOW_CASCADE, [this] { m_pMdiArea->cascadeSubWindows(); });
    // Qt::Vertical in TileWindows stacks the windows top to bottom.
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { TileWindows(Qt::Vertical); });
    OnCommand(ID_WINDOW_TILE_VERT, [this] { TileWindows(Qt::Horizontal); });
    OnCommand(ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); });
    // These commands need a table window; a plan or comparison alone leaves them disabled, since
    // ActiveChild is null for it.
    OnUpdateRange(ID_WINDOW_NEW, ID_WINDOW_TILE_VERT,
                  [this](CCmdUI& ui) { ui.Enable(ActiveChild() != nullptr); });

    // Help.
    OnCommand(ID_HELP_FINDER, [this] { ShowHelp(); });
    OnCommand(ID_DEFAULT_HELP, [this] { ShowHelp(); });
    OnCommand(ID_HELP, [this] { ShowHelp(); });
    OnCommand(ID_CONTEXT_HELP, [this] { EnterContextHelp(); });

    // Points of the current table out to a CAD or GIS file.
    OnCommand(ID_FILE_EXPORT, [this] {
        // Checked again at the command, because the update runs only when the loop is idle or a
        // menu opens, and a points task may have started since.
        if (CChildFrame* child = ActiveChild(); child && !PointsTaskRunning(this))
            ExportTablePoints(m_docs, m_settings, child->GetDocument(), this);
    });
    OnUpdate(ID_FILE_EXPORT,
             [this](CCmdUI& ui) { ui.Enable(ActiveChild() && !PointsTaskRunning(this)); });

    // The instrument: the session runs each exchange, the host shows it, the
    // commands start it.
    m_host = std::make_unique<CFileManagerHost>(m_session, *this, *m_wndFileList, *m_dlgProgress,
                                                *m_wndStatusBar, *m_pIdleText, m_chDecimal);
    // From here on a job's list items, messages and progress reach the windows through the host.
    m_session.SetUi(m_host.get());
    // The commands get ShowArea so that a failed switch of storage area can put the toolbar's
    // button pair back.
    m_pInstrumentCommands = std::make_unique<CInstrumentCommands>(
        m_session, *m_host, *m_wndFileList, *this, [this](StorageArea area) { ShowArea(area); });
    // The dialog's cancel sets the job's cancel flag; the job ends by itself, and busyChanged then
    // reaches OnSessionBusyChanged.
    connect(m_dlgProgress, &CFileProgressDlg::cancelRequested, &m_session,
            &CInstrumentSession::Cancel);
    // Fired only when the job is still running after the session's delay, so short jobs show no
    // dialog.
    connect(&m_session, &CInstrumentSession::showBusy, this,
            [this](unsigned titleId) { m_host->ShowBusy(titleId); });
    connect(&m_session, &CInstrumentSession::busyChanged, this, &CMainFrame::OnSessionBusyChanged);
    // When a job's done and messages are over, command states are read again from the new session
    // state.
    connect(&m_session, &CInstrumentSession::finished, this, &CMainFrame::UpdateCommandUI);
    // The list's own menu gives the same commands.
    connect(m_wndFileList, &CFileList::downloadRequested, this, [this] { RouteCommand(ID_FILE_DOWNLOAD); });
    connect(m_wndFileList, &CFileList::deleteRequested, this, [this] { RouteCommand(ID_FILE_DELETE); });
    connect(m_wndFileList, &CFileList::refreshRequested, this, [this] { RouteCommand(ID_LINK_REFRESH); });

    // The bar layout of the last run.
    restoreState(m_settings.BarState());
    // As the user left it; the first time most of the screen, in its middle.
    if (!restoreGeometry(m_settings.MainWindowGeometry()))
    {
        // Without a screen a 1024 by 768 area stands in. On an available area of 1920 by 1040 the
        // window gets 1536 by 832, and its centre is moved onto the area's centre.
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect(0, 0, 1024, 768);
        resize(screen.size() * 4 / 5);
        move(screen.center() - rect().center());
    }

    // Command states follow whenever the loop has nothing else to do.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &CMainFrame::UpdateCommandUI);

    // FileManager() wants no job running, which holds during Create; the host and commands exist
    // by now to hear what loading says.
    m_session.FileManager().LoadSettings();
    UpdateFrameTitle();
    UpdateCommandUI();
    return true;
}

// One action per command id; its data holds the id and every trigger goes through RouteCommand, so
// a menu item, a button and a shortcut of one command behave alike.
void CMainFrame::CreateActions()
{
    for (const unsigned id : kCommands)
    {
        auto* action = new QAction(this);
        action->setData(id);
        action->setStatusTip(PromptText(id));
        if (const QString tip = ToolTipText(id); !tip.isEmpty())
            action->setToolTip(tip);
        action->setIcon(ToolbarImage(id));
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_actions[id] = action;
    }
    // The recent-file ids follow each other from ID_FILE_MRU_FILE1, kRecentFileCount of them; they
    // get no icon, tip or shortcut.
    for (unsigned id = ID_FILE_MRU_FILE1; id < ID_FILE_MRU_FILE1 + kRecentFileCount; ++id)
    {
        auto* action = new QAction(this);
        action->setData(id);
        action->setStatusTip(PromptText(id));
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_actions[id] = action;
    }
    // Each id here must already have an action from kCommands; operator[] would otherwise add a
    // null entry.
    for (const unsigned id : kCheckCommands)
        m_actions[id]->setCheckable(true);
    // Keys are gathered per command so each action gets all of them in one call, in table order:
    // undo gets Ctrl+Z, then Alt+Backspace.
    std::map<unsigned, QList<QKeySequence>> keys;
    for (const Accelerator& accelerator : kAccelerators)
        keys[accelerator.id] << QKeySequence(accelerator.keys);
    for (const auto& [id, sequences] : keys)
        m_actions[id]->setShortcuts(sequences);
    // Shortcuts work whichever menu is shown.
    for (const auto& [id, action] : m_actions)
        addAction(action);
}

// Null for an id without an action, where operator[] would add one.
QAction* CMainFrame::Action(unsigned id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Builds one set of menus from popups; menus go to menus, and each item's text goes to texts, for
// ShowMenu to apply. The menus are children of the frame, so taking them off the bar does not
// delete them.
void CMainFrame::CreateMenu(const std::vector<Popup>& popups, std::vector<QMenu*>& menus,
                            std::map<unsigned, QString>& texts)
{
    for (const Popup& popup : popups)
    {
        auto* menu = new QMenu(QString::fromUtf16(popup.title), this);
        for (const MenuItem& item : popup.items)
        {
            // An id of 0 is a separator, as in the toolbar tables.
            if (item.id == 0)
            {
                menu->addSeparator();
                continue;
            }
            // The placeholder becomes every recent-file action; their texts are not recorded here.
            if (item.id == ID_FILE_MRU_FILE1)
            {
                for (unsigned id = ID_FILE_MRU_FILE1; id < ID_FILE_MRU_FILE1 + kRecentFileCount;
                     ++id)
                    menu->addAction(m_actions[id]);
                continue;
            }
            // Only items of popups reach texts, so separators and recent files keep whatever text
            // they have.
            menu->addAction(m_actions[item.id]);
            texts[item.id] = QString::fromUtf16(item.text);
        }
        // The window menu is known by its title, which must match the popup title given in Create
        // exactly.
        if (popup.title == std::u16string_view(u"&Окно"))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowMenu(menu); });
        // Commands are brought up to date before their menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        menus.push_back(menu);
    }
}

// Puts one set of menus on the bar and gives the shared actions that set's texts.
void CMainFrame::ShowMenu(bool table)
{
    // The empty-bar test lets the first call fill the bar whatever m_bTableMenu holds.
    if (table == m_bTableMenu && !menuBar()->actions().isEmpty())
        return;
    m_bTableMenu = table;
    menuBar()->clear();
    for (QMenu* menu : table ? m_tableMenus : m_instrumentMenus)
        menuBar()->addMenu(menu);
    // The same command may be worded differently in the two menus.
    for (const auto& [id, text] : table ? m_tableMenuTexts : m_instrumentMenuTexts)
        m_actions[id]->setText(text);
}

// Builds both toolbars from their tables; returns true only when each bar has one action per table
// entry, separators and widget buttons included: 18 for the main bar and 8 for the table bar.
bool CMainFrame::CreateToolBars()
{
    auto makeBar = [this](const QString& name) {
        auto* bar = new QToolBar(AppString(IDS_TOOLBAR), this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(16, 15));
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        return bar;
    };
    m_wndTableBar = makeBar(QStringLiteral("TableBar"));
    m_wndToolBar = makeBar(QStringLiteral("ToolBar"));
    // Exclusive: checking one storage button unchecks the other, which ShowArea relies on.
    auto* storage = new QButtonGroup(this);
    storage->setExclusive(true);
    for (const unsigned id : kMainButtons)
    {
        if (id == 0)
        {
            m_wndToolBar->addSeparator();
            continue;
        }
        // Every other command is placed as its shared action; only the two storage buttons are
        // widgets of their own.
        if (id != ID_STORAGE_MEMORY && id != ID_STORAGE_CARD)
        {
            m_wndToolBar->addAction(m_actions[id]);
            continue;
        }
        // The pair shows the area whose files are listed: a click moves it at
        // once, and it moves back when the switch fails.
        QAction* action = m_actions[id];
        auto* button = new QToolButton(m_wndToolBar);
        button->setObjectName(QStringLiteral("Button%1").arg(id));
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        button->setStatusTip(action->statusTip());
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setChecked(id == ID_STORAGE_MEMORY);
        button->setProperty("commandId", id);
        storage->addButton(button);
        // A click triggers the shared action, so the storage command still goes through
        // RouteCommand.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        // UpdateCommandUI enables only the action, so the button follows through the action's
        // changed signal.
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        button->setEnabled(action->isEnabled());
        // addWidget returns the button's place as an action; its data gets the id like the other
        // toolbar actions.
        QAction* slot = m_wndToolBar->addWidget(button);
        slot->setData(id);
        m_storageButtons[id] = button;
    }
    for (const unsigned id : kTableButtons)
    {
        if (id == 0)
            m_wndTableBar->addSeparator();
        else
            m_wndTableBar->addAction(m_actions[id]);
    }
    // The break puts the table bar on a row of its own below the main bar.
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_wndTableBar);
    return m_wndToolBar->actions().size() == static_cast<qsizetype>(std::size(kMainButtons)) &&
           m_wndTableBar->actions().size() == static_cast<qsizetype>(std::size(kTableButtons));
}

// Null for any id other than the two storage commands.
QToolButton* CMainFrame::StorageButton(unsigned id) const
{
    const auto it = m_storageButtons.find(id);
    return it == m_storageButtons.end() ? nullptr : it->second;
}

void CMainFrame::CreateFileList()
{
    // The file list decodes instrument names with the file manager's text locale; FileManager() is
    // reached while no job runs.
    m_wndFileList = new CFileList(m_session.FileManager().GetTextLocale(), m_chDecimal, this);
    m_wndFileList->setWindowTitle(AppString(IDS_FILE_LIST));
    m_wndFileList->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndFileList);
    // Files the list asks to open go through the document manager in OnOpenRequested.
    connect(m_wndFileList, &CFileList::openRequested, this, &CMainFrame::OnOpenRequested);
    connect(m_wndFileList, &CFileList::selectionChanged, this, &CMainFrame::UpdateCommandUI);
}

// The message pane and two indicator panes; the panes are kept in m_indicators for
// UpdateCommandUI.
void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = statusBar();
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The idle text is what the message pane shows when no message is up.
    m_pIdleText = new QLabel(AppString(IDS_IDLE_MESSAGE));
    m_pIdleText->setObjectName(QStringLiteral("IdleText"));
    m_wndStatusBar->addWidget(m_pIdleText, 1);
    // Each pane is sized once by a sample text plus 10 pixels, so it does not change size as its
    // text changes.
    for (const auto& [id, sample] : {std::pair{ID_INDICATOR_POSITION, QStringLiteral("65535 / 65535")},
                                     std::pair{ID_INDICATOR_UNIT, QStringLiteral("ММ")}})
    {
        auto* pane = new QLabel;
        pane->setObjectName(QStringLiteral("Indicator%1").arg(id));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(sample) + 10);
        m_wndStatusBar->addPermanentWidget(pane);
        m_indicators[id] = pane;
    }
}

QLabel* CMainFrame::IndicatorPane(unsigned id) const
{
    const auto it = m_indicators.find(id);
    return it == m_indicators.end() ? nullptr : it->second;
}

// While a message shows, QStatusBar hides its normal widgets, the idle text among them, and shows
// them again when it is cleared; the indicator panes stay.
void CMainFrame::SetMessageText(const QString& text)
{
    m_wndStatusBar->showMessage(text);
}

// Null when nothing is current or the current window is not a CChildFrame, such as a plan or
// comparison.
CChildFrame* CMainFrame::ActiveChild() const
{
    // The current window stays current while a dialog has the focus.
    return m_pMdiArea ? qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow()) : nullptr;
}

// Any current sub-window, table or not; null before Create.
QMdiSubWindow* CMainFrame::CurrentWindow() const
{
    return m_pMdiArea ? m_pMdiArea->currentSubWindow() : nullptr;
}

// The order in which targets are asked for a command: the active view, then its child frame, or
// else a non-table window that is a CCmdTarget; then the frame, the instrument commands, the plan
// commands and the application commands.
std::vector<CCmdTarget*> CMainFrame::CommandRoute() const
{
    std::vector<CCmdTarget*> route;
    if (CChildFrame* child = ActiveChild())
    {
        if (CCmdTarget* view = child->GetActiveView())
            route.push_back(view);
        route.push_back(child);
    }
    // A plan or a comparison: its own commands (print, close) first.
    else if (auto* window = dynamic_cast<CCmdTarget*>(CurrentWindow()))
        route.push_back(window);
    route.push_back(const_cast<CMainFrame*>(this));
    if (m_pInstrumentCommands)
        route.push_back(m_pInstrumentCommands.get());
    if (m_pPlanCommands)
        route.push_back(m_pPlanCommands.get());
    route.push_back(&m_appCommands);
    return route;
}

// Stops at the first target whose OnCmdMsg returns true; when none does, the command does nothing.
void CMainFrame::RouteCommand(unsigned id)
{
    for (CCmdTarget* target : CommandRoute())
        if (target->OnCmdMsg(id))
            break;
    // The window may be gone after an exit.
    if (!m_bDestroyed)
        UpdateCommandUI();
}

// Sets every action's and indicator's state from the route, built once per pass. m_bUpdating stops
// a pass from starting inside another, as the setters below can emit signals that lead back here.
void CMainFrame::UpdateCommandUI()
{
    if (m_bUpdating || m_bDestroyed || !m_pMdiArea)
        return;
    m_bUpdating = true;
    const std::vector<CCmdTarget*> route = CommandRoute();
    // The first target that answers the update decides; if none set the enabled state, the command
    // is enabled only when some target on the route has a handler for it, so an id no target
    // handles, such as ID_VIEW_CELLS with no table, stays disabled.
    auto update = [&](CCmdUI& ui) {
        for (CCmdTarget* target : route)
            if (target->OnUpdateCmdMsg(ui))
                break;
        // A command nobody handles cannot be chosen.
        if (!ui.m_bEnableChanged)
        {
            bool handled = false;
            for (CCmdTarget* target : route)
                handled = handled || target->HasCommandHandler(ui.m_nID);
            ui.Enable(handled);
        }
    };
    // A fresh CCmdUI per action, so nothing set for one command carries to the next.
    for (const auto& [id, action] : m_actions)
    {
        CCmdUI ui(id);
        update(ui);
        action->setEnabled(ui.m_bEnabled);
        // A check no handler speaks for is off (edit mode with no table).
        if (action->isCheckable() && (ui.m_check || !ui.m_bEnabled))
            action->setChecked(ui.m_check.value_or(false));
        // Text and visibility change only when a handler set them; otherwise the menu texts
        // ShowMenu gave remain.
        if (ui.m_text)
            action->setText(*ui.m_text);
        if (ui.m_visible)
            action->setVisible(*ui.m_visible);
    }
    for (const auto& [id, pane] : m_indicators)
    {
        CCmdUI ui(id);
        update(ui);
        pane->setEnabled(ui.m_bEnabled);
        // A disabled pane shows nothing; comparing first avoids setting the same text on every
        // idle pass.
        const QString text = ui.m_bEnabled ? ui.m_text.value_or(QString()) : QString();
        if (pane->text() != text)
            pane->setText(text);
    }
    m_bUpdating = false;
}

// Any current sub-window brings the table menus, a plan or comparison included.
void CMainFrame::OnActiveChildChanged()
{
    // A plan or a comparison is a table's window too: its print is there.
    ShowMenu(CurrentWindow() != nullptr);
    UpdateFrameTitle();
    UpdateCommandUI();
}

// For an application title of A and a window titled B, the frame says "A - B" unless the window is
// maximised.
void CMainFrame::UpdateFrameTitle()
{
    // A maximised table window puts its own title in the frame's, as
    // " - [NAME]": the name is said there, once.
    QString title = AppString(IDR_MAINFRAME);
    CChildFrame* child = ActiveChild();
    if (child && !child->isMaximized())
        title += QStringLiteral(" - ") + child->windowTitle();
    setWindowTitle(title);
    // setWindowModified shows its mark only where the title holds Qt's [*] placeholder.
    setWindowModified(child && child->isWindowModified());
}

// Runs as the window menu is about to show, so the list matches the windows of that moment.
void CMainFrame::FillWindowMenu(QMenu* menu)
{
    // The list of windows below the commands, as the menu of windows keeps it.
    for (QAction* action : menu->actions())
        if (action->property("windowEntry").toBool())
        {
            // Entries of the last opening are marked windowEntry; deleteLater keeps them alive
            // while the menu may still be handling them.
            menu->removeAction(action);
            action->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("windowEntry", true);
    int number = 1;
    for (QMdiSubWindow* window : windows)
    {
        // A name's own "&" is a letter, not a mnemonic.
        QString title = window->windowTitle();
        // A doubled placeholder is cut to one before the entry is made.
        title.replace(QStringLiteral("[*][*]"), QStringLiteral("[*]"));
        title.replace(u'&', QStringLiteral("&&"));
        // The number is the entry's mnemonic: a second window named "Plan & Notes" reads "&2 Plan
        // && Notes", so only the 2 is underlined.
        QAction* entry = menu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
        entry->setProperty("windowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(window == m_pMdiArea->currentSubWindow());
        // QPointer: the window may close while the menu is open; the entry then does nothing.
        connect(entry, &QAction::triggered, this, [this, w = QPointer<QMdiSubWindow>(window)] {
            if (w)
                m_pMdiArea->setActiveSubWindow(w);
        });
    }
}

// Gives each window that is not minimised an equal share of the viewport, stacked for Qt::Vertical
// and side by side otherwise.
void CMainFrame::TileWindows(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList())
        if (!window->isMinimized())
            windows << window;
    if (windows.isEmpty())
        return;
    const QRect area = m_pMdiArea->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i)
    {
        // A maximised window must be made normal first, or setGeometry would not size it.
        windows[i]->showNormal();
        if (orientation == Qt::Vertical)
        {
            // Integer division: three windows in 1000 pixels get 333 each, at 0, 333 and 666, and
            // the last pixel stays empty.
            const int h = area.height() / count;
            windows[i]->setGeometry(0, i * h, area.width(), h);
        }
        else
        {
            const int w = area.width() / count;
            windows[i]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void CMainFrame::ArrangeIcons()
{
    // Minimised windows in a row along the bottom.
    int x = 0;
    // No wrapping: icons that pass the right edge are placed beyond it.
    const int bottom = m_pMdiArea->viewport()->height();
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList())
        if (window->isMinimized())
        {
            window->move(x, bottom - window->height());
            x += window->width();
        }
}

// Moves the checked storage button to area; setChecked emits no clicked, so the storage command
// does not run again.
void CMainFrame::ShowArea(StorageArea area)
{
    const unsigned id = area == StorageArea::MemoryCard ? ID_STORAGE_CARD : ID_STORAGE_MEMORY;
    if (QToolButton* button = StorageButton(id))
        button->setChecked(true);
}

// Runs when a job starts or ends; on the end it also carries out a close the user asked for while
// the job ran.
void CMainFrame::OnSessionBusyChanged(bool busy)
{
    if (!busy)
        m_host->EndBusy();
    UpdateCommandUI();
    if (!busy && m_bCloseWhenIdle)
    {
        // What the stopped exchange left behind is said before the window goes.
        m_bCloseWhenIdle = false;
        // This slot runs inside OnJobDone before done and the kept messages are handled; taking
        // them here shows them now, and OnJobDone then finds none left.
        for (const auto& [kind, text] : m_session.TakeMessages())
            m_host->ShowMessage(kind, text);
        // Nothing the stopped job meant to do next: its windows are closing.
        m_session.CancelAndWait();
        // The session is no longer busy, so closeEvent goes on to saving and closing documents.
        close();
    }
}

// isVisibleTo(this) reads the bar's own setting even while the frame is not shown.
void CMainFrame::ToggleBar(QWidget* bar)
{
    bar->setVisible(!bar->isVisibleTo(this));
}

// Each path is opened in turn, as the list gives them.
void CMainFrame::OnOpenRequested(const QStringList& paths)
{
    for (const QString& path : paths)
        m_docs.OpenDocumentFile(path);
}

void CMainFrame::OnUpdateIndicator(CCmdUI& cmdUI)
{
    // Blank unless a table's view fills it.
    cmdUI.Enable(false);
}

// ---- help ----

void CMainFrame::ShowHelp()
{
    // The help window is made on first use and reused after.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_bHelpMode)
        LeaveContextHelp();
    if (!m_pHelpWindow)
        m_pHelpWindow = new CHelpWindow(m_strHelpPath, this);
    // A help that cannot be shown is not reported.
    m_pHelpWindow->ShowTopic(CHelpWindow::Topic::Contents);
    QApplication::restoreOverrideCursor();
}

// The event filter goes on the application, so a click in any window of it reaches eventFilter;
// the guard stops the cursor and filter from being added twice.
void CMainFrame::EnterContextHelp()
{
    if (m_bHelpMode)
        return;
    m_bHelpMode = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    qApp->installEventFilter(this);
    SetMessageText(AppString(IDS_CONTEXT_HELP_MODE));
}

// Undoes EnterContextHelp step by step; the guard keeps a second call from removing an override
// cursor that was never set.
void CMainFrame::LeaveContextHelp()
{
    if (!m_bHelpMode)
        return;
    m_bHelpMode = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_wndStatusBar->clearMessage();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bHelpMode)
    {
        switch (event->type())
        {
        // ShowHelp also leaves help mode, so one click ends it.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The item clicked gets help; the click does nothing else.
            ShowHelp();
            return true;
        // The release is swallowed too, so the widget under the cursor never gets half a click.
        case QEvent::MouseButtonRelease:
            return true;
        // Any other key goes on to its widget; only Escape ends help mode.
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            {
                LeaveContextHelp();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- closing ----

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // An exchange with the instrument is stopped first, if the user wants
    // that; the window closes once it has ended.
    if (m_session.IsBusy())
    {
        // Ignored in each case of this branch; the frame closes later, when no job runs.
        event->ignore();
        // Asked over the exchange's window: this one is disabled meanwhile.
        QWidget* owner = m_dlgProgress->isVisible() ? static_cast<QWidget*>(m_dlgProgress) : this;
        // The default button is No, so Enter keeps the exchange running.
        if (Prompts().MessageBox(owner, AppString(IDS_STOP_TO_CLOSE),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        // The exchange may have ended while the question was up.
        if (!m_session.IsBusy())
        {
            // Queued, so the close runs again from the loop, now with no job, and takes the normal
            // path.
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        // OnSessionBusyChanged sees the flag when the cancelled job ends and closes the frame
        // then.
        m_bCloseWhenIdle = true;
        m_session.Cancel();
        return;
    }
    // The user may refuse to save or cancel; the frame stays open with its documents.
    if (!m_docs.SaveAllModified())
    {
        event->ignore();
        return;
    }
    m_docs.CloseAllDocuments();
    // Runs only once documents are closed, before the frame goes.
    OnDestroy();
    event->accept();
}

// Leaves help mode, ends any job, disconnects the instrument and saves the layout; m_bDestroyed is
// set last, so later RouteCommand and UpdateCommandUI calls do nothing.
void CMainFrame::OnDestroy()
{
    if (m_bHelpMode)
        LeaveContextHelp();
    // FileManager() may be used only with no job running, so the job ends first.
    m_session.CancelAndWait();
    if (m_session.State().connected)
    {
        // The list is emptied and disabled before the link goes, so it shows no files of an
        // instrument no longer connected.
        m_wndFileList->DeleteAllItems();
        m_wndFileList->EnableList(false);
        m_session.FileManager().Disconnect();
        // The session's state is read again, so connected is false from here on.
        m_session.RefreshState();
    }
    // saveState and saveGeometry rely on the object names the bars and dock got in Create.
    m_settings.SetBarState(saveState());
    m_settings.SetMainWindowGeometry(saveGeometry());
    if (m_pHelpWindow)
        m_pHelpWindow->close();
    m_bDestroyed = true;
}

} // namespace marvex
