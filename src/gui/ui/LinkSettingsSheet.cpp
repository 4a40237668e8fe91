/*
 * The link settings sheet: a two-tab dialog whose first tab edits the port, speed and retry count
 * and can run a connection check, and whose second shows the link's counters. The port drop-down
 * is a two-column tree built from the given PortInfo list, and every text that comes from devices
 * or other programs is escaped and shown as plain text. Both OK and leaving the first tab run
 * ReadSetupPage on a copy of the settings; on failure Reject brings back the first tab, shows the
 * message and focuses the field. Counters come from the statistics callback and are refreshed by a
 * timer while the link is up. The check runs RunConnectionDoctor, or the runner set by
 * SetDoctorRunner, as a job under m_doctor, and done() stops the timer and cancels that job.
 */
#include "LinkSettingsSheet.h"

#include "DialogUnits.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "text/QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <utility>

namespace marvex
{
namespace
{

// The sheet's own texts.
struct SheetTexts
{
    static constexpr const char16_t* kCaption = u"Свойства: канал связи";
    static constexpr const char16_t* kSetupPage = u"Общие";
    static constexpr const char16_t* kStatisticsPage = u"Статистика";
    static constexpr const char16_t* kPort = u"Порт:";
    static constexpr const char16_t* kSpeed = u"Скорость:";
    static constexpr const char16_t* kRetries = u"Попыток повтора:";
    // Row order of the speed combo: its current index is what ReadSetupPage stores as baudIndex,
    // and OnCheck uses the same index to pick an entry of CInstrumentLink::kBaudRates.
    static constexpr const char16_t* kSpeeds[] = {u"4800", u"9600", u"19200", u"38400", u"57600"};
    // Paired by position with kStatNames and with the values array in ShowStatistics;
    // CreateStatisticsPage walks all three with one index up to kStatisticsCount.
    static constexpr const char16_t* kStatLabels[] = {
        u"Передано байт:",     u"Принято байт:",        u"Повторов:",
        u"Непринятых команд:", u"Повреждённых команд:", u"Повреждённых данных:"};
    static constexpr const char16_t* kNoValue = u"-";
    static constexpr const char16_t* kOk = u"OK";
    static constexpr const char16_t* kCancel = u"Отмена";
    // Validation messages.
    static constexpr const char16_t* kTooLong = u"Введите не более %1!u! знаков.";
    static constexpr const char16_t* kNotNumber = u"Введите положительное целое число.";
    // FormatMessageText fills %1 and %2 with the two unsigned arguments ReadSetupPage passes, 0
    // and kMaxRetries.
    static constexpr const char16_t* kOutOfRange =
        u"Введите целое число в диапазоне от %1!u! до %2!u!.";
    // Whether a port can be opened now: short in the drop-down, with advice
    // in its tool tip.
    static constexpr const char16_t* kAvailable = u"доступен";
    // %1 takes the port's group through FormatWith; the short form goes in the drop-down column,
    // the Tip form, with advice, in the tool tip.
    static constexpr const char16_t* kNoPermission = u"нет прав: нужна группа %1";
    static constexpr const char16_t* kNoPermissionTip =
        u"нет прав: добавьте пользователя в группу %1 (sudo usermod -aG %1 $USER) и войдите в "
        u"систему заново";
    static constexpr const char16_t* kNoPermissionNoGroup = u"нет прав на доступ к порту";
    static constexpr const char16_t* kBusy = u"занят другой программой";
    static constexpr const char16_t* kBusyBy = u"занят программой %1";
    static constexpr const char16_t* kHeldByService = u"занят службой %1";
    static constexpr const char16_t* kHeldByServiceTip =
        u"занят службой %1; остановите её или исключите из неё этот порт";
    // The connection check.
    static constexpr const char16_t* kCheck = u"Проверить";
    static constexpr const char16_t* kChecking = u"Проверка порта и скоростей...";
    static constexpr const char16_t* kCheckHint =
        u"«Проверить» скажет, что мешает связи с тахеометром на выбранном порте.";
    static constexpr const char16_t* kFix = u"    исправить: ";
    // Indexed by the finding's severity cast to int in ShowFindings, so the four entries follow
    // that enumeration's order.
    static constexpr const char16_t* kMarks[] = {u"в порядке: ", u"сведения: ", u"внимание: ",
                                                 u"ПРОБЛЕМА: "};
};

// One runner per program, shared by every sheet and created on first use; while it is empty,
// OnCheck falls back to RunConnectionDoctor.
CLinkSettingsSheet::DoctorRunner& DoctorRunnerSlot()
{
    static CLinkSettingsSheet::DoctorRunner runner;
    return runner;
}

// Object names of the counter labels, each with "Value" appended, e.g. "retriesValue"; same order
// as kStatLabels.
const char* const kStatNames[] = {"bytesSent",           "bytesReceived",     "retries",
                                  "commandsNotAccepted", "commandsCorrupted", "dataCorrupted"};

// Texts that come from devices and other programs: control characters shown
// escaped, never acted on.
QString Outside(const std::string& utf8)
{
    return ToQString(EscapeControls(FromUtf8(utf8)));
}

QString FormatWith(const char16_t* format, const QString& insert)
{
    return ToQString(FormatMessageText(format, {ToU16View(insert)}));
}

// withAdvice false gives the short text of the drop-down column, true the longer tool-tip text. A
// NoPermission port with no group and a Busy port with no holder get the generic texts;
// HeldByService always inserts the holder.
QString AccessText(const PortInfo& port, bool withAdvice)
{
    switch (port.access)
    {
    case PortAccess::Available: return ToQString(SheetTexts::kAvailable);
    case PortAccess::NoPermission:
        if (port.group.empty())
            return ToQString(SheetTexts::kNoPermissionNoGroup);
        return FormatWith(withAdvice ? SheetTexts::kNoPermissionTip : SheetTexts::kNoPermission,
                          Outside(port.group));
    case PortAccess::Busy:
        return port.holder.empty() ? ToQString(SheetTexts::kBusy)
                                   : FormatWith(SheetTexts::kBusyBy, Outside(port.holder));
    case PortAccess::HeldByService:
        return FormatWith(withAdvice ? SheetTexts::kHeldByServiceTip : SheetTexts::kHeldByService,
                          Outside(port.holder));
    }
    // Reached only for an access value that no case above names; it then yields an empty text.
    return {};
}

// Keeps what follows the last slash, e.g. "/dev/serial/by-id/usb-abc" gives "usb-abc"; a path with
// no slash is kept whole.
QString ByIdName(const PortInfo& port)
{
    const std::size_t slash = port.byIdPath.rfind('/');
    return Outside(slash == std::string::npos ? port.byIdPath : port.byIdPath.substr(slash + 1));
}

// A tool tip shows rich text when the text looks like it; device texts
// must stay plain.
QString PlainToolTip(const QString& text)
{
    // The converted text is escaped markup, so angle brackets in a device name show as written.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

// ---------------------------------------------------------------------------

CUpDownEdit::CUpDownEdit(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), m_nMinimum(minimum), m_nMaximum(maximum), m_nPos(minimum)
{
    // The arrows' state follows the text as it is typed.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { update(); });
}

// m_nPos keeps the clamped value; Position falls back to it whenever the typed text does not
// parse.
void CUpDownEdit::SetValue(int value)
{
    m_nPos = std::clamp(value, m_nMinimum, m_nMaximum);
    lineEdit()->setText(QString::number(value));
}

// Reads the typed text, not the stored position. With a range of 0 to 10, "25" gives 10, "-3"
// gives 0 and "abc" gives the last m_nPos.
int CUpDownEdit::Position() const
{
    const QString text = lineEdit()->text().trimmed();
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok)
        return m_nPos;
    return static_cast<int>(std::clamp<long long>(value, m_nMinimum, m_nMaximum));
}

// Steps from the typed text, so typing "7" and pressing up gives 8. The sum is taken in long long
// so a step at the int limit cannot overflow before clamping.
void CUpDownEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(Position()) + steps;
    m_nPos = static_cast<int>(std::clamp<long long>(next, m_nMinimum, m_nMaximum));
    lineEdit()->setText(QString::number(m_nPos));
    lineEdit()->selectAll();
}

// Turns each arrow off at its bound, judged on the text as typed now; a read-only edit shows
// neither.
QAbstractSpinBox::StepEnabled CUpDownEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const int pos = Position();
    StepEnabled enabled = StepNone;
    if (pos < m_nMaximum)
        enabled |= StepUpEnabled;
    if (pos > m_nMinimum)
        enabled |= StepDownEnabled;
    return enabled;
}

