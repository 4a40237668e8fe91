// The tables' owner on its own, with a window set that only counts: which
// tables it shows, activates, retitles and closes, what it asks, and what it
// keeps in the settings; no main window is made.
#include "app/DocManager.h"
#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppStrings.h"
#include "app/InstrumentSession.h"
#include "app/Resource.h"
#include "table/TableDoc.h"
#include "text/QtPath.h"
#include "text/QtText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace marvex;
using namespace marvex::test;

namespace
{

// Windows as the document manager sees them: a count per table. Closing one
// tells the manager, as a closed window does.
class CFakeWindows final : public ITableWindows
{
public:
    explicit CFakeWindows(CDocManager& docs) : m_docs(docs) {}

    bool Open(CTableDoc& doc) override
    {
        m_opened.push_back(ToQString(doc.GetTitle()));
        if (!m_bCanOpen)
            return false;
        ++m_counts[&doc];
        m_active = &doc;
        return true;
    }
    void Activate(const CTableDoc& doc) override { m_active = &doc; }
    void Retitle(const CTableDoc& doc) override { m_retitled.push_back(ToQString(doc.GetTitle())); }
    void Close(const CTableDoc& doc, bool) override
    {
        auto& doc_ = const_cast<CTableDoc&>(doc);
        while (m_counts[&doc] > 0)
        {
            if (!m_docs.CanCloseWindow(doc_))
                return;
            --m_counts[&doc];
            m_docs.OnWindowClosed(doc_);
        }
    }
    int Count(const CTableDoc& doc) const override
    {
        const auto it = m_counts.find(&doc);
        return it == m_counts.end() ? 0 : it->second;
    }
    QWidget* Owner() const override { return nullptr; }
    void ShowStatus(const QString& text) override { m_status.push_back(text); }

    // The user closes one window of the table.
    bool CloseOne(CTableDoc& doc)
    {
        if (!m_docs.CanCloseWindow(doc))
            return false;
        --m_counts[&doc];
        m_docs.OnWindowClosed(doc);
        return true;
    }

    CDocManager& m_docs;
    bool m_bCanOpen = true;
    std::map<const CTableDoc*, int> m_counts;
    const CTableDoc* m_active = nullptr;
    QStringList m_opened;
    QStringList m_retitled;
    QStringList m_status;
};

// A document manager and its windows, as the program pairs them.
struct CShownTables
{
    CShownTables(CInstrumentSession& session, CAppSettings& settings) : docs(session, settings)
    {
        docs.SetWindows(&windows);
    }

    CDocManager docs;
    CFakeWindows windows{docs};
};

} // namespace

class CDocManagerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CTestPrompts> m_pPrompts;
    std::unique_ptr<CInstrumentSession> m_pSession;
    std::unique_ptr<CAppSettings> m_pSettings;

    QString SettingsFile() const { return m_pDir->filePath(QStringLiteral("marvex.conf")); }

    CAppSettings::Opener Opener() const
    {
        return [file = SettingsFile()] {
            return std::make_unique<QSettings>(file, QSettings::IniFormat);
        };
    }

    // A table file of two records.
    QString TableFile(const QString& name)
    {
        CTableDoc doc;
        doc.OnNewDocument();
        doc.InsertRecord();
        doc.InsertRecord();
        const QString path = m_pDir->filePath(name);
        Error error;
        doc.OnSaveDocument(ToFsPath(path), error);
        return path;
    }

