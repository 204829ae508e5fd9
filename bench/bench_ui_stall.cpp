// quillbox-ui-bench HOME FOLDER PASSWORD-FILE: our side of the ui-stall benchmark. The window
// (offscreen) over the program folder HOME, whose settings name the server and the user,
// lists FOLDER, checks every file and presses the send button; a 10 ms timer meanwhile
// notes the longest gap between two turns of the event loop, printed in seconds as the last
// line of standard output.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "session/clsMain.h"
#include "ui/frmTest.h"

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: quillbox-ui-bench HOME FOLDER PASSWORD-FILE\n";
        return 2;
    }
    QFile passwordFile(args.at(2));
    if (!passwordFile.open(QIODevice::ReadOnly)) {
        err << "cannot read " << args.at(2) << '\n';
        return 2;
    }
    quillbox::frmTest window(args.at(0));
    window.show();
    window.Form_Activate();
    window.session()->setUserPass(QString::fromUtf8(passwordFile.readAll().trimmed()));
    window.ReadDir(args.at(1) + u'/');
    window.browser().setAllChecked(true);

    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    // Long gaps go to standard error with the status messages current when the gap began
    // and when it ended, which name the step that held the loop.
    QString lastMessage;
    QString messageAtTurn;
    QObject::connect(window.session(), &quillbox::clsMain::DebugMsg,
                     [&](const QString& message) { lastMessage = message; });
    const auto noteGap = [&](qint64 gap) {
        if (gap >= 50) {
            err << "gap " << gap << " ms from \"" << messageAtTurn.left(90) << "\" to \""
                << lastMessage.left(90) << "\"\n";
        }
        longestGap = std::max(longestGap, gap);
        messageAtTurn = lastMessage;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { noteGap(sinceTurn.restart()); });
    sinceTurn.start();
    ticker.start();
    window.findChild<QPushButton*>(QStringLiteral("cmdSend"))->click();
    noteGap(sinceTurn.elapsed());
    ticker.stop();

    const QString result = window.findChild<QLineEdit*>(QStringLiteral("txtMsg"))->text();
    err << result << '\n';
    QTextStream(stdout) << QString::number(double(longestGap) / 1000.0, 'f', 3) << '\n';
    return result.startsWith(QStringLiteral("Successfully sent")) ? 0 : 1;
}
