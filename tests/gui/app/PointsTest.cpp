// Export and import of points in the desktop program: the menu commands with
// the prompts answering, the dialog's own rules, and the task that runs the
// work beside the windows.
#include "AppTestSupport.h"

#include "QtProfile.h"
#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/MarvexApp.h"
#include "app/PointCommands.h"
#include "app/Resource.h"
#include "exchange/Exchange.h"
#include "table/TableDoc.h"
#include "text/QtText.h"
#include "ui/PointsDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace marvex;
using namespace marvex::test;

namespace
{

// Builds the path of a sample file under the samples directory given at build time. The name is
// read as Latin-1, so only plain ASCII names come through unchanged.
QString Sample(const char* name)
{
    return QStringLiteral(MARVEX_SAMPLES_DIR "/") + QString::fromLatin1(name);
}

// Turns a Qt path into a filesystem path through UTF-16, so that non-Latin characters in the
// temporary directory survive. The export check uses it to hand the written file to
// ImportPointsFile.
std::filesystem::path Local(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Gives the document of the active MDI window, or null when no window is active or the active one
// is not a CChildFrame. This lets QTRY_VERIFY poll until an import's new table window becomes
// current.
CTableDoc* ActiveDoc(CMainFrame& frame)
{
    auto* child = qobject_cast<CChildFrame*>(frame.MdiArea()->currentSubWindow());
    return child ? &child->GetDocument() : nullptr;
}

} // namespace

// Each slot runs between init and cleanup against a freshly started program. No real dialog or
// message box appears: every prompt is answered from the queues in m_prompts.
class CPointsTest : public QObject
{
    Q_OBJECT

private:
    // Registered as the prompt layer in init. The commands take queued answers in order from
    // m_points, m_files and m_answers. They record what they showed or offered in m_messages,
    // m_pointsOffered and m_fileDialogs, which the checks read by index.
    CTestPrompts m_prompts;
    // A new temporary directory for each case, so files written by one case can never satisfy
    // another's checks.
    std::unique_ptr<QTemporaryDir> m_pDir;

private slots:
    void init()
    {
        // Cleared before it is registered, so answers queued or messages recorded by the previous
        // case do not carry over.
        m_prompts = {};
        SetPromptLayer(&m_prompts);
        m_pDir = std::make_unique<QTemporaryDir>();
        // Each case starts as a first run: the last choices are kept between runs.
        QFile::remove(ProgramSettingsPath());
    }

    void cleanup()
    {
        // The program is closed before the directory goes, so the tables opened from it are closed
        // first.
        CloseApp();
        m_pDir.reset();
    }

