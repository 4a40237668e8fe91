// Grabs the panes and dialogs into PNG files so that they can be looked at
// without a display: gui_ui_shots [folder]. With no folder they go to
// MARVEX_SHOTS_DIR, or else to a new temporary folder that is kept and named on
// the output.
#include "ui/AboutDlg.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"
#include "ui/LinkSettingsSheet.h"
#include "ui/TransferAnimation.h"

#include "res/StringTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using namespace marvex;

namespace
{

QString g_folder;
int g_failures = 0;

void Save(QWidget* widget, const char* name)
{
    const QString path =
        g_folder + QStringLiteral("/ui-") + QLatin1String(name) + QStringLiteral(".png");
    if (!widget->grab().save(path))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

QIcon StandInIcon()
{
    // The program draws its own; a stand-in shows where it sits.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 200, 40));
    p.setPen(QPen(Qt::darkGray, 2));
    p.drawRoundedRect(4, 4, 24, 24, 4, 4);
    return QIcon(pixmap);
}

InstrumentDirEntry Entry(const std::string& name, std::uint32_t size)
{
    InstrumentDirEntry entry;
    entry.name = name;
    entry.size = size;
    return entry;
}

std::vector<PortInfo> Ports()
{
    std::vector<PortInfo> ports(4);
    ports[0].name = "ttyS0";
    ports[0].access = PortAccess::NoPermission;
    ports[0].group = "dialout";
    ports[1].name = "ttyUSB0";
    ports[1].description = "FT232R USB UART (FTDI)";
    ports[1].usbId = "0403:6001";
    ports[1].byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
    ports[2].name = "ttyUSB1";
    ports[2].description = "CP2102 USB to UART Bridge Controller (Silicon Labs)";
    ports[2].access = PortAccess::HeldByService;
    ports[2].holder = "ModemManager";
    ports[3].name = "ttyACM0";
    ports[3].access = PortAccess::Busy;
    ports[3].holder = "minicom";
    return ports;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    g_folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("MARVEX_SHOTS_DIR");
    if (g_folder.isEmpty())
    {
        // The pictures are what this program is for: the folder stays.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/marvex-ui-shots-XXXXXX"));
        folder.setAutoRemove(false);
        g_folder = folder.path();
    }
    if (g_folder.isEmpty() || !QDir().mkpath(g_folder))
    {
        std::fprintf(stderr, "cannot make a folder for the pictures\n");
        return 1;
    }
    std::printf("pictures in %s\n", qPrintable(g_folder));
    QApplication::setWindowIcon(StandInIcon());

    // The pane docked in a frame, a few rows, two selected.
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Marvex"));
    frame.setCentralWidget(new QMdiArea);
    frame.statusBar()->showMessage(QStringLiteral("Файлов: 6, общий объём 1,3 Мбайт"));
    auto* list = new CFileList(CTextLocale(), u',', &frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, list);
    list->AddFileItem(Entry("\x8F\x90\x88\x8C\x85\x90.TXT", 1536));
    list->AddFileItem(Entry("\x84\x8E\x8C.DAT", 640));
    list->AddFileItem(Entry("JOB001.TXT", 0));
    list->AddFileItem(Entry("JOB002.TXT", 1048575));
    list->AddFileItem(Entry("BIG.DAT", 1300000));
    list->AddFileItem(Entry("\x92\x8E\x97\x8A\x88.TXT", 1023));
    list->EnableList(true);
    list->ListControl()->topLevelItem(1)->setSelected(true);
    list->ListControl()->topLevelItem(3)->setSelected(true);
    frame.resize(720, 440);
    frame.show();
    QTest::qWait(50);
    Save(&frame, "filelist");

    // The right-click menu over the selection.
    QMenu* menu = list->CreateContextMenu(&frame);
    menu->popup(frame.mapToGlobal(QPoint(60, 120)));
    QTest::qWait(50);
    Save(menu, "filelist-menu");
    menu->close();
    delete menu;

    // The same frame while the link is down.
    list->DeleteAllItems();
    list->EnableList(false);
    QTest::qWait(20);
    Save(list, "filelist-disabled");

    // A download half way, with the frame disabled behind it.
    CFileProgressDlg progress(&frame);
    progress.CreateModeless(&frame);
    progress.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("ПРИМЕР.TXT"), 12);
    progress.SetPosition(5);
    progress.UpdateProgress();
    QTest::qWait(1300);
    Save(&progress, "progress");
    Save(&frame, "progress-frame");
    progress.Start(IDS_UPLOAD_TITLE, QStringLiteral("JOB001.TXT"), 0);
    QTest::qWait(700);
    Save(&progress, "progress-upload");
    progress.DestroyWindow();

    // The settings sheet, both pages and the port drop-down.
    LinkSettings settings;
    settings.portName = "ttyUSB0";
    settings.baudIndex = 4;
    settings.maxRetries = 5;
    const auto statistics = [] { return std::optional(LinkStatistics{18432, 19710, 2, 1, 0, 1}); };
    CLinkSettingsSheet sheet(settings, Ports(), statistics, {});
    sheet.show();
    QTest::qWait(50);
    Save(&sheet, "settings-general");
    sheet.PortCombo()->showPopup();
    QTest::qWait(50);
    Save(sheet.PortCombo()->view()->window(), "settings-ports");
    sheet.PortCombo()->hidePopup();
    sheet.Tabs()->setCurrentIndex(1);
    QTest::qWait(50);
    Save(&sheet, "settings-statistics");
    sheet.reject();

    CAboutDlg about;
    about.show();
    QTest::qWait(50);
    Save(&about, "about");
    return g_failures == 0 ? 0 : 1;
}
