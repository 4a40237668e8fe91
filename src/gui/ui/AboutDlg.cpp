/*
 * Builds a fixed-size About dialog laid out in dialog units, so it grows with the widget's font. A
 * three-column grid holds the icon spanning the text rows, the text lines in the middle column,
 * which takes all stretch, and OK at the top right. The settings line appears only when a path is
 * given. The final size is the larger of a designed size and what the layout needs.
 */
#include "AboutDlg.h"

#include "DialogUnits.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace marvex
{
namespace
{

// The box's own texts; the version line stands as it always has, its number
// taken from the project's version.
struct AboutTexts
{
    // The texts are UTF-16 literals, turned into QString with fromUtf16 where they are used.
    static constexpr const char16_t* kCaption = u"О Marvex";
    static constexpr const char16_t* kVersion = u"Marvex Версия %1.%2";
    static constexpr const char16_t* kSettings = u"Настройки: %1";
    static constexpr const char16_t* kPurpose =
        u"Обмен файлами с тахеометром и правка таблиц данных";
    static constexpr const char16_t* kOk = u"OK";
};

QLabel* MakeTextLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text means the settings path or any text is shown literally, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const QString& settingsFile) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf16(AboutTexts::kCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Twenty vertical dialog units are two and a half line heights of the dialog's font.
    const int iconSide = DialogUnitsToPixels(this, 20, 20).height();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(iconSide, iconSide);
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSide, iconSide));

    m_pOk = new QPushButton(QString::fromUtf16(AboutTexts::kOk), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    // As the default button, OK is pressed by Enter.
    m_pOk->setDefault(true);
    m_pOk->setMinimumWidth(DialogUnitsToPixels(this, 50, 0).width());
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    const QSize margin = DialogUnitsToPixels(this, 11, 7);
    // The right margin is 7 horizontal units against 11 on the left.
    const int rightMargin = DialogUnitsToPixels(this, 7, 0).width();
    layout->setContentsMargins(margin.width(), margin.height(), rightMargin, margin.height());
    layout->setHorizontalSpacing(DialogUnitsToPixels(this, 9, 0).width());
    layout->setVerticalSpacing(DialogUnitsToPixels(this, 0, 7).height());
    const QString version = QString::fromUtf16(AboutTexts::kVersion)
                                .arg(MARVEX_VERSION_MAJOR)
                                .arg(MARVEX_VERSION_MINOR);
    // Counts the text rows: version and purpose make 2, a settings line makes 3, and the icon
    // spans that many rows.
    int rows = 2;
    layout->addWidget(MakeTextLabel(version, "version", this), 0, 1);
    layout->addWidget(MakeTextLabel(QString::fromUtf16(AboutTexts::kPurpose), "purpose", this), 1, 1);
    if (!settingsFile.isEmpty())
    {
        // The path as it is, selectable so that it can be copied.
        QLabel* settings = MakeTextLabel(QString::fromUtf16(AboutTexts::kSettings).arg(settingsFile),
                                         "settings", this);
        settings->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(settings, rows++, 1);
    }
    // OK sits in column 2 of row 0 at the top, beside the version line.
    layout->addWidget(icon, 0, 0, rows, 1, Qt::AlignTop);
    layout->addWidget(m_pOk, 0, 2, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    // The empty row below the last text row takes any extra height, so the texts stay at the top.
    layout->setRowStretch(rows, 1);

    const QSize designed = DialogUnitsToPixels(this, 235, 55);
    const QSize needed = layout->minimumSize();
    // A long settings path can need more than the designed 235 units; the larger width then wins.
    setFixedSize(std::max(designed.width(), needed.width()),
                 std::max(designed.height(), needed.height()));
}

} // namespace marvex
