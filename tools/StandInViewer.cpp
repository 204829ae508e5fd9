#include "StandInViewer.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace quillbox::standin {
namespace {

// Marked noreturn so that callers need no return value or flow after it.
[[noreturn]] void fail(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

// Single quotes for /bin/sh; a quote inside becomes '\''.
QString shellQuote(const QString& text) {
    QString quoted = text;
    // Example: it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new quote
    // opens.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

// One connection per call: the tool is short-lived and storescp runs it once per image.
class Catalogue {
  public:
    explicit Catalogue(const QString& path)
        : name_(QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open()) {
            fail(QStringLiteral("cannot open ") + path + QStringLiteral(": ") +
                 db.lastError().text());
        }
    }
    ~Catalogue() {
        {
            // The handle lives in its own block so that it is gone before removeDatabase, which Qt
            // expects of a connection it removes.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Passing false to database() reuses the connection the constructor opened, without opening it
    // again.
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(name_, false)); }

    void exec(const QString& statement) const {
        QSqlQuery q = query();
        if (!q.exec(statement)) {
            fail(statement + QStringLiteral(": ") + q.lastError().text());
        }
    }

  private:
    QString name_;
};

// A missing tag leaves value empty, so this returns an empty string; trimmed() drops the space
// padding of DICOM strings, and several values come joined with backslashes.
QString text(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return QString::fromUtf8(value.c_str()).trimmed();
}

}  // namespace

void createViewerFolder(const QString& folder, const ViewerOptions& options) {
    QDir dir(folder);
    // Both paths are relative to folder, and mkpath succeeds when a directory already exists.
    if (!dir.mkpath(QStringLiteral("Images")) || !dir.mkpath(QStringLiteral("Incoming"))) {
        fail(QStringLiteral("cannot create ") + folder);
    }
    const QString root = dir.absolutePath();
    // The file uses CRLF line endings; the port and AE title are the same values passed to the
    // receiver below.
    writeFile(
        dir.filePath(QStringLiteral("Viewer2.ini")),
        QStringLiteral("[general_scp]\r\nlistenport=%1\r\n\r\n[query_scu]\r\nq_localAET=%2\r\n")
            .arg(options.port)
            .arg(options.aeTitle)
            .toLatin1());
    {
        // A folder made again (a new port, say) keeps the images it has catalogued.
        Catalogue catalogue(dir.filePath(QStringLiteral("Viewer.mdb")));
        // Column names match those the catalogue reader's test expects, and "if not exists" keeps
        // the rows of an earlier run.
        catalogue.exec(QStringLiteral(
            "create table if not exists Images (ImageUID text primary key, PatNachname text, "
            "PatVorname text, PATID1 text, StudyUID text, StudyDescription text, StudyDate text, "
            "StudyTime text, Modality text, ImageRows integer, ImageCols integer)"));
        catalogue.exec(QStringLiteral(
            "create view if not exists VIEW_Images as select PatNachname, PatVorname, PATID1, "
            "StudyUID, StudyDescription, ImageUID, StudyDate, StudyTime, Modality, ImageRows, "
            "ImageCols from Images"));
    }
    // One receiver per folder, like the real viewer's single instance: a second start leaves
    // the running one alone. The process id in "viewer.pid" is what stops it again.
    QStringList serve{
        shellQuote(options.standInProgram), QStringLiteral("serve"),       shellQuote(root),
        QStringLiteral("--port"),           QString::number(options.port), QStringLiteral("--aet"),
        shellQuote(options.aeTitle)};
    // Only set options are passed, so the receiver falls back to its defaults for the others.
    if (options.refuse) {
        serve << QStringLiteral("--refuse");
    }
    if (options.responseDelayMs > 0) {
        serve << QStringLiteral("--response-delay") << QString::number(options.responseDelayMs);
    }
    // The script exits 0 when "viewer.pid" names a live process (kill -0). Otherwise it writes its
    // own id and execs the receiver, which keeps that id, so the file names the receiver itself.
    const QString script =
        QStringLiteral(
            "#!/bin/sh\n"
            "# Stand-in image viewer: a DICOM receiver that files and catalogues what it gets.\n"
            "dir=%1\n"
            "if [ -f \"$dir/viewer.pid\" ] && kill -0 \"$(cat \"$dir/viewer.pid\")\" 2>/dev/null; "
            "then\n"
            "    exit 0\n"
            "fi\n"
            "echo $$ >\"$dir/viewer.pid\"\n"
            "exec %2 >>\"$dir/viewer.log\" 2>&1\n")
            .arg(shellQuote(root), serve.join(u' '));
    const QString program = dir.filePath(QStringLiteral("Viewer.exe"));
    writeFile(program, script.toUtf8());
    // The execute bits are added to the file's current permissions, because QSaveFile writes it as
    // an ordinary file.
    QFile::setPermissions(
        program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

void catalogueImage(const QString& folder, const QString& file, bool keepSource) {
    DcmFileFormat format;
    if (format.loadFile(OFFilename(QFile::encodeName(file).constData())).bad()) {
        fail(QStringLiteral("not a DICOM file: ") + file);
    }
    // The catalogue holds UTF-8 whatever character set the image was written in.
    format.convertToUTF8();
    DcmDataset& data = *format.getDataset();
    const QString uid = text(data, DCM_SOPInstanceUID);
    // Without a UID the image would have no usable file name and no primary key.
    if (uid.isEmpty()) {
        fail(QStringLiteral("no SOP Instance UID in ") + file);
    }
    const QDir dir(folder);
    const QString target = dir.filePath(QStringLiteral("Images/") + uid + QStringLiteral(".dcm"));
    // When the file already is the target (cataloguing it a second time), it stays put; removing
    // the target first would otherwise delete the only copy.
    if (QFileInfo(file).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        // QFile::copy and QFile::rename both fail when the target exists, so an older image of the
        // same UID is removed first.
        QFile::remove(target);
        const bool placed = keepSource ? QFile::copy(file, target) : QFile::rename(file, target);
        if (!placed) {
            fail(QStringLiteral("cannot place ") + file + QStringLiteral(" as ") + target);
        }
    }
    // Family and given name are the first two parts: "A^B" gives A and B, and value() returns an
    // empty string for a part that is missing.
    const QStringList name = text(data, DCM_PatientName).split(u'^');
    Uint16 rows = 0;
    Uint16 columns = 0;
    // Rows and columns stay 0 for an image that has no such tags.
    data.findAndGetUint16(DCM_Rows, rows);
    data.findAndGetUint16(DCM_Columns, columns);

    Catalogue catalogue(dir.filePath(QStringLiteral("Viewer.mdb")));
    QSqlQuery insert = catalogue.query();
    // "insert or replace" keyed on ImageUID means that an image received again updates its one row
    // instead of failing.
    insert.prepare(QStringLiteral(
        "insert or replace into Images (ImageUID, PatNachname, PatVorname, PATID1, StudyUID, "
        "StudyDescription, StudyDate, StudyTime, Modality, ImageRows, ImageCols) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(uid);
    insert.addBindValue(name.value(0));
    insert.addBindValue(name.value(1));
    insert.addBindValue(text(data, DCM_PatientID));
    insert.addBindValue(text(data, DCM_StudyInstanceUID));
    insert.addBindValue(text(data, DCM_StudyDescription));
    insert.addBindValue(text(data, DCM_StudyDate));
    insert.addBindValue(text(data, DCM_StudyTime));
    insert.addBindValue(text(data, DCM_Modality));
    insert.addBindValue(static_cast<int>(rows));
    insert.addBindValue(static_cast<int>(columns));
    if (!insert.exec()) {
        fail(QStringLiteral("cannot catalogue ") + uid + QStringLiteral(": ") +
             insert.lastError().text());
    }
}

}  // namespace quillbox::standin
