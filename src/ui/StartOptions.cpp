/*
 * Decides, before any window exists, whether the program should start its window or answer the
 * command line and exit. AnswerStart registers help and version plus Qt's own window options,
 * hidden from help so that parse accepts them. It then tries each outcome in a fixed order: a
 * parse error (exit 2), help, version, a stray argument (exit 2), no desktop (exit 1). Otherwise
 * it leaves openWindow true. AnswerStartOptions feeds it the real argv and environment, prints the
 * texts and turns the answer into an exit code, or nullopt to go on.
 */
#include "ui/StartOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

// Qt's window options: with a value, and without.
const char *const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                      "style", "stylesheet", "display", "geometry"};
// These take no value; without registering them, parse would refuse them as unknown options.
const char *const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Either the -platform option or any one non-empty variable is enough, so "-platform offscreen"
// works with neither DISPLAY nor WAYLAND_DISPLAY set.
bool hasDesktop(const QProcessEnvironment &environment, const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("platform")) ||
           !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
           !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

} // namespace

StartAnswer AnswerStart(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    // Qt's own options are written with one dash ("-style fusion"); this makes "-style" read as
    // the long option rather than the letters s, t, y, l, e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("VR30 Collector: downloads the records of VR30 and VR31 data loggers over\n"
                       "Modbus RTU, shows and exports them and sends them to the cloud.\n"
                       "vr30-cli does the same work without a window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : QtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : QtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const QString program = QStringLiteral("vr30-collector");
    StartAnswer answer;
    // Fails on an unknown option or a value option given without its value.
    if (!parser.parse(arguments)) {
        answer.openWindow = false;
        answer.exitCode = 2;
        answer.error = program + QStringLiteral(": ") + parser.errorText() +
                       QStringLiteral("\nTry '") + program + QStringLiteral(" --help'.\n");
        return answer;
    }
    if (parser.isSet(help)) {
        answer.openWindow = false;
        QString text = parser.helpText();
        // The usage line names the program, whatever path it was started by.
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end, QStringLiteral("Usage: ") + program + QStringLiteral(" [options]"));
        answer.output = text;
        return answer;
    }
    if (parser.isSet(version)) {
        answer.openWindow = false;
        answer.output = program + QLatin1Char(' ') + QStringLiteral(VR30_VERSION) + QLatin1Char('\n');
        return answer;
    }
    // Checked only after help and version, so "--help extra" still prints help.
    if (!parser.positionalArguments().isEmpty()) {
        answer.openWindow = false;
        answer.exitCode = 2;
        answer.error = program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().first() +
                       QStringLiteral("'\nTry '") + program + QStringLiteral(" --help'.\n");
        return answer;
    }
    // The last check: only here does the answer keep exit code 0 with openWindow true.
    if (!hasDesktop(environment, parser)) {
        answer.openWindow = false;
        answer.exitCode = 1;
        answer.error = program +
                       QStringLiteral(": needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                      "vr30-cli does the same work without a window (vr30-cli --help).\n");
    }
    return answer;
}

std::optional<int> AnswerStartOptions(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] stays in the list because parse skips the first entry as the program name.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartAnswer answer = AnswerStart(arguments, QProcessEnvironment::systemEnvironment());
    if (answer.openWindow)
        return std::nullopt;
    // Output and error are both printed; an empty one writes nothing.
    std::fputs(answer.output.toLocal8Bit().constData(), stdout);
    std::fputs(answer.error.toLocal8Bit().constData(), stderr);
    return answer.exitCode;
}
