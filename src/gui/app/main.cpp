#include "MarvexApp.h"
#include "QtProfile.h"

#include <cstdio>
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
    "(Toolbars) и последние файлы (Recent File List) хранятся в файле\n"
    "%s.\n"
    "Переменная MARVEX_PORT задаёт порт на один запуск, не меняя настроек.\n"
    "Код выхода: 0 - программа закрыта, 1 - файл таблицы не открылся или окно не\n"
    "удалось создать.\n";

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

    marvex::CMarvexApp app(argc, argv);
    if (!app.InitInstance(app.arguments().mid(1)))
        return 1;
    return app.exec();
}