// Never rejects a keystroke; range and form are checked by ReadSetupPage when OK is pressed or the
// tab is left.
QValidator::State CUpDownEdit::validate(QString&, int&) const
{
    // Anything may be typed; the sheet checks it on OK.
    return QValidator::Acceptable;
}

// Left empty so losing focus never rewrites what was typed.
void CUpDownEdit::fixup(QString&) const {}

// ---------------------------------------------------------------------------

CLinkSettingsSheet::CLinkSettingsSheet(const LinkSettings& settings, std::vector<PortInfo> ports,
                                       StatisticsSource statistics, ShowMessage showMessage,
                                       QWidget* parent)
    : QDialog(parent), m_settings(settings), m_statistics(std::move(statistics)),
      m_showMessage(std::move(showMessage))
{
    setWindowTitle(ToQString(SheetTexts::kCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("tabs"));
    // The setup page must be tab 0: Reject, OnTabChanged and m_nCurrentPage all take index 0 to
    // mean it.
    m_pTabs->addTab(CreateSetupPage(settings, ports), ToQString(SheetTexts::kSetupPage));
    m_pTabs->addTab(CreateStatisticsPage(), ToQString(SheetTexts::kStatisticsPage));
    m_pTabs->setCurrentIndex(0);
    // Connected after the first tab is current, so building the tabs runs no validation.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CLinkSettingsSheet::OnTabChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ToQString(SheetTexts::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(SheetTexts::kCancel));
    // accepted goes to the overridden accept, which validates before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CLinkSettingsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLinkSettingsSheet::reject);

    auto* layout = new QVBoxLayout(this);
    const QSize margin = DialogUnitsToPixels(this, 7, 7);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    setSizeGripEnabled(false);
    // With SetFixedSize the dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Asked once: while the link is down the counters stay "-" for good;
    // once up, they are read again twice a second until the sheet closes.
    m_statTimer.setInterval(kStatisticsInterval);
    connect(&m_statTimer, &QTimer::timeout, this, &CLinkSettingsSheet::UpdateStatistics);
    if (m_statistics)
    {
        if (const std::optional<LinkStatistics> stats = m_statistics())
        {
            ShowStatistics(*stats);
            m_statTimer.start();
        }
    }
    // The port field gets the focus first, as the field most often changed.
    m_pPortCombo->setFocus();
}

QWidget* CLinkSettingsSheet::CreateSetupPage(const LinkSettings& settings,
                                             const std::vector<PortInfo>& ports)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("setupPage"));
    // 60 x 12 dialog units: the fixed width shared by the speed combo and the retries edit.
    const QSize fieldSize = DialogUnitsToPixels(this, 60, 12);

    m_pPortCombo = new QComboBox(page);
    m_pPortCombo->setObjectName(QStringLiteral("port"));
    m_pPortCombo->setEditable(true);
    // What is typed is the name; nothing completes it or adds it to the list.
    m_pPortCombo->setCompleter(nullptr);
    m_pPortCombo->setInsertPolicy(QComboBox::NoInsert);
    // Device paths (by-id links) are long; a name longer than this cannot
    // be opened anyway.
    m_pPortCombo->lineEdit()->setMaxLength(static_cast<int>(CInstrumentLink::kMaxPortNameLength));
    // At least 110 dialog units wide, wider than the other fields, for long port names.
    m_pPortCombo->setMinimumWidth(DialogUnitsToPixels(this, 110, 0).width());
    // FillPorts must come first: SelectPort searches the model it builds.
    FillPorts(ports);
    SelectPort(settings.portName);

    m_pSpeedCombo = new QComboBox(page);
    m_pSpeedCombo->setObjectName(QStringLiteral("speed"));
    for (const char16_t* speed : SheetTexts::kSpeeds)
        m_pSpeedCombo->addItem(ToQString(speed));
    // An index from an edited profile may be out of range: then no speed
    // is shown.
    m_pSpeedCombo->setCurrentIndex(
        settings.baudIndex < m_pSpeedCombo->count() ? static_cast<int>(settings.baudIndex) : -1);
    // Same width as the retries edit, so both fields line up under the labels.
    m_pSpeedCombo->setFixedWidth(fieldSize.width());

    // The edit's range runs from 0 to kMaxRetries, so its arrows stop at those bounds.
    m_pRetries = new CUpDownEdit(0, static_cast<int>(kMaxRetries), page);
    m_pRetries->setObjectName(QStringLiteral("retries"));
    m_pRetries->SetValue(settings.maxRetries);
    m_pRetries->setFixedWidth(fieldSize.width());

    auto* form = new QFormLayout(page);
    const QSize margin = DialogUnitsToPixels(this, 7, 7);
    form->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setVerticalSpacing(DialogUnitsToPixels(this, 0, 8).height());
    form->addRow(ToQString(SheetTexts::kPort), m_pPortCombo);
    form->addRow(ToQString(SheetTexts::kSpeed), m_pSpeedCombo);
    form->addRow(ToQString(SheetTexts::kRetries), m_pRetries);

    m_pCheckButton = new QPushButton(ToQString(SheetTexts::kCheck), page);
    m_pCheckButton->setObjectName(QStringLiteral("check"));
    // Not auto-default, so Enter in a field presses OK rather than starting a check.
    m_pCheckButton->setAutoDefault(false);
    connect(m_pCheckButton, &QPushButton::clicked, this, &CLinkSettingsSheet::OnCheck);
    // An empty label puts the button in the field column, under the fields.
    form->addRow(QString(), m_pCheckButton);
    // Plain text: port, product and process names come from outside.
    m_pFindings = new QPlainTextEdit(page);
    m_pFindings->setObjectName(QStringLiteral("findings"));
    m_pFindings->setReadOnly(true);
    m_pFindings->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pFindings->setPlaceholderText(ToQString(SheetTexts::kCheckHint));
    // At least 300 x 90 dialog units, room for several findings with their fixes.
    m_pFindings->setMinimumSize(DialogUnitsToPixels(this, 300, 90));
    form->addRow(m_pFindings);
    page->setMinimumSize(DialogUnitsToPixels(this, 195, 127));
    return page;
}

