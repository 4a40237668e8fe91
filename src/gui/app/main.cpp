#include "MarvexApp.h"

int main(int argc, char** argv)
{
    marvex::CMarvexApp app(argc, argv);
    if (!app.InitInstance(app.arguments().mid(1)))
        return 1;
    return app.exec();
}
