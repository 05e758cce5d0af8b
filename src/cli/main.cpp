#include "host/AppError.h"
#include "settings/ConfigFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vr30-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VR30_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VR30 Collector without a window: shares the program's settings and database."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configDir(QStringLiteral("config-dir"),
                                       QStringLiteral("Folder of the settings files, Log.TXT and the database."),
                                       QStringLiteral("DIR"));
    parser.addOption(configDir);
    parser.process(app);

    if (parser.isSet(configDir))
        ConfigFolder::setOverride(parser.value(configDir));

    QTextStream(stdout) << "Configuration folder: " << ConfigFolder::path() << '\n';
    return 0;
}
