#include "MarvexApp.h"

#include "AppSettings.h"
#include "AppStrings.h"
#include "DocManager.h"
#include "Icons.h"
#include "MainFrame.h"
#include "PointCommands.h"
#include "PortOverrideProfile.h"
#include "Prompts.h"
#include "QtProfile.h"
#include "RecentFileList.h"
#include "Resource.h"
#include "ui/AboutDlg.h"
#include "view/ModalFocus.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPrinter>
#include <QRegularExpression>

namespace marvex
{

CMarvexApp& theApp()
{
    return *static_cast<CMarvexApp*>(QCoreApplication::instance());
}

CMarvexApp::CMarvexApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("marvex"));
    setDesktopFileName(QStringLiteral("marvex"));
    setWindowIcon(AppIcon());
    // Classic menus: the pictures are the toolbars'.
    setAttribute(Qt::AA_DontShowIconsInMenus);
    // Qt's own dialogs (files, printing, preview, the details of a message)
    // speak the program's language.
    m_qtLanguage.Install(*this);

    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    OnCommand(ID_FILE_IMPORT, [this] {
        if (m_pMainWnd && !PointsTaskRunning(m_pMainWnd))
            ImportPoints(*m_pDocManager, *m_pSettings, m_pMainWnd);
    });
    OnUpdate(ID_FILE_IMPORT,
             [this](CCmdUI& ui) { ui.Enable(m_pMainWnd && !PointsTaskRunning(m_pMainWnd)); });
    OnCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + kRecentFileCount - 1,
                   [this](unsigned id) { OnOpenRecentFile(id); });
    OnUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + kRecentFileCount - 1,
                  [this](CCmdUI& ui) { OnUpdateRecentFileMenu(ui); });
}

CMarvexApp::~CMarvexApp()
{
    // The windows go before the file manager they show; a job still running
    // is stopped first.
    m_session.CancelAndWait();
    delete m_pMainWnd;
    m_pDocManager.reset();
    m_session.SetUi(nullptr);
    m_session.FileManager().SetProfile(nullptr);
}

CMainFrame* CMarvexApp::GetMainFrame() const
{
    return m_pMainWnd;
}

QString CMarvexApp::FindHelpPath()
{
    // Beside the program when run from the build, in the data folder when installed.
    const QDir bin(applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("help"));
    if (QFileInfo::exists(QDir(beside).filePath(QStringLiteral("index.html"))))
        return beside;
    return QDir::cleanPath(bin.filePath(QStringLiteral("../share/marvex/help")));
}

bool CMarvexApp::InitInstance(const QStringList& arguments)
{
    // The user's decimal separator, once, for every size text on screen.
    const QString point = QLocale::system().decimalPoint();
    m_chDecimalSeparator = point.isEmpty() ? u'.' : static_cast<char16_t>(point.front().unicode());

    // The settings file; the port may be given for this run only.
    m_pStoredProfile = std::make_unique<CQtProfile>();
    m_pProfile = std::make_unique<CPortOverrideProfile>(
        *m_pStoredProfile, CPortOverrideProfile::PortFromEnvironment());
    m_session.FileManager().SetProfile(m_pProfile.get());
    m_session.SetDecimalSeparator(m_chDecimalSeparator);

    m_strHelpPath = FindHelpPath();
    // After any dialog the keys go back to the window that asked.
    KeepFocusAfterModalDialogs();

    m_pSettings = std::make_unique<CAppSettings>();
    m_pDocManager = std::make_unique<CDocManager>(m_session, *m_pSettings);

    auto* frame = new CMainFrame({m_session, *m_pDocManager, *m_pSettings, *this,
                                  [this]() -> QPrinter& { return Printer(); }, m_strHelpPath,
                                  m_chDecimalSeparator});
    if (!frame->Create())
    {
        delete frame;
        return false;
    }
    m_pMainWnd = frame;

    // No argument: a new table; a file: that table; one that cannot be
    // opened ends the start-up after its message.
    const QStringList files = arguments.filter(QRegularExpression(QStringLiteral("^[^-]|^-$")));
    const bool opened = files.isEmpty() ? m_pDocManager->OpenNewDocument() != nullptr
                                        : m_pDocManager->OpenDocumentFile(files.front()) != nullptr;
    if (!opened)
    {
        delete m_pMainWnd;
        return false;
    }
    frame->show();
    frame->UpdateCommandUI();
    // Settings moved from where older versions kept them: said once.
    if (const QString notice = TakeSettingsMoveNotice(); !notice.isEmpty())
        frame->SetMessageText(notice);
    return true;
}

QPrinter& CMarvexApp::Printer()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void CMarvexApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainWnd, m_pStoredProfile ? m_pStoredProfile->FileName() : QString());
    dialog.exec();
}

void CMarvexApp::OnFileNew()
{
    m_pDocManager->OpenNewDocument();
}

void CMarvexApp::OnFileOpen()
{
    QStringList files{QString()};
    // Tables come as .txt and .dat files.
    if (!Prompts().PromptForFileName(m_pMainWnd, true, AppString(IDS_OPEN_TITLE),
                                     AppString(IDS_TABLE_FILTER),
                                     OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, files))
        return;
    m_pDocManager->OpenDocumentFile(files.front());
}

void CMarvexApp::OnFilePrintSetup()
{
    Prompts().PageSetup(m_pMainWnd, Printer());
}

void CMarvexApp::OnOpenRecentFile(unsigned id)
{
    m_pDocManager->OpenRecentFile(static_cast<int>(id - ID_FILE_MRU_FILE1));
}

void CMarvexApp::OnUpdateRecentFileMenu(CCmdUI& cmdUI)
{
    const int index = static_cast<int>(cmdUI.m_nID - ID_FILE_MRU_FILE1);
    const CRecentFileList& recent = m_pDocManager->RecentFiles();
    if (index < recent.GetSize())
    {
        cmdUI.SetVisible(true);
        cmdUI.SetText(recent.MenuText(index));
        cmdUI.Enable(true);
    }
    else
    {
        // An empty list shows its place, greyed.
        cmdUI.SetVisible(index == 0);
        cmdUI.SetText(AppString(IDS_NO_RECENT_FILES));
        cmdUI.Enable(false);
    }
}

void CMarvexApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->close();
}

} // namespace marvex
