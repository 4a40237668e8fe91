/*
 * Sends every modal question through one replaceable layer and answers them on the desktop with Qt
 * dialogs. Prompts returns the layer given to SetPromptLayer, or a static CQtPromptLayer when none
 * is set. Because ShowFormattedMessage and ShowErrorMessage call Prompts each time, they reach
 * whichever layer is current. CQtPromptLayer turns the program's MB_ styles, OFN_ flags and
 * string-table filters into Qt dialog settings and runs each dialog with exec. It maps the outcome
 * back to IDOK, IDCANCEL, IDYES or IDNO, a bool, or an optional. Out-parameters are written only
 * on acceptance, except in ChooseTablesToSave, which always writes chosen.
 */
#include "Prompts.h"

#include "AppStrings.h"
#include "Resource.h"
#include "link/PortDiscovery.h"
#include "res/ErrorText.h"
#include "text/QtText.h"
#include "ui/LinkSettingsSheet.h"
#include "ui/SaveTablesDlg.h"
#include "view/UnitSelDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

namespace marvex
{
namespace
{

// The layer set by SetPromptLayer; null means the desktop dialogs. It is never deleted here, so
// whoever sets it keeps it alive while it is set.
IPromptLayer* g_pLayer = nullptr;

// Only the icon bits are read; no icon bits, or any other value, gives a box without an icon.
QMessageBox::Icon BoxIcon(unsigned style)
{
    switch (style & MB_ICONMASK)
    {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

IPromptLayer& Prompts()
{
    // Built on first use and kept for the program's life; a layer set by SetPromptLayer takes
    // precedence while it is set.
    static CQtPromptLayer desktop;
    return g_pLayer ? *g_pLayer : desktop;
}

void SetPromptLayer(IPromptLayer* layer)
{
    g_pLayer = layer;
}

int ShowFormattedMessage(QWidget* owner, unsigned id, unsigned style,
                         std::initializer_list<MessageArg> args)
{
    // The inserts are filled into the string before the layer sees it, so a test layer receives
    // the finished text.
    return Prompts().MessageBox(owner, FormatAppString(id, args), style);
}

QStringList DialogFilters(const QString& filter)
{
    // Pieces come in name, patterns pairs. For "Tables (*.txt;*.dat)|*.txt;*.dat|All (*.*)|*.*|"
    // there are five pieces; the trailing empty one has no partner, and i + 1 < size stops before
    // it. The result is "Tables (*.txt *.dat)" and "All (*)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        // A pair with an empty name is dropped together with its patterns.
        if (parts[i].isEmpty())
            continue;
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // "*.*" asks for a dot in the name, while "*" lists every file.
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        // The name's own parenthesised list is cut off and replaced by the converted patterns. The
        // check open > 0 keeps a name that starts with '(' whole.
        QString name = parts[i];
        // The dialog reads the patterns from the last parentheses.
        if (const qsizetype open = name.lastIndexOf(u'('); open > 0 && name.endsWith(u')'))
            name = name.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return filters;
}

int ShowErrorMessage(QWidget* owner, const QString& text, const Error& error, unsigned style)
{
    // The detail text comes from ErrorDetail. A layer without a details part shows the text alone.
    return Prompts().MessageBoxWithDetails(owner, text, ToQString(ErrorDetail(error)), style);
}

int CQtPromptLayer::MessageBox(QWidget* owner, const QString& text, unsigned style)
{
    // The plain box is the detailed box with empty details, which skip the details field, so both
    // share one path.
    return MessageBoxWithDetails(owner, text, QString(), style);
}

int CQtPromptLayer::MessageBoxWithDetails(QWidget* owner, const QString& text,
                                          const QString& details, unsigned style)
{
    QMessageBox box(BoxIcon(style), AppString(IDR_MAINFRAME), QString(), QMessageBox::NoButton,
                    owner);
    // The texts carry names from disk and from the instrument: "<h1>x.txt"
    // is a name, not a heading.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // Shown in a plain text field behind Qt's details button.
    if (!details.isEmpty())
        box.setDetailedText(details);
    // MB_OK and any unknown type get a single OK button.
    QList<QMessageBox::StandardButton> buttons;
    switch (style & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        buttons = {QMessageBox::Ok, QMessageBox::Cancel};
        break;
    case MB_YESNOCANCEL:
        buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        break;
    case MB_YESNO:
        buttons = {QMessageBox::Yes, QMessageBox::No};
        break;
    default:
        buttons = {QMessageBox::Ok};
        break;
    }
    // The texts of the buttons as the rest of the program words them.
    static const QHash<int, QString> kTexts = {{QMessageBox::Ok, QStringLiteral("OK")},
                                               {QMessageBox::Cancel, QStringLiteral("Отмена")},
                                               {QMessageBox::Yes, QStringLiteral("&Да")},
                                               {QMessageBox::No, QStringLiteral("&Нет")}};
    for (const QMessageBox::StandardButton button : buttons)
        box.addButton(button)->setText(kTexts.value(button));
    // MB_DEFBUTTON2 selects index 1 and MB_DEFBUTTON3 index 2; otherwise index 0 is used. An index
    // past the end falls back to the first button, so MB_YESNO | MB_DEFBUTTON3 defaults to Yes.
    const qsizetype def = (style & MB_DEFMASK) == MB_DEFBUTTON2   ? 1
                          : (style & MB_DEFMASK) == MB_DEFBUTTON3 ? 2
                                                                  : 0;
    box.setDefaultButton(buttons.value(def, buttons.front()));
    // Escape answers Cancel when that button is present, otherwise No. With OK alone, no escape
    // button is set here.
    if (buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.contains(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    // Any result other than Ok, Yes or No counts as IDCANCEL.
    switch (box.exec())
    {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

bool CQtPromptLayer::PromptForFileName(QWidget* owner, bool open, const QString& title,
                                       const QString& filter, unsigned flags, QStringList& files)
{
    QFileDialog dialog(owner, title);
    dialog.setNameFilters(DialogFilters(filter));
    if (open)
    {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Opening accepts only existing files, several of them only with OFN_ALLOWMULTISELECT.
        dialog.setFileMode((flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
    }
    else
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The replace question is asked only when the caller passes OFN_OVERWRITEPROMPT.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
        // The extension of the first filter goes on a bare name before the
        // dialog asks about replacing, so it asks about the file to be written.
        const QString first = filter.section(u'|', 1, 1).section(u';', 0, 0);
        // For the filter "Tables|*.txt;*.dat|", first is "*.txt" and the suffix is "txt". The
        // patterns "*.*" and "*" set no suffix.
        if (first.startsWith(QStringLiteral("*.")) && !first.mid(2).contains(u'*'))
            dialog.setDefaultSuffix(first.mid(2));
    }
    // An empty initial name preselects nothing.
    if (!files.isEmpty() && !files.front().isEmpty())
        dialog.selectFile(files.front());
    // On cancel, or on an accepted dialog with no selection, files keeps what it came in with.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    files = dialog.selectedFiles();
    return true;
}

bool CQtPromptLayer::BrowseForFolder(QWidget* owner, const QString& title, QString& folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, folder);
    // A cancelled chooser returns an empty string, so folder keeps its value.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool CQtPromptLayer::EditLinkSettings(QWidget* owner, LinkSettings& settings,
                                      StatisticsSource statistics)
{
    // The wait cursor covers only the port search, which finishes before the sheet opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<PortInfo> ports = DiscoverPorts();
    QApplication::restoreOverrideCursor();
    // The sheet's warnings go through Prompts when shown, so a test layer answers them too.
    const auto showMessage = [](QWidget* sheet, const QString& text) {
        Prompts().MessageBox(sheet, text, MB_OK | MB_ICONWARNING);
    };
    CLinkSettingsSheet sheet(settings, std::move(ports), std::move(statistics), showMessage, owner);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    settings = sheet.Settings();
    return true;
}

int CQtPromptLayer::ChooseLengthUnit(QWidget* owner, int offered)
{
    CUnitSelDlg dialog(owner);
    // Any offered value other than 1 preselects 0.
    dialog.m_nUnit = static_cast<std::uint8_t>(offered == 1 ? 1 : 0);
    return dialog.exec() == QDialog::Accepted ? dialog.m_nUnit : -1;
}

std::optional<QString> CQtPromptLayer::AskText(QWidget* owner, const QString& title,
                                               const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, initial, &ok);
    // An accepted empty line returns an empty string, which differs from nullopt, the result of
    // cancelling.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool CQtPromptLayer::ChoosePoints(QWidget* owner, CPointsDlg::Mode mode, PointsChoice& choice)
{
    CPointsDlg dialog(mode, choice, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice = dialog.Choice();
    return true;
}

bool CQtPromptLayer::PasteGoodRows(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, AppString(IDS_APP_TITLE), text, QMessageBox::NoButton,
                    owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* paste = box.addButton(AppString(IDS_PASTE_GOOD_ROWS), QMessageBox::AcceptRole);
    box.addButton(AppString(IDS_CANCEL_BUTTON_TEXT), QMessageBox::RejectRole);
    box.setDefaultButton(paste);
    box.exec();
    // Escape and closing the window leave another button or none as clickedButton, so only the
    // paste button gives true.
    return box.clickedButton() == paste;
}

int CQtPromptLayer::ChooseTablesToSave(QWidget* owner, const QStringList& titles,
                                       std::vector<bool>& chosen)
{
    CSaveTablesDlg dialog(titles, owner);
    const int result = dialog.exec();
    // chosen is copied back whatever the answer. kDiscard maps to IDNO, acceptance to IDYES, and
    // anything else to IDCANCEL.
    chosen = dialog.Chosen();
    if (result == CSaveTablesDlg::kDiscard)
        return IDNO;
    return result == QDialog::Accepted ? IDYES : IDCANCEL;
}

bool CQtPromptLayer::PrintDialog(QWidget* owner, QPrinter& printer)
{
    QPrintDialog dialog(&printer, owner);
    // The table is printed whole: no page range or selection to offer.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool CQtPromptLayer::PageSetup(QWidget* owner, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

void CQtPromptLayer::PrintPreview(QWidget* owner, QPrinter& printer,
                                  const std::function<void(QPrinter&)>& paint)
{
    QPrintPreviewDialog dialog(&printer, owner);
    // paint is captured by reference; this is sound because exec returns before this function
    // does.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    // Most of the screen: a page should be readable.
    dialog.resize(owner ? owner->window()->size() : QSize(900, 700));
    dialog.exec();
}

} // namespace marvex
