/*
 * Asks, before exit, which of several changed tables to save. It shows a warning icon, the number
 * of tables in the question, one checkable row per title and three buttons whose results let the
 * caller tell save, discard and cancel apart. Chosen reads the check boxes back by row, so its
 * order is the order of the titles given. UpdateSave runs on every check change and keeps
 * Сохранить выбранные disabled while no row is checked.
 */
#include "SaveTablesDlg.h"

#include "DialogUnits.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace marvex
{
namespace
{

// The texts are UTF-16 literals, so the Cyrillic reaches QString through fromUtf16 whatever the
// execution character set is.
struct SaveTablesTexts
{
    static constexpr const char16_t* kCaption = u"Marvex";
    static constexpr const char16_t* kQuestion =
        u"Изменены таблицы (%1). Сохранить отмеченные перед выходом?";
    static constexpr const char16_t* kSave = u"Сохранить выбранные";
    static constexpr const char16_t* kDiscard = u"Не сохранять";
    static constexpr const char16_t* kCancel = u"Отмена";
};

} // namespace

CSaveTablesDlg::CSaveTablesDlg(const QStringList& titles, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf16(SaveTablesTexts::kCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    // The icon takes the size the style gives a message box's icon.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side));
    auto* question =
        new QLabel(QString::fromUtf16(SaveTablesTexts::kQuestion).arg(titles.size()), this);
    question->setObjectName(QStringLiteral("question"));
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);

    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("tables"));
    for (const QString& title : titles)
    {
        // Titles are shown as they are: a name is never markup.
        auto* item = new QListWidgetItem(title, m_pList);
        // The flags leave out ItemIsSelectable and ItemIsEditable, so a row can only be checked or
        // unchecked, never selected or renamed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Connected only after the rows are checked. UpdateSave uses m_pSave, which is still null at
    // this point. Save starts out enabled, which matches all rows being checked.
    connect(m_pList, &QListWidget::itemChanged, this, &CSaveTablesDlg::UpdateSave);
    // Enter or a double-click on a row flips its box. The resulting itemChanged then updates Save,
    // just as a click on the box does.
    connect(m_pList, &QListWidget::itemActivated, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    auto* buttons = new QDialogButtonBox(this);
    m_pSave = buttons->addButton(QString::fromUtf16(SaveTablesTexts::kSave),
                                 QDialogButtonBox::AcceptRole);
    m_pSave->setObjectName(QStringLiteral("save"));
    m_pSave->setDefault(true);
    m_pDiscard = buttons->addButton(QString::fromUtf16(SaveTablesTexts::kDiscard),
                                    QDialogButtonBox::DestructiveRole);
    m_pDiscard->setObjectName(QStringLiteral("discard"));
    QPushButton* cancel = buttons->addButton(QString::fromUtf16(SaveTablesTexts::kCancel),
                                             QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_pSave, &QPushButton::clicked, this, &QDialog::accept);
    // done(kDiscard) makes exec() return 2, which differs from Accepted (1) and Rejected (0), so
    // the caller can tell the three answers apart.
    connect(m_pDiscard, &QPushButton::clicked, this, [this] { done(kDiscard); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(question, 1);
    auto* layout = new QVBoxLayout(this);
    // The margins and the starting size are in dialog units, turned into pixels for this dialog by
    // DialogUnitsToPixels.
    const QSize margin = DialogUnitsToPixels(this, 7, 7);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    layout->addLayout(top);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
    resize(DialogUnitsToPixels(this, 240, 150));
}

// One entry per list row, and entry i belongs to the i-th title.
std::vector<bool> CSaveTablesDlg::Chosen() const
{
    std::vector<bool> chosen;
    for (int i = 0; i < m_pList->count(); ++i)
        chosen.push_back(m_pList->item(i)->checkState() == Qt::Checked);
    return chosen;
}

void CSaveTablesDlg::UpdateSave()
{
    const std::vector<bool> chosen = Chosen();
    // Save is enabled while any entry is true. Unchecking all three of three rows disables it, and
    // checking one again enables it.
    m_pSave->setEnabled(std::find(chosen.begin(), chosen.end(), true) != chosen.end());
}

} // namespace marvex
