#include "view/TableView.h"
#include "table/TableDoc.h"
#include "view/CellEditor.h"
#include "view/TablePrint.h"
#include "TableFixture.h"

#include <QFile>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace marvex;

namespace
{

// A table of count coordinate records named P1, P2, ...
std::unique_ptr<CTableDoc> MakeTable(std::uint32_t count)
{
    auto doc = std::make_unique<CTableDoc>();
    test::FillTable(*doc, count);
    return doc;
}

QString Name(CTableDoc& doc, std::uint32_t row)
{
    char16_t text[64] = {};
    doc.SelectRecord(row);
    doc.GetField(FIELD_NAME, text, 64);
    return QString::fromUtf16(text);
}

std::int32_t Length(CTableDoc& doc, std::uint32_t row, unsigned field)
{
    std::int32_t value = 0;
    doc.SelectRecord(row);
    doc.GetField(field, &value, sizeof value);
    return value;
}

// Types text as key presses; QTest's own typing knows only ASCII.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

QPoint CellCentre(const CTableView& view, std::uint32_t row, std::uint32_t column)
{
    const GridRect r = view.Layout().CellRect(row, column);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A paged device that keeps the text drawn on each page, so that a test can
// read what was printed.
class CTextEngine : public QPaintEngine
{
public:
    std::vector<QStringList>* pages = nullptr;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        pages->back().append(item.text());
    }
    Type type() const override { return User; }
};

class CTextDevice : public QPagedPaintDevice
{
public:
    std::vector<QStringList> pages{QStringList()};

    CTextDevice() : QPagedPaintDevice(nullptr) { m_engine.pages = &pages; }
    bool newPage() override
    {
        pages.emplace_back();
        return true;
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // An A4 page at 300 dots an inch.
        switch (metric)
        {
        case PdmWidth: return 2480;
        case PdmHeight: return 3508;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDepth: return 32;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
        default: return 0;
        }
    }

private:
    mutable CTextEngine m_engine;
};

} // namespace

class TableViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CTableDoc> m_doc;
    std::unique_ptr<CTableView> m_view;
    int m_beeps = 0;

    void Open(std::uint32_t records, QSize size = QSize(800, 260), char16_t decimal = u'.')
    {
        m_view.reset();
        m_doc = MakeTable(records);
        m_view = std::make_unique<CTableView>(m_doc.get(), decimal);
        m_beeps = 0;
        m_view->SetBeepHook([this] { ++m_beeps; });
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->setFocus();
        m_view->OnUpdate(nullptr, 0);
        QApplication::processEvents();
    }

    void Key(int key, QWidget* to = nullptr)
    {
        QTest::keyClick(to ? to : m_view.get(), static_cast<Qt::Key>(key));
        QApplication::processEvents();
    }

