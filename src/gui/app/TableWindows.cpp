#include "TableWindows.h"

#include "ChildFrame.h"
#include "text/QtText.h"
#include "view/TableView.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace marvex
{

CTableWindows::CTableWindows(QMdiArea& area, CDocManager& docManager, PrinterSource printer,
                             char16_t decimalSeparator)
    : QObject(&area), m_area(area), m_docManager(docManager), m_printer(std::move(printer)),
      m_chDecimal(decimalSeparator)
{
    m_area.viewport()->installEventFilter(this);
}

bool CTableWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Windows opened before the main window was shown were given their full
    // width; the first real size of the area brings them inside it.
    if (m_bFitWhenShown && watched == m_area.viewport() && event->type() == QEvent::Resize &&
        m_area.isVisible())
    {
        m_bFitWhenShown = false;
        const int free = m_area.viewport()->width();
        for (CChildFrame* frame : m_frames)
            if (frame->geometry().right() >= free)
                frame->resize(std::max(free - frame->x(), frame->minimumWidth()), frame->height());
    }
    return QObject::eventFilter(watched, event);
}

CTableWindows::~CTableWindows()
{
    // Frames still here (the area's own going) must not call back, nor
    // their tables.
    for (CChildFrame* frame : m_frames)
    {
        disconnect(frame, nullptr, this, nullptr);
        frame->GetDocument().SetModifiedObserver({});
    }
}

std::vector<CChildFrame*> CTableWindows::WindowsOf(const CTableDoc& doc) const
{
    std::vector<CChildFrame*> frames;
    for (CChildFrame* frame : m_frames)
        if (&frame->GetDocument() == &doc)
            frames.push_back(frame);
    return frames;
}

int CTableWindows::Count(const CTableDoc& doc) const
{
    return static_cast<int>(WindowsOf(doc).size());
}

QWidget* CTableWindows::Owner() const
{
    return m_area.window();
}

void CTableWindows::ShowStatus(const QString& text)
{
    emit statusText(text);
}

bool CTableWindows::Open(CTableDoc& doc)
{
    auto* frame = new CChildFrame(m_docManager, doc, m_printer, m_chDecimal);
    // The status panes follow the current cell at once.
    connect(frame->GetView(), &CTableView::StatusChanged, this, &CTableWindows::statusChanged);
    connect(frame, &QObject::destroyed, this, [this, frame, &doc] { OnDestroyed(frame, doc); });
    // Maximised, the window's title shows in the main window's.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CTableWindows::titlesChanged);
    m_frames.push_back(frame);
    // The titles mark a changed table.
    doc.SetModifiedObserver([this, &doc] { Retitle(doc); });
    m_area.addSubWindow(frame);
    // Most of the space, as a new table window gets it.
    const QSize free = m_area.viewport()->size();
    QSize size = free * 3 / 4;
    if (size.width() < 400 || size.height() < 260)
        // Before the main window is first shown the area has no size yet.
        size = m_area.isVisible() ? QSize(640, 420).boundedTo(free) : QSize(640, 420);
    // Wide enough for every column where the area has the room: a window
    // that shows three of a table's columns looks like a table of three.
    const int border =
        frame->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int wanted = frame->GetView()->FullWidth() + 2 * border;
    if (wanted > size.width())
    {
        size.setWidth(m_area.isVisible() ? std::min(wanted, free.width()) : wanted);
        // The area's width is known once the main window is laid out.
        if (!m_area.isVisible())
            m_bFitWhenShown = true;
    }
    // Each new window a step down and right of the last, from the top again
    // when the next step would leave the area's height; a window as wide as
    // the area gives up a step of its width, so that the one under it shows.
    constexpr int kStep = 24;
    const int steps = std::max(1, (free.height() - size.height()) / kStep + 1);
    const int index = static_cast<int>(m_area.subWindowList().size()) - 1;
    const QPoint offset = QPoint(kStep, kStep) * (index % steps);
    if (m_area.isVisible() && offset.x() + size.width() > free.width())
        size.setWidth(std::max(free.width() - offset.x(), frame->minimumWidth()));
    frame->resize(size);
    frame->move(offset);
    Retitle(doc);
    frame->show();
    m_area.setActiveSubWindow(frame);
    return true;
}

void CTableWindows::Activate(const CTableDoc& doc)
{
    const auto frames = WindowsOf(doc);
    if (!frames.empty())
        m_area.setActiveSubWindow(frames.front());
}

void CTableWindows::Retitle(const CTableDoc& doc)
{
    const auto frames = WindowsOf(doc);
    // "[*]" in a window title is the mark of a change; in a name it is text.
    QString title = ToQString(doc.GetTitle());
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        frames[i]->setWindowTitle(
            (frames.size() == 1 ? title : QStringLiteral("%1:%2").arg(title).arg(i + 1)) +
            QStringLiteral("[*]"));
        frames[i]->setWindowModified(doc.IsModified());
    }
    emit titlesChanged();
}

void CTableWindows::Close(const CTableDoc& doc, bool now)
{
    for (CChildFrame* frame : WindowsOf(doc))
    {
        frame->close();
        // At the end of the run the main window goes next: its windows go first.
        if (now)
            delete frame;
    }
}

void CTableWindows::OnDestroyed(CChildFrame* frame, CTableDoc& doc)
{
    const auto it = std::find(m_frames.begin(), m_frames.end(), frame);
    if (it == m_frames.end())
        return;
    m_frames.erase(it);
    if (WindowsOf(doc).empty())
    {
        doc.SetModifiedObserver({});
        emit lastWindowClosing(doc);
    }
    m_docManager.OnWindowClosed(doc);
    emit titlesChanged();
}

} // namespace marvex
