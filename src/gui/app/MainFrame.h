#pragma once

#include "CmdTarget.h"
#include "HelpWindow.h"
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
class QMenu;
class QToolBar;
class QToolButton;

namespace marvex
{

class CChildFrame;
class CFileList;
class CFileManagerHost;
class CFileProgressDlg;
class CHelpWindow;
class CInstrumentCommands;
class CInstrumentSession;
class CMarvexApp;

// The main window: menus, both toolbars, the status bar, the docked list of
// the instrument's files and the table windows. The instrument commands are
// a command target of their own in its route.
class CMainFrame : public QMainWindow, public CCmdTarget
{
    Q_OBJECT

public:
    // Help commands as the help window takes them.
    enum HelpCommand : unsigned
    {
        HELP_CONTEXT = 0x1,
        HELP_CONTENTS = 0x3,
        HELP_FINDER = 0xB,
    };

    explicit CMainFrame(CMarvexApp& app);
    ~CMainFrame() override;

    // Builds the bars and the pane, restores their layout and loads the link
    // settings; false when something could not be made.
    bool Create();

    void OnUpdateIndicator(CCmdUI& cmdUI);

    // Shows the help at its contents, or at its index for HELP_CONTENTS.
    void WinHelp(unsigned data, unsigned command);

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
    QLabel* IndicatorPane(unsigned id) const;
    CChildFrame* ActiveChild() const;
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

    CMarvexApp& m_app;
    CFileList* m_wndFileList = nullptr;
    CFileProgressDlg* m_dlgProgress = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndTableBar = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    CInstrumentSession& m_session;
    std::unique_ptr<CFileManagerHost> m_host;
    std::unique_ptr<CInstrumentCommands> m_pInstrumentCommands;
    // The user chose to stop the running exchange and close.
    bool m_bCloseWhenIdle = false;
    QMdiArea* m_pMdiArea = nullptr;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, QToolButton*> m_storageButtons;
    std::map<unsigned, QLabel*> m_indicators;
    std::vector<QMenu*> m_menus128;
    std::vector<QMenu*> m_menus129;
    std::map<unsigned, QString> m_texts128;
    std::map<unsigned, QString> m_texts129;
    bool m_bTableMenu = false;
    QLabel* m_pIdleText = nullptr;
    QPointer<CHelpWindow> m_pHelpWindow;
    bool m_bHelpMode = false;
    bool m_bDestroyed = false;
    bool m_bUpdating = false;
};

} // namespace marvex
