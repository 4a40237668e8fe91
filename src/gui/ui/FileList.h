#pragma once

#include "base/TextCodec.h"
#include "link/InstrumentLink.h"

#include <QDockWidget>
#include <QStringList>

#include <string>
#include <vector>

class QMenu;
class QPoint;
class QTreeWidget;

namespace marvex
{

// The docked pane listing the instrument's files: name and size, rows in
// directory order. Disabled while the link is down.
class CFileList : public QDockWidget
{
    Q_OBJECT

public:
    // At the classic 8-point font; wider fonts widen them alike.
    static constexpr int kDockedWidth = 200;
    static constexpr int kNameColumnWidth = 100;
    static constexpr int kSizeColumnWidth = 80;

    CFileList(const CTextLocale& locale, char16_t decimalSeparator, QWidget* parent = nullptr);

    bool DeleteAllItems();
    // The list, not the pane: the pane stays movable while the link is down.
    bool EnableList(bool enable);
    bool AddFileItem(const InstrumentDirEntry& entry);

    int GetSelectedCount() const;
    // Code page 866 names of the selected rows, top to bottom.
    std::vector<std::string> GetSelectedNames() const;
    // Asks for every selected row to be opened, by its instrument path.
    void OpenSelectedFiles();

    QTreeWidget* ListControl() const { return m_pList; }

    // The menu of a right click for the rows selected now: Открыть,
    // Выгрузить..., Удалить, Обновить, each enabled when it can apply. Its
    // items emit the requests below; the caller owns the menu.
    QMenu* CreateContextMenu(QWidget* parent);

signals:
    void openRequested(const QStringList& paths);
    // The frame carries these out as its download, delete and refresh
    // commands, for the selected rows.
    void downloadRequested();
    void deleteRequested();
    void refreshRequested();
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A right click picks the row it is on first; the menu key keeps the
    // selection. The menu pops up at globalPos and goes when it closes.
    void ShowContextMenu(const QPoint& globalPos);
    void SelectForMenu(const QPoint& viewportPos);

    QTreeWidget* m_pList = nullptr;
    CTextLocale m_textLocale;
    char16_t m_chDecimalSeparator = u'.';
};

} // namespace marvex
