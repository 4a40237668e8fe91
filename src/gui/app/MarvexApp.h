#pragma once

#include "CmdTarget.h"
#include "InstrumentSession.h"
#include "QtLanguage.h"

#include <QApplication>
#include <QPointer>

#include <memory>

class QPrinter;

namespace marvex
{

class CAppSettings;
class CDocManager;
class CMainFrame;
class CPortOverrideProfile;
class CQtProfile;

// The application: owns the instrument session, the settings, the tables and
// the main window, made in that order and gone in the reverse; it handles the
// commands no window takes (new, open, import, recent files, printer setup,
// about, exit).
class CMarvexApp : public QApplication, public CCmdTarget
{
    Q_OBJECT

public:
    CMarvexApp(int& argc, char** argv);
    ~CMarvexApp() override;

    // Start-up: locale, settings, help, the tables, the main frame, then
    // the command line (no argument: a new table; a file: that
    // table). False ends the program.
    bool InitInstance(const QStringList& arguments);

    CMainFrame* GetMainFrame() const;
    CDocManager& GetDocManager() const { return *m_pDocManager; }
    CAppSettings& Settings() const { return *m_pSettings; }
    // The user's decimal separator, read once at start-up.
    char16_t DecimalSeparator() const { return m_chDecimalSeparator; }
    // The folder of the help pages (it need not exist).
    const QString& GetHelpPath() const { return m_strHelpPath; }
    QPrinter& Printer();

    // The instrument session, from the application's start to its end.
    CInstrumentSession& Session() { return m_session; }

private:
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnOpenRecentFile(unsigned id);
    void OnUpdateRecentFileMenu(CCmdUI& cmdUI);
    void OnAppExit();
    static QString FindHelpPath();

    // Made first and gone last: the windows use it.
    CInstrumentSession m_session;
    std::unique_ptr<CQtProfile> m_pStoredProfile;
    std::unique_ptr<CPortOverrideProfile> m_pProfile;
    std::unique_ptr<CAppSettings> m_pSettings;
    std::unique_ptr<CDocManager> m_pDocManager;
    std::unique_ptr<QPrinter> m_pPrinter;
    CQtLanguage m_qtLanguage;
    QPointer<CMainFrame> m_pMainWnd;
    QString m_strHelpPath;
    char16_t m_chDecimalSeparator = u'.';
};

// The one application object.
CMarvexApp& theApp();

} // namespace marvex
