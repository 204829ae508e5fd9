// quillbox-ui-hung-bench HOME FOLDER PASSWORD-FILE CANCEL-FILE: our side of the ui-stall-hung
// benchmark. The window (offscreen) over the program folder HOME, whose settings name a
// server that answers the login and then nothing, refreshes DOWNLOADS and then sends the
// files of FOLDER; each run is cancelled (Esc, then the Cancel button) once it has hung for a
// while. A 10 ms timer notes the longest gap between two turns of the event loop, printed in
// seconds as the last line of standard output; the time from each cancel to the window being
// idle again is appended to CANCEL-FILE, one line of seconds each.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <functional>

#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace {

// How long a run hangs before the person gives up on it.
constexpr int kHangMs = 1500;

// Starts a run with `start`, cancels it with `cancel` after kHangMs, and returns the
// milliseconds from the cancel to `start` returning (-1: the run ended by itself).
qint64 cancelledRun(const std::function<void()>& start, const std::function<void()>& cancel) {
    QElapsedTimer sinceCancel;
    QTimer::singleShot(kHangMs, [&] {
        sinceCancel.start();
        cancel();
    });
    start();
    return sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: quillbox-ui-hung-bench HOME FOLDER PASSWORD-FILE CANCEL-FILE\n";
        return 2;
    }
    QFile passwordFile(args.at(2));
    QFile cancelFile(args.at(3));
    if (!passwordFile.open(QIODevice::ReadOnly) ||
        !cancelFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        err << "cannot read " << args.at(2) << " or write " << args.at(3) << '\n';
        return 2;
    }
    quillbox::frmTest window(args.at(0));
    window.show();
    window.Form_Activate();
    window.session()->setUserPass(QString::fromUtf8(passwordFile.readAll().trimmed()));

    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTurn.restart()); });
    sinceTurn.start();
    ticker.start();

    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("sstabmain"));
    auto* send = window.findChild<QPushButton*>(QStringLiteral("cmdSend"));
    tabs->setCurrentIndex(1);
    const qint64 listing =
        cancelledRun([&] { window.findChild<QPushButton*>(QStringLiteral("cmdRefresh"))->click(); },
                     [&] { QTest::keyClick(&window, Qt::Key_Escape); });
    tabs->setCurrentIndex(0);
    window.ReadDir(args.at(1) + u'/');
    window.browser().setAllChecked(true);
    const qint64 upload =
        cancelledRun([&] { send->click(); },
                     [&] { window.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); });
    longestGap = std::max(longestGap, sinceTurn.elapsed());
    ticker.stop();

    const QString result = window.findChild<QLineEdit*>(QStringLiteral("txtMsg"))->text();
    err << "listing cancelled after " << listing << " ms, upload after " << upload
        << " ms: " << result << '\n';
    QTextStream(&cancelFile) << QString::number(double(std::max(listing, upload)) / 1000.0, 'f', 3)
                             << '\n';
    QTextStream(stdout) << QString::number(double(longestGap) / 1000.0, 'f', 3) << '\n';
    const bool bothCancelled = listing >= 0 && upload >= 0 && result == QStringLiteral("Cancelled");
    return bothCancelled ? 0 : 1;
}
