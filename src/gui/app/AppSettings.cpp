/*
 * Keeps the desktop program's settings in QSettings, opening a new QSettings through the opener
 * for every read or write, so nothing is cached between calls and tests can hand in their own
 * file. When the opener gives nothing, reads return defaults and writes are dropped. Window layout
 * and tolerances are single keys, and recent files are File1, File2 and so on in an older section.
 * The points dialog keeps one group per mode, read back field by field so that PointsChoice's
 * defaults stay wherever a value is absent or unusable.
 */
#include "AppSettings.h"

#include "QtProfile.h"

#include <QSettings>

namespace marvex
{
namespace
{

const QString kBarState = QStringLiteral("Toolbars/State");
const QString kMainWindowGeometry = QStringLiteral("MainWindow/Geometry");
const QString kPlanTolerance = QStringLiteral("Compare/Plan tolerance");
const QString kHeightTolerance = QStringLiteral("Compare/Height tolerance");
// The section older versions wrote the list under.
const QString kRecentSection = QStringLiteral("Recent File List");

// Import and export use separate groups, so each mode offers back only its own last choice.
QString PointsSection(CPointsDlg::Mode mode)
{
    return mode == CPointsDlg::Mode::Import ? QStringLiteral("Points Import")
                                            : QStringLiteral("Points Export");
}

} // namespace

CAppSettings::CAppSettings() : m_open(&OpenProgramSettings) {}

CAppSettings::CAppSettings(Opener open) : m_open(std::move(open)) {}

QVariant CAppSettings::Read(const QString& key) const
{
    const auto settings = m_open();
    return settings ? settings->value(key) : QVariant();
}

void CAppSettings::Write(const QString& key, const QVariant& value)
{
    if (const auto settings = m_open())
        settings->setValue(key, value);
}

QByteArray CAppSettings::BarState() const
{
    return Read(kBarState).toByteArray();
}

void CAppSettings::SetBarState(const QByteArray& state)
{
    Write(kBarState, state);
}

QByteArray CAppSettings::MainWindowGeometry() const
{
    return Read(kMainWindowGeometry).toByteArray();
}

void CAppSettings::SetMainWindowGeometry(const QByteArray& geometry)
{
    Write(kMainWindowGeometry, geometry);
}

CompareTolerances CAppSettings::LastTolerances() const
{
    CompareTolerances tolerances;
    // metres keeps the CompareTolerances default unless the stored value parses and lies in range,
    // so a missing key, "abc" or -0.5 changes nothing.
    auto read = [this](const QString& key, double& metres) {
        bool ok = false;
        const double value = Read(key).toDouble(&ok);
        // The fields' own range; anything else is not ours.
        if (ok && value >= 0 && value <= kMaxTolerance)
            metres = value;
    };
    read(kPlanTolerance, tolerances.plan);
    read(kHeightTolerance, tolerances.height);
    return tolerances;
}

void CAppSettings::SetLastTolerances(const CompareTolerances& tolerances)
{
    Write(kPlanTolerance, tolerances.plan);
    Write(kHeightTolerance, tolerances.height);
}

QStringList CAppSettings::RecentFiles(int count) const
{
    QStringList files;
    const auto settings = m_open();
    if (!settings)
        return files;
    // Keys are read from File1 to File<count> in order; empty and repeated paths are skipped, so
    // fewer than count may come back, e.g. File1=a, File2=a, File3=b gives a, b.
    settings->beginGroup(kRecentSection);
    for (int i = 1; i <= count; ++i)
    {
        const QString path = settings->value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    settings->endGroup();
    return files;
}

void CAppSettings::SetRecentFiles(const QStringList& files)
{
    const auto settings = m_open();
    if (!settings)
        return;
    // Removing the group first drops old keys beyond the new list's length, e.g. a stored File5
    // when only four files are now written.
    settings->remove(kRecentSection);
    settings->beginGroup(kRecentSection);
    for (int i = 0; i < files.size(); ++i)
        settings->setValue(QStringLiteral("File%1").arg(i + 1), files[i]);
    settings->endGroup();
}

PointsChoice CAppSettings::LastPoints(CPointsDlg::Mode mode) const
{
    PointsChoice choice;
    const auto settings = m_open();
    if (!settings)
        return choice;
    settings->beginGroup(PointsSection(mode));
    choice.path = settings->value(QStringLiteral("File")).toString();
    // A format this version does not know leaves the default.
    if (const auto format =
            PointFormatFromName(settings->value(QStringLiteral("Format")).toString().toStdString()))
        choice.format = *format;
    choice.crs = settings->value(QStringLiteral("Crs")).toString();
    choice.sourceCrs = settings->value(QStringLiteral("SourceCrs")).toString();
    // Absent keys give the defaults passed here: not as stored for the axes, and height labels on.
    choice.axesAsStored = settings->value(QStringLiteral("AxesAsStored"), false).toBool();
    choice.encoding = settings->value(QStringLiteral("Encoding")).toString();
    // Only a single ASCII character is taken; a zero separator, written as a one-character string,
    // reads back as zero, and an empty or longer value leaves the default.
    const QString separator = settings->value(QStringLiteral("Separator")).toString();
    if (separator.size() == 1 && separator.front().unicode() < 0x80)
        choice.separator = static_cast<char>(separator.front().unicode());
    bool ok = false;
    const double height = settings->value(QStringLiteral("TextHeight")).toDouble(&ok);
    // A zero, negative or unparsable height would make invisible labels, so the default stays.
    if (ok && height > 0)
        choice.textHeight = height;
    choice.heightLabels = settings->value(QStringLiteral("HeightLabels"), true).toBool();
    choice.layer = settings->value(QStringLiteral("Layer")).toString();
    choice.columns = settings->value(QStringLiteral("Columns")).toString();
    settings->endGroup();
    return choice;
}

void CAppSettings::SetLastPoints(CPointsDlg::Mode mode, const PointsChoice& choice)
{
    const auto settings = m_open();
    if (!settings)
        return;
    settings->beginGroup(PointsSection(mode));
    settings->setValue(QStringLiteral("File"), choice.path);
    settings->setValue(QStringLiteral("Format"),
                       QString::fromLatin1(PointFormatExtension(choice.format)));
    settings->setValue(QStringLiteral("Crs"), choice.crs);
    settings->setValue(QStringLiteral("SourceCrs"), choice.sourceCrs);
    settings->setValue(QStringLiteral("AxesAsStored"), choice.axesAsStored);
    settings->setValue(QStringLiteral("Encoding"), choice.encoding);
    // The separator is always written as one character, including zero for detection on import.
    settings->setValue(QStringLiteral("Separator"), QString(QChar::fromLatin1(choice.separator)));
    settings->setValue(QStringLiteral("TextHeight"), choice.textHeight);
    settings->setValue(QStringLiteral("HeightLabels"), choice.heightLabels);
    settings->setValue(QStringLiteral("Layer"), choice.layer);
    settings->setValue(QStringLiteral("Columns"), choice.columns);
    settings->endGroup();
}

} // namespace marvex
