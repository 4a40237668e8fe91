#pragma once

#include "table/TableCompare.h"
#include "ui/PointsDlg.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;

namespace marvex
{

// Every setting of the desktop program's own, each with a typed accessor,
// kept in the program's settings file. The link settings are the file
// manager's and stay with it. A setting that cannot be read gives its
// default; one that cannot be written is lost without a word, as before.
class CAppSettings
{
public:
    using Opener = std::function<std::unique_ptr<QSettings>()>;

    // The program's settings file; tests give a file of their own.
    CAppSettings();
    explicit CAppSettings(Opener open);

    // The bars' and docked panes' layout of the main window.
    QByteArray BarState() const;
    void SetBarState(const QByteArray& state);
    // Where the main window was and how big, as it was left; empty the
    // first time.
    QByteArray MainWindowGeometry() const;
    void SetMainWindowGeometry(const QByteArray& geometry);

    // The recently used files, newest first, at most count of them.
    QStringList RecentFiles(int count) const;
    void SetRecentFiles(const QStringList& files);

    // What the last export or import of points chose, offered again in the
    // next run: the file's folder and name, the format, the coordinate
    // systems, the axes and the options of each format.
    PointsChoice LastPoints(CPointsDlg::Mode mode) const;
    void SetLastPoints(CPointsDlg::Mode mode, const PointsChoice& choice);

    // The tolerances the last comparison was left with, offered to the next;
    // the defaults the first time, or where the file holds no length.
    CompareTolerances LastTolerances() const;
    void SetLastTolerances(const CompareTolerances& tolerances);

private:
    QVariant Read(const QString& key) const;
    void Write(const QString& key, const QVariant& value);

    Opener m_open;
};

} // namespace marvex
