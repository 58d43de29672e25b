/*
 * Makes Chinese (China) the default locale, then loads Qt's qtbase and qtwebengine catalogs from
 * Qt's translations folder. Only the result for qtbase decides the return value.
 */
#include "hostapp/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace hostapp {

bool InstallQtChineseTranslations(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool base = false;
    // qtbase: buttons and the file and print dialogs; qtwebengine: the login page's menus.
    for (const char *catalog : {"qtbase", "qtwebengine"}) {
        auto *t = new QTranslator(&app);
        // A translator that fails to load or install is deleted. An installed one stays, owned by
        // app.
        if (t->load(chinese, QLatin1String(catalog), QStringLiteral("_"), dir) && QCoreApplication::installTranslator(t)) {
            // For example, qtbase installed but qtwebengine missing still answers true.
            base = base || QLatin1String(catalog) == QLatin1String("qtbase");
            continue;
        }
        delete t;
    }
    return base;
}

} // namespace hostapp
