// Table windows inside the program: the grid answers the table commands and
// fills the status panes, edit mode holds for every window of a table, the
// units question goes through the prompts, and printing reaches the printer.
#include "AppTestSupport.h"
#include "TableFixture.h"

#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/Resource.h"
#include "table/CellInput.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"
#include "view/CellEditor.h"
#include "view/TableView.h"
#include "view/UnitSelDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

// A table file of count coordinate records named P1, P2, ...
QString WriteTable(const QTemporaryDir& dir, const QString& name, std::uint32_t count)
{
    CTableDoc doc;
    FillTable(doc, count);
    const QString path = dir.filePath(name);
    Error error;
    if (!doc.OnSaveDocument(QFile::encodeName(path).toStdString(), error))
        return {};
    return path;
}

bool Enabled(CMainFrame& frame, unsigned id)
{
    frame.UpdateCommandUI();
    return frame.Action(id)->isEnabled();
}

QString Pane(CMainFrame& frame, unsigned id)
{
    frame.UpdateCommandUI();
    return frame.IndicatorPane(id)->text();
}

// The column of the current column set that holds the first editable length.
std::uint8_t LengthColumn(const CTableView& view)
{
    const ColumnSet columns = view.Columns();
    for (std::uint8_t c = 0; c < columns.count; ++c)
        if (IsEditableLengthField(columns.columns[c].fieldId))
            return c;
    return 0xFF;
}

// Closes the next modal dialog as soon as it shows, as a user would: OK
// for a message box and the units question, Cancel for any other dialog.
void CloseNextDialog(QStringList& seen)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen << QString::fromLatin1(dialog->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->button(QMessageBox::Ok)->click();
        else if (auto* units = qobject_cast<CUnitSelDlg*>(dialog))
            units->accept();
        else if (auto* other = qobject_cast<QDialog*>(dialog))
            other->reject();
    });
    poll->start(20);
}

} // namespace

