#pragma once

#include "PlanPrint.h"

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace marvex
{

class CCompareWindow;

// The report of a comparison on paper, as its window shows it: the summary
// with the verdict, the pairs (those beyond a tolerance shaded, their
// deviation in bold), the points without a pair and the names used twice,
// each table with its heading on every page it runs to, and last the
// design's plan with its arrows, fitted to a page of its own. Every page is
// laid out first, so that each can say how many there are.
class CComparePrint
{
public:
    // The tables the report prints, in order.
    enum Table
    {
        Pairs,
        Others,
    };
    // A run of one table's rows on a page: [first, last).
    struct Rows
    {
        Table table = Pairs;
        int first = 0;
        int last = 0;
    };

    CComparePrint(const CCompareWindow& report, const QString& title, const QPaintDevice& device);
    ~CComparePrint();
    CComparePrint(const CComparePrint&) = delete;
    CComparePrint& operator=(const CComparePrint&) = delete;

    int PageCount() const { return static_cast<int>(m_pages.size()) + 1; }
    // The table rows a page holds; none on the plan's page.
    std::vector<Rows> RowsOn(int page) const;

    // Draws a page; the painter is active on the device it was laid out for.
    void Paint(QPainter& painter, int page);

private:
    class CTextWidths;

    // A table as printed: its model and the widths its columns need.
    struct Block
    {
        const QAbstractItemModel* model = nullptr;
        QString caption;
        std::vector<double> widths;
        double width = 0;
        double scale = 1; // below 1 when the page is narrower than the table
    };
    struct Run
    {
        Rows rows;
        double top = 0;
        bool continued = false;
    };

    void Measure(Block& block);
    void Paginate();
    double RunHeight(const Block& block, int rows) const;
    void PaintRun(QPainter& painter, const Run& run);

    QString m_title;
    QString m_summary;
    QFont m_titleFont;
    QFont m_font;
    QFont m_bold;
    double m_width = 0;
    double m_height = 0;
    double m_titleHeight = 0;
    double m_lineHeight = 0;
    double m_rowHeight = 0;
    double m_pad = 0;
    double m_ascent = 0;
    double m_summaryHeight = 0;
    double m_bottom = 0;
    std::unique_ptr<CTextWidths> m_pWidths;
    std::unique_ptr<CTextWidths> m_pBoldWidths;
    Block m_blocks[2];
    std::vector<std::vector<Run>> m_pages;
    CPlanPages m_plan;
};

// The report a page at a time, so that the windows run between pages:
// Begin, PrintPage for 0..PageCount()-1, End (the number of pages, 0 when
// the printer failed). False from Begin or PrintPage: the print is over.
class CComparePrintJob
{
public:
    CComparePrintJob(const CCompareWindow& report, QPagedPaintDevice& printer,
                     const QString& title);
    ~CComparePrintJob();
    CComparePrintJob(const CComparePrintJob&) = delete;
    CComparePrintJob& operator=(const CComparePrintJob&) = delete;

    bool Begin();
    int PageCount() const { return m_print.PageCount(); }
    bool PrintPage(int page);
    int End();

private:
    QPagedPaintDevice& m_printer;
    CComparePrint m_print;
    std::unique_ptr<QPainter> m_pPainter;
};

// Prints the report on a device: a printer, a PDF writer. The number of
// pages, 0 when the printer failed.
int PrintComparison(const CCompareWindow& report, QPagedPaintDevice& printer, const QString& title);

} // namespace marvex
