#include "ui/Application.h"
#include "ui/Main.h"
#include "ui/StartOptions.h"

#include "settings/ConfigFolder.h"

int main(int argc, char *argv[])
{
    // Help, the version and a missing desktop are answered on the terminal
    // before Qt looks for a display (and aborts with its plugin list).
    if (const std::optional<int> exitCode = AnswerStartOptions(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    // A folder named for a first run (VR30_CONFIG_DIR) is made here; when it
    // cannot be, opening the settings and the database says why.
    ConfigFolder::makeIfAbsent();
    ProgramObjects objects;
    if (objects.dataModule == nullptr)
        return 1;
    objects.fMain->show();
    return app.exec();
}
