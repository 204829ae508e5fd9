#include "platform/SftpRequestPlan.h"

#include <QUrl>
#include <utility>

namespace quillbox {
namespace {

bool isAbsolute(const QString& path) {
    return path.startsWith(u'/');
}

QString joined(const QString& folder, const QString& path) {
    if (isAbsolute(path) || folder.isEmpty()) {
        return path;
    }
    return path.isEmpty() ? folder : folder + u'/' + path;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// A path in an SFTP command, quoted so that spaces, quotes and backslashes stay in it.
QString quoted(const QString& path) {
    QString escaped = path;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

QByteArray urlPathOf(const QString& path) {
    QByteArray out = isAbsolute(path) ? QByteArray("/") : QByteArray("/~/");
    const QString rest = isAbsolute(path) ? path.mid(1) : path;
    const QStringList segments = rest.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        out += (i > 0 ? "/" : "") + QUrl::toPercentEncoding(segments.at(i));
    }
    return out;
}

// The path of the request's file as FtpSession gave it (the URL path it made for FTP).
QString requestedPath(const FtpRequest& request) {
    QByteArray encoded = request.urlPath.mid(1);
    if (encoded.startsWith("%2F")) {
        encoded = "/" + encoded.mid(3);
    }
    return QUrl::fromPercentEncoding(encoded);
}

[[noreturn]] void unknown(const QString& command) {
    throw SessionFailure(makeError(errors::kInvalidProcedureCall,
                                   QStringLiteral("no SFTP counterpart for ") + command));
}

// Turns FTP commands into SFTP ones. `folder` is where relative names point: the steps'
// folder before the transfer, the file's folder after it (as libcurl's FTP changes there).
QStringList translated(const QStringList& commands, const QString& folder, SftpPlan& plan,
                       QString* stepsFolder, bool* sizeAsked) {
    QStringList out;
    QString current = folder;
    QString renameFrom;
    for (const QString& command : commands) {
        const bool mayFail = command.startsWith(u'*');
        const QString bare = mayFail ? command.mid(1) : command;
        const QString verb = bare.section(u' ', 0, 0).toUpper();
        const QString argument = bare.section(u' ', 1);
        const QString prefix = mayFail ? QStringLiteral("*") : QString();
        if (verb == QLatin1String("MKD")) {
            out << prefix + QStringLiteral("mkdir ") + quoted(joined(current, argument));
        } else if (verb == QLatin1String("CWD")) {
            current = joined(current, argument);
        } else if (verb == QLatin1String("DELE")) {
            out << prefix + QStringLiteral("rm ") + quoted(joined(current, argument));
        } else if (verb == QLatin1String("RNFR")) {
            renameFrom = joined(current, argument);
        } else if (verb == QLatin1String("RNTO")) {
            out << prefix + QStringLiteral("rename ") + quoted(renameFrom) + u' ' +
                       quoted(joined(current, argument));
        } else if (verb == QLatin1String("PWD")) {
            out << QStringLiteral("pwd");
            plan.printFolder = true;
            plan.folderShown = current;
        } else if (verb == QLatin1String("SIZE") && sizeAsked != nullptr) {
            *sizeAsked = true;
        } else {
            unknown(verb);
        }
    }
    if (stepsFolder != nullptr) {
        *stepsFolder = current;
    }
    return out;
}

}  // namespace

QByteArray sftpFolderUrlPath(const QString& folder) {
    QByteArray path = urlPathOf(folder);
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

SftpPlan planSftpRequest(const FtpRequest& request) {
    SftpPlan plan;
    QString folder;
    plan.quote = translated(request.quote, QString(), plan, &folder, nullptr);
    const bool listing = request.customRequest == "LIST";
    if (!request.customRequest.isEmpty() && !listing) {
        unknown(QString::fromLatin1(request.customRequest));
    }
    const bool transfer = request.source != nullptr || (request.sink != nullptr && !listing);
    const QString file = joined(folder, requestedPath(request));
    plan.fileFolder = parentOf(file);
    plan.fileName = file.section(u'/', -1);
    plan.listing = listing;
    plan.noBody = request.noBody;
    plan.urlPath = listing || !transfer ? sftpFolderUrlPath(folder) : urlPathOf(file);
    // Names before and after the transfer are in the file's own folder, where libcurl's FTP
    // stands then. A SIZE before a fetch is answered by the fetch itself.
    bool sizeBefore = false;
    translated(request.preQuote, plan.fileFolder, plan, nullptr, &sizeBefore);
    plan.sizeOfFetch = sizeBefore && request.sink != nullptr;
    plan.postQuote = translated(request.postQuote, plan.fileFolder, plan, nullptr, &plan.sizeAfter);
    plan.resumeUpload = request.source != nullptr && request.resumeFrom == -1;
    plan.resumeFrom = request.source == nullptr ? request.resumeFrom : 0;
    return plan;
}

std::optional<Longname> parseLongname(const QByteArray& line) {
    const QString text = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
    // Eight fields, then the name, which may hold spaces of its own.
    qsizetype at = 0;
    QStringList fields;
    while (fields.size() < 8 && at < text.size()) {
        while (at < text.size() && text.at(at) == u' ') {
            ++at;
        }
        const qsizetype end = text.indexOf(u' ', at);
        fields << text.mid(at, end < 0 ? -1 : end - at);
        at = end < 0 ? text.size() : end + 1;
    }
    bool ok = false;
    const qint64 size = fields.value(4).toLongLong(&ok);
    if (fields.size() < 8 || !ok || at >= text.size()) {
        return std::nullopt;
    }
    return Longname{text.mid(at), size};
}

std::optional<qint64> sizeInLongnames(const QByteArray& raw, const QString& name) {
    for (const QByteArray& line : raw.split('\n')) {
        const std::optional<Longname> entry = parseLongname(line);
        if (entry && entry->name == name) {
            return entry->size;
        }
    }
    return std::nullopt;
}

bool LongnameFilter::finish() {
    const QByteArray rest = std::exchange(partial_, QByteArray());
    return rest.isEmpty() || pass(rest);
}

bool LongnameFilter::pass(const QByteArray& line) {
    const std::optional<Longname> entry = parseLongname(line);
    if (entry && (entry->name == QLatin1String(".") || entry->name == QLatin1String(".."))) {
        return true;
    }
    const QByteArray out = line + '\n';
    if (sink_->write(out) != out.size()) {
        setErrorString(sink_->errorString());
        return false;
    }
    return true;
}

qint64 LongnameFilter::writeData(const char* data, qint64 size) {
    partial_.append(data, size);
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        if (!pass(line)) {
            return -1;
        }
    }
    return size;
}

}  // namespace quillbox
