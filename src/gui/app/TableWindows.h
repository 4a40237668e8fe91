#pragma once

#include "DocManager.h"
#include "TableViewCommands.h"

#include <QObject>

#include <vector>

class QMdiArea;

namespace marvex
{

class CChildFrame;

// The table windows inside the main window's MDI area: where a new one
// opens and how big, their titles, and their closing, for the tables' owner.
class CTableWindows final : public QObject, public ITableWindows
{
    Q_OBJECT

public:
    CTableWindows(QMdiArea& area, CDocManager& docManager, PrinterSource printer,
                  char16_t decimalSeparator);
    ~CTableWindows() override;

    bool Open(CTableDoc& doc) override;
    void Activate(const CTableDoc& doc) override;
    void Retitle(const CTableDoc& doc) override;
    void Close(const CTableDoc& doc, bool now) override;
    int Count(const CTableDoc& doc) const override;
    QWidget* Owner() const override;
    void ShowStatus(const QString& text) override;

    std::vector<CChildFrame*> WindowsOf(const CTableDoc& doc) const;

signals:
    // A window's title changed: the main window's title follows.
    void titlesChanged();
    // The current cell or the edit mode of a grid changed.
    void statusChanged();
    void statusText(const QString& text);
    // The last window of a table is going, and the table after it: what
    // else shows the table goes first.
    void lastWindowClosing(const CTableDoc& doc);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnDestroyed(CChildFrame* frame, CTableDoc& doc);

    QMdiArea& m_area;
    CDocManager& m_docManager;
    PrinterSource m_printer;
    char16_t m_chDecimal;
    std::vector<CChildFrame*> m_frames;
    bool m_bFitWhenShown = false;
};

} // namespace marvex
