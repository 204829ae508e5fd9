#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "kit/Files.h"

namespace quillbox::test {

// A fresh program folder and per-user store for one test: sets QUILLBOX_HOME and
// XDG_CONFIG_HOME to new temporary folders, QUILLBOX_SITE_CONFIG to a site file of its own,
// and in this process the system's site file to another of its own (both missing until a test
// writes them, so the machine's /etc never reaches a test in this process), resets the
// process-wide settings, and puts everything back when it goes out of scope.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString home() const;     // the program folder
    QString scratch() const;  // a further folder of the test's own, outside the program folder
    QString path(const QString& relative) const;  // inside the program folder
    QString siteFile() const;                     // the site-wide file the variable names
    QString systemSiteFile() const;               // the stand-in for /etc's site file

    // Writes bytes to a file inside the program folder (creating folders); returns its path.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;

  private:
    QTemporaryDir dir_;
    std::optional<QByteArray> oldHome_;
    std::optional<QByteArray> oldConfig_;
    std::optional<QByteArray> oldSite_;
};

}  // namespace quillbox::test