// Description, or the USB id when there is none, then the by-id name, then the short access text,
// joined by a dash. A port with a description, a by-id path ending "usb-abc" and Busy with a
// holder gives three parts, the last from kBusyBy.
QString CLinkSettingsSheet::PortDetails(const PortInfo& port)
{
    QStringList parts;
    if (!port.description.empty())
        parts << Outside(port.description);
    else if (!port.usbId.empty())
        parts << Outside(port.usbId);
    if (!port.byIdPath.empty())
        parts << ByIdName(port);
    parts << AccessText(port, false);
    return parts.join(QStringLiteral(" — "));
}

void CLinkSettingsSheet::FillPorts(const std::vector<PortInfo>& ports)
{
    // The drop-down shows each port's name and what it is in two columns;
    // the name column alone is the combo's text.
    auto* model = new QStandardItemModel(0, 2, m_pPortCombo);
    // Measured with the combo's font, so the column widths below fit the texts as drawn.
    const QFontMetrics metrics = m_pPortCombo->fontMetrics();
    int nameWidth = 0;
    int detailWidth = 0;
    for (const PortInfo& port : ports)
    {
        // The name column's text is what the combo shows on selection, and so what ReadSetupPage
        // stores as portName.
        const QString name = QString::fromUtf8(port.name.data(), qsizetype(port.name.size()));
        const QString details = PortDetails(port);
        QStringList tip{name};
        if (!port.description.empty())
            tip << Outside(port.description);
        if (!port.usbId.empty())
            tip << QStringLiteral("USB ") + Outside(port.usbId);
        if (!port.byIdPath.empty())
            tip << Outside(port.byIdPath);
        tip << AccessText(port, true);
        // Unlike the details column, the tip lists every known fact one per line: description and
        // USB id both, the full by-id path, and the access text with advice.
        const QString toolTip = PlainToolTip(tip.join(QLatin1Char('\n')));

        auto* nameItem = new QStandardItem(name);
        nameItem->setToolTip(toolTip);
        nameItem->setEditable(false);
        auto* detailItem = new QStandardItem(details);
        detailItem->setToolTip(toolTip);
        detailItem->setEditable(false);
        // A port that cannot be opened now stays selectable; only its details are drawn in the
        // disabled colour.
        if (port.access != PortAccess::Available)
            detailItem->setForeground(
                m_pPortCombo->palette().brush(QPalette::Disabled, QPalette::Text));
        model->appendRow({nameItem, detailItem});
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(name));
        detailWidth = std::max(detailWidth, metrics.horizontalAdvance(details));
    }

    auto* view = new QTreeView(m_pPortCombo);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No eliding: the columns are sized below to their widest text, so nothing needs cutting.
    view->setTextElideMode(Qt::ElideNone);
    m_pPortCombo->setModel(model);
    m_pPortCombo->setModelColumn(0);
    m_pPortCombo->setView(view);
    // Four average character widths of padding per column.
    const int padding = 4 * metrics.averageCharWidth();
    view->header()->setStretchLastSection(true);
    view->setColumnWidth(0, nameWidth + padding);
    view->setColumnWidth(1, detailWidth + padding);
    // The popup is never narrower than both columns together, even when the combo itself is
    // narrower.
    view->setMinimumWidth(nameWidth + detailWidth + 2 * padding);
}

