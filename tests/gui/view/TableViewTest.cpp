#include "view/TableView.h"
#include "TableFixture.h"
#include "res/StringTable.h"
#include "table/TableDoc.h"
#include "text/QtText.h"
#include "view/CellEditor.h"
#include "view/GridFont.h"
#include "view/ModalFocus.h"
#include "view/TablePrint.h"
#include "view/UnitSelDlg.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace marvex;

namespace
{

// Where a picture goes: MARVEX_SHOTS_DIR keeps it to be looked at; otherwise
// a folder of this run, gone with it.
QString ShotPath(const char* name)
{
    static QTemporaryDir own;
    static const QString folder = [] {
        QString dir = qEnvironmentVariable("MARVEX_SHOTS_DIR");
        if (dir.isEmpty())
            dir = own.path();
        QDir().mkpath(dir);
        return dir;
    }();
    return QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
}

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

// A point of a cell's fill that no text and no focus frame covers.
QPoint CellFill(const CTableView& view, std::uint32_t row, std::uint32_t column)
{
    const GridRect r = view.Layout().CellRect(row, column);
    return QPoint(r.left + 3, r.top + 3);
}

void Wheel(QWidget* viewport, QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), delta,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// Answers the next modal dialog as soon as it shows, as a user would.
void AnswerNextDialog(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible())
        {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start(20);
}

QRect CursorRect(const QLineEdit& editor)
{
    return editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

void Accept(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        box->button(QMessageBox::Ok)->click();
    else
        qobject_cast<QDialog*>(dialog)->accept();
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
    // What the grid's questions get for an answer. A question a test gave no
    // answer for is answered Cancel and fails the test.
    std::function<int()> m_unitAnswer;
    CTableView::FindPrompt m_findAnswer;
    CTableView::MessagePrompt m_onMessage;
    QStringList m_unanswered;

    CTableView::Questions Answers()
    {
        CTableView::Questions questions;
        questions.lengthUnit = [this](int) {
            if (m_unitAnswer)
                return m_unitAnswer();
            m_unanswered << QStringLiteral("units");
            return -1;
        };
        questions.findText = [this](const QString& last) -> std::optional<QString> {
            if (m_findAnswer)
                return m_findAnswer(last);
            m_unanswered << QStringLiteral("find");
            return std::nullopt;
        };
        questions.message = [this](const QString& text, CTableView::MessageKind kind) {
            if (m_onMessage)
                m_onMessage(text, kind);
            else
                m_unanswered << text;
        };
        return questions;
    }

    void Open(std::uint32_t records, QSize size = QSize(800, 260), char16_t decimal = u'.')
    {
        m_view.reset();
        m_doc = MakeTable(records);
        m_view = std::make_unique<CTableView>(m_doc.get(), decimal, Answers());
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
        m_unitAnswer = nullptr;
        m_findAnswer = nullptr;
        m_onMessage = nullptr;
        const QStringList unanswered = std::exchange(m_unanswered, {});
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join(u'|')));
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
        QVERIFY(m_view->grab().save(ShotPath("view-browse")));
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
        // The corner and the space right of the last column do nothing.
        m_view->resize(m_view->FullWidth() + 60, m_view->height());
        QApplication::processEvents();
        QVERIFY(grid.DrawnRight() + 2 < m_view->viewport()->width());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(grid.DrawnRight() + 2, 40));
        QCOMPARE(grid.m_nCurrentRow, 4u);
        QCOMPARE(grid.m_nCurrentColumn, 3u);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, CellCentre(*m_view, 2, 5));
        QCOMPARE(grid.m_nCurrentRow, 2u);
        QCOMPARE(grid.m_nCurrentColumn, 5u);
        QCOMPARE(m_view->PositionText(), QStringLiteral("3 / 40"));
    }

    // A column that fits only partly at the window's right edge is drawn,
    // heading and cells, cut at the edge; a click into it scrolls it whole.
    void aColumnCutAtTheEdgeIsDrawnAndAClickMakesItWhole()
    {
        Open(30);
        const CGridLayout& grid = m_view->Layout();
        const int chrome = m_view->width() - m_view->viewport()->width();
        const int height = m_view->height();
        m_view->resize(m_view->FullWidth(), height);
        QApplication::processEvents();
        QCOMPARE(grid.m_nVisibleColumns, 9u);
        const QImage whole = m_view->viewport()->grab().toImage();

        // The type column (its numbers on the right) three pixels short.
        const int left = grid.ColumnLeft(1);
        const int edge = left + grid.GetColumnWidth(1) - 3;
        m_view->resize(edge + chrome, height);
        QApplication::processEvents();
        QCOMPARE(m_view->viewport()->width(), edge);
        QCOMPARE(grid.m_nVisibleColumns, 1u);
        QVERIFY(grid.m_bClippedColumn);
        const QImage cut = m_view->viewport()->grab().toImage();
        QVERIFY(m_view->grab().save(ShotPath("view-cut-column")));

        // What shows of it is what the whole column shows there.
        const int bottom = grid.m_rcData.bottom;
        int differing = 0;
        for (int y = 0; y < bottom; ++y)
            for (int x = left; x < edge; ++x)
                differing += cut.pixel(x, y) != whole.pixel(x, y);
        QCOMPARE(differing, 0);
        // And it is not blank: the heading and the values are there.
        const auto inked = [&](const GridRect& rect, const QColor& fill) {
            const GridRect text = CGridLayout::TextRect(rect);
            int count = 0;
            for (int y = text.top; y < text.bottom; ++y)
                for (int x = text.left; x < std::min(text.right, edge); ++x)
                    count += cut.pixelColor(x, y) != fill;
            return count;
        };
        const QPalette& pal = m_view->palette();
        QVERIFY(inked(grid.ColumnHeaderRect(1), pal.color(QPalette::Button)) > 0);
        for (std::uint32_t row = 1; row < 4; ++row)
            QVERIFY2(inked(grid.CellRect(row, 1), pal.color(QPalette::Base)) > 0,
                     qPrintable(QString::number(row)));

        // The scroll bar still counts whole columns.
        QCOMPARE(m_view->horizontalScrollBar()->pageStep(), 1);
        // A click into it makes it the current column, whole at the left.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(edge - 2, grid.RowTop(2) + 5));
        QCOMPARE(grid.m_nCurrentRow, 2u);
        QCOMPARE(grid.m_nCurrentColumn, 1u);
        QCOMPARE(grid.m_nLeftColumn, 1u);
        QVERIFY(grid.IsColumnVisible(1));
        QCOMPARE(m_view->horizontalScrollBar()->value(), 1);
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
        m_unitAnswer = [&] {
            ++asked;
            return answer;
        };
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
        m_unitAnswer = [] { return 1; };
        m_view->SetCurrentCell(4, 3); // "X" of a metres record after the question
        QVERIFY(m_view->BeginEdit());
        CCellEditor* editor = m_view->Editor();
        editor->setText(QStringLiteral("12,5"));
        for (const QString& pasted :
             {QStringLiteral("7abc"), QStringLiteral("1.5"), QStringLiteral("3\n4")})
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
        CTableView other(m_doc.get(), u',', Answers());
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
        CTableView second(m_doc.get(), u'.', Answers());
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

    // Every heading and a full coordinate fit their cells, in the grid and
    // in the in-place editor, in the default font and in a larger one; the
    // name and note columns keep their designed proportion.
    void widthsHoldFullCoordinates()
    {
        for (const int points : {0, 16})
        {
            Open(3, QSize(1400, 300));
            if (points > 0)
            {
                QFont font = m_view->font();
                font.setPointSize(points);
                m_view->setFont(font);
            }
            // The widest length a record holds, in metres.
            m_doc->SelectRecord(0);
            const std::int32_t widest = -2147483647;
            m_doc->SetField(FIELD_X, &widest, sizeof widest);
            const QString widestText = WidestValueText(u'.');
            for (const bool edit : {false, true})
            {
                if (edit)
                    m_view->OnEditMode();
                const QFontMetrics metrics = m_view->viewport()->fontMetrics();
                const CGridLayout& grid = m_view->Layout();
                const ColumnSet columns = m_view->Columns();
                int name = 0;
                int note = 0;
                for (unsigned c = 0; c < columns.count; ++c)
                {
                    const GridColumnDef& column = columns.columns[c];
                    const QString title = ToQString(LoadString(column.titleId));
                    const GridRect heading = CGridLayout::TextRect(grid.ColumnHeaderRect(c));
                    QVERIFY2(metrics.horizontalAdvance(title) <= heading.right - heading.left,
                             qPrintable(title));
                    const GridRect cell = CGridLayout::TextRect(grid.CellRect(0, c));
                    if (column.getText == FormatLengthText || column.getText == FormatAngleText)
                        QVERIFY2(metrics.horizontalAdvance(widestText) < cell.right - cell.left,
                                 qPrintable(title));
                    if (column.fieldId == FIELD_NAME)
                        name = grid.GetColumnWidth(c);
                    if (column.fieldId == FIELD_NOTE)
                        note = grid.GetColumnWidth(c);
                }
                QVERIFY(qAbs(name * 150 - note * 100) <= 150);
                QVERIFY(grid.m_nRowHeight >= metrics.height() + 4);
                const GridRect number = CGridLayout::TextRect(grid.RowHeaderRect(0));
                QVERIFY(metrics.horizontalAdvance(QStringLiteral("65535")) <=
                        number.right - number.left);
            }
            // The editor shows the whole value, unscrolled.
            m_unitAnswer = [] { return 1; };
            m_view->SetCurrentCell(0, 3); // "X"
            QVERIFY(m_view->BeginEdit());
            CCellEditor* editor = m_view->Editor();
            QCOMPARE(editor->text(), QStringLiteral("-2147483.647"));
            editor->setCursorPosition(0);
            const int start = CursorRect(*editor).center().x();
            editor->end(false);
            const int end = CursorRect(*editor).center().x();
            QVERIFY2(qAbs(end - start - editor->fontMetrics().horizontalAdvance(editor->text())) <=
                         1,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(start).arg(end).arg(points)));
            QVERIFY(CursorRect(*editor).right() <= editor->width());
            m_view->EndEdit(false);
        }
    }

    // Beyond the scroll bars and arrows: the wheel, Home and End, copy and
    // find, each from a given current cell of a 100-record table in edit
    // mode, in a window narrower than its columns.
    void wheelKeysCopyAndFind()
    {
        const QString p5 = QStringLiteral("P5\tна опоре\t1.500\t-2147483.647\t8072.136\t\n");
        const QString p6 = QStringLiteral("P6\t\t0.000\t0.000\t0.000\t0.000\n");
        QString findAnswer;
        struct Case
        {
            const char* name;
            std::uint32_t row, column;
            std::function<void()> act;
            std::uint32_t rowAfter, columnAfter;
            int topAfter;    // -1: the last page; -2: any that shows the current row
            int leftAfter;   // -1: any that shows the current column
            QString copied;  // what Copy puts on the clipboard, when given
            QString message; // the box shown, when one is expected
        };
        const auto key = [this](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            return [this, k, modifiers] {
                QTest::keyClick(m_view.get(), static_cast<Qt::Key>(k), modifiers);
            };
        };
        const auto keys = [](std::vector<std::function<void()>> steps) {
            return [steps] {
                for (const auto& step : steps)
                    step();
            };
        };
        const auto find = [&](const QString& text) {
            return [&, text] {
                findAnswer = text;
                QTest::keyClick(m_view.get(), Qt::Key_F, Qt::ControlModifier);
            };
        };
        const auto wheel = [this](QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            return [this, delta, modifiers] { Wheel(m_view->viewport(), delta, modifiers); };
        };
        const Case cases[] = {
            {"a notch down scrolls three rows, the cell stays",
             1,
             1,
             wheel({0, -120}),
             1,
             1,
             3,
             0,
             {},
             {}},
            {"half notches add up",
             1,
             1,
             keys({wheel({0, -60}), wheel({0, -60})}),
             1,
             1,
             3,
             0,
             {},
             {}},
            {"a notch up at the top", 1, 1, wheel({0, 120}), 1, 1, 0, 0, {}, {}},
            {"shift turns the wheel sideways",
             1,
             1,
             wheel({0, -120}, Qt::ShiftModifier),
             1,
             1,
             0,
             1,
             {},
             {}},
            {"home", 5, 3, key(Qt::Key_Home), 5, 0, 0, 0, {}, {}},
            {"end", 5, 1, key(Qt::Key_End), 5, 5, 0, -1, {}, {}},
            {"ctrl+end", 5, 3, key(Qt::Key_End, Qt::ControlModifier), 99, 3, -1, -1, {}, {}},
            {"ctrl+home",
             99,
             3,
             keys({key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Home, Qt::ControlModifier)}),
             0,
             3,
             0,
             -1,
             {},
             {}},
            {"copy the current record", 4, 2, [this] { m_view->Copy(); }, 4, 2, 0, -1, p5, {}},
            {"copy the records selected with shift",
             5,
             1,
             keys({key(Qt::Key_Up, Qt::ShiftModifier), [this] { m_view->Copy(); }}),
             4,
             1,
             0,
             0,
             p5 + p6,
             {}},
            {"a plain move drops the selection",
             4,
             1,
             keys({key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_Up), key(Qt::Key_Down),
                   [this] { m_view->Copy(); }}),
             5,
             1,
             0,
             0,
             p6,
             {}},
            {"find a name from the next record on",
             0,
             3,
             find(QStringLiteral("p1")),
             9,
             0,
             -2,
             0,
             {},
             {}},
            {"F3 finds the next",
             0,
             3,
             keys({find(QStringLiteral("p1")), key(Qt::Key_F3)}),
             10,
             0,
             -2,
             0,
             {},
             {}},
            {"a note is found too, case aside",
             0,
             0,
             find(QStringLiteral("ОПОРЕ")),
             4,
             1,
             0,
             0,
             {},
             {}},
            {"the search goes round", 99, 2, find(QStringLiteral("P1")), 0, 0, 0, 0, {}, {}},
            {"a text found nowhere is told",
             7,
             2,
             find(QStringLiteral("нет такой")),
             7,
             2,
             0,
             -1,
             {},
             QStringLiteral("Запись \"нет такой\" не найдена.")},
        };
        for (const Case& c : cases)
        {
            Open(100, QSize(500, 260));
            m_doc->SelectRecord(4);
            const std::u16string note = u"на\tопоре";
            m_doc->SetField(FIELD_NOTE, note.c_str(), kCellTextChars);
            const std::int32_t values[] = {1500, -2147483647, 8072136, 0x7FFFFFFF};
            const unsigned fields[] = {FIELD_HEIGHT, FIELD_X, FIELD_Y, FIELD_DIST_H};
            for (int i = 0; i < 4; ++i)
                m_doc->SetField(fields[i], &values[i], sizeof values[i]);
            m_view->OnEditMode();
            QStringList messages;
            m_findAnswer = [&](const QString&) { return std::optional<QString>(findAnswer); };
            m_onMessage = [&](const QString& text, CTableView::MessageKind) { messages << text; };
            m_view->SetCurrentCell(c.row, static_cast<std::uint8_t>(c.column));
            QApplication::clipboard()->setText(QStringLiteral("before"));
            c.act();
            QApplication::processEvents();
            const CGridLayout& grid = m_view->Layout();
            QVERIFY2(grid.m_nCurrentRow == c.rowAfter, c.name);
            QVERIFY2(grid.m_nCurrentColumn == c.columnAfter, c.name);
            if (c.topAfter == -1)
                QVERIFY2(grid.m_nTopRow + grid.m_nVisibleRows == 100, c.name);
            else if (c.topAfter == -2)
                QVERIFY2(grid.IsRowVisible(grid.m_nCurrentRow), c.name);
            else
                QVERIFY2(grid.m_nTopRow == std::uint32_t(c.topAfter), c.name);
            QVERIFY2(m_view->verticalScrollBar()->value() == int(grid.m_nTopRow), c.name);
            if (c.leftAfter < 0)
                QVERIFY2(grid.IsColumnVisible(grid.m_nCurrentColumn), c.name);
            else
                QVERIFY2(grid.m_nLeftColumn == std::uint32_t(c.leftAfter), c.name);
            if (!c.copied.isEmpty())
                QVERIFY2(QApplication::clipboard()->text() == c.copied,
                         qPrintable(QApplication::clipboard()->text()));
            QVERIFY2(messages == (c.message.isEmpty() ? QStringList() : QStringList{c.message}),
                     qPrintable(messages.join(u'|')));
        }
    }

    // The wheel leaves an open editor and its text alone; copying while it
    // is open copies the editor's selected text.
    void wheelAndCopyLeaveAnOpenEditor()
    {
        Open(100);
        m_view->OnEditMode();
        QVERIFY(m_view->BeginEdit());
        m_view->Editor()->setText(QStringLiteral("Typed"));
        m_view->Editor()->setSelection(0, 3);
        Wheel(m_view->viewport(), {0, -120});
        QCOMPARE(m_view->Layout().m_nTopRow, 0u);
        QVERIFY(m_view->Editor());
        m_view->Copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Typ"));
        QCOMPARE(m_view->Editor()->text(), QStringLiteral("Typed"));
    }

    // The file numbers records with 16 bits: a table of 65,535 takes no
    // further record, and says why; a deletion makes room again.
    void aFullTableRefusesARecordWithAMessage()
    {
        Open(65535);
        QStringList messages;
        std::vector<CTableView::MessageKind> kinds;
        m_onMessage = [&](const QString& text, CTableView::MessageKind kind) {
            messages << text;
            kinds.push_back(kind);
        };
        m_view->OnEditMode();
        m_view->SetCurrentCell(100, 2);
        m_view->OnInsertRecord();
        QCOMPARE(m_doc->GetRecordCount(), 65535u);
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "В таблице уже 65535 записей: больше файл таблицы не вмещает.")});
        QVERIFY(kinds == std::vector<CTableView::MessageKind>{CTableView::MessageKind::Warning});
        QVERIFY(!m_doc->IsModified());
        QCOMPARE(Name(*m_doc, 101), QStringLiteral("P102"));
        QCOMPARE(m_view->Layout().m_nCurrentRow, 100u);
        QCOMPARE(m_view->Layout().m_nCurrentColumn, 2u);
        QCOMPARE(m_beeps, 0);

        m_view->OnDeleteRecord();
        m_view->OnInsertRecord();
        QCOMPARE(m_doc->GetRecordCount(), 65535u);
        QCOMPARE(Name(*m_doc, 101), QStringLiteral("НОВ ЗАП"));
        QCOMPARE(messages.size(), 1);
    }

    // The grid opens no dialog of its own: with its questions unanswered, a
    // length edit is cancelled, Find looks for nothing, and a text found
    // nowhere is told nowhere.
    void aGridWithoutAnswersOpensNoDialog()
    {
        auto doc = MakeTable(5);
        CTableView view(doc.get(), u'.', CTableView::Questions{});
        view.resize(800, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.OnUpdate(nullptr, 0);
        // A dialog that shows is counted and closed, so that it fails the
        // test rather than hanging it.
        int dialogs = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget())
            {
                ++dialogs;
                dialog->close();
            }
        });
        watch.start(20);
        view.OnEditMode();
        view.SetCurrentCell(1, 3); // "X": the units question
        QVERIFY(!view.BeginEdit());
        QVERIFY(!view.Editor());
        QVERIFY(!view.UnitText());
        view.OnFind();
        QCOMPARE(view.Layout().m_nCurrentRow, 1u);
        QVERIFY(!view.Find(QStringLiteral("нет такой")));
        QCOMPARE(dialogs, 0);
    }

    // After each dialog the grid has the keys again and shows its current
    // cell focused, with no click: the units question, the text to find,
    // a message box, and a dialog of the window around it (as About or
    // print are). The dialogs are real, in a window of windows as in the
    // program.
    void keysReachTheGridAfterEachDialog()
    {
        KeepFocusAfterModalDialogs();
        auto doc = MakeTable(20);
        QMainWindow main;
        auto* area = new QMdiArea;
        main.setCentralWidget(area);
        // Real dialogs, each owned by the window around the grid, as the
        // program's prompts open them.
        CTableView::Questions dialogs;
        CTableView* view = nullptr;
        dialogs.lengthUnit = [&](int offered) {
            CUnitSelDlg dialog(view->window());
            dialog.m_nUnit = static_cast<std::uint8_t>(offered);
            return dialog.exec() == QDialog::Accepted ? dialog.m_nUnit : -1;
        };
        dialogs.findText = [&](const QString& last) -> std::optional<QString> {
            bool ok = false;
            const QString text =
                QInputDialog::getText(view->window(), QStringLiteral("Найти"),
                                      QStringLiteral("Текст:"), QLineEdit::Normal, last, &ok);
            return ok ? std::optional<QString>(text) : std::nullopt;
        };
        dialogs.message = [&](const QString& text, CTableView::MessageKind) {
            QMessageBox::information(view->window(), QStringLiteral("Marvex"), text);
        };
        view = new CTableView(doc.get(), u'.', dialogs);
        QMdiSubWindow* sub = area->addSubWindow(view);
        main.resize(900, 500);
        main.show();
        sub->showMaximized();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        view->OnUpdate(nullptr, 0);
        view->setFocus();
        QWindow* window = main.windowHandle();
        const auto gridHasKeys = [&](const char* after) {
            QTRY_VERIFY2(view->hasFocus(), after);
            const std::uint32_t row = view->Layout().m_nCurrentRow;
            QTest::keyClick(window, Qt::Key_Down);
            QVERIFY2(view->Layout().m_nCurrentRow == row + 1, after);
            const QImage shown = view->viewport()->grab().toImage();
            QVERIFY2(shown.pixelColor(CellFill(*view, row + 1, view->Layout().m_nCurrentColumn)) ==
                         view->palette().color(QPalette::Highlight),
                     after);
        };

        view->OnEditMode();
        view->SetCurrentCell(1, 3); // "X": the units question
        AnswerNextDialog(Accept);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(view->Editor());
        QTRY_VERIFY(view->Editor()->hasFocus());
        QTest::keyClick(window, Qt::Key_7);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!view->Editor());
        // The record's own unit, metres, was offered and taken.
        QCOMPARE(Length(*doc, 1, FIELD_X), 7000);
        gridHasKeys("the units question and an edit");

        AnswerNextDialog([](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            input->setTextValue(QStringLiteral("P9"));
            input->accept();
        });
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(view->Layout().m_nCurrentRow, 8u);
        gridHasKeys("finding a record");

        AnswerNextDialog([](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            input->setTextValue(QStringLiteral("нет такой"));
            input->accept();
            AnswerNextDialog(Accept); // "not found"
        });
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        gridHasKeys("a message box");

        AnswerNextDialog(Accept);
        QMessageBox::information(&main, QStringLiteral("О программе"), QStringLiteral("Marvex"));
        gridHasKeys("a dialog of the main window");
    }

    // Edit mode with the full coordinates of a real table, for the eye.
    void editModePicture()
    {
        m_view.reset();
        m_doc = std::make_unique<CTableDoc>();
        Error error;
        QVERIFY(m_doc->OnOpenDocument(MARVEX_SAMPLES_DIR "/mem/POINTS.TXT", error));
        m_view = std::make_unique<CTableView>(m_doc.get(), u',', Answers());
        m_view->resize(760, 330);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->OnUpdate(nullptr, 0);
        m_view->setFocus();
        m_view->OnEditMode();
        m_unitAnswer = [] { return 1; };
        m_view->SetCurrentCell(2, 3);
        QVERIFY(m_view->BeginEdit());
        QApplication::processEvents();
        QVERIFY(m_view->grab().save(ShotPath("edit-mode-coordinates")));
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

        // Headings and full coordinates are printed whole, not cut short.
        doc->SelectRecord(0);
        const std::int32_t widest = -2147483647;
        doc->SetField(FIELD_X, &widest, sizeof widest);
        doc->m_bEditMode = 1;
        CTextDevice edit;
        QVERIFY(PrintTable(*doc, EditColumns(), u'.', edit, QStringLiteral("T")) > 0);
        QVERIFY(edit.pages[0].contains(QStringLiteral("-2147483.647")));
        QVERIFY(edit.pages[0].contains(QStringLiteral("Высота")));
        doc->m_bEditMode = 0;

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