private slots:
    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        m_pPrompts = std::make_unique<CTestPrompts>();
        m_pSession = std::make_unique<CInstrumentSession>();
        m_pSettings = std::make_unique<CAppSettings>(Opener());
    }

    void cleanup()
    {
        m_pSettings.reset();
        m_pSession.reset();
        m_pPrompts.reset();
        m_pDir.reset();
    }

    // Whichever way a table comes in, a window that cannot be made is said
    // once and the table is dropped, not kept without a window.
    void tableWithoutAWindowIsSaidAndDropped_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("canOpen");
        for (const bool canOpen : {true, false})
        {
            const char* mark = canOpen ? "shown" : "no window";
            QTest::addRow("new, %s", mark) << 0 << canOpen;
            QTest::addRow("file, %s", mark) << 1 << canOpen;
            QTest::addRow("adopted, %s", mark) << 2 << canOpen;
        }
    }
    void tableWithoutAWindowIsSaidAndDropped()
    {
        QFETCH(int, way);
        QFETCH(bool, canOpen);
        const QString file = TableFile(QStringLiteral("T.TXT"));
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        windows.m_bCanOpen = canOpen;
        CTableDoc* doc = nullptr;
        if (way == 0)
            doc = docs.OpenNewDocument();
        else if (way == 1)
            doc = docs.OpenDocumentFile(file);
        else
        {
            auto made = std::make_unique<CTableDoc>();
            made->OnNewDocument();
            doc = docs.AdoptDocument(std::move(made), u"P (импорт)", u"P.TXT");
        }
        QCOMPARE(windows.m_opened.size(), 1);
        QCOMPARE(doc != nullptr, canOpen);
        QCOMPARE(docs.Documents().size(), canOpen ? std::size_t(1) : std::size_t(0));
        QCOMPARE(m_pPrompts->m_messages.size(), canOpen ? std::size_t(0) : std::size_t(1));
        if (!canOpen)
            QCOMPARE(m_pPrompts->m_messages[0].text, AppString(IDS_CANNOT_CREATE_DOC));
        // Only a file that opened is remembered.
        QCOMPARE(docs.RecentFiles().GetSize(), way == 1 && canOpen ? 1 : 0);
    }

    void newTablesAreNumbered()
    {
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        docs.OpenNewDocument();
        docs.OpenNewDocument();
        QCOMPARE(windows.m_opened,
                 (QStringList{QStringLiteral("Таблица1"), QStringLiteral("Таблица2")}));
    }

    // A file already open gets its window, not a second table; the recent
    // list is in the settings at once, for the next run.
    void fileOpenTwiceIsOneTableAndIsRemembered()
    {
        const QString a = TableFile(QStringLiteral("A.TXT"));
        const QString b = TableFile(QStringLiteral("B.TXT"));
        {
            CShownTables shown(*m_pSession, *m_pSettings);
            auto& [docs, windows] = shown;
            CTableDoc* first = docs.OpenDocumentFile(a);
            QVERIFY(docs.OpenDocumentFile(b));
            QCOMPARE(docs.OpenDocumentFile(a), first);
            QCOMPARE(windows.m_active, first);
            QCOMPARE(docs.Documents().size(), std::size_t(2));
            QCOMPARE(windows.m_opened.size(), 2);
        }
        CDocManager next(*m_pSession, *m_pSettings);
        QCOMPARE(next.RecentFiles().Files(), (QStringList{b, a}));
    }

    // A recent file that is gone leaves the list, in the settings too.
    void goneRecentFileLeavesTheList()
    {
        const QString a = TableFile(QStringLiteral("A.TXT"));
        const QString gone = TableFile(QStringLiteral("GONE.TXT"));
        {
            CShownTables shown(*m_pSession, *m_pSettings);
            auto& [docs, windows] = shown;
            QVERIFY(docs.OpenDocumentFile(a));
            QVERIFY(docs.OpenDocumentFile(gone));
        }
        QVERIFY(QFile::remove(gone));
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        QVERIFY(!docs.OpenRecentFile(0));
        QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(1));
        QCOMPARE(docs.RecentFiles().Files(), QStringList{a});
        QCOMPARE(m_pSettings->RecentFiles(4), QStringList{a});
    }

    // Only the last window of a changed table asks; Отмена keeps it open,
    // Нет lets it go, and the table goes with its last window.
    void lastWindowOfAChangedTableAsks()
    {
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        CTableDoc* doc = docs.OpenNewDocument();
        QVERIFY(windows.Open(*doc)); // a second window on it
        doc->SetModifiedFlag(true);

        QVERIFY(windows.CloseOne(*doc));
        QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(0));
        QCOMPARE(windows.m_retitled.back(), QStringLiteral("Таблица1"));

        m_pPrompts->m_answers = {IDCANCEL};
        QVERIFY(!windows.CloseOne(*doc));
        QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(1));
        QCOMPARE(docs.Documents().size(), std::size_t(1));

        m_pPrompts->m_answers = {IDNO};
        QVERIFY(docs.CloseDocument(*doc));
        QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(2));
        QVERIFY(docs.Documents().empty());
    }

    // Before the end: one changed table is asked about on its own, as on its
    // close; several in one question with the list. What is chosen is saved,
    // the rest is not, and a cancel anywhere keeps the program open.
    void quittingAsksOnceForAllChangedTables_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<bool>>("kept");
        QTest::addColumn<bool>("fileDialogAnswered");
        QTest::addColumn<bool>("mayQuit");
        QTest::addColumn<QList<bool>>("saved");
        QTest::newRow("none changed") << 0 << -1 << QList<bool>{} << true << true << QList<bool>{};
        QTest::newRow("one: the table's own question")
            << 1 << int(IDYES) << QList<bool>{} << true << true << QList<bool>{true};
        QTest::newRow("several: save the chosen")
            << 3 << int(IDYES) << QList<bool>{true, false, true} << true << true
            << QList<bool>{true, false, true};
        QTest::newRow("several: save none")
            << 3 << int(IDNO) << QList<bool>{} << true << true << QList<bool>{false, false, false};
        QTest::newRow("several: cancel") << 3 << int(IDCANCEL) << QList<bool>{} << true << false
                                         << QList<bool>{false, false, false};
        QTest::newRow("several: a file dialog cancelled")
            << 2 << int(IDYES) << QList<bool>{} << false << false << QList<bool>{false, false};
    }
    void quittingAsksOnceForAllChangedTables()
    {
        QFETCH(int, changed);
        QFETCH(int, answer);
        QFETCH(QList<bool>, kept);
        QFETCH(bool, fileDialogAnswered);
        QFETCH(bool, mayQuit);
        QFETCH(QList<bool>, saved);
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        docs.OpenNewDocument(); // unchanged: never listed
        QStringList titles;
        for (int i = 0; i < changed; ++i)
        {
            CTableDoc* doc = docs.OpenNewDocument();
            doc->SetModifiedFlag(true);
            titles << ToQString(doc->GetTitle());
            if (fileDialogAnswered && (kept.isEmpty() || kept[i]))
                m_pPrompts->m_files.push_back({m_pDir->filePath(QStringLiteral("t%1.txt").arg(i))});
        }
        if (changed == 1)
            m_pPrompts->m_answers = {answer};
        else if (changed > 1)
            m_pPrompts->m_tablesToSave.push_back(
                {answer, std::vector<bool>(kept.begin(), kept.end())});

        QCOMPARE(docs.SaveAllModified(), mayQuit);
        if (changed > 1)
        {
            QCOMPARE(m_pPrompts->m_tablesAsked.size(), std::size_t(1));
            QCOMPARE(m_pPrompts->m_tablesAsked[0], titles);
            QVERIFY(m_pPrompts->m_messages.empty());
        }
        else
        {
            QVERIFY(m_pPrompts->m_tablesAsked.empty());
            QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(changed));
        }
        for (int i = 0; i < saved.size(); ++i)
            QCOMPARE(QFile::exists(m_pDir->filePath(QStringLiteral("t%1.txt").arg(i))), saved[i]);
    }

    // Two tables on one file: the one saved last would silently replace the
    // other, so a save onto a file another table has open is refused.
    void saveAsOntoAnOpenTableIsRefused()
    {
        const QString a = TableFile(QStringLiteral("A.TXT"));
        CShownTables shown(*m_pSession, *m_pSettings);
        auto& [docs, windows] = shown;
        QVERIFY(docs.OpenDocumentFile(a));
        CTableDoc* fresh = docs.OpenNewDocument();
        m_pPrompts->m_files = {{a}};
        QVERIFY(!docs.SaveDocument(*fresh, true));
        QCOMPARE(m_pPrompts->m_messages.size(), std::size_t(1));

        const QString b = m_pDir->filePath(QStringLiteral("B.TXT"));
        m_pPrompts->m_files = {{b}};
        QVERIFY(docs.SaveDocument(*fresh, true));
        QVERIFY(QFile::exists(b));
        QCOMPARE(windows.m_retitled.back(), QStringLiteral("B.TXT"));
        QCOMPARE(docs.RecentFiles().Files().front(), b);
    }

    // Save As starts in the table's own folder; a table without a file of its
    // own starts where a table was last saved, or else last opened, and a
    // bare name gets .txt. The dialog shows both kinds of table.
    void saveAsStartsInTheFolderOfTheTable()
    {
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("opened")));
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("saved")));
        const QString opened = m_pDir->filePath(QStringLiteral("opened"));
        const QString saved = m_pDir->filePath(QStringLiteral("saved"));
        const QString a = TableFile(QStringLiteral("opened/A.DAT"));
        CShownTables shown(*m_pSession, *m_pSettings);
        CDocManager& docs = shown.docs;
        const auto offered = [&](CTableDoc& doc) {
            // Cancelled: only what was offered counts.
            const std::size_t before = m_pPrompts->m_fileDialogs.size();
            if (docs.SaveDocument(doc, true))
                return QStringList{QStringLiteral("saved")};
            if (m_pPrompts->m_fileDialogs.size() != before + 1)
                return QStringList{QStringLiteral("no dialog")};
            return m_pPrompts->m_fileDialogs.back().initial;
        };

        // Nothing opened or saved yet: the name alone.
        CTableDoc* first = docs.OpenNewDocument();
        QCOMPARE(offered(*first), QStringList{QStringLiteral("Таблица1.txt")});
        const CTestPrompts::FileDialog& dialog = m_pPrompts->m_fileDialogs.back();
        QVERIFY(!dialog.open);
        QCOMPARE(DialogFilters(dialog.filter),
                 (QStringList{QStringLiteral("Таблицы данных (*.txt *.dat)"),
                              QStringLiteral("Все файлы (*)")}));

        CTableDoc* table = docs.OpenDocumentFile(a);
        QVERIFY(table);
        QCOMPARE(offered(*first), QStringList{opened + QStringLiteral("/Таблица1.txt")});

        // Saved elsewhere: that folder comes first, for every table but
        // one that has a file of its own.
        m_pPrompts->m_files = {{saved + QStringLiteral("/B")}};
        QVERIFY(docs.SaveDocument(*first, true));
        QVERIFY(QFile::exists(saved + QStringLiteral("/B.txt")));
        CTableDoc* second = docs.OpenNewDocument();
        QCOMPARE(offered(*second), QStringList{saved + QStringLiteral("/Таблица2.txt")});
        QCOMPARE(offered(*table), QStringList{a});
        QCOMPARE(offered(*first), QStringList{saved + QStringLiteral("/B.txt")});

        // A plain save of the opened table is the last save now.
        table->SetModifiedFlag(true);
        QVERIFY(docs.SaveDocument(*table, false));
        QCOMPARE(offered(*second), QStringList{opened + QStringLiteral("/Таблица2.txt")});
    }

    // Every key of the program's own settings comes back as written; what
    // this version cannot read gives the default.
    void settingsComeBackAsWritten()
    {
        m_pSettings->SetBarState(QByteArray("\x00\x01state", 7));
        m_pSettings->SetMainWindowGeometry(QByteArray("\x01\xd9geometry", 10));
        m_pSettings->SetRecentFiles({QStringLiteral("/a/Б.TXT"), QStringLiteral("/c/d.txt")});
        PointsChoice out;
        out.path = QStringLiteral("/home/u/точки.dxf");
        out.format = PointFormat::Dxf;
        out.crs = QStringLiteral("EPSG:28407");
        out.axesAsStored = true;
        out.separator = ';';
        out.textHeight = 2.5;
        out.heightLabels = false;
        m_pSettings->SetLastPoints(CPointsDlg::Mode::Export, out);
        PointsChoice in;
        in.path = QStringLiteral("/home/u/design.csv");
        in.crs = QStringLiteral("EPSG:32637");
        in.sourceCrs = QStringLiteral("EPSG:4326");
        in.encoding = QStringLiteral("cp1251");
        in.layer = QStringLiteral("points");
        in.columns = QStringLiteral("name,x,y,h");
        m_pSettings->SetLastPoints(CPointsDlg::Mode::Import, in);

        const CAppSettings read(Opener());
        QCOMPARE(read.BarState(), QByteArray("\x00\x01state", 7));
        QCOMPARE(read.MainWindowGeometry(), QByteArray("\x01\xd9geometry", 10));
        QCOMPARE(read.RecentFiles(4),
                 (QStringList{QStringLiteral("/a/Б.TXT"), QStringLiteral("/c/d.txt")}));
        QCOMPARE(read.RecentFiles(1), QStringList{QStringLiteral("/a/Б.TXT")});
        const PointsChoice gotOut = read.LastPoints(CPointsDlg::Mode::Export);
        QCOMPARE(gotOut.path, out.path);
        QVERIFY(gotOut.format == PointFormat::Dxf);
        QCOMPARE(gotOut.crs, out.crs);
        QCOMPARE(gotOut.axesAsStored, true);
        QCOMPARE(gotOut.separator, ';');
        QCOMPARE(gotOut.textHeight, 2.5);
        QCOMPARE(gotOut.heightLabels, false);
        const PointsChoice gotIn = read.LastPoints(CPointsDlg::Mode::Import);
        QCOMPARE(gotIn.path, in.path);
        QCOMPARE(gotIn.crs, in.crs);
        QCOMPARE(gotIn.sourceCrs, in.sourceCrs);
        QCOMPARE(gotIn.encoding, in.encoding);
        QCOMPARE(gotIn.layer, in.layer);
        QCOMPARE(gotIn.columns, in.columns);

        {
            QSettings raw(SettingsFile(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("Points Export/Format"), QStringLiteral("dwg"));
            raw.setValue(QStringLiteral("Points Export/TextHeight"), QStringLiteral("-3"));
            raw.setValue(QStringLiteral("Points Export/Separator"), QStringLiteral(";;"));
        }
        const PointsChoice odd = CAppSettings(Opener()).LastPoints(CPointsDlg::Mode::Export);
        QVERIFY(odd.format == PointsChoice().format);
        QCOMPARE(odd.textHeight, PointsChoice().textHeight);
        QCOMPARE(odd.separator, PointsChoice().separator);
    }
};

int main(int argc, char** argv)
{
    marvex::test::IsolateEnvironment();
    QApplication app(argc, argv);
    CDocManagerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DocManagerTest.moc"