void CLinkSettingsSheet::SelectPort(const std::string& name)
{
    // The first listed port whose name begins with the stored one; any other
    // name (a path, a port not plugged in) is shown as it is. No name stays
    // no name rather than picking the first port.
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Starts-with matching: a stored "ttyUSB" would pick the first row starting so. Index -1
    // clears the selection, and setEditText then shows the stored text unchanged.
    const int index =
        text.isEmpty() ? -1
                       : m_pPortCombo->findText(text, Qt::MatchStartsWith | Qt::MatchCaseSensitive);
    m_pPortCombo->setCurrentIndex(index);
    if (index < 0)
        m_pPortCombo->setEditText(text);
}

QWidget* CLinkSettingsSheet::CreateStatisticsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("statisticsPage"));
    auto* form = new QFormLayout(page);
    const QSize margin = DialogUnitsToPixels(this, 7, 7);
    form->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(DialogUnitsToPixels(this, 0, 12).height());
    // Each counter starts as kNoValue and stays so until ShowStatistics gets values.
    for (int i = 0; i < kStatisticsCount; ++i)
    {
        auto* value = new QLabel(ToQString(SheetTexts::kNoValue), page);
        value->setObjectName(QString::fromLatin1(kStatNames[i]) + QStringLiteral("Value"));
        value->setTextFormat(Qt::PlainText);
        value->setMinimumWidth(DialogUnitsToPixels(this, 60, 0).width());
        form->addRow(ToQString(SheetTexts::kStatLabels[i]), value);
        // Stored in the same order ShowStatistics writes them.
        m_statValues[static_cast<std::size_t>(i)] = value;
    }
    page->setMinimumSize(DialogUnitsToPixels(this, 195, 127));
    return page;
}

