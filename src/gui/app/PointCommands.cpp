/*
 * Runs point import and export behind a progress dialog. ExportTablePoints and ImportPoints each
 * ask through the points dialog, save the choice as the next default, build exchange options, and
 * pass the work to a CPointsTask. The work fills a shared Outcome; the done callback reads it and
 * reports. PointsTaskRunning looks for a CPointsTask that is a direct child of the owner. A task
 * detaches from its owner before calling done, so PointsTaskRunning is already false while done's
 * messages are shown.
 */
#include "PointCommands.h"

#include "AppSettings.h"
#include "AppStrings.h"
#include "DocManager.h"
#include "Prompts.h"
#include "Resource.h"
#include "exchange/Exchange.h"
#include "table/TableDoc.h"
#include "text/QtPath.h"
#include "text/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// Notes come first, then one line per problem. Warnings are wrapped in IDS_POINTS_WARNING. A
// problem with a nonzero where gets a line number for text input and a feature number otherwise.
// The result is empty when there are neither notes nor problems.
QString ProblemLines(const std::vector<RowProblem>& problems, bool text,
                     const std::vector<std::string>& notes = {})
{
    QStringList lines;
    for (const std::string& note : notes)
        lines << QString::fromUtf8(note);
    for (const RowProblem& problem : problems)
    {
        const QString reason = QString::fromUtf8(problem.reason);
        const QString said =
            problem.warning ? FormatAppString(IDS_POINTS_WARNING, {ToU16View(reason)}) : reason;
        lines << (problem.where ? FormatAppString(text ? IDS_POINTS_AT_LINE : IDS_POINTS_AT_FEATURE,
                                                  {problem.where, ToU16View(said)})
                                : said);
    }
    return lines.join(u'\n');
}

// The exchange's messages name the dialog's fields where the command line
// names its options.
InputNames DialogInputNames(CPointsDlg::Mode mode)
{
    using Field = CPointsDlg::Field;
    // Each field is named as the dialog shows it in the given mode.
    auto name = [mode](Field field) { return CPointsDlg::FieldName(mode, field).toStdString(); };
    InputNames names;
    names.crs = name(Field::Crs);
    names.sourceCrs = name(Field::SourceCrs);
    names.encoding = name(Field::Encoding);
    names.columns = name(Field::Columns);
    names.axesAsStored = name(Field::Axes);
    names.textHeight = name(Field::TextHeight);
    names.openTable = AppString(IDS_POINTS_OPEN_TABLE).toStdString();
    return names;
}

} // namespace

