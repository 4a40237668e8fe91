#pragma once

#include "CmdTarget.h"
#include "HelpWindow.h"
#include "TableViewCommands.h"
#include "link/InstrumentLink.h"
#include "res/StringTable.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace marvex
{

class CAppSettings;
class CChildFrame;
class CDocManager;
class CFileList;
class CFileManagerHost;
class CFileProgressDlg;
class CHelpWindow;
class CInstrumentCommands;
class CInstrumentSession;
class CPlanCommands;
class CTableWindows;

// What the main window is made over: all of it made before it and gone after it.
struct MainFrameParts
{
    CInstrumentSession& session;
    CDocManager& documents;
    CAppSettings& settings;
    // Last in the command route: the commands no window takes.
    CCmdTarget& appCommands;
    // The printer "Параметры печати" sets up, for every table's print.
    PrinterSource printer;
    QString helpPath;
    char16_t decimalSeparator = u'.';
};

// The main window: menus, both toolbars, the status bar, the docked list of
// the instrument's files and the table windows. The instrument commands are
// a command target of their own in its route.
class CMainFrame : public QMainWindow, public CCmdTarget
{
    Q_OBJECT

public:
    explicit CMainFrame(const MainFrameParts& parts);
    ~CMainFrame() override;

    // Builds the bars and the pane, restores their layout and loads the link
    // settings; false when something could not be made.
    bool Create();

    void OnUpdateIndicator(CCmdUI& cmdUI);

    // The help window at its contents: help on an item (F1, Shift+F1) opens
    // there too, as the help has no page per item.
    void ShowHelp();

    // Asks every command's update handler, as the loop does when idle.
    void UpdateCommandUI();
    // Runs a command through the route: view, its frame, this, the application.
    void RouteCommand(unsigned id);
    void UpdateFrameTitle();
    void SetMessageText(const QString& text);

    QAction* Action(unsigned id) const;
    CFileList& FileList() const { return *m_wndFileList; }
    CFileProgressDlg& ProgressDlg() const { return *m_dlgProgress; }
    CFileManagerHost& Host() const { return *m_host; }
    CInstrumentCommands& InstrumentCommands() const { return *m_pInstrumentCommands; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QToolBar* TableBar() const { return m_wndTableBar; }
    QToolButton* StorageButton(unsigned id) const;
    QMdiArea* MdiArea() const { return m_pMdiArea; }
    CTableWindows& TableWindows() const { return *m_pTableWindows; }
    QLabel* IndicatorPane(unsigned id) const;
    CChildFrame* ActiveChild() const;
    // Any window of the area, a plan or a comparison too.
    QMdiSubWindow* CurrentWindow() const;
    CPlanCommands& PlanCommands() const { return *m_pPlanCommands; }
    CHelpWindow* HelpWindow() const { return m_pHelpWindow; }
    bool IsContextHelpMode() const { return m_bHelpMode; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MenuItem
    {
        unsigned id; // 0 for a separator
        const char16_t* text;
    };
    struct Popup
    {
        const char16_t* title;
        std::vector<MenuItem> items;
    };

    void CreateActions();
    void CreateMenu(const std::vector<Popup>& popups, std::vector<QMenu*>& menus,
                    std::map<unsigned, QString>& texts);
    bool CreateToolBars();
    void CreateStatusBar();
    void CreateFileList();
    void ShowMenu(bool table);
    void OnActiveChildChanged();
    void FillWindowMenu(QMenu* menu);
    void OnOpenRequested(const QStringList& paths);
    void EnterContextHelp();
    void LeaveContextHelp();
    void OnDestroy();
    std::vector<CCmdTarget*> CommandRoute() const;
    void ToggleBar(QWidget* bar);
    void TileWindows(Qt::Orientation orientation);
    void ArrangeIcons();
    // The storage pair of the toolbar shows the area whose files are listed.
    void ShowArea(StorageArea area);
    void OnSessionBusyChanged(bool busy);

    CInstrumentSession& m_session;
    CDocManager& m_docs;
    CAppSettings& m_settings;
    CCmdTarget& m_appCommands;
    PrinterSource m_printer;
    const QString m_strHelpPath;
    const char16_t m_chDecimal;
    CTableWindows* m_pTableWindows = nullptr;
    CFileList* m_wndFileList = nullptr;
    CFileProgressDlg* m_dlgProgress = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndTableBar = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    std::unique_ptr<CFileManagerHost> m_host;
    std::unique_ptr<CInstrumentCommands> m_pInstrumentCommands;
    std::unique_ptr<CPlanCommands> m_pPlanCommands;
    // The user chose to stop the running exchange and close.
    bool m_bCloseWhenIdle = false;
    QMdiArea* m_pMdiArea = nullptr;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, QToolButton*> m_storageButtons;
    std::map<unsigned, QLabel*> m_indicators;
    // The menus while no table is open (the instrument's and the program's
    // commands), and those while one is; a command's wording may differ.
    std::vector<QMenu*> m_instrumentMenus;
    std::vector<QMenu*> m_tableMenus;
    std::map<unsigned, QString> m_instrumentMenuTexts;
    std::map<unsigned, QString> m_tableMenuTexts;
    bool m_bTableMenu = false;
    QLabel* m_pIdleText = nullptr;
    QPointer<CHelpWindow> m_pHelpWindow;
    bool m_bHelpMode = false;
    bool m_bDestroyed = false;
    bool m_bUpdating = false;
};

} // namespace marvex
