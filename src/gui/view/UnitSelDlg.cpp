/*
 * Builds a fixed-size dialog with two radio buttons and OK and Cancel. Each time it is shown it
 * checks the button that matches m_nUnit, and on OK it writes the checked button back to m_nUnit.
 * Cancel leaves m_nUnit as it was, so the value means the user's choice only after an accepted
 * dialog.
 */
#include "UnitSelDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace marvex
{
namespace
{

// The dialog's own texts, as its resource holds them.
constexpr const char16_t* kCaption = u"Единицы измерения";
constexpr const char16_t* kMetres = u"&Метры";
constexpr const char16_t* kMillimetres = u"М&иллиметры";
constexpr const char16_t* kCancel = u"Отмена";

// The literals above are null-terminated, so no length is passed and the whole string is taken.
QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

CUnitSelDlg::CUnitSelDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Text(kCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pMetres = new QRadioButton(Text(kMetres), this);
    m_pMillimetres = new QRadioButton(Text(kMillimetres), this);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_pMetres);
    radios->addWidget(m_pMillimetres);
    radios->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text(kCancel), QDialogButtonBox::RejectRole);
    // OK is the default button, so Enter in the dialog accepts it.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CUnitSelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUnitSelDlg::reject);

    auto* layout = new QVBoxLayout(this);
    // Wide enough for its title in the window manager's frame.
    layout->addSpacerItem(
        new QSpacerItem(fontMetrics().horizontalAdvance(Text(kCaption)) * 3 / 2, 0));
    layout->addLayout(radios);
    layout->addWidget(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it and the
    // spacer above sets its least width at 1.5 times the caption's width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// A value other than 0 or 1 checks neither button. If the user then checks nothing, accept keeps
// that old value.
void CUnitSelDlg::showEvent(QShowEvent* event)
{
    // The unit held when the dialog opens is preselected: millimetres at first.
    if (m_nUnit == 1)
        m_pMetres->setChecked(true);
    else if (m_nUnit == 0)
        m_pMillimetres->setChecked(true);
    QDialog::showEvent(event);
}

void CUnitSelDlg::accept()
{
    // With neither button checked, m_nUnit keeps the value it had when the dialog opened.
    if (m_pMetres->isChecked())
        m_nUnit = 1;
    else if (m_pMillimetres->isChecked())
        m_nUnit = 0;
    QDialog::accept();
}

} // namespace marvex