void ExportTablePoints(CDocManager& docManager, CAppSettings& settings, CTableDoc& doc,
                       QWidget* owner)
{
    // The last export choice is the starting point; only the path is recomputed.
    const PointsChoice last = settings.LastPoints(CPointsDlg::Mode::Export);
    PointsChoice choice = last;
    // Beside the table, named after it, in the format chosen last.
    const bool onDisk = !doc.GetPathName().empty() && !docManager.IsInstrumentCopy(doc);
    const QString folder =
        !onDisk ? (last.path.isEmpty() ? QDir::homePath() : QFileInfo(last.path).absolutePath())
                : QFileInfo(FromFsPath(doc.GetPathName())).absolutePath();
    QString stem = ToQString(doc.GetTitle());
    // The extension is stripped only when the dot is not the first character: "PLAN.TXT" gives
    // "PLAN", while ".pts" stays whole.
    if (const int dot = stem.lastIndexOf(u'.'); dot > 0)
        stem.truncate(dot);
    choice.path =
        QDir(folder).filePath(stem + u'.' + QString::fromLatin1(PointFormatExtension(choice.format)));
    if (!Prompts().ChoosePoints(owner, CPointsDlg::Mode::Export, choice))
        return;
    // The choice is saved only after the dialog is confirmed, even if a later check stops the
    // export.
    settings.SetLastPoints(CPointsDlg::Mode::Export, choice);
    // A Shapefile is several files: each one there already is named.
    QStringList existing;
    for (const fs::path& file : FilesOfExport(ToFsPath(choice.path), choice.format))
        if (QFileInfo::exists(FromFsPath(file)))
            existing << FromFsPath(file);
    // One existing file or several selects the wording. No is the default button, and any answer
    // but Yes ends the export.
    if (!existing.isEmpty() &&
        Prompts().MessageBox(owner,
                             FormatAppString(existing.size() == 1 ? IDS_POINTS_REPLACE_FILE
                                                                  : IDS_POINTS_REPLACE_FILES,
                                             {ToU16(existing.join(u'\n'))}),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // Writing over the table's own file is refused.
    if (onDisk && ToFsPath(choice.path) == doc.GetPathName())
    {
        Prompts().MessageBox(owner, FormatAppString(IDS_POINTS_ONTO_TABLE, {ToU16(choice.path)}),
                             MB_OK | MB_ICONWARNING);
        return;
    }

    ExportOptions options;
    options.format = choice.format;
    options.crs = choice.crs.toStdString();
    options.axes = choice.axesAsStored ? AxisOrder::AsStored : AxisOrder::Geodetic;
    options.separator = choice.separator;
    options.textHeight = choice.textHeight;
    options.heightLabels = choice.heightLabels;
    options.names = DialogInputNames(CPointsDlg::Mode::Export);
    // The points are taken here; the table may change or close meanwhile.
    struct Outcome
    {
        PreparedExport prepared;
        ExportReport report;
        PointsError error;
        bool ok = false;
    };
    // Shared ownership keeps the Outcome alive for both the work and done callbacks, whichever
    // runs last.
    auto outcome = std::make_shared<Outcome>();
    outcome->prepared = PrepareExport(doc, options);
    const fs::path out = ToFsPath(choice.path);
    const QString path = choice.path;
    // The task is parented to owner and deletes itself when it finishes.
    new CPointsTask(
        owner, FormatAppString(IDS_POINTS_EXPORTING, {ToU16(path)}),
        [outcome, out, options](const PointsProgress& progress) mutable {
        // options is the lambda's own mutable copy, so the progress callback is set only on that
        // copy.
        options.progress = progress;
        outcome->ok =
            ExportPrepared(outcome->prepared, out, options, outcome->report, outcome->error);
        },
        [outcome, owner, path](bool cancelled) {
        // A stop that came too late for the work is no stop: the file
        // is written and is said to be.
        if (cancelled && !outcome->ok)
            return;
        // With the stop handled above, this is reached only for a real failure.
        if (!outcome->ok)
        {
            // GDAL's own words wait behind the details button.
            Prompts().MessageBoxWithDetails(owner, QString::fromUtf8(outcome->error.text),
                                            QString::fromUtf8(outcome->error.detail),
                                            MB_OK | MB_ICONERROR);
            return;
        }
        const ExportReport& report = outcome->report;
        // The point count is always given; the other counts are added only when nonzero.
        QString text = FormatAppString(IDS_POINTS_EXPORTED, {ToU16(path), report.points});
        if (report.observations > 0)
            text += u'\n' + FormatAppString(IDS_POINTS_OBSERVATIONS_WRITTEN, {report.observations});
        if (report.measurements > 0)
            text +=
                u'\n' + FormatAppString(IDS_POINTS_MEASUREMENTS_LEFT_OUT, {report.measurements});
        if (report.noCoordinates > 0)
            text +=
                u'\n' + FormatAppString(IDS_POINTS_NO_COORDINATES_LEFT_OUT, {report.noCoordinates});
        Prompts().MessageBox(owner, text, MB_OK | MB_ICONINFORMATION);
    });
}

void ImportPoints(CDocManager& docManager, CAppSettings& settings, QWidget* owner)
{
    // The last import choice fills the dialog.
    PointsChoice choice = settings.LastPoints(CPointsDlg::Mode::Import);
    if (!Prompts().ChoosePoints(owner, CPointsDlg::Mode::Import, choice))
        return;
    settings.SetLastPoints(CPointsDlg::Mode::Import, choice);
    ImportOptions options;
    options.crs = choice.crs.toStdString();
    options.axes = choice.axesAsStored ? AxisOrder::AsStored : AxisOrder::Geodetic;
    options.layer = choice.layer.toStdString();
    options.sourceCrs = choice.sourceCrs.toStdString();
    options.encoding = choice.encoding.toStdString();
    // Empty items are dropped and each item is trimmed: "x, y,,name" becomes "x", "y", "name".
    for (const QString& role : choice.columns.split(u',', Qt::SkipEmptyParts))
        options.columns.push_back(role.trimmed().toStdString());
    options.names = DialogInputNames(CPointsDlg::Mode::Import);
    const fs::path in = ToFsPath(choice.path);
    const auto format = PointFormatFromPath(in);
    // An unknown format counts as text, like CSV, so problem locations become line numbers; other
    // formats give feature numbers.
    const bool text = !format || *format == PointFormat::Csv;
    struct Outcome
    {
        ImportResult result;
        std::unique_ptr<CTableDoc> table = std::make_unique<CTableDoc>();
        std::vector<RowProblem> built;
        PointsError error;
        bool ok = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const QString path = choice.path;
    new CPointsTask(
        owner, FormatAppString(IDS_POINTS_IMPORTING, {ToU16(path)}),
        [outcome, in, options](const PointsProgress& progress) mutable {
        // The chain stops at the first failure. progress(0, 0) reports nothing because total is 0,
        // and only asks whether the task was cancelled. Without a progress callback that check is
        // skipped.
        options.progress = progress;
        // The table is no one's but this thread's until it is handed over.
        outcome->ok = ImportPointsFile(in, options, outcome->result, outcome->error) &&
                      !(progress && !progress(0, 0)) &&
                      BuildTable(outcome->result.points, *outcome->table, outcome->built);
        },
        [outcome, owner, path, text, &docManager](bool cancelled) {
        // A cancelled import shows nothing, whatever the work reached.
        if (cancelled)
            return;
        if (!outcome->ok)
        {
            const PointsError& error = outcome->error;
            QString details = QString::fromUtf8(error.detail);
            if (const QString lines =
                    ProblemLines(outcome->result.problems, text, outcome->result.notes);
                !lines.isEmpty())
                details += (details.isEmpty() ? QString() : QStringLiteral("\n")) + lines;
            // A failure that left no text of its own is reported with IDS_POINTS_NO_MEMORY.
            Prompts().MessageBoxWithDetails(owner,
                                            error.text.empty() ? AppString(IDS_POINTS_NO_MEMORY)
                                                               : QString::fromUtf8(error.text),
                                            details, MB_OK | MB_ICONERROR);
            return;
        }
        // The reader's problems come first, then those from building the table.
        std::vector<RowProblem> problems = outcome->result.problems;
        problems.insert(problems.end(), outcome->built.begin(), outcome->built.end());
        const std::uint32_t records = outcome->table->GetRecordCount();
        const QFileInfo info(path);
        // Tables of the instrument are named in capitals, eight characters at most.
        const QString offered = info.completeBaseName().left(8).toUpper() + QStringLiteral(".TXT");
        // The document manager takes the table. If it declines, nothing is reported.
        if (!docManager.AdoptDocument(
                std::move(outcome->table),
                ToU16(FormatAppString(IDS_POINTS_IMPORTED_TITLE, {ToU16(info.completeBaseName())})),
                ToU16(offered)))
            return;
        if (problems.empty())
            return;
        // For example, errors of 3 and 1 rows plus one warning give leftOut 4 and warnings 1.
        std::size_t leftOut = 0;
        std::size_t warnings = 0;
        for (const RowProblem& problem : problems)
        {
            leftOut += problem.warning ? 0 : problem.rows;
            warnings += problem.warning;
        }
        QString message = FormatAppString(IDS_POINTS_IMPORTED, {ToU16(path), records});
        if (leftOut > 0)
            message += u'\n' + FormatAppString(IDS_POINTS_LEFT_OUT, {leftOut});
        if (warnings > 0)
            message += u'\n' + AppString(IDS_POINTS_SAME_NAMES);
        Prompts().MessageBoxWithDetails(owner, message,
                                        ProblemLines(problems, text, outcome->result.notes),
                                        MB_OK | MB_ICONWARNING);
    });
}

bool PointsTaskRunning(const QWidget* owner)
{
    // Only direct children count, so tasks owned by other widgets do not block this owner.
    return owner && owner->findChild<CPointsTask*>(QString(), Qt::FindDirectChildrenOnly);
}

CPointsTask::CPointsTask(QWidget* owner, const QString& label, Work work,
                         std::function<void(bool)> done)
    : QObject(owner)
{
    // A range of 0 to 0 shows a busy indicator until the first position event. The dialog appears
    // only if the work lasts over 500 ms, and it stays open until done deletes it.
    m_pProgress = new QProgressDialog(label, QStringLiteral("Отмена"), 0, 0, owner);
    m_pProgress->setWindowTitle(QStringLiteral("Marvex"));
    m_pProgress->setWindowModality(Qt::WindowModal);
    m_pProgress->setMinimumDuration(500);
    m_pProgress->setAutoReset(false);
    m_pProgress->setAutoClose(false);
    connect(m_pProgress, &QProgressDialog::canceled, this, &CPointsTask::Cancel);
    connect(&m_job, &CBackgroundJob::progress, this, &CPointsTask::OnProgress);
    // Progress is sent only when the whole percent changes. lastPercent starts at -1, so 0% is
    // sent first, and 3 of 1000 after that sends nothing new. A total of 0 sends nothing. The
    // callback's return value tells the work whether to go on.
    auto run = [work = std::move(work)](CJobControl& job) {
        int lastPercent = -1;
        work([&job, &lastPercent](std::size_t done, std::size_t total) {
            if (total > 0 && int(done * 100 / total) != lastPercent)
            {
                lastPercent = int(done * 100 / total);
                JobProgress event;
                event.kind = JobProgress::Kind::Position;
                event.done = done;
                event.total = total;
                job.Report(event);
            }
            return !job.IsCancelled();
        });
    };
    m_job.Start(std::move(run), [this, done = std::move(done)](bool cancelled) {
        // The progress dialog, the parent link and the object go before done runs, so done's
        // messages can start another task.
        delete m_pProgress;
        // Gone before anything it says is asked, so that another may start.
        setParent(nullptr);
        deleteLater();
        done(cancelled);
    });
}

CPointsTask::~CPointsTask()
{
    // If the owner is destroyed while the job runs, the job is cancelled and this waits for it to
    // stop.
    m_job.CancelAndWait();
    delete m_pProgress;
}

void CPointsTask::OnProgress(const JobProgress& event)
{
    // Events with no total are ignored, which avoids a division by zero.
    if (!m_pProgress || event.total == 0)
        return;
    // The first position event switches from the busy indicator to percent: 250 of 1000 shows 25.
    m_pProgress->setMaximum(100);
    m_pProgress->setValue(int(event.done * 100 / event.total));
}

} // namespace marvex
