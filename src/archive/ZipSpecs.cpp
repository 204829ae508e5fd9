#include "archive/ZipSpecs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "archive/LibzipSupport.h"

namespace quillbox::archive_detail {
namespace {

bool hasWildcard(const QString& text) {
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
}

// The stored form of a path as the spec spelled it: no leading "/", no "." or leading ".."
// parts, so that no entry name climbs out of the folder it is unpacked into.
QString storedName(const QString& pathText) {
    QString cleaned = QDir::cleanPath(pathText);
    while (cleaned.startsWith(u'/')) {
        cleaned.remove(0, 1);
    }
    while (cleaned.startsWith(QStringLiteral("../")) || cleaned == QStringLiteral("..")) {
        cleaned.remove(0, 3);
    }
    if (cleaned == QStringLiteral(".")) {
        cleaned.clear();
    }
    return cleaned;
}

class Matcher {
  public:
    explicit Matcher(const SpecOptions& options) : options_(options) {}

    // Every file a spec names counts as a match, also one an earlier spec already took.
    int matches() const { return matches_; }
    std::vector<FileToAdd> takeFiles() { return std::move(files_); }

    void collect(const QFileInfo& file, const QString& pathText) {
        const QString canonical = file.canonicalFilePath();
        if (canonical.isEmpty() || canonical == options_.archive) {
            return;
        }
        ++matches_;
        if (seen_.contains(canonical)) {
            return;
        }
        seen_.insert(canonical);
        FileToAdd entry;
        entry.path = file.absoluteFilePath();
        entry.entryName = options_.folderNames ? storedName(pathText) : file.fileName();
        entry.size = file.size();
        entry.modified = file.lastModified().toSecsSinceEpoch();
        files_.push_back(entry);
    }

    void walk(const QDir& dir, const QString& dirText, const QStringList& patterns, bool recurse) {
        const QDir::Filters hidden = options_.includeHidden ? QDir::Hidden : QDir::Filters();
        const QFileInfoList found = dir.entryInfoList(
            patterns, QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive | hidden,
            QDir::Name);
        for (const QFileInfo& file : found) {
            collect(file, dirText + u'/' + file.fileName());
        }
        if (!recurse) {
            return;
        }
        // Linked folders are not followed: a link back up the tree would never end.
        const QFileInfoList folders = dir.entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | hidden, QDir::Name);
        for (const QFileInfo& folder : folders) {
            walk(QDir(folder.absoluteFilePath()), dirText + u'/' + folder.fileName(), patterns,
                 true);
        }
    }

    // Takes what one spec names; returns why it named nothing when a reason is known.
    QString resolve(const QString& spec) {
        const QString full = QDir::isAbsolutePath(spec) ? spec : options_.base.filePath(spec);
        const QFileInfo info(full);
        // A file that exists under the very name is taken as named, even when its name holds
        // wildcard characters: a package must hold exactly the file it was asked to hold.
        if (info.isFile()) {
            collect(info, spec);
            return {};
        }
        if (info.isDir()) {
            if (!options_.recurse) {
                return QStringLiteral(" (a folder, and RecurseSubDirs is off)");
            }
            walk(QDir(full), spec, {}, true);
            return {};
        }
        if (!hasWildcard(info.fileName())) {
            return {};
        }
        if (hasWildcard(info.path())) {
            return QStringLiteral(" (wildcards are only allowed in the file name)");
        }
        walk(QDir(info.path()), QFileInfo(spec).path(), {info.fileName()}, options_.recurse);
        return {};
    }

  private:
    const SpecOptions& options_;
    QSet<QString> seen_;
    std::vector<FileToAdd> files_;
    int matches_ = 0;
};

}  // namespace

SpecResolution resolveSpecs(const QStringList& specs, const SpecOptions& options,
                            const std::function<void()>& betweenSpecs) {
    SpecResolution resolution;
    Matcher matcher(options);
    for (qsizetype i = 0; i < specs.size(); ++i) {
        const QString& spec = specs[i];
        if (trimSpaces(spec).isEmpty()) {
            resolution.failures << QStringLiteral("zip error: file spec %1 is empty").arg(i + 1);
            continue;
        }
        const int before = matcher.matches();
        const QString reason = matcher.resolve(spec);
        if (matcher.matches() == before) {
            resolution.failures
                << QStringLiteral("zip warning: name not matched: %1%2").arg(spec, reason);
        }
        if (betweenSpecs) {
            betweenSpecs();
        }
    }
    resolution.files = matcher.takeFiles();
    return resolution;
}

QStringList repeatedNames(const std::vector<FileToAdd>& files) {
    QStringList lines;
    QHash<QString, QString> pathOfName;
    for (const FileToAdd& file : files) {
        const auto known = pathOfName.constFind(file.entryName);
        if (known != pathOfName.cend()) {
            lines << QStringLiteral("zip error: cannot repeat names in zip file: %1 (%2 and %3)")
                         .arg(file.entryName, *known, file.path);
        } else {
            pathOfName.insert(file.entryName, file.path);
        }
    }
    return lines;
}

}  // namespace quillbox::archive_detail
