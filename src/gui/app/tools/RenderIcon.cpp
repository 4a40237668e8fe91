// Writes the application icon as a PNG for the desktop's menus.
#include "../Icons.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s FILE.png SIZE\n", argv[0]);
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    if (size < 16 || size > 1024 || !marvex::AppIconImage(size).save(QString::fromLocal8Bit(argv[1])))
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
