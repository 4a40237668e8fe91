#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <utility>

class QPrinter;
class QProgressDialog;
class QWidget;

namespace marvex
{

// Pages printed the way a table's print goes: Begin, PrintPage for
// 0..PageCount()-1, End (the number of pages, 0 when the printer failed).
// False from Begin or PrintPage: the printer failed and the print is over.
class IPagedPrint
{
public:
    virtual ~IPagedPrint() = default;
    virtual bool Begin() = 0;
    virtual int PageCount() const = 0;
    virtual bool PrintPage(int page) = 0;
    virtual int End() = 0;
};

// Any print of that shape.
template <class Job> class CPagedPrint final : public IPagedPrint
{
public:
    template <class... Args>
    explicit CPagedPrint(Args&&... args) : m_job(std::forward<Args>(args)...)
    {
    }
    bool Begin() override { return m_job.Begin(); }
    int PageCount() const override { return m_job.PageCount(); }
    bool PrintPage(int page) override { return m_job.PrintPage(page); }
    int End() override { return m_job.End(); }
    Job& Get() { return m_job; }

private:
    Job m_job;
};

// A print that goes out a page at a time from the event loop, so that the
// windows paint and Cancel is heard without a loop of its own. The main
// window is disabled until it ends; it ends with its owner if that goes
// first. A cancelled print to a file leaves no file.
class CPrintRun final : public QObject
{
public:
    CPrintRun(QWidget& owner, QPrinter& printer, const QString& title,
              std::unique_ptr<IPagedPrint> job);
    ~CPrintRun() override;

    void Start();

private:
    void Step();
    void Release();
    void Finish(int pages);

    QWidget& m_owner;
    QPrinter& m_printer;
    QString m_title;
    std::unique_ptr<IPagedPrint> m_pJob;
    QTimer m_timer;
    QPointer<QProgressDialog> m_pProgress;
    QPointer<QWidget> m_pMainWindow;
    int m_nPage = 0;
    bool m_bRunning = false;
};

} // namespace marvex
