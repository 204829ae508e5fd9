/*
 * Gives one test its own program folder, per-user config folder, site file and system site file,
 * all inside one temporary folder. The constructor saves three environment variables and points
 * them there. It also redirects SiteSettings' system path and resets the process-wide
 * SessionSettings. The destructor undoes each of these steps, restoring saved variables and
 * unsetting those that were absent.
 */
#include "kit/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/SessionSettings.h"
#include "core/SiteSettings.h"

namespace quillbox::test {
namespace {
// Keeps an unset variable (nullopt) apart from a set one, so that restore() unsets it again
// instead of setting it to an empty value.
std::optional<QByteArray> currentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qgetenv(name);
}
void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}
}  // namespace

TempHome::TempHome()
    : oldHome_(currentValue("QUILLBOX_HOME")),
      oldConfig_(currentValue("XDG_CONFIG_HOME")),
      oldSite_(currentValue("QUILLBOX_SITE_CONFIG")) {
    // Only home, config and scratch are created. The site and etc folders stay absent, so both
    // site files are missing until a test writes them.
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("scratch"));
    qputenv("QUILLBOX_HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    qputenv("QUILLBOX_SITE_CONFIG", QFile::encodeName(siteFile()));
    SiteSettings::setSystemPathForTests(systemSiteFile());
    SessionSettings::processWide() = SessionSettings{};
}

TempHome::~TempHome() {
    restore("QUILLBOX_HOME", oldHome_);
    restore("XDG_CONFIG_HOME", oldConfig_);
    restore("QUILLBOX_SITE_CONFIG", oldSite_);
    SiteSettings::setSystemPathForTests(QString());
    SessionSettings::processWide() = SessionSettings{};
}

QString TempHome::home() const {
    return dir_.filePath(QStringLiteral("home"));
}
QString TempHome::siteFile() const {
    return dir_.filePath(QStringLiteral("site/Quillbox.ini"));
}
QString TempHome::systemSiteFile() const {
    return dir_.filePath(QStringLiteral("etc/Quillbox.ini"));
}
QString TempHome::scratch() const {
    return dir_.filePath(QStringLiteral("scratch"));
}
QString TempHome::path(const QString& relative) const {
    return home() + u'/' + relative;
}

QString TempHome::writeFile(const QString& relative, const QByteArray& bytes) const {
    return test::writeFile(path(relative), bytes);
}

}  // namespace quillbox::test
