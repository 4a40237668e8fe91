#include "FileList.h"

#include "DialogUnits.h"
#include "instrument/FileManager.h"
#include "instrument/SizeText.h"
#include "res/StringTable.h"
#include "text/QtText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace marvex
{
namespace
{

// The pane's own texts.
struct FileListTexts
{
    static constexpr const char16_t* kTitle = u"Список файлов";
    static constexpr const char16_t* kNameHeading = u"Имя";
    static constexpr const char16_t* kSizeHeading = u"Размер";
    // The right-click menu.
    static constexpr const char16_t* kOpen = u"&Открыть";
    static constexpr const char16_t* kDownload = u"&Выгрузить...";
    static constexpr const char16_t* kDelete = u"&Удалить";
    static constexpr const char16_t* kRefresh = u"О&бновить";
};

// The row keeps the name's bytes as the instrument gave them.
constexpr int kNameBytesRole = Qt::UserRole;

// The pane asks its dock area for its width through what it holds.
class CPaneInside : public QWidget
{
public:
    using QWidget::QWidget;
    void SetWidth(int width) { m_nWidth = width; }
    QSize sizeHint() const override { return QSize(m_nWidth, QWidget::sizeHint().height()); }

private:
    int m_nWidth = CFileList::kDockedWidth;
};

// A tool tip is read as markup when it looks like markup; a name such as
// "<B>X.TXT" must stay a name.
QString PlainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

CFileList::CFileList(const CTextLocale& locale, char16_t decimalSeparator, QWidget* parent)
    : QDockWidget(parent), m_textLocale(locale), m_chDecimalSeparator(decimalSeparator)
{
    // The frame saves and restores its layout by this name.
    setObjectName(QStringLiteral("FileList"));
    setWindowTitle(QString::fromUtf16(FileListTexts::kTitle));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                QDockWidget::DockWidgetClosable);

    auto* inside = new CPaneInside(this);
    auto* layout = new QVBoxLayout(inside);
    constexpr int kSideMargin = 6;
    layout->setContentsMargins(kSideMargin, 1, kSideMargin, 1);

    m_pList = new QTreeWidget(inside);
    m_pList->setObjectName(QStringLiteral("FileListControl"));
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({QString::fromUtf16(FileListTexts::kNameHeading),
                              QString::fromUtf16(FileListTexts::kSizeHeading)});
    m_pList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the instrument's order; a heading click sorts nothing.
    m_pList->setSortingEnabled(false);
    m_pList->header()->setSortIndicatorShown(false);
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionsMovable(false);
    // The widths were made for the classic 8-point font; with a wider one
    // "999,9 Кбайт" would lose its unit.
    const int nameWidth = FontScaledPixels(m_pList, kNameColumnWidth);
    const int sizeWidth = FontScaledPixels(m_pList, kSizeColumnWidth);
    m_pList->setColumnWidth(0, nameWidth);
    m_pList->setColumnWidth(1, sizeWidth);
    // Wide enough for both columns beside a vertical scroll bar, so that a
    // long list does not scroll sideways too.
    const int frame = 2 * m_pList->frameWidth();
    const int scrollBar =
        m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
    inside->SetWidth(std::max(FontScaledPixels(m_pList, kDockedWidth),
                              nameWidth + sizeWidth + frame + scrollBar + 2 * kSideMargin));
    m_pList->setEnabled(false);
    m_pList->installEventFilter(this);
    // Mouse menus arrive at the viewport, the menu key's at the list.
    m_pList->viewport()->installEventFilter(this);
    layout->addWidget(m_pList);
    setWidget(inside);

    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CFileList::selectionChanged);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { OpenSelectedFiles(); });
}

bool CFileList::DeleteAllItems()
{
    m_pList->clear();
    return true;
}

bool CFileList::EnableList(bool enable)
{
    m_pList->setEnabled(enable);
    return true;
}

bool CFileList::AddFileItem(const InstrumentDirEntry& entry)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(m_textLocale.Decode(entry.name)));
    item->setData(0, kNameBytesRole,
                  QByteArray(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    item->setText(1, ToQString(FormatSize(entry.size, m_chDecimalSeparator)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The exact size: the column rounds to a tenth of a Kbyte.
    const QString tip =
        item->text(0) + u'\n' +
        ToQString(FormatPrintf(LoadString(IDS_SIZE_BYTES), {static_cast<long long>(entry.size)}));
    item->setToolTip(0, PlainToolTip(tip));
    item->setToolTip(1, PlainToolTip(tip));
    m_pList->addTopLevelItem(item);
    return true;
}

int CFileList::GetSelectedCount() const
{
    return static_cast<int>(m_pList->selectedItems().size());
}

std::vector<std::string> CFileList::GetSelectedNames() const
{
    // selectedItems() is in the order of selecting; the rows' order counts.
    std::vector<std::string> names;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* item = m_pList->topLevelItem(i);
        if (item->isSelected())
            names.push_back(item->data(0, kNameBytesRole).toByteArray().toStdString());
    }
    return names;
}

void CFileList::OpenSelectedFiles()
{
    if (!m_pList->isEnabled())
        return;
    const QString prefix = ToQString(CFileManager::kInstrumentPathPrefix);
    QStringList paths;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* item = m_pList->topLevelItem(i);
        if (item->isSelected())
            paths.append(prefix + item->text(0));
    }
    if (!paths.isEmpty())
        emit openRequested(paths);
}

QMenu* CFileList::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("FileListMenu"));
    const bool enabled = m_pList->isEnabled();
    const bool selected = enabled && GetSelectedCount() > 0;
    QAction* open =
        menu->addAction(ToQString(FileListTexts::kOpen), this, &CFileList::OpenSelectedFiles);
    open->setEnabled(selected);
    // What a double click does.
    menu->setDefaultAction(open);
    menu->addAction(ToQString(FileListTexts::kDownload), this, &CFileList::downloadRequested)
        ->setEnabled(selected);
    menu->addAction(ToQString(FileListTexts::kDelete), this, &CFileList::deleteRequested)
        ->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(ToQString(FileListTexts::kRefresh), this, &CFileList::refreshRequested)
        ->setEnabled(enabled);
    return menu;
}

void CFileList::SelectForMenu(const QPoint& viewportPos)
{
    // As in the file managers: a row outside the selection becomes the
    // selection, a row inside keeps it, empty space clears it.
    QTreeWidgetItem* item = m_pList->itemAt(viewportPos);
    if (!item)
    {
        m_pList->clearSelection();
        return;
    }
    if (item->isSelected())
    {
        m_pList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        return;
    }
    m_pList->setCurrentItem(item, 0,
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CFileList::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = CreateContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

bool CFileList::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_pList || watched == m_pList->viewport()) &&
        event->type() == QEvent::ContextMenu)
    {
        // Filters see what a disabled list would ignore.
        if (!m_pList->isEnabled())
            return true;
        const auto* request = static_cast<QContextMenuEvent*>(event);
        QPoint at = request->globalPos();
        if (request->reason() == QContextMenuEvent::Mouse)
            SelectForMenu(m_pList->viewport()->mapFromGlobal(at));
        else if (QTreeWidgetItem* current = m_pList->currentItem())
            at = m_pList->viewport()->mapToGlobal(m_pList->visualItemRect(current).center());
        ShowContextMenu(at);
        return true;
    }
    if (watched == m_pList && event->type() == QEvent::KeyPress)
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        {
            OpenSelectedFiles();
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

} // namespace marvex
