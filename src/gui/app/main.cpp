#include "MarvexApp.h"
#include "QtProfile.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The help; %s stands for where the settings file is.
const char kUsage[] =
    "Использование: marvex [ФАЙЛ-ТАБЛИЦЫ]\n"
    "Обмен файлами с тахеометром и правка таблиц данных.\n"
    "Без аргумента открывается новая пустая таблица, с путём к файлу таблицы - этот\n"
    "файл; файл, который не удалось открыть, завершает запуск с кодом 1.\n"
    "  -h, --help             показать эту справку и выйти\n"
    "  --version              показать версию и выйти\n"
    "Порт, скорость и повторы (раздел Interface), расположение панелей инструментов\n"
    "(Toolbars), последние файлы (Recent File List), положение главного окна\n"
    "(MainWindow) и выбранное при экспорте и импорте точек (Points Export, Points\n"
    "Import) хранятся в файле\n"
    "%s.\n"
    "Переменная MARVEX_PORT задаёт порт на один запуск, не меняя настроек.\n"
    "Код выхода: 0 - программа закрыта, 1 - файл таблицы не открылся или окно не\n"
    "удалось создать.\n";

// Said instead of Qt's abort when there is no window system to show on.
const char kNoDisplay[] =
    "marvex: дисплей не найден (%s); запустите программу в графическом сеансе, через "
    "ssh -X или, для проверок без экрана, с QT_QPA_PLATFORM=offscreen\n";

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Platforms that draw without a display server of their own.
bool NeedsNoDisplay(const char* platform)
{
    for (const char* name : {"offscreen", "minimal", "vnc", "eglfs", "linuxfb", "vkkhrdisplay"})
        if (std::strncmp(platform, name, std::strlen(name)) == 0)
            return true;
    return false;
}

// Why the window system cannot be reached, or null when it may be.
const char* MissingDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && NeedsNoDisplay(platform))
        return nullptr;
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return nullptr;
    return "не заданы DISPLAY и WAYLAND_DISPLAY";
}

QtMessageHandler g_qtHandler = nullptr;
QString g_qpaSaid; // what Qt's platform layer said first while starting

// A display named but out of reach (a closed X server, a dead ssh tunnel)
// makes Qt end the process with a core dump; say it in one line instead.
void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin")))
    {
        QByteArray reason;
        if (g_qpaSaid.contains(QLatin1String("connect to display")))
            reason = "не удалось подключиться к " +
                     (Set("DISPLAY") ? qgetenv("DISPLAY") : qgetenv("WAYLAND_DISPLAY"));
        else
            reason =
                "Qt: " +
                (g_qpaSaid.isEmpty() ? text.section(QLatin1Char('\n'), 0, 0) : g_qpaSaid).toUtf8();
        std::fprintf(stderr, kNoDisplay, reason.constData());
        std::_Exit(1);
    }
    // Qt's own words about the platform go into our one line.
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
    {
        if (g_qpaSaid.isEmpty())
            g_qpaSaid = text;
        return;
    }
    g_qtHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists: they need no display.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::printf(kUsage, marvex::CQtProfile().FileName().toUtf8().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("marvex %s\n", MARVEX_VERSION);
            return 0;
        }
    }

    if (const char* why = MissingDisplay())
    {
        std::fprintf(stderr, kNoDisplay, why);
        return 1;
    }
    g_qtHandler = qInstallMessageHandler(StartupMessage);
    marvex::CMarvexApp app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    if (!app.InitInstance(app.arguments().mid(1)))
        return 1;
    return app.exec();
}