    // The table's points go out in the format chosen, offered beside the
    // table under its name, and what was left out is said.
    void exportWritesTheChosenFormat()
    {
        // The samples are copied rather than opened in place. The export then offers and writes
        // its files beside the copies, and the samples themselves are never modified.
        QVERIFY(QFile::copy(Sample("mem/STATION1.DAT"), m_pDir->filePath("STATION1.DAT")));
        QVERIFY(QFile::copy(Sample("mem/POINTS.TXT"), m_pDir->filePath("POINTS.TXT")));
        CMainFrame* frame = StartApp({m_pDir->filePath("POINTS.TXT")});
        QVERIFY(frame);
        const QString out = m_pDir->filePath("points.gpkg");
        // This answer declines any dialog that is not an export, so an unexpected prompt cancels
        // the command instead of being answered with export settings.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode mode, PointsChoice& choice) {
            if (mode != CPointsDlg::Mode::Export)
                return false;
            choice.path = out;
            choice.format = PointFormat::GeoPackage;
            choice.crs = QStringLiteral("EPSG:32637");
            return true;
        });
        // The dialog is answered while the command runs, so the offered choice is recorded at
        // once. The writing itself goes on in a task, which is why the message below is awaited
        // with QTRY.
        frame->Action(ID_FILE_EXPORT)->trigger();
        QCOMPARE(m_prompts.m_pointsOffered.size(), std::size_t(1));
        // On a first run, with the settings removed in init, the offered path is the table's name
        // with a .csv extension, placed in the table's own folder.
        QCOMPARE(m_prompts.m_pointsOffered[0].path, m_pDir->filePath("POINTS.csv"));
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text,
                 QStringLiteral("В файл %1 записано точек: 24.").arg(out));

        // The written file is read back through the exchange library directly, so the count and
        // the first point are checked apart from the program's windows.
        ImportResult result;
        PointsError error;
        QVERIFY2(ImportPointsFile(Local(out), {}, result, error), OneLine(error).c_str());
        QCOMPARE(result.points.size(), std::size_t(24));
        QCOMPARE(QString::fromStdString(result.points[0].name), QStringLiteral("Т1"));
        QCOMPARE(result.points[0].x, 5301859);
        QCOMPARE(result.points[0].y, 8072136);

        // The second export offers the format and system chosen last; a
        // table of measurements says that it holds no points.
        QVERIFY(theApp().GetDocManager().OpenDocumentFile(m_pDir->filePath("STATION1.DAT")));
        // This answer does not look at the mode. The offered values are recorded before it runs,
        // so m_pointsOffered[1] still shows what the program proposed for the second table.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.path = m_pDir->filePath("station.xml");
            choice.format = PointFormat::LandXml;
            return true;
        });
        frame->Action(ID_FILE_EXPORT)->trigger();
        // The new table's name is combined with the extension of the format chosen last, and the
        // system chosen last is offered again.
        QCOMPARE(m_prompts.m_pointsOffered[1].path, m_pDir->filePath("STATION1.gpkg"));
        QCOMPARE(m_prompts.m_pointsOffered[1].crs, QStringLiteral("EPSG:32637"));
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(2));
        // The station sample holds only measurements. The export stops with an error icon, and no
        // file is created for it.
        QVERIFY2(m_prompts.m_messages[1].text.contains(u"нет записей координат"),
                 qPrintable(m_prompts.m_messages[1].text));
        QVERIFY(m_prompts.m_messages[1].style & MB_ICONERROR);
        QVERIFY(!QFile::exists(m_pDir->filePath("station.xml")));

        // An existing file is replaced only when the user says so.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            // The first export already wrote this path, so this time the program has to ask before
            // replacing it.
            choice.path = out;
            choice.format = PointFormat::GeoPackage;
            return true;
        });
        // Answers the replace question with No. The count is then exactly three with no wait: the
        // question comes before any task starts, and refusing it ends the command with nothing
        // left running.
        m_prompts.m_answers = {IDNO};
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_FILE_EXPORT)->isEnabled());
        frame->Action(ID_FILE_EXPORT)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(3));
        QVERIFY(m_prompts.m_messages[2].text.contains(u"Заменить"));
        QVERIFY(!PointsTaskRunning(frame));
    }

    // Design points become a new table window; the rows left out and the
    // names that became one are told, and the first save offers an
    // instrument name.
    void importOpensANewTable()
    {
        QFile csv(m_pDir->filePath("design.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("name;x;y;h\n"
                  "OUTLET-01;500,5;600,25;10\n"
                  "OUTLET-02;501;601;11\n"
                  "BAD;here;601;11\n"
                  "K3;502;602;\n");
        csv.close();
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        // Declines anything but an import, so only the import command can use this answer.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode mode, PointsChoice& choice) {
            if (mode != CPointsDlg::Mode::Import)
                return false;
            choice.path = csv.fileName();
            return true;
        });
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const CTestPrompts::Message& told = m_prompts.m_messages[0];
        QVERIFY2(told.text.contains(QStringLiteral("взято точек: 3")), qPrintable(told.text));
        QVERIFY2(told.text.contains(QStringLiteral("Не вошло: 1")), qPrintable(told.text));
        // The details name the rejected line with its unreadable value, and they name the two
        // OUTLET points together.
        QVERIFY2(told.details.contains(QStringLiteral("Строка 4: x «here» не число")),
                 qPrintable(told.details));
        QVERIFY2(told.details.contains(QStringLiteral("«OUTLET-01» и «OUTLET-02»")),
                 qPrintable(told.details));

        CTableDoc* doc = ActiveDoc(*frame);
        QVERIFY(doc);
        // The title is the file's stem with the import suffix. The table counts as modified
        // because it has never been saved.
        QCOMPARE(ToQString(doc->GetTitle()), QStringLiteral("design (импорт)"));
        QCOMPARE(doc->GetRecordCount(), 3u);
        QVERIFY(doc->IsModified());
        // GetField reads from the record made current by SelectRecord. The coordinates come back
        // as thousandths: 500,5 in the file gives 500500, and 600,25 gives 600250.
        doc->SelectRecord(0);
        std::int32_t x = 0, y = 0;
        doc->GetField(FIELD_X, &x, sizeof x);
        doc->GetField(FIELD_Y, &y, sizeof y);
        // Columns named x and y are the table's X and Y.
        QCOMPARE(x, 500500);
        QCOMPARE(y, 600250);

        const QString saved = m_pDir->filePath("DESIGN.TXT");
        // The imported table has no file yet, so saving asks for one. The name offered first is
        // the stem in capitals with a TXT extension.
        m_prompts.m_files = {{saved}};
        frame->Action(ID_FILE_SAVE)->trigger();
        QCOMPARE(m_prompts.m_fileDialogs.back().initial, QStringList{QStringLiteral("DESIGN.TXT")});
        QVERIFY(QFile::exists(saved));
        QVERIFY(!doc->IsModified());
        SaveShot(frame, QStringLiteral("app-points-imported"));
    }

    // A CSV whose layout the program does not guess is read with the columns
    // the user names.
    void importTakesTheColumnsNamed()
    {
        QFile csv(m_pDir->filePath("plain.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // A single line with no header leaves the program unable to tell which column is which.
        // The first import therefore fails, and its message points to the columns field.
        csv.write("500.1,6000.2,10,BM1\n");
        csv.close();
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.path = csv.fileName();
            return true;
        });
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QVERIFY2(m_prompts.m_messages[0].text.contains(u"«Столбцы»"),
                 qPrintable(m_prompts.m_messages[0].text));

        QString offered;
        // The second answer records the path it was offered and names the four columns in file
        // order. 500.1 in the x column then becomes 500100.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            offered = choice.path;
            choice.columns = QStringLiteral("x,y,h,name");
            return true;
        });
        frame->UpdateCommandUI();
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_VERIFY(ActiveDoc(*frame) &&
                    ToQString(ActiveDoc(*frame)->GetTitle()) == QStringLiteral("plain (импорт)"));
        CTableDoc* doc = ActiveDoc(*frame);
        doc->SelectRecord(0);
        // The buffer starts zeroed, so the name read into it stays terminated for fromUtf16.
        char16_t name[16] = {};
        doc->GetField(FIELD_NAME, name, 16);
        QCOMPARE(QString::fromUtf16(name), QStringLiteral("BM1"));
        std::int32_t x = 0;
        doc->GetField(FIELD_X, &x, sizeof x);
        QCOMPARE(x, 500100);
        QCOMPARE(offered, csv.fileName()); // the file chosen last is offered again
    }

    void importOfNothingSaysWhy()
    {
        QFile empty(m_pDir->filePath("empty.csv"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        // The number of windows before the import. An empty file must leave this number unchanged,
        // with no new table opened.
        const int windows = int(frame->MdiArea()->subWindowList().size());
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.path = empty.fileName();
            return true;
        });
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QVERIFY(m_prompts.m_messages[0].text.contains(QStringLiteral("empty.csv: файл пуст")));
        QCOMPARE(int(frame->MdiArea()->subWindowList().size()), windows);
    }

    // What an import chose is offered again after the program was closed
    // and started again.
    void lastImportIsOfferedInTheNextRun()
    {
        // The file does not exist, so the import fails. The choices made in the dialog are still
        // kept for the next run, and only init removes them.
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.path = m_pDir->filePath(QStringLiteral("missing.csv"));
            choice.crs = QStringLiteral("EPSG:32637");
            choice.encoding = QStringLiteral("cp1251");
            return true;
        });
        frame->Action(ID_FILE_IMPORT)->trigger();
        // Waits for the import's task to end before the program closes.
        QTRY_VERIFY(!PointsTaskRunning(frame));
        CloseApp();

        frame = StartApp();
        QVERIFY(frame);
        // Cleared so that index 0 is the second run's dialog. No answer is queued for it, since
        // only what it offered is checked.
        m_prompts.m_pointsOffered.clear();
        frame->UpdateCommandUI();
        frame->Action(ID_FILE_IMPORT)->trigger();
        QCOMPARE(m_prompts.m_pointsOffered.size(), std::size_t(1));
        const PointsChoice& offered = m_prompts.m_pointsOffered[0];
        QCOMPARE(offered.path, m_pDir->filePath(QStringLiteral("missing.csv")));
        QCOMPARE(offered.crs, QStringLiteral("EPSG:32637"));
        QCOMPARE(offered.encoding, QStringLiteral("cp1251"));
    }

    // A file that keeps no coordinate system is reprojected only from the
    // system the user names for it; the box names the field to fill.
    void importReprojectsFromTheFilesSystem()
    {
        QFile csv(m_pDir->filePath("utm37.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The file keeps no coordinate system. A request to reproject into another system
        // therefore fails until the user names the file's own system.
        csv.write("name,easting,northing\nK1,500000,1000000\n");
        csv.close();
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.path = csv.fileName();
            choice.crs = QStringLiteral("EPSG:32638");
            return true;
        });
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_COMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QVERIFY2(m_prompts.m_messages[0].text.contains(u"«Система файла»"),
                 qPrintable(m_prompts.m_messages[0].text));

        // Only the file's system is set here. The path and the target system come from the offered
        // choice, which repeats the previous import.
        m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& choice) {
            choice.sourceCrs = QStringLiteral("EPSG:32637");
            return true;
        });
        frame->UpdateCommandUI();
        frame->Action(ID_FILE_IMPORT)->trigger();
        QTRY_VERIFY(ActiveDoc(*frame) &&
                    ToQString(ActiveDoc(*frame)->GetTitle()) == QStringLiteral("utm37 (импорт)"));
        CTableDoc* doc = ActiveDoc(*frame);
        doc->SelectRecord(0);
        std::int32_t x = 0, y = 0;
        doc->GetField(FIELD_X, &x, sizeof x);
        doc->GetField(FIELD_Y, &y, sizeof y);
        // In the next zone east the point lies 6 degrees west of the central
        // meridian (cs2cs: easting -160555.613, northing 1005453.241).
        QCOMPARE(y, -160555613);
        QCOMPARE(x, 1005453241);
    }

    // The dialog's import and DXF fields reach the choice.
    // A failure that sends the user to an input names the dialog's field,
    // where the command line names its option (cli_exchange_tests has the
    // same cases); no box of the desktop names an option.
    void failuresNameTheFieldToSet()
    {
        QVERIFY(QFile::copy(Sample("mem/POINTS.TXT"), m_pDir->filePath("POINTS.TXT")));
        // Writes the given bytes to a file in the temporary directory and returns that file's full
        // path.
        auto write = [&](const char* name, const QByteArray& bytes) {
            QFile file(m_pDir->filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            return file.fileName();
        };
        const QString utm = write("utm37.csv", "name,easting,northing\nK1,500000,1000000\n");
        const QString words = write("words.csv", "no points here\n");
        QByteArray utf16; // UTF-16LE without a byte order mark
        // Putting a zero byte after each ASCII byte gives little-endian UTF-16. Without a byte
        // order mark, the program cannot detect the encoding unless it is named.
        for (const char c : QByteArrayView("N,1,2\n"))
            utf16 += QByteArray::fromRawData(&c, 1) + QByteArray(1, '\0');
        const QString wide = write("wide.csv", utf16);
        struct Case
        {
            const char* what;
            CPointsDlg::Mode mode;
            PointsChoice choice;
            const char* said;
            // Set when the details must begin with "GDAL: ", and clear when they must not.
            bool gdalSaid = false; // GDAL's words are in the details
        };
        // Every case gets GeoJSON as its format. That format needs the table's system on export,
        // and import cases do not use it.
        auto choice = [](QString path, QString crs, QString sourceCrs = {}, QString encoding = {},
                         QString columns = {}) {
            PointsChoice c;
            c.path = path;
            c.crs = crs;
            c.sourceCrs = sourceCrs;
            c.encoding = encoding;
            c.columns = columns;
            c.format = PointFormat::GeoJson;
            return c;
        };
        // Each case expects one new message whose text or details contain the fragment in said.
        // The last case succeeds, and its message reports the encoding that was taken.
        const Case cases[] = {
            {"a reprojection of a file that keeps no CRS", CPointsDlg::Mode::Import,
             choice(utm, QStringLiteral("EPSG:32638")),
             "укажите систему, в которой они записаны (поле «Система файла»)"},
            {"a source CRS that is none", CPointsDlg::Mode::Import,
             choice(utm, QStringLiteral("EPSG:32638"), QStringLiteral("nonsense")),
             "система координат «nonsense» (поле «Система файла») неизвестна"},
            {"a CRS that is none", CPointsDlg::Mode::Import,
             choice(utm, QStringLiteral("nonsense"), QStringLiteral("EPSG:32637")),
             "система координат «nonsense» (поле «Пересчитать в систему») неизвестна"},
            {"a CRS code PROJ does not know", CPointsDlg::Mode::Export,
             choice(m_pDir->filePath("p.geojson"), QStringLiteral("EPSG:999999")),
             "«EPSG:999999» (поле «Система координат таблицы») неизвестна", true},
            {"UTF-16 without a mark", CPointsDlg::Mode::Import, choice(wide, {}),
             "укажите кодировку utf-16 (поле «Кодировка CSV»)"},
            {"an unknown encoding", CPointsDlg::Mode::Import,
             choice(utm, {}, {}, QStringLiteral("koi8-r")),
             "неизвестная кодировка «koi8-r» (поле «Кодировка CSV»)"},
            {"columns not told", CPointsDlg::Mode::Import, choice(words, {}),
             "назовите столбцы (поле «Столбцы»)"},
            {"GeoJSON without a CRS", CPointsDlg::Mode::Export,
             choice(m_pDir->filePath("p.geojson"), {}),
             "(поле «Система координат таблицы», например EPSG:32637)"},
            // Read, with notes on what was taken and a word on degrees.
            {"the encoding and columns named", CPointsDlg::Mode::Import,
             choice(wide, {}, {}, QStringLiteral("utf-16"), QStringLiteral("name,x,y")),
             "кодировка: UTF-16LE (поле «Кодировка CSV»)"},
        };
        // A table is open so that the export cases have points to write.
        CMainFrame* frame = StartApp({m_pDir->filePath("POINTS.TXT")});
        QVERIFY(frame);
        for (const Case& c : cases)
        {
            const std::size_t before = m_prompts.m_messages.size();
            // Captures the loop's case by reference. This holds because the answer is used during
            // trigger, inside the same pass of the loop.
            m_prompts.m_points.push_back([&](CPointsDlg::Mode, PointsChoice& chosen) {
                chosen = c.choice;
                return true;
            });
            frame->UpdateCommandUI();
            // The case's mode decides which menu command runs.
            frame->Action(c.mode == CPointsDlg::Mode::Import ? ID_FILE_IMPORT : ID_FILE_EXPORT)
                ->trigger();
            QTRY_COMPARE(m_prompts.m_messages.size(), before + 1);
            const CTestPrompts::Message& shown = m_prompts.m_messages.back();
            const QString all = shown.text + u'\n' + shown.details;
            QVERIFY2(all.contains(QString::fromUtf8(c.said)),
                     qPrintable(QString::fromUtf8(c.what) + u'\n' + all));
            // Desktop messages must name dialog fields, never command-line options, so no "--" may
            // appear in them.
            QVERIFY2(!all.contains(u"--"), qPrintable(QString::fromUtf8(c.what) + u'\n' + all));
            // The box says it in Russian; GDAL's English waits in the details.
            QVERIFY2(!shown.text.contains(u"GDAL"), qPrintable(shown.text));
            QCOMPARE(shown.details.startsWith(u"GDAL: "), c.gdalSaid);
            // Each case ends with no task running, so the next command starts from a quiet
            // program.
            QTRY_VERIFY(!PointsTaskRunning(frame));
        }
    }

    void dialogFieldsReachTheChoice()
    {
        // The dialog is built directly with an empty choice. Its fields are found by object name,
        // and Choice() reads their current state.
        CPointsDlg import(CPointsDlg::Mode::Import, PointsChoice{});
        auto* source = import.findChild<QLineEdit*>(QStringLiteral("sourceCrs"));
        auto* encoding = import.findChild<QComboBox*>(QStringLiteral("encoding"));
        QVERIFY(source && encoding);
        QCOMPARE(import.Choice().encoding, QString());
        source->setText(QStringLiteral(" EPSG:32637 "));
        encoding->setCurrentIndex(encoding->findData(QStringLiteral("cp866")));
        // Surrounding spaces are trimmed from the source system. The encoding comes from the combo
        // item's data, not its shown text.
        QCOMPARE(import.Choice().sourceCrs, QStringLiteral("EPSG:32637"));
        QCOMPARE(import.Choice().encoding, QStringLiteral("cp866"));
        import.resize(import.sizeHint());
        SaveShot(&import, QStringLiteral("ui-points-import"));

        PointsChoice initial;
        initial.path = QStringLiteral("points.csv");
        CPointsDlg dialog(CPointsDlg::Mode::Export, initial);
        auto* format = dialog.findChild<QComboBox*>(QStringLiteral("format"));
        auto* height = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("textHeight"));
        auto* labels = dialog.findChild<QCheckBox*>(QStringLiteral("heightLabels"));
        QVERIFY(format && height && labels);
        // The text height and height labels are disabled until DXF, at index 1, is chosen.
        QVERIFY(!height->isEnabled() && !labels->isEnabled());
        format->setCurrentIndex(1); // DXF
        QVERIFY(height->isEnabled() && labels->isEnabled());
        height->setValue(1.25);
        labels->setChecked(false);
        QCOMPARE(dialog.Choice().textHeight, 1.25);
        QVERIFY(!dialog.Choice().heightLabels);
    }

    // The dialog keeps to what each format needs.
    void dialogFollowsTheFormat()
    {
        PointsChoice initial;
        initial.path = QStringLiteral("/tmp/points.csv");
        CPointsDlg dialog(CPointsDlg::Mode::Export, initial);
        auto* format = dialog.findChild<QComboBox*>(QStringLiteral("format"));
        auto* crs = dialog.findChild<QLineEdit*>(QStringLiteral("crs"));
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("path"));
        auto* separator = dialog.findChild<QComboBox*>(QStringLiteral("separator"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(format && crs && path && separator && buttons);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        QVERIFY(separator->isEnabled());
        QVERIFY2(!crs->isEnabled(), "CSV keeps no coordinate system");

        format->setCurrentIndex(4); // GeoJSON
        // A change of format also changes the path's extension, from .csv to .geojson here.
        QCOMPARE(path->text(), QStringLiteral("/tmp/points.geojson"));
        QVERIFY(!separator->isEnabled());
        // OK stays disabled until the coordinate system field has text. Once the path is cleared,
        // OK is disabled again.
        QVERIFY2(!ok->isEnabled(), "GeoJSON needs the table's coordinate system");
        QVERIFY(crs->isEnabled());
        crs->setText(QStringLiteral("EPSG:32637"));
        QVERIFY(ok->isEnabled());
        dialog.findChild<QCheckBox*>(QStringLiteral("axes"))->setChecked(true);
        const PointsChoice choice = dialog.Choice();
        QCOMPARE(choice.format, PointFormat::GeoJson);
        QCOMPARE(choice.crs, QStringLiteral("EPSG:32637"));
        QVERIFY(choice.axesAsStored);
        dialog.resize(dialog.sizeHint());
        SaveShot(&dialog, QStringLiteral("ui-points-export"));
        path->clear();
        QVERIFY(!ok->isEnabled());
    }

    // A CRS that cannot be used keeps the export dialog open with the reason
    // under the field, GDAL's words as its tooltip; editing it takes the
    // reason away, and a usable one lets the export go.
    void exportDialogKeepsABadCrs()
    {
        PointsChoice initial;
        initial.path = m_pDir->filePath("points.gpkg");
        initial.format = PointFormat::GeoPackage;
        CPointsDlg dialog(CPointsDlg::Mode::Export, initial);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* crs = dialog.findChild<QLineEdit*>(QStringLiteral("crs"));
        auto* error = dialog.findChild<QLabel*>(QStringLiteral("crsError"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(crs && error && ok);
        QVERIFY(error->isHidden());

        struct Case
        {
            const char* text;
            const char* said;
            bool gdalSaid;
        };
        // An unrecognized code carries GDAL's words in the tooltip. A system in degrees is refused
        // by the dialog's own check and has no GDAL text.
        const Case cases[] = {
            {"EPSG:999999", "Система координат не распознана: нужен код EPSG:NNNN", true},
            {"EPSG:4326", "«WGS 84» - система в градусах", false},
        };
        for (const Case& c : cases)
        {
            // Editing the field hides any reason shown before, so each case starts with the label
            // hidden.
            crs->setText(QString::fromLatin1(c.text));
            QVERIFY(error->isHidden());
            ok->click();
            QVERIFY2(dialog.isVisible(), c.text);
            // OK does not close the dialog, and the result stays Rejected. Focus returns to the
            // field with all of its text selected, ready to be typed over.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY2(error->isVisible(), c.text);
            QVERIFY2(error->text().startsWith(QString::fromUtf8(c.said)),
                     qPrintable(error->text()));
            QCOMPARE(error->toolTip().contains(u"GDAL: "), c.gdalSaid);
            QCOMPARE(crs->toolTip(), error->toolTip());
            QCOMPARE(dialog.focusWidget(), crs);
            QCOMPARE(crs->selectedText(), crs->text());
        }
        dialog.resize(dialog.sizeHint());
        SaveShot(&dialog, QStringLiteral("ui-points-export-bad-crs"));

        // The spaces are trimmed, the tooltip is cleared by the edit, and the dialog is accepted.
        crs->setText(QStringLiteral(" EPSG:32637 "));
        QVERIFY(error->isHidden());
        QVERIFY(crs->toolTip().isEmpty());
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.Choice().crs, QStringLiteral("EPSG:32637"));

        // Empty is allowed where the format keeps no CRS of its own, and a
        // field the format does not use is not looked at.
        CPointsDlg none(CPointsDlg::Mode::Export, initial);
        // GeoPackage with an empty system is accepted.
        none.show();
        none.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(none.result(), int(QDialog::Accepted));
        initial.path = m_pDir->filePath("points.csv");
        initial.format = PointFormat::Csv;
        // CSV does not use the system field, so text left in it is neither checked nor able to
        // block OK.
        initial.crs = QStringLiteral("leftover");
        CPointsDlg csv(CPointsDlg::Mode::Export, initial);
        csv.show();
        csv.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(csv.result(), int(QDialog::Accepted));
    }

    // The import dialog checks both its systems the same way: the file's
    // may be in degrees, the one the points become may not.
    void importDialogKeepsABadCrs()
    {
        PointsChoice initial;
        initial.path = m_pDir->filePath("in.csv");
        CPointsDlg dialog(CPointsDlg::Mode::Import, initial);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* source = dialog.findChild<QLineEdit*>(QStringLiteral("sourceCrs"));
        auto* sourceError = dialog.findChild<QLabel*>(QStringLiteral("sourceCrsError"));
        auto* crs = dialog.findChild<QLineEdit*>(QStringLiteral("crs"));
        auto* crsError = dialog.findChild<QLabel*>(QStringLiteral("crsError"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(source && sourceError && crs && crsError && ok);

        // Both fields are wrong in different ways. Both reasons are shown at once, and focus goes
        // to the source field, which comes first.
        source->setText(QStringLiteral("+proj=nonsense"));
        crs->setText(QStringLiteral("EPSG:4326"));
        ok->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(sourceError->isVisible() && crsError->isVisible());
        QVERIFY2(sourceError->text().contains(u"не распознана"), qPrintable(sourceError->text()));
        QVERIFY2(crsError->text().contains(u"в градусах"), qPrintable(crsError->text()));
        QCOMPARE(dialog.focusWidget(), source); // the first wrong field
        dialog.resize(dialog.sizeHint());
        SaveShot(&dialog, QStringLiteral("ui-points-import-bad-crs"));

        // EPSG:4326 is accepted as the file's system. Editing the source hides only that field's
        // reason, and the target's reason stays until its own field is edited.
        source->setText(QStringLiteral("EPSG:4326"));
        QVERIFY(sourceError->isHidden());
        QVERIFY(crsError->isVisible());
        crs->setText(QStringLiteral("EPSG:32637"));
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Choice().sourceCrs, QStringLiteral("EPSG:4326"));
    }

    // Long work shows its progress and stops on Cancel; a window closed
    // under it stops it and hears nothing more of it.
    void taskShowsProgressAndStops()
    {
        QWidget owner;
        owner.show();
        std::atomic<int> calls{0};
        bool ended = false;
        bool wasCancelled = false;
        // The work runs until a progress call returns false, reporting i % 1000 out of 1000. For
        // example, call 1500 reports 500 of 1000.
        auto work = [&calls](const PointsProgress& progress) {
            for (std::size_t i = 0;; ++i)
            {
                ++calls;
                if (!progress(i % 1000, 1000))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // The task starts running when it is constructed, which the next check confirms. The
        // callback receives true when the task ended by Cancel.
        new CPointsTask(&owner, QStringLiteral("Экспорт точек"), work, [&](bool cancelled) {
            ended = true;
            wasCancelled = cancelled;
        });
        QVERIFY(PointsTaskRunning(&owner));
        QProgressDialog* progress = nullptr;
        // The progress dialog is a child of the owner and may appear after a short delay, hence
        // QTRY. A value above zero shows that the work's reports reach it.
        QTRY_VERIFY((progress = owner.findChild<QProgressDialog*>()) && progress->isVisible());
        QTRY_VERIFY(progress->value() > 0);
        SaveShot(progress, QStringLiteral("app-points-progress"));
        progress->findChild<QPushButton*>()->click();
        QTRY_VERIFY(ended);
        QVERIFY(wasCancelled);
        QVERIFY(!PointsTaskRunning(&owner));

        auto closing = std::make_unique<QWidget>();
        ended = false;
        calls = 0;
        new CPointsTask(closing.get(), QStringLiteral("Импорт точек"), work,
                        [&](bool) { ended = true; });
        // More than ten calls prove the work is running before its window is destroyed.
        QTRY_VERIFY(calls > 10);
        closing.reset();
        // Delivers any queued end notice. The callback still must not run, since its window is
        // gone.
        QCoreApplication::processEvents();
        QVERIFY(!ended);
    }
};

MARVEX_APP_TEST_MAIN(CPointsTest)
#include "PointsTest.moc"