private slots:
    void cleanup()
    {
        m_view.reset();
        m_doc.reset();
    }

    void drawsBrowseAndEditSetsAndTheCurrentCell()
    {
        Open(30);
        QCOMPARE(m_view->Columns().count, 9u);
        const QImage browse = m_view->viewport()->grab().toImage();
        // The current cell has the highlight while the view has the focus.
        const QPoint current = CellCentre(*m_view, 0, 0);
        QCOMPARE(browse.pixelColor(current.x(), current.y() - 6),
                 m_view->palette().color(QPalette::Highlight));
        QCOMPARE(browse.pixelColor(CellCentre(*m_view, 1, 1)),
                 m_view->palette().color(QPalette::Base));
        m_view->OnEditMode();
        QCOMPARE(m_view->Columns().count, 6u);
        QVERIFY(m_view->viewport()->grab().toImage() != browse);
        m_view->OnEditMode();
        QCOMPARE(m_view->Columns().count, 9u);
        QDir().mkpath("/tmp/shots");
        m_view->grab().save("/tmp/shots/view-browse.png");
    }

    void repaintsOnlyTheChangedCellsInsideTheView()
    {
        Open(100);
        m_view->viewport()->repaint();
        const int all = m_view->m_nCellsPainted;
        QVERIFY(all > 20);
        Key(Qt::Key_Down);
        QCOMPARE(m_view->m_nCellsPainted, 2);
        Key(Qt::Key_Right);
        QCOMPARE(m_view->m_nCellsPainted, 2);
        // Out of the view: it scrolls and everything is painted again.
        Key(Qt::Key_PageDown);
        QVERIFY(m_view->Layout().m_nTopRow > 0);
        QCOMPARE(m_view->verticalScrollBar()->value(), int(m_view->Layout().m_nTopRow));
        QVERIFY(m_view->m_nCellsPainted > 2);
    }

    void clicksMoveTheCurrentCell()
    {
        Open(40);
        m_view->SetCurrentCell(7, 1);
        const CGridLayout& grid = m_view->Layout();
        // A heading keeps the row, a record number keeps the column.
        const GridRect heading = grid.ColumnHeaderRect(3);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(heading.left + 10, heading.top + 5));
        QCOMPARE(grid.m_nCurrentRow, 7u);
        QCOMPARE(grid.m_nCurrentColumn, 3u);
        const GridRect number = grid.RowHeaderRect(4);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(number.left + 10, number.top + 5));
        QCOMPARE(grid.m_nCurrentRow, 4u);
        QCOMPARE(grid.m_nCurrentColumn, 3u);
        // The corner and the space right of the last whole column do nothing.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(grid.m_rcData.right + 2, 40));
        QCOMPARE(grid.m_nCurrentRow, 4u);
        QCOMPARE(grid.m_nCurrentColumn, 3u);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, CellCentre(*m_view, 2, 5));
        QCOMPARE(grid.m_nCurrentRow, 2u);
        QCOMPARE(grid.m_nCurrentColumn, 5u);
        QCOMPARE(m_view->PositionText(), QStringLiteral("3 / 40"));
    }

    void scrollBarsScrollWithoutMovingTheCell()
    {
        Open(100, QSize(400, 260));
        QScrollBar* v = m_view->verticalScrollBar();
        QScrollBar* h = m_view->horizontalScrollBar();
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(m_view->Layout().m_nTopRow, m_view->Layout().m_nVisibleRows);
        QCOMPARE(v->value(), int(m_view->Layout().m_nTopRow));
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(m_view->Layout().m_nTopRow, 100 - m_view->Layout().m_nVisibleRows);
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd); // at the end already
        QCOMPARE(m_view->Layout().m_nTopRow, 100 - m_view->Layout().m_nVisibleRows);
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(m_view->Layout().m_nTopRow, 0u);
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(m_view->Layout().m_nLeftColumn, 1u);
        QCOMPARE(h->value(), 1);
        h->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(m_view->Layout().m_nLeftColumn + m_view->Layout().m_nVisibleColumns, 9u);
        QCOMPARE(m_view->Layout().m_nCurrentRow, 0u);
        QCOMPARE(m_view->Layout().m_nCurrentColumn, 0u);
        // The wheel does not scroll the grid.
        QWheelEvent wheel(QPointF(50, 50), m_view->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &wheel);
        QCOMPARE(m_view->Layout().m_nTopRow, 0u);
    }

    void enterSavesEscapeAndFocusLossDiscard()
    {
        Open(10);
        Key(Qt::Key_Return);
        QVERIFY(!m_view->Editor()); // browse mode: nothing, no beep
        QCOMPARE(m_beeps, 0);
        m_view->OnEditMode();
        Key(Qt::Key_Return);
        QVERIFY(m_view->Editor());
        QCOMPARE(m_view->Editor()->text(), QStringLiteral("P1"));
        QCOMPARE(m_view->Editor()->selectedText(), QStringLiteral("P1"));
        Type(m_view->Editor(), QStringLiteral("ДлинноеИмяТочкиXYZW")); // 19 + typed over
        Key(Qt::Key_Return, m_view->Editor());
        QVERIFY(!m_view->Editor());
        QCOMPARE(Name(*m_doc, 0), QStringLiteral("ДлинноеИмяТочки")); // 15 kept
        QVERIFY(m_doc->IsModified());

        Key(Qt::Key_Return);
        Type(m_view->Editor(), QStringLiteral("Другое"));
        Key(Qt::Key_Escape, m_view->Editor());
        QVERIFY(!m_view->Editor());
        QCOMPARE(Name(*m_doc, 0), QStringLiteral("ДлинноеИмяТочки"));

        // A click on another cell discards too.
        Key(Qt::Key_Return);
        Type(m_view->Editor(), QStringLiteral("Третье"));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, CellCentre(*m_view, 3, 1));
        QApplication::processEvents();
        QVERIFY(!m_view->Editor());
        QCOMPARE(Name(*m_doc, 0), QStringLiteral("ДлинноеИмяТочки"));
        QCOMPARE(m_view->Layout().m_nCurrentRow, 3u);

        // Focus going to another window discards as well.
        m_view->SetCurrentCell(0, 0);
        Key(Qt::Key_Return);
        Type(m_view->Editor(), QStringLiteral("Четвёртое"));
        QLineEdit other;
        other.show();
        other.activateWindow();
        other.setFocus();
        QApplication::processEvents();
        QTRY_VERIFY(!m_view->Editor());
        QCOMPARE(Name(*m_doc, 0), QStringLiteral("ДлинноеИмяТочки"));
    }

    void onlyCoordinateRecordsOpenAnEditor()
    {
        Open(3);
        m_doc->SelectRecord(1);
        const std::uint8_t kind = 1;
        m_doc->SetField(FIELD_D2, &kind, 1);
        m_view->OnEditMode();
        m_view->SetCurrentCell(1, 0);
        QVERIFY(!m_view->BeginEdit());
        QCOMPARE(m_beeps, 1);
    }

    void unitsAreAskedOnceAndTypedLengthsFollowThem()
    {
        // A comma as the user's decimal separator.
        Open(5, QSize(800, 260), u',');
        m_view->OnEditMode();
        int asked = 0;
        int answer = -1;
        m_view->SetUnitPrompt([&] {
            ++asked;
            return answer;
        });
        // A name never asks.
        QVERIFY(m_view->BeginEdit());
        QCOMPARE(asked, 0);
        m_view->EndEdit(false);
        // Cancel: no editor, and the next length edit asks again.
        m_view->SetCurrentCell(0, 3); // "X"
        QVERIFY(!m_view->BeginEdit());
        QCOMPARE(asked, 1);
        QVERIFY(!m_view->UnitText());
        answer = 1; // metres
        QVERIFY(m_view->BeginEdit());
        QCOMPARE(asked, 2);
        QCOMPARE(m_view->UnitText().value_or(QString()), QStringLiteral("М"));
        QCOMPARE(m_view->CurrentLengthUnitDigit(), std::uint8_t(1));
        // The separator is taken in a metres record, Backspace and letters are not.
        Type(m_view->Editor(), QStringLiteral("12,5"));
        QCOMPARE(m_view->Editor()->text(), QStringLiteral("12,5"));
        QTest::keyClick(m_view->Editor(), Qt::Key_Backspace);
        Type(m_view->Editor(), QStringLiteral("a."));
        QCOMPARE(m_beeps, 3);
        QCOMPARE(m_view->Editor()->text(), QStringLiteral("12,5"));
        Key(Qt::Key_Return, m_view->Editor());
        QCOMPARE(Length(*m_doc, 0, FIELD_X), 12500);
        QCOMPARE(asked, 2);

        // Another record keeps its own millimetre digit: no separator there.
        m_doc->SelectRecord(1);
        const std::uint8_t millimetres = 0;
        m_doc->SetField(FIELD_D4, &millimetres, 1);
        m_view->SetCurrentCell(1, 3);
        QVERIFY(m_view->BeginEdit());
        QCOMPARE(asked, 2);
        Type(m_view->Editor(), QStringLiteral("7,"));
        QCOMPARE(m_view->Editor()->text(), QStringLiteral("7"));
        // Read in the unit the record shows and takes: millimetres here.
        Key(Qt::Key_Return, m_view->Editor());
        QCOMPARE(Length(*m_doc, 1, FIELD_X), 7);

        // Enter on an unchanged cell changes nothing, whichever unit the
        // record and the table have.
        const std::int32_t before = 2345;
        for (const std::uint8_t digit : {std::uint8_t(0), std::uint8_t(1)})
        {
            m_doc->SelectRecord(2);
            m_doc->SetField(FIELD_D4, &digit, 1);
            m_doc->SetField(FIELD_X, &before, sizeof before);
            m_view->SetCurrentCell(2, 3);
            QVERIFY(m_view->BeginEdit());
            Key(Qt::Key_Return, m_view->Editor());
            QCOMPARE(Length(*m_doc, 2, FIELD_X), before);
        }
        m_view->SetCurrentCell(1, 3);

        // Out of the 32-bit range: a beep, nothing stored, the editor stays.
        QVERIFY(m_view->BeginEdit());
        m_view->Editor()->setText(QStringLiteral("3000000000"));
        const int beeps = m_beeps;
        QVERIFY(!m_view->EndEdit(true));
        QCOMPARE(m_beeps, beeps + 1);
        QVERIFY(m_view->Editor());
        QCOMPARE(Length(*m_doc, 1, FIELD_X), 7);
        m_view->EndEdit(false);
    }

    // What the editor lets in and keeps: pasted text meets the same check
    // as typed text, nothing is dropped on it, the arrow and page keys stay
    // inside it, Delete corrects a length, and its cell stays under it when
    // the window changes size or another window changes the table.
    void editorKeepsItsTextAndItsCell()
    {
        Open(100, QSize(800, 260), u',');
        m_view->OnEditMode();
        m_view->SetUnitPrompt([] { return 1; });
        m_view->SetCurrentCell(4, 3); // "X" of a metres record after the question
        QVERIFY(m_view->BeginEdit());
        CCellEditor* editor = m_view->Editor();
        editor->setText(QStringLiteral("12,5"));
        for (const QString& pasted : {QStringLiteral("7abc"), QStringLiteral("1.5"),
                                      QStringLiteral("3\n4")})
        {
            editor->selectAll();
            editor->insert(pasted);
            QCOMPARE(editor->text(), QStringLiteral("12,5"));
        }
        QVERIFY(!editor->acceptDrops());
        // A second separator typed by hand is refused when saved.
        editor->setText(QStringLiteral("12,5,7"));
        QVERIFY(!m_view->EndEdit(true));
        QVERIFY(m_view->Editor());

        editor->setText(QStringLiteral("123"));
        editor->setCursorPosition(0);
        for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
            Key(key, editor);
        QCOMPARE(m_view->Editor(), editor);
        QCOMPARE(m_view->Layout().m_nCurrentRow, 4u);
        editor->setCursorPosition(0);
        Key(Qt::Key_Delete, editor);
        QCOMPARE(editor->text(), QStringLiteral("23"));

        // Narrower: the editor follows its cell, or goes with it out of sight.
        m_view->SetCurrentCell(99, 3);
        QVERIFY(m_view->BeginEdit());
        m_view->resize(800, 400);
        QApplication::processEvents();
        const GridRect cell = m_view->Layout().CellRect(99, 3);
        QVERIFY(m_view->Editor());
        QVERIFY(QRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top)
                    .contains(m_view->Editor()->geometry().center()));
        m_view->EndEdit(false);
        m_view->SetCurrentCell(0, 3);
        m_view->SetCurrentCell(6, 3);
        QVERIFY(m_view->BeginEdit());
        m_view->resize(800, 100);
        QApplication::processEvents();
        QVERIFY(!m_view->Layout().IsRowVisible(6));
        QVERIFY(!m_view->Editor());
        m_view->resize(800, 260);
        QApplication::processEvents();

        // Another window deletes a record: this editor closes unsaved.
        m_view->SetCurrentCell(5, 0);
        QVERIFY(m_view->BeginEdit());
        m_view->Editor()->setText(QStringLiteral("EDITED"));
        CTableView other(m_doc.get(), u',');
        other.SetCurrentCell(1, 0);
        other.OnDeleteRecord();
        QVERIFY(!m_view->Editor());
        for (std::uint32_t row = 0; row < m_doc->GetRecordCount(); ++row)
            QVERIFY(Name(*m_doc, row) != QStringLiteral("EDITED"));
    }

    void insertAndDeletePositions()
    {
        Open(6);
        m_view->OnEditMode();
        m_view->SetCurrentCell(4, 2);
        m_view->OnInsertRecord();
        QCOMPARE(m_doc->GetRecordCount(), 7u);
        QCOMPARE(Name(*m_doc, 5), QStringLiteral("НОВ ЗАП"));
        QCOMPARE(Name(*m_doc, 6), QStringLiteral("P6"));
        QCOMPARE(m_view->Layout().m_nCurrentRow, 5u);
        QCOMPARE(m_view->Layout().m_nCurrentColumn, 0u);
        QVERIFY(m_doc->IsModified());

        m_view->SetCurrentCell(2, 1);
        m_view->OnDeleteRecord();
        QCOMPARE(Name(*m_doc, 2), QStringLiteral("P4"));
        QCOMPARE(m_view->Layout().m_nCurrentRow, 2u);
        m_view->SetCurrentCell(5, 1);
        m_view->OnDeleteRecord();
        QCOMPARE(m_doc->GetRecordCount(), 5u);
        QCOMPARE(m_view->Layout().m_nCurrentRow, 4u);

        Open(1);
        m_view->OnEditMode();
        m_view->OnDeleteRecord();
        QCOMPARE(m_doc->GetRecordCount(), 1u);
        QVERIFY(!m_doc->IsModified());
    }

    void twoViewsOnOneDocumentFollowEachOther()
    {
        Open(8);
        CTableView second(m_doc.get(), u'.');
        second.resize(600, 200);
        second.show();
        second.OnUpdate(nullptr, 0);
        m_view->OnEditMode();
        QCOMPARE(second.Columns().count, 6u);
        m_view->SetCurrentCell(7, 0);
        m_view->OnInsertRecord();
        QCOMPARE(second.Layout().m_nRowCount, 9u);
        m_view->OnEditMode();
        QCOMPARE(second.Columns().count, 9u);
        // A saved cell shows in the other window at once.
        m_view->OnEditMode();
        m_view->SetCurrentCell(0, 0);
        QVERIFY(m_view->BeginEdit());
        m_view->Editor()->setText(QStringLiteral("Новое"));
        QVERIFY(m_view->EndEdit(true));
        QCOMPARE(Name(*second.GetDocument(), 0), QStringLiteral("Новое"));
    }

    void printsEveryRecordOnNumberedPages()
    {
        auto doc = MakeTable(200);
        CTextDevice device;
        const int pages = PrintTable(*doc, BrowseColumns(), u'.', device, QStringLiteral("T"));
        QCOMPARE(int(device.pages.size()), pages);
        QVERIFY(pages >= 3);
        QStringList all;
        for (int page = 0; page < pages; ++page)
        {
            const QStringList& text = device.pages[size_t(page)];
            // The heading row and the page number on every page.
            QVERIFY(text.contains(QStringLiteral("Имя")));
            QVERIFY(text.contains(QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages)));
            all += text;
        }
        for (int i = 1; i <= 200; ++i)
            QVERIFY2(all.contains(QStringLiteral("P%1").arg(i)), qPrintable(QString::number(i)));

        // A real PDF file gets the same number of pages.
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("t.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A4));
        QCOMPARE(PrintTable(*doc, BrowseColumns(), u'.', printer, QStringLiteral("T")), pages);
        QFile pdf(dir.filePath("t.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(int(pdf.readAll().count("/Type /Page\n")), pages);

        // Stopped by its progress before the third page: two pages out, and
        // the caller told it did not finish.
        CTextDevice stopped;
        std::vector<int> asked;
        const int result = PrintTable(*doc, BrowseColumns(), u'.', stopped, QStringLiteral("T"),
                                      [&](int page, int total) {
                                          asked.push_back(page);
                                          return total == pages && page < 2;
                                      });
        QCOMPARE(result, -1);
        QCOMPARE(asked, (std::vector<int>{0, 1, 2}));
        QCOMPARE(int(stopped.pages.size()), 2);
    }
};

QTEST_MAIN(TableViewTest)
#include "TableViewTest.moc"
