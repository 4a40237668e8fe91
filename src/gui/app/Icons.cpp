/*
 * Paints all of the program's images in code: the 16 by 15 toolbar buttons, chosen by command id,
 * the application icon at several sizes, and a table-window icon. Small helpers fill one-pixel
 * rectangles on the pixel grid in a fixed palette, and DrawImage composes them in a switch on the
 * command id. ToolbarImage runs DrawImage on a transparent image. The application icon is drawn in
 * a 64-unit space and scaled with antialiasing to each size, and the table icon is drawn in 16
 * units the same way. The helpers that set a pen end with NoPen, so a later polygon is not
 * outlined unless its case sets a pen itself.
 */
#include "Icons.h"

#include "Resource.h"

#include <QPainter>
#include <QPainterPath>

namespace marvex
{
namespace
{

// The sixteen colours the button images are drawn in.
const QColor kBlack(0, 0, 0);
const QColor kDark(128, 128, 128);
const QColor kLight(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kOlive(128, 128, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);
const QColor kTeal(0, 128, 128);
const QColor kCyan(0, 255, 255);

// A one-pixel border: the edge colour fills the whole rectangle, then the fill covers it inset by
// one. With w 5 and h 4 the fill is 3 by 2; with w or h of 2 or less only the edge shows.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill, const QColor& edge)
{
    p.fillRect(x, y, w, h, edge);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

void HLine(QPainter& p, int x1, int x2, int y, const QColor& c)
{
    p.fillRect(x1, y, x2 - x1 + 1, 1, c);
}

void VLine(QPainter& p, int x, int y1, int y2, const QColor& c)
{
    // Inclusive like HLine: y1 5 and y2 12 cover 8 pixels.
    p.fillRect(x, y1, 1, y2 - y1 + 1, c);
}

void Dot(QPainter& p, int x, int y, const QColor& c)
{
    p.fillRect(x, y, 1, 1, c);
}

// A sheet with its corner folded, at x with the given width.
void Sheet(QPainter& p, int x, int y, int w, int h)
{
    // The top-right corner is cut off 3 pixels each way: the outline goes from 3 short of the
    // right edge diagonally down to 3 below the top.
    const int fold = 3;
    QPolygon outline;
    outline << QPoint(x, y) << QPoint(x + w - 1 - fold, y) << QPoint(x + w - 1, y + fold)
            << QPoint(x + w - 1, y + h - 1) << QPoint(x, y + h - 1);
    // Two passes: a white fill with no pen, then a black outline with no brush.
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(outline);
    p.setPen(kBlack);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    // These two lines draw the fold's inner edges, an L from the top of the cut down to its lower
    // end.
    p.drawLine(x + w - 1 - fold, y, x + w - 1 - fold, y + fold);
    p.drawLine(x + w - 1 - fold, y + fold, x + w - 1, y + fold);
    p.setPen(Qt::NoPen);
}

void Lines(QPainter& p, int x1, int x2, int y, int count, const QColor& c)
{
    // One line on every other row: count 3 from y 4 gives rows 4, 6 and 8.
    for (int i = 0; i < count; ++i)
        HLine(p, x1, x2, y + 2 * i, c);
}

void Arrow(QPainter& p, QPoint from, QPoint to, const QColor& c)
{
    // FlatCap keeps the shaft from reaching past to; the head covers the end.
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, to);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // d is the unit direction from from to to. The max with 1 keeps the divisor nonzero when the
    // points coincide. From (3,12) to (7,12) the length is 4 and d is (1,0).
    const QPointF d = QPointF(to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
    const QPointF n(-d.y(), d.x());
    // The tip sits 2 pixels past to, and the base is 4 back with a half-width of 3. For the upload
    // arrow the tip is (9,12) and the base corners are (5,15) and (5,9).
    const QPointF tip = QPointF(to) + d * 2;
    QPolygonF head;
    head << tip << (tip - d * 4 + n * 3) << (tip - d * 4 - n * 3);
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

// The instrument as the buttons show it: a small total station.
void Instrument(QPainter& p, int x, int y)
{
    // The figure takes 7 pixels across and rows y to y+13: housing, body, then legs.
    Box(p, x + 1, y, 5, 4, kYellow, kBlack);   // telescope housing
    Box(p, x, y + 3, 7, 5, kLight, kBlack);     // body
    Dot(p, x + 3, y + 5, kNavy);                // display
    Dot(p, x + 4, y + 5, kNavy);
    VLine(p, x + 3, y + 8, y + 9, kBlack);      // tripod head
    p.setPen(kBlack);
    // Three legs from the head at (x+3, y+9) down to row y+13: left, right and straight down.
    p.drawLine(x + 3, y + 9, x, y + 13);
    p.drawLine(x + 3, y + 9, x + 6, y + 13);
    p.drawLine(x + 3, y + 9, x + 3, y + 13);
    p.setPen(Qt::NoPen);
}

void QuestionMark(QPainter& p, int x, int y, const QColor& c)
{
    HLine(p, x + 1, x + 4, y, c);
    Dot(p, x, y + 1, c);
    Dot(p, x + 5, y + 1, c);
    Dot(p, x + 5, y + 2, c);
    Dot(p, x + 4, y + 3, c);
    Dot(p, x + 3, y + 4, c);
    VLine(p, x + 2, y + 5, y + 6, c);
    Dot(p, x + 2, y + 8, c);
    HLine(p, x + 2, x + 3, y + 1, c);
    VLine(p, x + 3, y + 5, y + 6, c);
    Dot(p, x + 3, y + 8, c);
}

// A table row strip of the record buttons.
void Rows(QPainter& p)
{
    // A 12 by 10 table with a navy header in rows 2 and 3, row lines at 4 and 7 and a column line
    // at 4; the record buttons put a green or red mark over its lower right.
    Box(p, 0, 1, 12, 10, kWhite, kBlack);
    HLine(p, 1, 10, 4, kDark);
    HLine(p, 1, 10, 7, kDark);
    VLine(p, 4, 2, 9, kDark);
    p.fillRect(1, 2, 10, 2, kNavy);
}

void DrawImage(QPainter& p, unsigned id)
{
    // The painter starts without a pen; cases that want an outline set one.
    p.setPen(Qt::NoPen);
    // An id with no case falls to default and leaves the image fully transparent.
    switch (id)
    {
    case ID_FILE_NEW:
        Sheet(p, 2, 0, 11, 15);
        break;
    case ID_FILE_OPEN:
        // An opened folder.
        Box(p, 0, 3, 7, 3, kYellow, kBlack);
        Box(p, 0, 5, 13, 9, kYellow, kBlack);
        p.setBrush(kOlive);
        p.setPen(kBlack);
        // The slanted olive flap is drawn over the folder's front, with a black outline.
        p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(12, 13), QPoint(0, 13)}));
        p.setPen(Qt::NoPen);
        Arrow(p, QPoint(9, 5), QPoint(13, 1), kNavy);
        break;
    case ID_FILE_SAVE:
        // A diskette.
        Box(p, 1, 1, 14, 14, kTeal, kBlack);
        p.fillRect(4, 2, 8, 6, kWhite);
        HLine(p, 5, 10, 4, kDark);
        HLine(p, 5, 10, 6, kDark);
        p.fillRect(5, 10, 6, 4, kLight);
        p.fillRect(6, 11, 2, 2, kBlack);
        break;
    case ID_FILE_PRINT:
        Sheet(p, 4, 0, 8, 7);
        Box(p, 0, 6, 16, 6, kLight, kBlack);
        HLine(p, 2, 13, 9, kDark);
        Dot(p, 13, 7, kLime);
        Box(p, 3, 11, 10, 4, kWhite, kBlack);
        break;
    case ID_LINK_SETTINGS:
        // A plug with a screwdriver across it.
        Box(p, 1, 5, 8, 6, kLight, kBlack);
        HLine(p, 9, 11, 6, kBlack);
        HLine(p, 9, 11, 9, kBlack);
        HLine(p, 0, 1, 8, kBlack);
        p.setPen(QPen(kRed, 2));
        p.drawLine(4, 14, 10, 8);
        p.setPen(QPen(kDark, 1));
        p.drawLine(10, 8, 14, 4);
        p.setPen(Qt::NoPen);
        break;
    case ID_LINK_CONNECT:
        // Two plugs meeting.
        Box(p, 0, 5, 6, 6, kLight, kBlack);
        HLine(p, 6, 7, 6, kBlack);
        HLine(p, 6, 7, 9, kBlack);
        Box(p, 9, 5, 7, 6, kLight, kBlack);
        p.fillRect(2, 7, 2, 2, kGreen);
        p.fillRect(12, 7, 2, 2, kGreen);
        HLine(p, 0, 1, 14, kNavy);
        HLine(p, 14, 15, 1, kNavy);
        VLine(p, 1, 11, 14, kNavy);
        VLine(p, 14, 1, 4, kNavy);
        break;
    case ID_LINK_REFRESH:
    {
        // Two arrows round a circle.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kGreen, 2));
        // Angles are in sixteenths of a degree. The arcs run from 30 to 180 and from 210 to 360
        // degrees, leaving two 30-degree gaps where the heads sit.
        p.drawArc(QRectF(2.5, 2, 11, 11), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2.5, 2, 11, 11), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({QPointF(10, 0), QPointF(15, 4), QPointF(9, 6)}));
        p.drawPolygon(QPolygonF({QPointF(6, 15), QPointF(1, 11), QPointF(7, 9)}));
        p.setRenderHint(QPainter::Antialiasing, false);
        break;
    }
    case ID_STORAGE_MEMORY:
        // A memory chip.
        Box(p, 3, 2, 10, 11, kDark, kBlack);
        // Pins on rows 3, 5, 7, 9 and 11: five on each side of the chip.
        for (int y = 3; y <= 11; y += 2)
        {
            HLine(p, 0, 2, y, kBlack);
            HLine(p, 13, 15, y, kBlack);
        }
        Dot(p, 5, 4, kWhite);
        break;
    case ID_STORAGE_CARD:
        // A memory card with its contacts.
        p.setBrush(kNavy);
        p.setPen(kBlack);
        p.drawPolygon(QPolygon({QPoint(3, 0), QPoint(13, 0), QPoint(13, 14), QPoint(1, 14),
                                QPoint(1, 2)}));
        p.setPen(Qt::NoPen);
        // Five yellow contacts at x 4, 6, 8, 10 and 12 along the top of the card.
        for (int x = 4; x <= 12; x += 2)
            p.fillRect(x, 1, 1, 3, kYellow);
        p.fillRect(3, 7, 9, 5, kWhite);
        HLine(p, 4, 10, 9, kBlue);
        break;
    case ID_FILE_UPLOAD:
        // From the PC sheet into the instrument.
        Sheet(p, 0, 0, 7, 9);
        Instrument(p, 9, 1);
        // The sheet is on the left and the instrument on the right, so the arrow points right.
        Arrow(p, QPoint(3, 12), QPoint(7, 12), kRed);
        break;
    case ID_FILE_DOWNLOAD:
        // Out of the instrument onto a PC sheet.
        Instrument(p, 0, 1);
        Sheet(p, 9, 0, 7, 9);
        // Here the instrument is on the left and the sheet on the right; the arrow again points
        // right, now towards the sheet.
        Arrow(p, QPoint(8, 12), QPoint(12, 12), kBlue);
        break;
    case ID_FILE_DELETE:
        // SquareCap extends each end by half the pen's width, so the cross reaches a little past
        // its endpoints.
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(3, 2, 12, 12);
        p.drawLine(12, 2, 3, 12);
        p.setPen(Qt::NoPen);
        break;
    case ID_APP_ABOUT:
        // A question in a speech balloon.
        Box(p, 1, 0, 14, 11, kWhite, kBlack);
        p.setPen(kBlack);
        p.drawLine(4, 11, 4, 14);
        p.drawLine(4, 14, 7, 11);
        p.setPen(Qt::NoPen);
        // The white pixels cut the balloon's bottom border where the tail joins it.
        p.fillRect(5, 11, 1, 2, kWhite);
        QuestionMark(p, 5, 1, kNavy);
        break;
    case ID_CONTEXT_HELP:
        // The arrow of the pointer and a question.
        p.setBrush(kWhite);
        p.setPen(kBlack);
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 11), QPoint(3, 8), QPoint(5, 13),
                                QPoint(7, 12), QPoint(5, 7), QPoint(8, 7)}));
        p.setPen(Qt::NoPen);
        QuestionMark(p, 9, 3, kNavy);
        break;
    case ID_EDIT_MODE:
        // A pencil over a cell.
        Box(p, 0, 9, 10, 6, kWhite, kBlack);
        p.setPen(QPen(kBlack, 1));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygon({QPoint(5, 11), QPoint(14, 2), QPoint(15, 4), QPoint(7, 12)}));
        p.setPen(Qt::NoPen);
        p.fillRect(13, 1, 2, 2, kRed);
        Dot(p, 5, 12, kBlack);
        break;
    case ID_INSERT_RECORD:
        Rows(p);
        // Two crossing green bars make a plus over the table.
        p.fillRect(9, 10, 7, 3, kGreen);
        p.fillRect(11, 8, 3, 7, kGreen);
        break;
    case ID_DELETE_RECORD:
        Rows(p);
        // The horizontal bar alone makes a minus.
        p.fillRect(9, 10, 7, 3, kRed);
        break;
    case ID_EDIT_CUT:
        // Scissors.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kBlack, 1.2));
        p.drawLine(QPointF(5, 0), QPointF(9.5, 9));
        p.drawLine(QPointF(10, 0), QPointF(5.5, 9));
        p.setPen(QPen(kNavy, 1.5));
        p.drawEllipse(QRectF(2, 9, 4, 4.5));
        p.drawEllipse(QRectF(9, 9, 4, 4.5));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        break;
    case ID_EDIT_COPY:
        Sheet(p, 0, 0, 9, 11);
        Lines(p, 2, 5, 4, 3, kDark);
        Sheet(p, 6, 4, 9, 11);
        Lines(p, 8, 12, 8, 3, kNavy);
        break;
    case ID_VIEW_PLAN:
        // A sheet of plan: three points, one marked, and the north arrow.
        Box(p, 0, 1, 15, 14, kWhite, kBlack);
        p.fillRect(3, 9, 2, 2, kNavy);
        p.fillRect(7, 5, 2, 2, kNavy);
        // Three points: two navy, and the marked one in red.
        p.fillRect(10, 10, 2, 2, kRed);
        // The north arrow: a shaft at x 12 with a dot either side of it near the top.
        VLine(p, 12, 3, 7, kBlack);
        Dot(p, 11, 4, kBlack);
        Dot(p, 13, 4, kBlack);
        break;
    case ID_FILE_COMPARE:
        // Two sheets, the design and the as-built, and an arrow between.
        Sheet(p, 0, 0, 8, 11);
        Sheet(p, 7, 4, 8, 11);
        Arrow(p, QPoint(2, 13), QPoint(6, 8), kRed);
        break;
    case ID_EDIT_PASTE:
        Box(p, 0, 2, 11, 13, kOlive, kBlack);
        Box(p, 3, 0, 5, 4, kLight, kBlack);
        Sheet(p, 6, 5, 9, 10);
        Lines(p, 8, 12, 9, 3, kNavy);
        break;
    default:
        break;
    }
}

} // namespace

