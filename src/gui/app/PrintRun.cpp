#include "PrintRun.h"

#include "AppStrings.h"
#include "Prompts.h"
#include "text/QtText.h"

#include <QFile>
#include <QPrinter>
#include <QProgressDialog>
#include <QWidget>

namespace marvex
{

CPrintRun::CPrintRun(QWidget& owner, QPrinter& printer, const QString& title,
                     std::unique_ptr<IPagedPrint> job)
    : QObject(&owner), m_owner(owner), m_printer(printer), m_title(title), m_pJob(std::move(job))
{
}

CPrintRun::~CPrintRun()
{
    if (m_bRunning)
    {
        // Dropped while the pages are still open, so no printer gets half a job.
        m_printer.abort();
        m_pJob->End();
        Release();
    }
}

void CPrintRun::Start()
{
    if (!m_pJob->Begin())
    {
        Finish(0);
        return;
    }
    m_bRunning = true;
    m_pMainWindow = m_owner.window();
    m_pMainWindow->setEnabled(false);
    m_pProgress = new QProgressDialog(m_pMainWindow);
    m_pProgress->setWindowTitle(AppString(IDS_APP_TITLE));
    m_pProgress->setCancelButtonText(QStringLiteral("Отмена"));
    // Not modal: a modal one would run the event loop inside each step.
    m_pProgress->setWindowModality(Qt::NonModal);
    // Only a long print is worth a window.
    m_pProgress->setMinimumDuration(500);
    m_pProgress->setMaximum(m_pJob->PageCount());
    // A disabled window disables its dialogs; this one is the way out.
    m_pProgress->setEnabled(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
    m_timer.start(0);
}

void CPrintRun::Step()
{
    if (m_pProgress->wasCanceled())
    {
        m_printer.abort();
        m_pJob->End();
        Finish(-1);
        return;
    }
    if (m_nPage == m_pJob->PageCount())
    {
        Finish(m_pJob->End());
        return;
    }
    m_pProgress->setLabelText(
        FormatAppString(IDS_PRINTING, {ToU16(m_title), static_cast<unsigned long long>(m_nPage) + 1,
                                       static_cast<unsigned long long>(m_pJob->PageCount())}));
    m_pProgress->setValue(m_nPage);
    if (!m_pJob->PrintPage(m_nPage++))
        Finish(0);
}

void CPrintRun::Release()
{
    m_timer.stop();
    m_bRunning = false;
    delete m_pProgress;
    if (m_pMainWindow)
        m_pMainWindow->setEnabled(true);
}

void CPrintRun::Finish(int pages)
{
    Release();
    if (pages < 0 && m_printer.outputFormat() == QPrinter::PdfFormat &&
        !m_printer.outputFileName().isEmpty())
        QFile::remove(m_printer.outputFileName());
    if (pages == 0)
        ShowFormattedMessage(m_owner.window(), IDS_CANNOT_PRINT, MB_OK | MB_ICONERROR,
                             {ToU16(m_title)});
    deleteLater();
}

} // namespace marvex
