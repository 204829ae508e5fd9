#include "support/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace quillbox {
namespace {

bool install(QCoreApplication& app, const QLocale& locale, const QString& name,
             const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // The application owns it from here, for its whole life.
    translator.release()->setParent(&app);
    return true;
}

}  // namespace

void installTranslations(QCoreApplication& app) {
    // QLocale() follows LANGUAGE before LC_ALL, LC_MESSAGES and LANG; "C" asks for none.
    const QLocale locale;
    // Without texts of ours in that language, Qt's alone would make a mixed window.
    if (install(app, locale, QStringLiteral("quillbox"), QStringLiteral(":/i18n"))) {
        install(app, locale, QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
}

}  // namespace quillbox
