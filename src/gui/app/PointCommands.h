#pragma once

#include "exchange/Points.h"
#include "task/BackgroundJob.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

namespace marvex
{

class CAppSettings;
class CDocManager;
class CTableDoc;

// "Файл > Экспорт...": the table's points to a CAD, GIS or LandXML file.
// What was chosen is offered again next time, in this run and the next.
void ExportTablePoints(CDocManager& docManager, CAppSettings& settings, CTableDoc& doc,
                       QWidget* owner);
// "Файл > Импорт...": design points of a file as a new table window, ready
// to be saved or uploaded.
void ImportPoints(CDocManager& docManager, CAppSettings& settings, QWidget* owner);
// Whether an export or import is under way in the window.
bool PointsTaskRunning(const QWidget* owner);

// One export or import on a thread of its own, beside the windows: its
// progress shows after half a second, and Cancel (or Escape) stops it
// between points. Destroyed with its window, it stops and waits for the
// thread; done is then never called.
class CPointsTask final : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(const PointsProgress& progress)>;
    CPointsTask(QWidget* owner, const QString& label, Work work, std::function<void(bool)> done);
    ~CPointsTask() override;

    void Cancel() { m_job.Cancel(); }

private:
    void OnProgress(const JobProgress& event);

    QPointer<QProgressDialog> m_pProgress;
    CBackgroundJob m_job;
};

} // namespace marvex
