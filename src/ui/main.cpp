#include "ui/Main.h"
#include "ui/Application.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    ProgramObjects objects;
    if (objects.fm == nullptr)
        return 1;
    objects.fMain->show();
    return app.exec();
}
