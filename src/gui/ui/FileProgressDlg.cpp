#include "FileProgressDlg.h"

#include "DialogUnits.h"
#include "TransferAnimation.h"
#include "res/StringTable.h"
#include "text/QtText.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace marvex
{
namespace
{

// The dialog's own texts.
struct ProgressTexts
{
    static constexpr const char16_t* kCaption = u"Идёт обмен";
    static constexpr const char16_t* kNameFormat = u"%1";
    static constexpr const char16_t* kCancel = u"Отмена";
};

QLabel* MakeLineLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    // Cut at the dialog's edge rather than widen the fixed-size dialog.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace

CFileProgressDlg::CFileProgressDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf16(ProgressTexts::kCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_pAnimation = new CTransferAnimation(this);
    m_pName = MakeLineLabel(this);
    m_pName->setObjectName(QStringLiteral("name"));
    m_pLine = MakeLineLabel(this);
    m_pLine->setObjectName(QStringLiteral("line"));
    m_pRate = MakeLineLabel(this);
    m_pRate->setObjectName(QStringLiteral("rate"));
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress"));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pCancel = new QPushButton(QString::fromUtf16(ProgressTexts::kCancel), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setDefault(true);
    m_pCancel->setAutoDefault(true);

    const QSize margin = DialogUnitsToPixels(this, 7, 7);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin.width(), 0, margin.width(), margin.height());
    layout->setSpacing(DialogUnitsToPixels(this, 0, 2).height());
    layout->addWidget(m_pAnimation, 0, Qt::AlignLeft);
    layout->addWidget(m_pName);
    layout->addWidget(m_pLine);
    layout->addWidget(m_pRate);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(DialogUnitsToPixels(this, 6, 0).width());
    bottom->addWidget(m_pProgress, 1, Qt::AlignVCenter);
    bottom->addWidget(m_pCancel);
    layout->addLayout(bottom);

    // 250 x 84 units, but never smaller than the clip and the controls need.
    const QSize designed = DialogUnitsToPixels(this, 250, 84);
    const QSize needed = layout->minimumSize();
    setFixedSize(std::max(designed.width(), needed.width()),
                 std::max(designed.height(), needed.height()));

    m_timer.setInterval(kUpdateInterval);
    connect(&m_timer, &QTimer::timeout, this, &CFileProgressDlg::UpdateProgress);
    connect(m_pCancel, &QPushButton::clicked, this, &CFileProgressDlg::OnCancel);

    m_pName->setText(FormatName(QString()));
    UpdateProgress();
}

CFileProgressDlg::~CFileProgressDlg()
{
    // Gone mid-transfer while the frame lives on: the frame must not stay
    // disabled. (Destroyed with the frame, there is nothing to restore.)
    if (m_pMainWindow && !m_pMainWindow->isAncestorOf(this))
        m_pMainWindow->setEnabled(true);
}

void CFileProgressDlg::CreateModeless(QWidget* mainWindow)
{
    if (parentWidget() == nullptr && mainWindow != nullptr)
        setParent(mainWindow, windowFlags());
    m_pMainWindow = mainWindow;
    if (mainWindow != nullptr)
    {
        // Disabling moves the focus along the chain, into another table
        // window as often as not; it comes back where the user had it.
        if (!m_pFocusBefore)
            m_pFocusBefore = mainWindow->focusWidget();
        mainWindow->setEnabled(false);
    }
    // A disabled parent disables its child windows too; this one must stay
    // usable, the one way out of the transfer.
    setEnabled(true);
    // Not modal: a window blocked by a modal one never hears the window
    // manager's close, and the main window must (it asks whether to stop).
    // Disabled, it takes no other input.
    setWindowModality(Qt::NonModal);
    if (mainWindow != nullptr)
    {
        const QPoint centre = mainWindow->window()->frameGeometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    m_timer.start();
}

void CFileProgressDlg::Start(unsigned titleId, const QString& name, std::uint32_t lineCount)
{
    m_bCancelled = false;
    m_bBusy = false;
    m_progress = TransferProgress{lineCount, 0};
    m_rate.Reset();
    m_clock.start();
    m_pProgress->setRange(0, 100);
    const std::u16string_view title = LoadString(titleId);
    setWindowTitle(ToQString(title));
    m_pAnimation->SetTowardsPc(titleId != IDS_UPLOAD_TITLE);
    m_pName->setText(FormatName(name));
    UpdateProgress();
    show();
    if (!m_timer.isActive())
        m_timer.start();
}

void CFileProgressDlg::StartBusy(const QString& title)
{
    m_bCancelled = false;
    m_bBusy = true;
    setWindowTitle(title);
    m_pAnimation->SetTowardsPc(true);
    // The one line says what is under way.
    m_pName->setText(title);
    m_pProgress->setRange(0, 0);
    UpdateProgress();
    show();
    if (!m_timer.isActive())
        m_timer.start();
}

bool CFileProgressDlg::SetPosition(std::uint32_t line)
{
    m_progress.linePos = line;
    if (m_clock.isValid())
        m_rate.AddSample(m_clock.elapsed() / 1000.0, line);
    return true;
}

void CFileProgressDlg::UpdateProgress()
{
    if (m_bBusy)
    {
        m_pLine->setText(QString());
        m_pRate->setText(QString());
        return;
    }
    m_pLine->setText(ToQString(m_progress.LineText()));
    m_pProgress->setValue(static_cast<int>(std::min(m_progress.Percent(), 100u)));
    // A stall shows as the speed falling, even with no new line.
    if (m_clock.isValid())
        m_rate.AddSample(m_clock.elapsed() / 1000.0, m_progress.linePos);
    m_pRate->setText(ToQString(m_rate.Text(m_progress.lineCount, m_chDecimal)));
}

void CFileProgressDlg::DestroyWindow()
{
    m_timer.stop();
    if (m_pMainWindow)
        m_pMainWindow->setEnabled(true);
    if (m_pFocusBefore && m_pFocusBefore->isEnabled())
        m_pFocusBefore->setFocus(Qt::OtherFocusReason);
    m_pFocusBefore = nullptr;
    m_pMainWindow = nullptr;
    hide();
}

QString CFileProgressDlg::FormatName(const QString& name)
{
    return ToQString(FormatMessageText(ProgressTexts::kNameFormat, {ToU16View(name)}));
}

QString CFileProgressDlg::NameText() const
{
    return m_pName->text();
}

QString CFileProgressDlg::LineText() const
{
    return m_pLine->text();
}

QString CFileProgressDlg::RateText() const
{
    return m_pRate->text();
}

int CFileProgressDlg::ProgressValue() const
{
    return m_pProgress->value();
}

void CFileProgressDlg::OnCancel()
{
    if (m_bCancelled)
        return;
    m_bCancelled = true;
    emit cancelRequested();
}

void CFileProgressDlg::reject()
{
    OnCancel();
}

void CFileProgressDlg::closeEvent(QCloseEvent* event)
{
    OnCancel();
    event->ignore();
}

} // namespace marvex
