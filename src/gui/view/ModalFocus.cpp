/*
 * Installs one application-wide event filter. When a modal window with a parent is hidden, the
 * filter queues a call that reactivates the window owning it. The static QPointer keeps the filter
 * single: while the filter is alive, a later call returns at once.
 */
#include "ModalFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace marvex
{
namespace
{

class CModalFocusKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event goes on to its target, since the filter returns false on every path; it only
        // looks.
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        auto* dialog = static_cast<QWidget*>(watched);
        if (!dialog->isWindow() || !dialog->isModal() || !dialog->parentWidget())
            return false;
        // A QPointer goes null if the owner is destroyed before the queued call runs. Giving owner
        // as the call's context also drops the call along with it.
        QPointer<QWidget> owner = dialog->parentWidget()->window();
        // Once the dialog is gone, and only when no other window has taken
        // the activation meanwhile.
        QTimer::singleShot(0, owner, [owner, dialog] {
            // Does nothing when the owner is gone or hidden, or when another modal dialog has
            // meanwhile become active.
            if (!owner || !owner->isVisible() || QApplication::activeModalWidget())
                return;
            QWidget* active = QApplication::activeWindow();
            if (active && active != dialog && active->isVisible())
                return;
            owner->activateWindow();
        });
        return false;
    }
};

} // namespace

void KeepFocusAfterModalDialogs()
{
    // Parented to qApp, so the filter goes away with the application and the pointer becomes null
    // with it.
    static QPointer<CModalFocusKeeper> keeper;
    if (keeper || !qApp)
        return;
    keeper = new CModalFocusKeeper(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace marvex
