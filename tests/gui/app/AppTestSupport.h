#pragma once

#include "app/MainFrame.h"
#include "app/MarvexApp.h"
#include "app/Prompts.h"

#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvex
{
class CChildFrame;
class CTableView;
} // namespace marvex

namespace marvex::test
{

// Settings and instrument cache in fresh temporary folders of this test
// program; called before the application is made.
void IsolateEnvironment();

// Answers every modal question of the program and records what was asked.
class CTestPrompts final : public IPromptLayer
{
public:
    struct Message
    {
        QString text;
        unsigned style = 0;
        QString details;
    };
    struct FileDialog
    {
        bool open = false;
        QString title;
        QStringList initial;
        unsigned flags = 0;
        QString filter;
    };

    CTestPrompts() { SetPromptLayer(this); }
    ~CTestPrompts() override { SetPromptLayer(nullptr); }

    int MessageBox(QWidget* owner, const QString& text, unsigned style) override;
    int MessageBoxWithDetails(QWidget* owner, const QString& text, const QString& details,
                              unsigned style) override;
    bool PromptForFileName(QWidget* owner, bool open, const QString& title, const QString& filter,
                           unsigned flags, QStringList& files) override;
    bool BrowseForFolder(QWidget* owner, const QString& title, QString& folder) override;
    bool EditLinkSettings(QWidget* owner, LinkSettings& settings,
                          StatisticsSource statistics) override;
    int ChooseLengthUnit(QWidget* owner, int offered) override;
    std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt,
                                   const QString& initial) override;
    bool ChoosePoints(QWidget* owner, CPointsDlg::Mode mode, PointsChoice& choice) override;
    bool PasteGoodRows(QWidget* owner, const QString& text) override;
    int ChooseTablesToSave(QWidget* owner, const QStringList& titles,
                           std::vector<bool>& chosen) override;
    bool PrintDialog(QWidget* owner, QPrinter& printer) override;
    bool PageSetup(QWidget* owner, QPrinter& printer) override;
    void PrintPreview(QWidget* owner, QPrinter& printer,
                      const std::function<void(QPrinter&)>& paint) override;

    // Scripted answers, used in order; with none left a box takes its
    // default button and a dialog is cancelled.
    std::deque<int> m_answers;
    std::deque<QStringList> m_files;
    std::deque<QString> m_folders;
    // Answers the settings sheet; cancelled when empty.
    std::function<bool(LinkSettings&)> m_settingsAnswer;
    // The live counters the program gave the last sheet.
    StatisticsSource m_statistics;
    // Answers of the units question (1 metres, 0 millimetres, -1 Cancel);
    // Cancel when none is left.
    std::deque<int> m_units;
    // The unit each units question offered first.
    std::vector<int> m_unitsOffered;
    // Answers of text questions (Find); cancelled when none is left.
    std::deque<QString> m_texts;
    std::vector<QString> m_textTitles;
    // Answers of the export and import dialogs (given what the program
    // offered); cancelled when empty.
    std::deque<std::function<bool(CPointsDlg::Mode, PointsChoice&)>> m_points;
    std::vector<PointsChoice> m_pointsOffered;
    // Answer the print dialog and page setup; cancelled when empty.
    std::function<bool(QPrinter&)> m_printAnswer;
    std::function<bool(QPrinter&)> m_pageSetupAnswer;
    // Plays the preview window: gets the printer and the page painter.
    std::function<void(QPrinter&, const std::function<void(QPrinter&)>&)> m_previewAnswer;

    // Answers of the question before the end with several changed tables:
    // the button and which stay checked (empty: all); Отмена when none is left.
    std::deque<std::pair<int, std::vector<bool>>> m_tablesToSave;
    std::vector<QStringList> m_tablesAsked;
    // Answers of the question before a paste with bad rows (Отмена when
    // none is left), and the lists it showed.
    std::deque<bool> m_pasteGoodRows;
    std::vector<QString> m_pasteAsked;

    std::vector<Message> m_messages;
    std::vector<FileDialog> m_fileDialogs;
    std::vector<QString> m_folderTitles;
    int m_nSettingsSheets = 0;
    int m_nUnitQuestions = 0;
    int m_nPrintDialogs = 0;
    int m_nPreviews = 0;
    // Run once while the next message box is up (for screenshots and checks).
    std::function<void()> m_onMessage;
};

// A test of the program with a fresh temporary folder and the prompts
// answered by m_prompts for each case, the program closed after it.
class CAppTestCase : public QObject
{
    Q_OBJECT

protected:
    CTestPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_pDir;

private slots:
    void init();
    void cleanup();
};

// How many pages a PDF file has; -1 when it cannot be read.
int PdfPages(const QString& path);

// Starts the program as main() does; the main frame, or null.
CMainFrame* StartApp(const QStringList& arguments = {});
// Closes the main window as the user does and lets it go.
void CloseApp();
// The table window the user works in, and its grid; null when none is.
CChildFrame* ActiveChild(CMainFrame& frame);
CTableView* ActiveView(CMainFrame& frame);
// The instrument's port and retries, as the settings sheet stores them.
void StoreInstrumentPort(const std::string& port, int retries = 5);
// A file of these bytes in dir, its path; empty when it could not be written.
QString WriteFileIn(const QTemporaryDir& dir, const QString& name, const std::string& bytes);
// The titles of the table windows, in order.
QStringList ChildTitles(CMainFrame& frame);
// The titles of the menu bar's menus.
QStringList MenuTitles(CMainFrame& frame);
// Selects the named files in the instrument's file list.
void Select(CMainFrame& frame, const QStringList& names);
// Until the job the last command started has ended.
bool WaitIdle(int ms = 30000);
// Where a picture named NAME goes: MARVEX_SHOTS_DIR, or a folder of this run.
QString ShotPath(const QString& name);
// Saves a picture of a window there.
void SaveShot(QWidget* widget, const QString& name);

} // namespace marvex::test

// A test program on the real application object.
#define MARVEX_APP_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        marvex::test::IsolateEnvironment();                                                        \
        marvex::CMarvexApp app(argc, argv);                                                        \
        app.setQuitOnLastWindowClosed(false);                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
