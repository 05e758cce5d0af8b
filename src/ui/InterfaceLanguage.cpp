/*
 * Keeps one process-wide record of the installed translation: its code and the QTranslator objects
 * it owns, the program's own catalogue and, for Turkish, Qt's. ApplyInterfaceLanguage takes both
 * out before loading the wanted pair, so no more than one language is installed at a time.
 * InterfaceLocale reads the same record to choose the locale for dates. The stored choice is read
 * from the settings file under SETTINGS/language.
 */
#include "ui/InterfaceLanguage.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

const QString Designed = QStringLiteral("designed");

// Each translator is owned here, so taking it out of the application also frees it.
struct Installed
{
    QString code = Designed;
    std::unique_ptr<QTranslator> own;
    std::unique_ptr<QTranslator> qt; // the standard buttons and dialogs of Qt itself
};

Installed &installed()
{
    // A function-local static, built on first use.
    static Installed state;
    return state;
}

void uninstall(std::unique_ptr<QTranslator> &translator)
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}

} // namespace

QStringList InterfaceLanguageCodes()
{
    return {Designed, QStringLiteral("en"), QStringLiteral("tr")};
}

QString StoredInterfaceLanguage()
{
    return ReadIni(QStringLiteral("SETTINGS"), QStringLiteral("language"), Designed);
}

QString CurrentInterfaceLanguage()
{
    return installed().code;
}

bool ApplyInterfaceLanguage(const QString &code)
{
    Installed &state = installed();
    const QString wanted = InterfaceLanguageCodes().contains(code) ? code : Designed;
    // Asking for the language already installed leaves the translators in place.
    if (wanted == state.code)
        return true;
    uninstall(state.own);
    uninstall(state.qt);
    // Reset before loading: if the own catalogue fails below, the record already says "designed",
    // which matches what is installed, nothing.
    state.code = Designed;
    if (wanted == Designed)
        return true;

    auto own = std::make_unique<QTranslator>();
    if (!own->load(QStringLiteral(":/i18n/vr30_") + wanted + QStringLiteral(".qm")))
        return false;
    // Qt's English texts are already English; Turkish has a catalogue of its own.
    if (wanted == QLatin1String("tr")) {
        auto qt = std::make_unique<QTranslator>();
        // A missing qtbase_tr catalogue is not a failure: Turkish then has the program's texts
        // translated and Qt's standard texts left in English.
        if (qt->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            state.qt = std::move(qt);
        }
    }
    QCoreApplication::installTranslator(own.get());
    state.own = std::move(own);
    state.code = wanted;
    return true;
}

QLocale InterfaceLocale()
{
    const QString code = installed().code;
    const QLocale system;
    if (code == QLatin1String("en"))
        return system.language() == QLocale::English ? system : QLocale(QLocale::English);
    if (code == QLatin1String("tr"))
        return system.language() == QLocale::Turkish ? system : QLocale(QLocale::Turkish);
    return system;
}