void CLinkSettingsSheet::ShowStatistics(const LinkStatistics& stats)
{
    // Must stay in the order of kStatLabels and kStatNames.
    const std::uint32_t values[kStatisticsCount] = {
        stats.bytesSent,           stats.bytesReceived,     stats.retries,
        stats.commandsNotAccepted, stats.commandsCorrupted, stats.dataCorrupted};
    for (int i = 0; i < kStatisticsCount; ++i)
        m_statValues[static_cast<std::size_t>(i)]->setText(QString::number(values[i]));
}

void CLinkSettingsSheet::UpdateStatistics()
{
    // No callback means no counters; the labels keep kNoValue.
    if (!m_statistics)
        return;
    // A link that went down meanwhile leaves its last counters shown.
    if (const std::optional<LinkStatistics> stats = m_statistics())
        ShowStatistics(*stats);
}

// Writes into settings field by field, so a failure can leave some already changed; accept and
// OnTabChanged therefore pass a copy. A failure returns the message and the widget to focus.
std::optional<CLinkSettingsSheet::Invalid>
CLinkSettingsSheet::ReadSetupPage(LinkSettings& settings) const
{
    // With no speed shown (a stored index out of range) the old index is
    // kept: no choice made is no change.
    const int baud = m_pSpeedCombo->currentIndex();
    if (baud >= 0)
        settings.baudIndex = static_cast<std::uint8_t>(baud);

    // An empty name is allowed: it means no port is configured yet.
    const QByteArray port = m_pPortCombo->currentText().toUtf8();
    // The limit is counted in UTF-8 bytes: a Cyrillic letter counts as two.
    if (static_cast<std::size_t>(port.size()) > CInstrumentLink::kMaxPortNameLength)
        return Invalid{ToQString(FormatMessageText(
                           SheetTexts::kTooLong,
                           {static_cast<unsigned long long>(CInstrumentLink::kMaxPortNameLength)})),
                       m_pPortCombo};
    settings.portName = port.toStdString();

    // Digits only, blanks around allowed; a sign or anything else is no
    // positive integer, a number past the range is out of it.
    const std::string retries = m_pRetries->Edit()->text().trimmed().toStdString();
    unsigned long long value = 0;
    const char* first = retries.data();
    const char* last = first + retries.size();
    // " 12 " passes once trimmed; "", "+3", "-1" and "1e2" fail here.
    const bool digitsOnly =
        !retries.empty() && std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly)
        return Invalid{ToQString(SheetTexts::kNotNumber), m_pRetries};
    // With digits only, from_chars can fail only by overflow, which is reported like any value
    // above kMaxRetries.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range || value > kMaxRetries)
        return Invalid{
            ToQString(FormatMessageText(SheetTexts::kOutOfRange,
                                   {0ull, static_cast<unsigned long long>(kMaxRetries)})),
            m_pRetries};
    settings.maxRetries = static_cast<std::uint8_t>(value);
    return std::nullopt;
}

