// Time to the first window, timed from outside as a whole process. Built
// twice: startup_app stands up the desktop program's own application object
// and main frame (and so loads what marvex loads); startup_minimal shows a
// main window with an MDI area, a menu and a status line, the yardstick (any
// window with text pays for the font database; a bare one would not). Each
// ends once its window is exposed.
//   QT_QPA_PLATFORM=offscreen HOME=$(mktemp -d) startup_app
#ifdef MARVEX_STARTUP_APP
#include "app/MainFrame.h"
#include "app/MarvexApp.h"
#else
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#endif
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
#ifdef MARVEX_STARTUP_APP
    marvex::CMarvexApp app(argc, argv);
    if (!app.InitInstance({}))
        return 1;
    QWidget* window = app.GetMainFrame();
#else
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setCentralWidget(new QMdiArea(&frame));
    frame.menuBar()->addMenu(QStringLiteral("&Файл"))->addAction(QStringLiteral("В&ыход"));
    frame.statusBar()->showMessage(QStringLiteral("Готово"));
    frame.show();
    QWidget* window = &frame;
#endif
    if (!window || !QTest::qWaitForWindowExposed(window))
    {
        std::fprintf(stderr, "startup: no window shown\n");
        return 1;
    }
    // Closed as the user closes it, as the program ends after exec().
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
