#pragma once

#include "Resource.h"
#include "base/Status.h"
#include "link/InstrumentLink.h"
#include "res/StringTable.h"
#include "ui/PointsDlg.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace marvex
{

using StatisticsSource = std::function<std::optional<LinkStatistics>()>;

// Every modal question the program asks goes through here, so that tests can
// answer them.
class IPromptLayer
{
public:
    virtual ~IPromptLayer() = default;

    // A message box with the program's caption; style is MB_ buttons, icon
    // and default button; returns IDOK, IDCANCEL, IDYES or IDNO. The text is
    // shown as it is: names in it are never read as markup.
    virtual int MessageBox(QWidget* owner, const QString& text, unsigned style) = 0;
    // The same box with a technical part the user can unfold (the system's
    // error, its number, the device). A layer that has no such part shows
    // the text alone.
    virtual int MessageBoxWithDetails(QWidget* owner, const QString& text,
                                      const QString& /*details*/, unsigned style)
    {
        return MessageBox(owner, text, style);
    }
    // A file dialog. files holds the initial name and gets the chosen paths
    // (several only with OFN_ALLOWMULTISELECT); filter is in the string
    // table's "name|patterns|" form. False when the user cancels.
    virtual bool PromptForFileName(QWidget* owner, bool open, const QString& title,
                                   const QString& filter, unsigned flags, QStringList& files) = 0;
    // A folder chooser; false when the user cancels.
    virtual bool BrowseForFolder(QWidget* owner, const QString& title, QString& folder) = 0;
    // The link settings sheet; true and settings changed when closed with OK.
    virtual bool EditLinkSettings(QWidget* owner, LinkSettings& settings,
                                  StatisticsSource statistics) = 0;
    // The units of typed lengths: 1 metres, 0 millimetres, -1 cancelled;
    // offered is checked when the question opens.
    virtual int ChooseLengthUnit(QWidget* owner, int offered) = 0;
    // One line of text (what to find); nothing when cancelled.
    virtual std::optional<QString> AskText(QWidget* owner, const QString& title,
                                           const QString& prompt, const QString& initial) = 0;
    // The file, format, coordinate system and axes of an export or import
    // of points; false when cancelled.
    virtual bool ChoosePoints(QWidget* owner, CPointsDlg::Mode mode, PointsChoice& choice) = 0;
    // A paste with rows that cannot become records, listed in text:
    // Вставить годные (true) or Отмена.
    virtual bool PasteGoodRows(QWidget* owner, const QString& text) = 0;
    // Before the program ends with several changed tables: which to save.
    // chosen comes in with one entry a title, all true, and goes out as the
    // user left it. IDYES saves the chosen, IDNO none, IDCANCEL stays.
    virtual int ChooseTablesToSave(QWidget* owner, const QStringList& titles,
                                   std::vector<bool>& chosen) = 0;
    // The print dialog: printer, pages, copies; false when cancelled.
    virtual bool PrintDialog(QWidget* owner, QPrinter& printer) = 0;
    // Page size, orientation and margins; false when cancelled.
    virtual bool PageSetup(QWidget* owner, QPrinter& printer) = 0;
    // The preview of a print; paint draws the pages on the printer it gets.
    virtual void PrintPreview(QWidget* owner, QPrinter& printer,
                              const std::function<void(QPrinter&)>& paint) = 0;
};

// The dialogs of the desktop.
class CQtPromptLayer final : public IPromptLayer
{
public:
    int MessageBox(QWidget* owner, const QString& text, unsigned style) override;
    int MessageBoxWithDetails(QWidget* owner, const QString& text, const QString& details,
                              unsigned style) override;
    bool PromptForFileName(QWidget* owner, bool open, const QString& title,
                           const QString& filter, unsigned flags, QStringList& files) override;
    bool BrowseForFolder(QWidget* owner, const QString& title, QString& folder) override;
    bool EditLinkSettings(QWidget* owner, LinkSettings& settings,
                          StatisticsSource statistics) override;
    int ChooseLengthUnit(QWidget* owner, int offered) override;
    std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt,
                                   const QString& initial) override;
    bool ChoosePoints(QWidget* owner, CPointsDlg::Mode mode, PointsChoice& choice) override;
    bool PasteGoodRows(QWidget* owner, const QString& text) override;
    int ChooseTablesToSave(QWidget* owner, const QStringList& titles,
                           std::vector<bool>& chosen) override;
    bool PrintDialog(QWidget* owner, QPrinter& printer) override;
    bool PageSetup(QWidget* owner, QPrinter& printer) override;
    void PrintPreview(QWidget* owner, QPrinter& printer,
                      const std::function<void(QPrinter&)>& paint) override;
};

IPromptLayer& Prompts();
// Replaces the dialogs; null brings the desktop's back.
void SetPromptLayer(IPromptLayer* layer);

// The program's message box: a text of the string table with its inserts,
// the program's caption, and the given MB_ style. Returns the answer.
int ShowFormattedMessage(QWidget* owner, unsigned id, unsigned style,
                         std::initializer_list<MessageArg> args = {});

// A box that tells a failure: text says it to the user in a sentence (use
// ErrorReason for the reason), the failure's technical side (ErrorDetail:
// device, status, errno) goes to the box's details. Returns the answer.
int ShowErrorMessage(QWidget* owner, const QString& text, const Error& error,
                     unsigned style = MB_OK | MB_ICONERROR);

// A filter of the string table ("Tables (*.txt;*.dat)|*.txt;*.dat|...|") in
// the form the file dialog takes.
QStringList DialogFilters(const QString& filter);

} // namespace marvex
