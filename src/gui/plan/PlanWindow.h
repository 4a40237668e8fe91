#pragma once

#include "doc/Document.h"

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;

namespace marvex
{

class CPlanView;
class CTableDoc;

// The plan of one table, kept up with it: every change of the table (an
// edit, a paste, an undo, from any window) redraws it at once. Under the
// plan a status line tells what is not drawn and where the pointer is, and
// the scale of the plan's print is chosen.
class CPlanWindow : public QWidget, public IDocumentView
{
    Q_OBJECT

public:
    explicit CPlanWindow(CTableDoc& doc, QWidget* parent = nullptr);
    ~CPlanWindow() override;

    CTableDoc& GetDocument() const { return m_doc; }
    CPlanView* View() const { return m_pView; }
    QLabel* StatusLine() const { return m_pStatus; }
    // The print's scale denominator (500, 1000, 2000), or 0 to fit the page.
    int PrintScale() const;

    // IDocumentView: the table changed elsewhere.
    void OnUpdate(IDocumentView* sender, long hint) override;
    // Reads the table's points again.
    void Refresh();

private:
    void ShowStatus();

    CTableDoc& m_doc;
    CPlanView* m_pView = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pPointer = nullptr;
    QComboBox* m_pScale = nullptr;
    std::uint64_t m_nHistoryObserver = 0;
};

} // namespace marvex