// Changes tab with signals blocked so OnTabChanged does not validate again, and therefore sets
// m_nCurrentPage itself.
void CLinkSettingsSheet::Reject(const Invalid& invalid)
{
    if (m_pTabs->currentIndex() != 0)
    {
        const QSignalBlocker blocker(m_pTabs);
        m_pTabs->setCurrentIndex(0);
    }
    m_nCurrentPage = 0;
    if (m_showMessage)
        m_showMessage(this, invalid.message);
    // The field's whole text is selected so the next keystroke replaces it.
    invalid.field->setFocus(Qt::OtherFocusReason);
    if (invalid.field == m_pRetries)
        m_pRetries->Edit()->selectAll();
    else if (invalid.field == m_pPortCombo)
        m_pPortCombo->lineEdit()->selectAll();
}

// A failed check snaps back to the first tab through Reject. A passing one stores nothing: scratch
// is dropped, and only OK keeps the values.
void CLinkSettingsSheet::OnTabChanged(int index)
{
    // Leaving "Общие" checks it as OK would.
    if (m_nCurrentPage == 0 && index != 0)
    {
        LinkSettings scratch = m_settings;
        if (const std::optional<Invalid> invalid = ReadSetupPage(scratch))
        {
            Reject(*invalid);
            return;
        }
    }
    m_nCurrentPage = index;
}

