// The table grid at scale: opening and first painting a table of 65,535
// records, and one full repaint with 100 records against one with 65,535.
// Painting reads only the visible rows, so the ratio should be near 1.
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "table/TableDoc.h"
#include "table/TableFile.h"
#include "view/TablePrint.h"
#include "TableFixture.h"
#include "view/TableView.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace marvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(const std::function<void()>& run, int repeats)
{
    double best = 1e9;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        run();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// A table file of count coordinate records with every column filled.
void MakeTable(const std::string& path, std::uint32_t count)
{
    CTableDoc doc;
    test::FillTable(doc, count, u"T", 0);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        doc.SelectRecord(i);
        const std::int32_t value = static_cast<std::int32_t>(i) * 1000 + 123;
        for (unsigned field : {FIELD_HEIGHT, FIELD_X, FIELD_Y, FIELD_DIST_H})
            doc.SetField(field, &value, sizeof value);
    }
    Error error;
    if (!doc.OnSaveDocument(path, error))
        std::fprintf(stderr, "%s\n", ToUtf8(FormatError(error)).c_str());
}

// What the views are told to answer. They open, paint and print, and ask
// nothing; a question that came anyway is cancelled, a message goes to the
// error output.
CTableView::Questions BenchAnswers()
{
    CTableView::Questions questions;
    questions.lengthUnit = [](int) { return -1; };
    questions.findText = [](const QString&) { return std::optional<QString>(); };
    questions.message = [](const QString& text, CTableView::MessageKind) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    };
    return questions;
}

// One full repaint of a shown view, best of many.
double Repaint(CTableView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    return Best([&] { view.viewport()->render(&image); }, 200);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string dir =
        (fs::temp_directory_path() / ("marvex-view-bench-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    MakeTable(dir + "/small.dat", 100);
    MakeTable(dir + "/large.dat", 65535);

    // Open and first paint, as a user waits for them.
    CTableDoc large;
    const auto start = Clock::now();
    Error error;
    if (!large.OnOpenDocument(dir + "/large.dat", error))
    {
        std::fprintf(stderr, "%s\n", ToUtf8(FormatError(error)).c_str());
        return 1;
    }
    CTableView largeView(&large, u'.', BenchAnswers());
    largeView.resize(1000, 700);
    largeView.show();
    largeView.OnUpdate(nullptr, 0);
    QImage first(largeView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    largeView.viewport()->render(&first);
    const double open = Seconds(start);

    CTableDoc small;
    small.OnOpenDocument(dir + "/small.dat", error);
    CTableView smallView(&small, u'.', BenchAnswers());
    smallView.resize(1000, 700);
    smallView.show();
    smallView.OnUpdate(nullptr, 0);

    const double smallPaint = Repaint(smallView);
    const double largePaint = Repaint(largeView);
    std::printf("65535 records: open and first paint %.1f ms\n", open * 1e3);
    std::printf("full repaint: %u records %.3f ms (%d cells), %u records %.3f ms (%d cells), "
                "ratio %.2f\n",
                small.GetRecordCount(), smallPaint * 1e3, smallView.m_nCellsPainted,
                large.GetRecordCount(), largePaint * 1e3, largeView.m_nCellsPainted,
                largePaint / smallPaint);

    // Printing the whole large table to a PDF file, as "Печать" does.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir + "/large.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    const auto printStart = Clock::now();
    const int pages = PrintTable(large, largeView.Columns(), u'.', printer, QStringLiteral("large"));
    const double print = Seconds(printStart);
    std::printf("print %u records to PDF: %d pages in %.2f s (%.2f ms a page), %.1f MB\n",
                large.GetRecordCount(), pages, print, print * 1e3 / std::max(pages, 1),
                double(fs::file_size(dir + "/large.pdf")) / 1e6);
    fs::remove_all(dir);
    return 0;
}
