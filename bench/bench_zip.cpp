#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <QElapsedTimer>

#include "BenchRegistry.h"
#include "UnattendedPerson.h"
#include "archive/clsUnzip.h"
#include "archive/clsZip.h"

namespace {

// zip-bench-data DIR COUNT BYTES: files of 16-bit image-like data (smooth ramps with a little
// noise, as CT slices compress), made once per benchmark.
int makeData(const QStringList& args) {
    if (args.size() != 3) {
        return 2;
    }
    const QDir dir(args[0]);
    if (!QDir().mkpath(dir.path())) {
        return 1;
    }
    const int count = args[1].toInt();
    const int size = args[2].toInt();
    for (int n = 0; n < count; ++n) {
        QRandomGenerator random(static_cast<quint32>(n + 1));
        QByteArray bytes(size, '\0');
        // A round body of soft-tissue values with noise in a field of air, as a CT slice
        // looks: deflate packs it to about 44% (level 1 about 1.4% larger than level 6).
        const int side = 512;
        for (int i = 0; i + 1 < size; i += 2) {
            const int pixel = i / 2;
            const int x = pixel % side - side / 2;
            const int y = pixel / side - side / 2;
            int value = 0;
            if (x * x + y * y < (side * 9 / 20) * (side * 9 / 20)) {
                value =
                    1000 + (x * 3 + y * 5 + n * 11) % 200 + static_cast<int>(random.bounded(128));
            }
            bytes[i] = static_cast<char>(value & 0xff);
            bytes[i + 1] = static_cast<char>(value >> 8);
        }
        QFile file(dir.filePath(QStringLiteral("IM%1.dcm").arg(n, 5, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
            return 1;
        }
    }
    return 0;
}

// The window's side of a run: how long it had to wait for its events at worst.
class PumpWatch : public quillbox::bench::UnattendedPerson {
  public:
    void start() { sinceLast_.start(); }
    void processEvents() override {
        longestGap_ = std::max(longestGap_, sinceLast_.restart());
        UnattendedPerson::processEvents();
    }
    // The gap up to the run's end counts too.
    qint64 longestGap() { return std::max(longestGap_, sinceLast_.elapsed()); }

  private:
    QElapsedTimer sinceLast_;
    qint64 longestGap_ = 0;
};

// zip-pack ARCHIVE DIR PASSWORD: every file of DIR as one full-path spec, flat and encrypted,
// as the package builder runs it, with a window to pump. The longest time the window went
// without its events goes to stderr.
int zipPack(const QStringList& args) {
    if (args.size() != 3) {
        return 2;
    }
    PumpWatch window;
    quillbox::clsZip zip(&window);
    const QString password = args[2];
    zip.events.PasswordRequest = [&password](QString& sPassword, qint32, bool, bool&) {
        sPassword = password;
    };
    QTextStream err(stderr);
    zip.events.Progress = [&err](qint32, const QString& sMsg) {
        if (sMsg.contains(QStringLiteral("error")) || sMsg.contains(QStringLiteral("warning"))) {
            err << sMsg << '\n';
        }
    };
    const QDir dir(QDir(args[1]).absolutePath());
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        zip.AddFileSpec(dir.filePath(name));
    }
    zip.setEncrypt(true);
    zip.setBasePath(dir.path());
    zip.setZipFile(args[0]);
    window.start();
    zip.Zip();
    err << "zip-pack: longest wait for the window's events " << window.longestGap() << " ms\n";
    return zip.Success() ? 0 : 1;
}

// unzip-extract ARCHIVE DIR PASSWORD: every entry into DIR.
int unzipExtract(const QStringList& args) {
    if (args.size() != 3) {
        return 2;
    }
    quillbox::clsUnzip unzip;
    const QString password = args[2];
    unzip.events.PasswordRequest = [&password](QString& sPassword, bool&) { sPassword = password; };
    QTextStream err(stderr);
    unzip.setMessageLevel(1);
    unzip.events.Progress = [&err](qint32, const QString& sMsg) { err << sMsg << '\n'; };
    unzip.setZipFile(args[0]);
    unzip.setUnzipFolder(args[1]);
    unzip.setOverwriteExisting(true);
    return unzip.Unzip() ? 0 : 1;
}

const quillbox::bench::RegisterBench dataRegistration(QStringLiteral("zip-bench-data"), makeData);
const quillbox::bench::RegisterBench packRegistration(QStringLiteral("zip-pack"), zipPack);
const quillbox::bench::RegisterBench extractRegistration(QStringLiteral("unzip-extract"),
                                                         unzipExtract);

}  // namespace