void CLinkSettingsSheet::accept()
{
    // Read into a copy so a failed validation leaves m_settings as it was.
    LinkSettings settings = m_settings;
    if (const std::optional<Invalid> invalid = ReadSetupPage(settings))
    {
        Reject(*invalid);
        return;
    }
    m_settings = settings;
    QDialog::accept();
}

// Every way of closing ends here, whether OK, Cancel, Escape or the close box, so the timer and
// the check stop on each.
void CLinkSettingsSheet::done(int result)
{
    m_statTimer.stop();
    // A check under way has nobody to tell any more; the job is joined when
    // the sheet goes.
    m_doctor.Cancel();
    QDialog::done(result);
}

CLinkSettingsSheet::~CLinkSettingsSheet() = default;

// The button is disabled while a check runs; this test also stops a second start through any other
// path.
void CLinkSettingsSheet::OnCheck()
{
    // The button comes back when the last check has shown its findings.
    if (m_doctor.IsRunning())
        return;
    DoctorRequest request;
    request.frontEnd = DoctorFrontEnd::Desktop;
    // The typed port, trimmed, not necessarily one in the list.
    request.port = m_pPortCombo->currentText().trimmed().toStdString();
    const int baud = m_pSpeedCombo->currentIndex();
    // The shown speed, or else the stored index clamped to the last rate: a stored 9 with five
    // rates gives index 4.
    request.storedBaud = CInstrumentLink::kBaudRates[static_cast<std::size_t>(
        baud >= 0 ? baud : std::min<int>(m_settings.baudIndex, CInstrumentLink::kBaudRates.size() - 1))];
    // While connected, the port is this program's: the checks leave it be.
    request.portInUseHere = m_statistics && m_statistics().has_value();

    m_pCheckButton->setEnabled(false);
    m_pFindings->setPlainText(ToQString(SheetTexts::kChecking));
    // A runner put in the shared slot is used in place of RunConnectionDoctor.
    DoctorRunner runner = DoctorRunnerSlot() ? DoctorRunnerSlot() : DoctorRunner(RunConnectionDoctor);
    // Runs as the job; it passes the job's cancel flag into the request, so the Cancel in done
    // reaches the runner.
    auto check =
        [runner = std::move(runner), request = std::move(request)](CJobControl& job) mutable {
        request.cancel = job.CancelFlag();
        return runner(request);
    };
    // Findings are shown only for a check that ran to its end; a cancelled one shows nothing.
    m_doctor.Start(std::move(check), [this](const DoctorResult& result, bool cancelled) {
        if (!cancelled)
            ShowFindings(result);
    });
}

void CLinkSettingsSheet::ShowFindings(const DoctorResult& result)
{
    QStringList lines;
    for (const DoctorFinding& finding : result.findings)
    {
        // Each finding gets its severity mark; a fix follows on its own line, indented by kFix.
        QString line = ToQString(SheetTexts::kMarks[static_cast<int>(finding.severity)]) +
                       Outside(finding.text);
        if (!finding.fix.empty())
            line += u'\n' + ToQString(SheetTexts::kFix) + Outside(finding.fix);
        lines << line;
    }
    // Plain text: finding texts come from devices and programs and were escaped by Outside.
    m_pFindings->setPlainText(lines.join(u'\n'));
    m_pCheckButton->setEnabled(true);
}

// Replaces the shared runner for every later check in any sheet; an empty runner brings back
// RunConnectionDoctor.
void CLinkSettingsSheet::SetDoctorRunner(DoctorRunner runner)
{
    DoctorRunnerSlot() = std::move(runner);
}

} // namespace marvex