QPixmap ToolbarImage(unsigned commandId)
{
    // 16 wide by 15 tall; whatever DrawImage leaves unpainted stays transparent.
    QImage image(16, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawImage(painter, commandId);
    // Painting is ended before the image is turned into a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

QImage AppIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn in 64 units: at size 16 the factor is 0.25, at 256 it is 4.
    p.scale(size / 64.0, size / 64.0);
    // The data sheet behind.
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(250, 250, 245));
    QPainterPath sheet;
    sheet.moveTo(30, 6);
    sheet.lineTo(52, 6);
    sheet.lineTo(60, 14);
    sheet.lineTo(60, 58);
    sheet.lineTo(30, 58);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(52, 6), QPointF(52, 14));
    p.drawLine(QPointF(52, 14), QPointF(60, 14));
    p.setPen(QPen(QColor(40, 80, 160), 2));
    // Five data lines at y 22, 29, 36, 43 and 50.
    for (int y = 22; y <= 50; y += 7)
    {
        p.drawLine(QPointF(36, y), QPointF(54, y));
    }
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawLine(QPointF(42, 18), QPointF(42, 54));
    // The tripod.
    p.setPen(QPen(QColor(110, 70, 30), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 38), QPointF(6, 62));
    p.drawLine(QPointF(20, 38), QPointF(34, 62));
    p.drawLine(QPointF(20, 38), QPointF(20, 62));
    // The instrument: body, telescope, display.
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.setBrush(QColor(245, 200, 20));
    p.drawRoundedRect(QRectF(8, 18, 24, 18), 3, 3);
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(12, 8, 16, 10), 2, 2);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(27, 10, 5, 6));
    p.setBrush(QColor(120, 200, 230));
    p.drawRect(QRectF(12, 22, 12, 7));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(16, 36, 8, 3));
    p.end();
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    // Seven pixmaps, so QIcon can pick the size closest to the one it needs.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

QIcon TableIcon()
{
    QIcon icon;
    for (const int size : {16, 32})
    {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Drawn in 16 units; at 32 each unit becomes 2 pixels.
        p.scale(size / 16.0, size / 16.0);
        Box(p, 1, 2, 14, 12, kWhite, kBlack);
        p.fillRect(2, 3, 12, 2, kNavy);
        HLine(p, 2, 13, 7, kDark);
        HLine(p, 2, 13, 10, kDark);
        VLine(p, 5, 5, 12, kDark);
        VLine(p, 9, 5, 12, kDark);
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace marvex