class CTableWindowTest : public CAppTestCase
{
    Q_OBJECT

private slots:
    // Edit mode and its two record commands, by menu and toolbar, with the
    // position pane following; two windows on one table switch together.
    void tableCommandsFollowTheGrid()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("five.txt"), 5);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* view = ActiveView(*frame);
        QVERIFY(view);
        QCOMPARE(Pane(*frame, ID_INDICATOR_POSITION), QStringLiteral("1 / 5"));
        QVERIFY(Enabled(*frame, ID_EDIT_MODE));
        QVERIFY(!frame->Action(ID_EDIT_MODE)->isChecked());
        QVERIFY(!Enabled(*frame, ID_INSERT_RECORD));
        QVERIFY(!Enabled(*frame, ID_DELETE_RECORD));
        // Of the clipboard, only copying: the grid has nothing to undo,
        // cut or paste.
        for (const unsigned id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_PASTE})
            QVERIFY(!Enabled(*frame, id));
        QVERIFY(Enabled(*frame, ID_EDIT_COPY));

        frame->Action(ID_EDIT_MODE)->trigger();
        QVERIFY(view->IsEditMode());
        QVERIFY(frame->Action(ID_EDIT_MODE)->isChecked());
        QVERIFY(Enabled(*frame, ID_INSERT_RECORD) && Enabled(*frame, ID_DELETE_RECORD));
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(Pane(*frame, ID_INDICATOR_POSITION), QStringLiteral("3 / 5"));
        frame->Action(ID_INSERT_RECORD)->trigger();
        QCOMPARE(view->GetDocument()->GetRecordCount(), 6u);
        QCOMPARE(Pane(*frame, ID_INDICATOR_POSITION), QStringLiteral("4 / 6"));
        QVERIFY(view->GetDocument()->IsModified());
        frame->Action(ID_DELETE_RECORD)->trigger();
        frame->Action(ID_DELETE_RECORD)->trigger();
        QCOMPARE(view->GetDocument()->GetRecordCount(), 4u);

        // A second window on the table: one edit mode for both.
        frame->Action(ID_WINDOW_NEW)->trigger();
        QCOMPARE(ChildTitles(*frame), (QStringList{"five.txt:1*", "five.txt:2*"}));
        CTableView* second = ActiveView(*frame);
        QVERIFY(second && second != view);
        QVERIFY(frame->Action(ID_EDIT_MODE)->isChecked());
        QCOMPARE(second->Columns().count, view->Columns().count);
        frame->Action(ID_EDIT_MODE)->trigger();
        QVERIFY(!view->IsEditMode());
        QCOMPARE(view->Columns().count, second->Columns().count);
        QVERIFY(!Enabled(*frame, ID_INSERT_RECORD));

        // Closing one window keeps the table; the last one asks to save it.
        m_prompts.m_answers.push_back(IDNO);
        frame->MdiArea()->currentSubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ChildTitles(*frame), QStringList{"five.txt*"});
        QVERIFY(m_prompts.m_messages.empty());
        frame->MdiArea()->currentSubWindow()->close();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY(m_prompts.m_messages[0].text.contains(QStringLiteral("five.txt")));
        QVERIFY(frame->MdiArea()->subWindowList().isEmpty());
    }

    // Ctrl+F asks through the program's prompts, like every question, and
    // goes to the record found; a text found nowhere is told.
    void findAsksThroughThePrompts()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("ten.txt"), 10);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* view = ActiveView(*frame);
        QVERIFY(view);
        view->setFocus();
        m_prompts.m_texts = {QStringLiteral("p7"), QStringLiteral("нет такой")};
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(m_prompts.m_textTitles, std::vector<QString>{QStringLiteral("Найти запись")});
        QCOMPARE(view->Layout().m_nCurrentRow, 6u);
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(view->Layout().m_nCurrentRow, 6u);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QCOMPARE(m_prompts.m_messages[0].text, QStringLiteral("Запись \"нет такой\" не найдена."));
    }

    // A table with a line that is no table line and a value out of range
    // opens, with one warning that counts both.
    void openingAnOddTableWarns()
    {
        QFile sample(QStringLiteral(MARVEX_SAMPLES_DIR "/mem/POINTS.TXT"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QByteArray bytes = sample.readAll();
        QVERIFY(bytes.size() >= 3 * 128);
        const qsizetype x = bytes.indexOf("5285.802   ");
        QVERIFY(x > 128 && x < 256);
        bytes.replace(x, 11, "99999999999");
        bytes.replace(2 * 128, 128, QByteArray(127, 'Z') + '\n');
        const QString path = m_pDir->filePath(QStringLiteral("odd.txt"));
        QFile odd(path);
        QVERIFY(odd.open(QIODevice::WriteOnly));
        odd.write(bytes);
        odd.close();
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        QCOMPARE(ChildTitles(*frame), QStringList{"odd.txt"});
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        const CTestPrompts::Message& box = m_prompts.m_messages[0];
        qInfo("%s", qPrintable(box.text));
        QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONWARNING));
        QVERIFY(box.text.startsWith(QStringLiteral("Таблица \"odd.txt\" открыта с замечаниями:")));
        QVERIFY(box.text.contains(QStringLiteral("не похожих на строки таблицы: 1")));
        QVERIFY(box.text.contains(QStringLiteral("вне допустимого диапазона: 1")));
        // Every line is there, the odd one read as it is.
        QCOMPARE(ActiveView(*frame)->GetDocument()->GetRecordCount(), quint32(bytes.size() / 128));
    }

    // Closing the program with a changed table: Yes saves it and closes, No
    // closes without it, Cancel keeps the program and the change.
    void closingWithAChangedTable_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
        QTest::newRow("cancel") << int(IDCANCEL);
    }

    void closingWithAChangedTable()
    {
        QFETCH(int, answer);
        const QString path = WriteTable(*m_pDir, QStringLiteral("five.txt"), 5);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableDoc* doc = ActiveView(*frame)->GetDocument();
        doc->SelectRecord(0);
        QVERIFY(doc->InsertRecord());
        doc->SetModifiedFlag(true);
        QPointer<CMainFrame> alive(frame);
        m_prompts.m_answers.push_back(answer);
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY(m_prompts.m_messages[0].text.contains(QStringLiteral("five.txt")));
        QCOMPARE(bool(alive), answer == IDCANCEL);
        QCOMPARE(QFileInfo(path).size(), qint64(answer == IDYES ? 6 : 5) * 128);
        if (answer == IDCANCEL)
        {
            QVERIFY(alive->isVisible());
            QVERIFY(doc->IsModified());
            QCOMPARE(doc->GetRecordCount(), 6u);
        }
    }

    // Saving never silently takes another file's place: a bare name that
    // becomes an existing .txt asks first, and a file another window shows
    // is refused.
    void saveAsGuardsOtherFiles()
    {
        const QString survey = WriteTable(*m_pDir, QStringLiteral("survey.txt"), 3);
        const QString shown = WriteTable(*m_pDir, QStringLiteral("shown.txt"), 4);
        QFile file(survey);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        CMainFrame* frame = StartApp({shown});
        QVERIFY(frame);
        frame->Action(ID_FILE_NEW)->trigger();
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("Таблица1"));

        m_prompts.m_files.push_back({m_pDir->filePath(QStringLiteral("survey"))});
        m_prompts.m_answers.push_back(IDNO);
        frame->Action(ID_FILE_SAVE_AS)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY(m_prompts.m_messages[0].text.contains(QStringLiteral("survey.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("Таблица1"));

        m_prompts.m_files.push_back({shown});
        frame->Action(ID_FILE_SAVE_AS)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), 2u);
        QVERIFY(m_prompts.m_messages[1].text.contains(QStringLiteral("shown.txt")));
        QCOMPARE(QFileInfo(shown).size(), 4 * 128);
        QCOMPARE(ChildTitles(*frame), (QStringList{"shown.txt", "Таблица1"}));

        // Yes to the question writes the file and the table becomes it.
        m_prompts.m_files.push_back({m_pDir->filePath(QStringLiteral("survey"))});
        m_prompts.m_answers.push_back(IDYES);
        frame->Action(ID_FILE_SAVE_AS)->trigger();
        QCOMPARE(QFileInfo(survey).size(), 128);
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("survey.txt"));

        // With no table left, edit mode shows off.
        frame->Action(ID_EDIT_MODE)->trigger();
        QVERIFY(frame->Action(ID_EDIT_MODE)->isChecked());
        frame->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->UpdateCommandUI();
        QVERIFY(!frame->Action(ID_EDIT_MODE)->isChecked());
        QVERIFY(!frame->Action(ID_EDIT_MODE)->isEnabled());
    }

    // A name longer than the file's column is saved cut, and the user is
    // told so; the window keeps what was typed.
    void saveTellsWhatTheColumnsCut()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("cut.txt"), 2);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* view = ActiveView(*frame);
        frame->Action(ID_EDIT_MODE)->trigger();
        view->SetCurrentCell(0, 0);
        QVERIFY(view->BeginEdit());
        view->Editor()->setText(QStringLiteral("Станция101"));
        QTest::keyClick(view->Editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
        frame->Action(ID_FILE_SAVE)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        const CTestPrompts::Message& box = m_prompts.m_messages[0];
        QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONWARNING));
        QVERIFY2(box.text.contains(QStringLiteral("обрезанных по ширине столбца: 1")),
                 qPrintable(box.text));
        QVERIFY(!view->GetDocument()->IsModified());
        QCOMPARE(QFileInfo(path).size(), 2 * 128);
        // A save with nothing cut says nothing.
        view->SetCurrentCell(0, 0);
        QVERIFY(view->BeginEdit());
        view->Editor()->setText(QStringLiteral("СТ101"));
        QTest::keyClick(view->Editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
        frame->Action(ID_FILE_SAVE)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
    }

    // The first length edit asks for the unit through the prompts: Cancel
    // opens no editor and asks again; metres show in the pane.
    void unitQuestionOnFirstLengthEdit()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("units.txt"), 3);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* view = ActiveView(*frame);
        QVERIFY(view);
        frame->Action(ID_EDIT_MODE)->trigger();
        QVERIFY(Pane(*frame, ID_INDICATOR_UNIT).isEmpty());
        const std::uint8_t column = LengthColumn(*view);
        QVERIFY(column != 0xFF);
        view->SetCurrentCell(1, column);

        m_prompts.m_units = {-1};
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_prompts.m_nUnitQuestions, 1);
        QVERIFY(!view->Editor());
        QVERIFY(Pane(*frame, ID_INDICATOR_UNIT).isEmpty());

        // The record's own unit is offered; another one chosen flips its
        // digit, and Escape puts the record back exactly as it was.
        CTableDoc& doc = *view->GetDocument();
        QCOMPARE(view->CurrentLengthUnitDigit(), std::uint8_t(1));
        const std::uint64_t before = doc.GetRevision();
        m_prompts.m_units = {0};
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_prompts.m_nUnitQuestions, 2);
        QCOMPARE(m_prompts.m_unitsOffered, (std::vector<int>{1, 1}));
        QVERIFY(view->Editor());
        QCOMPARE(view->CurrentLengthUnitDigit(), std::uint8_t(0));
        // The unit the typed value is read in stands beside it.
        auto* unit = view->Editor()->findChild<QLabel*>(QStringLiteral("unit"));
        QVERIFY(unit && unit->isVisible());
        QCOMPARE(unit->text(), QStringLiteral("мм"));
        QTest::keyClick(view->Editor(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!view->Editor());
        QCOMPARE(view->CurrentLengthUnitDigit(), std::uint8_t(1));
        QVERIFY(!doc.IsModified());
        QVERIFY(doc.GetRevision() > before);
        QVERIFY(!doc.GetHistory().CanUndo());
        // The answer went with the edit: asked again, metres kept this
        // time; the editor shows the record's metres.
        m_prompts.m_units = {1};
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_prompts.m_nUnitQuestions, 3);
        QVERIFY(view->Editor());
        unit = view->Editor()->findChild<QLabel*>(QStringLiteral("unit"));
        QVERIFY(unit);
        QCOMPARE(unit->text(), QStringLiteral("м"));
        QTest::keyClick(view->Editor(), Qt::Key_Escape);
    }

    // The Edit menu's undo, redo, cut, copy and paste: enabled as the
    // history, the selection and the clipboard allow, each change one step
    // named in the menu, undo back to the saved table clears its mark.
    void editMenuFollowsTheHistoryAndTheClipboard()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("edit.txt"), 5);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* view = ActiveView(*frame);
        QVERIFY(view);
        CTableDoc& doc = *view->GetDocument();
        const auto name = [&doc](std::uint32_t row) {
            char16_t text[64] = {};
            doc.SelectRecord(row);
            doc.GetField(FIELD_NAME, text, 64);
            return QString::fromUtf16(text);
        };
        const auto names = [&] {
            QStringList all;
            for (std::uint32_t row = 0; row < doc.GetRecordCount(); ++row)
                all << name(row);
            return all;
        };
        const QStringList original{"P1", "P2", "P3", "P4", "P5"};
        const auto menuText = [&](unsigned id) {
            frame->UpdateCommandUI();
            return frame->Action(id)->text();
        };
        QApplication::clipboard()->clear();
        QVERIFY(!Enabled(*frame, ID_EDIT_UNDO) && !Enabled(*frame, ID_EDIT_REDO));
        QVERIFY2(!Enabled(*frame, ID_EDIT_CUT) && !Enabled(*frame, ID_EDIT_PASTE),
                 "not in edit mode");
        QVERIFY(Enabled(*frame, ID_EDIT_COPY));
        frame->Action(ID_EDIT_MODE)->trigger();
        QVERIFY(Enabled(*frame, ID_EDIT_CUT));
        QVERIFY2(!Enabled(*frame, ID_EDIT_PASTE), "nothing on the clipboard");

        // Delete, undo, redo, undo: back to the saved table, unmarked.
        view->SetCurrentCell(1, 0);
        frame->Action(ID_DELETE_RECORD)->trigger();
        QCOMPARE(names(), (QStringList{"P1", "P3", "P4", "P5"}));
        QVERIFY(doc.IsModified());
        QCOMPARE(menuText(ID_EDIT_UNDO), QStringLiteral("&Отменить: удаление записи\tCtrl+Z"));
        frame->Action(ID_EDIT_UNDO)->trigger();
        QCOMPARE(names(), original);
        QVERIFY(!doc.IsModified());
        QCOMPARE(ChildTitles(*frame), QStringList{"edit.txt"});
        QCOMPARE(view->Layout().m_nCurrentRow, 1u);
        QCOMPARE(menuText(ID_EDIT_REDO), QStringLiteral("&Повторить: удаление записи\tCtrl+Y"));
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(names(), (QStringList{"P1", "P3", "P4", "P5"}));
        QCOMPARE(ChildTitles(*frame), QStringList{"edit.txt*"});
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(names(), original);
        QVERIFY(!doc.IsModified());

        // Copy two records, paste them after the fourth: one step.
        view->SetCurrentCell(0, 0);
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        frame->Action(ID_EDIT_COPY)->trigger();
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(
            QStringLiteral("application/x-marvex-records")));
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("P1\t")));
        QVERIFY(Enabled(*frame, ID_EDIT_PASTE));
        view->SetCurrentCell(3, 0);
        frame->Action(ID_EDIT_PASTE)->trigger();
        QCOMPARE(names(), (QStringList{"P1", "P2", "P3", "P4", "P1", "P2", "P5"}));
        QCOMPARE(menuText(ID_EDIT_UNDO), QStringLiteral("&Отменить: вставка записей\tCtrl+Z"));
        QCOMPARE(view->Layout().m_nCurrentRow, 4u);
        frame->Action(ID_EDIT_UNDO)->trigger();
        QCOMPARE(names(), original);

        // Cut the first record; what would take every record is not offered.
        view->SetCurrentCell(0, 0);
        frame->Action(ID_EDIT_CUT)->trigger();
        QCOMPARE(names(), (QStringList{"P2", "P3", "P4", "P5"}));
        QCOMPARE(QApplication::clipboard()->text().section(u'\t', 0, 0), QStringLiteral("P1"));
        frame->Action(ID_EDIT_UNDO)->trigger();
        QCOMPARE(names(), original);
        view->SetCurrentCell(0, 0);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!Enabled(*frame, ID_EDIT_CUT));

        // A spreadsheet's rows, one of them bad: listed first; Отмена
        // changes nothing, Вставить годные pastes the rest.
        view->SetCurrentCell(0, 0);
        QApplication::clipboard()->setText(
            QStringLiteral("Имя\tВысота\r\nQ1\t1.5\r\nQ2\tвысоко\r\n"));
        m_prompts.m_pasteGoodRows = {false, true};
        frame->Action(ID_EDIT_PASTE)->trigger();
        QCOMPARE(m_prompts.m_pasteAsked.size(), 1u);
        QVERIFY2(m_prompts.m_pasteAsked[0].contains(QStringLiteral("высоко")),
                 qPrintable(m_prompts.m_pasteAsked[0]));
        QVERIFY(m_prompts.m_messages.empty());
        QCOMPARE(names(), original);
        frame->Action(ID_EDIT_PASTE)->trigger();
        QCOMPARE(names(), (QStringList{"P1", "Q1", "P2", "P3", "P4", "P5"}));
        SaveShot(frame, QStringLiteral("app-paste-good-rows"));

        // More rows than the table can take: refused with the count, unchanged.
        QString many;
        for (int i = 0; i < 65535; ++i)
            many += QStringLiteral("R\t22010\r\n");
        QApplication::clipboard()->setText(many);
        frame->Action(ID_EDIT_PASTE)->trigger();
        QCOMPARE(doc.GetRecordCount(), 6u);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("65")),
                 qPrintable(m_prompts.m_messages[0].text));
    }

    // Print: the dialog first (Cancel prints nothing), every record paged
    // into the chosen PDF, a printer that cannot start said so once; the
    // preview paints the same pages.
    void printingReachesThePrinter()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("big.txt"), 200);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        QVERIFY(Enabled(*frame, ID_FILE_PRINT));
        QVERIFY(Enabled(*frame, ID_FILE_PRINT_PREVIEW));
        const QString pdf = m_pDir->filePath(QStringLiteral("big.pdf"));

        frame->Action(ID_FILE_PRINT)->trigger();
        QCOMPARE(m_prompts.m_nPrintDialogs, 1);
        QVERIFY(!QFile::exists(pdf));

        QString docName;
        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            docName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            return true;
        };
        frame->Action(ID_FILE_PRINT)->trigger();
        // The pages go out one a step while the windows run.
        QVERIFY(!frame->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QCOMPARE(docName, QStringLiteral("big.txt"));
        const int pages = PdfPages(pdf);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QVERIFY(m_prompts.m_messages.empty());

        int previewPages = 0;
        m_prompts.m_previewAnswer =
            [&](QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
            const QString file = m_pDir->filePath(QStringLiteral("preview.pdf"));
            printer.setOutputFileName(file);
            paint(printer);
            previewPages = PdfPages(file);
        };
        frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
        QCOMPARE(m_prompts.m_nPreviews, 1);
        QCOMPARE(previewPages, pages);

        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pDir->filePath(QStringLiteral("no/such/folder/x.pdf")));
            return true;
        };
        frame->Action(ID_FILE_PRINT)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("big.txt")),
                 qPrintable(m_prompts.m_messages[0].text));
        QCOMPARE(m_prompts.m_messages[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
    }

    // A long print shows its progress; Cancel stops it and leaves no part
    // of the file behind, with no error.
    void longPrintCanBeCancelled()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("long.txt"), 10000);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        const QString pdf = m_pDir->filePath(QStringLiteral("long.pdf"));
        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        QString label;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, frame, [&] {
            for (QProgressDialog* dialog : frame->findChildren<QProgressDialog*>())
                if (dialog->isVisible() && label.isEmpty())
                {
                    label = dialog->labelText();
                    dialog->cancel();
                }
        });
        poll.start(50);
        frame->RouteCommand(ID_FILE_PRINT);
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 60000);
        poll.stop();
        QVERIFY2(label.startsWith(QStringLiteral("Печать \"long.txt\": страница ")),
                 qPrintable(label));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(m_prompts.m_messages.empty());
    }

    // After each dialog of the program the arrow keys move the current cell
    // again and it is drawn focused, with no click: the real dialogs, keys
    // as the window gets them.
    void keysReachTheGridAfterEachDialog()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("keys.txt"), 30);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        frame->MdiArea()->currentSubWindow()->showMaximized();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        CTableView* view = ActiveView(*frame);
        QVERIFY(view);
        view->setFocus();
        SetPromptLayer(nullptr); // the desktop's own dialogs
        view->SetFindPrompt([](const QString&) { return QStringLiteral("нет такой"); });
        QWindow* window = frame->windowHandle();
        QStringList seen;
        const std::vector<std::pair<const char*, std::function<void()>>> dialogs =
            {
                {"units",
                 [&] {
            frame->Action(ID_EDIT_MODE)->trigger();
            view->SetCurrentCell(view->Layout().m_nCurrentRow, LengthColumn(*view));
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(view->Editor() && view->Editor()->hasFocus());
            QTest::keyClick(window, Qt::Key_7);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(!view->Editor());
            frame->Action(ID_EDIT_MODE)->trigger();
                 }},
                {"about", [&] { frame->Action(ID_APP_ABOUT)->trigger(); }},
                {"print", [&] { frame->Action(ID_FILE_PRINT)->trigger(); }},
                {"page setup", [&] { frame->Action(ID_FILE_PRINT_SETUP)->trigger(); }},
                {"message box", [&] { QTest::keyClick(window, Qt::Key_F3); }},
        };
        for (const auto& [name, open] : dialogs)
        {
            const qsizetype before = seen.size();
            CloseNextDialog(seen);
            open();
            QTRY_VERIFY2(seen.size() == before + 1, name);
            QTRY_VERIFY2(view->hasFocus(), name);
            const std::uint32_t row = view->Layout().m_nCurrentRow;
            QTest::keyClick(window, Qt::Key_Down);
            QVERIFY2(view->Layout().m_nCurrentRow == row + 1, name);
            const GridRect cell = view->Layout().CellRect(row + 1, view->Layout().m_nCurrentColumn);
            QVERIFY2(view->viewport()->grab().toImage().pixelColor(cell.left + 3, cell.top + 3) ==
                         view->palette().color(QPalette::Highlight),
                     name);
        }
        QCOMPARE(seen, (QStringList{"marvex::CUnitSelDlg", "marvex::CAboutDlg", "QPrintDialog",
                                    "QPageSetupDialog", "QMessageBox"}));
        SetPromptLayer(&m_prompts);
    }

    // Ctrl+C copies the current record, or the ones selected with Shift,
    // as the cells show them; a full table refuses a record through the
    // program's message box.
    void copyReachesTheClipboard()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("copy.txt"), 5);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        CTableView* view = ActiveView(*frame);
        view->setFocus();
        frame->Action(ID_EDIT_MODE)->trigger();
        view->SetCurrentCell(2, 0);
        QApplication::clipboard()->clear();
        QTest::keyClick(frame->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("P3\t\t0.000\t0.000\t0.000\t0.000\n"));
        QTest::keyClick(frame->windowHandle(), Qt::Key_Down, Qt::ShiftModifier);
        frame->Action(ID_EDIT_COPY)->trigger();
        QCOMPARE(
            QApplication::clipboard()->text(),
            QStringLiteral("P3\t\t0.000\t0.000\t0.000\t0.000\nP4\t\t0.000\t0.000\t0.000\t0.000\n"));
    }

    // The grid as a user sees it, for the eye.
    void tableWindowPicture()
    {
        const QString path = WriteTable(*m_pDir, QStringLiteral("shot.txt"), 40);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        frame->resize(1000, 640);
        frame->MdiArea()->currentSubWindow()->showMaximized();
        CTableView* view = ActiveView(*frame);
        view->SetCurrentCell(3, 1);
        frame->UpdateCommandUI();
        SaveShot(frame, QStringLiteral("app-table-browse"));
        frame->Action(ID_EDIT_MODE)->trigger();
        m_prompts.m_units = {0};
        view->SetCurrentCell(2, LengthColumn(*view));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(view->Editor());
        frame->UpdateCommandUI();
        SaveShot(frame, QStringLiteral("app-table-edit"));
        QCOMPARE(Pane(*frame, ID_INDICATOR_UNIT), QStringLiteral("ММ"));
    }
};

MARVEX_APP_TEST_MAIN(CTableWindowTest)
#include "TableWindowTest.moc"
