#include "ui/DicomSettingsGroup.h"

#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>

#include "ui/SiteLocks.h"
#include "viewer/DicomEcho.h"

namespace quillbox {

DicomSettingsGroup::DicomSettingsGroup(std::function<QString()> viewerFolder, QWidget* parent)
    : QGroupBox(tr("DICOM destination"), parent),
      txtDicomHost(new QLineEdit(this)),
      txtDicomPort(new QLineEdit(this)),
      txtDicomAETitle(new QLineEdit(this)),
      txtOwnAETitle(new QLineEdit(this)),
      txtViewerCommand(new QLineEdit(this)),
      spnDicomTimeout(new QSpinBox(this)),
      cmdDicomTest(new QPushButton(tr("Test"), this)),
      lblDicomTest(new QLabel(this)),
      viewerFolder_(std::move(viewerFolder)) {
    txtDicomHost->setObjectName(QStringLiteral("txtDicomHost"));
    txtDicomHost->setPlaceholderText(tr("empty: the viewer folder's receiver"));
    txtDicomPort->setObjectName(QStringLiteral("txtDicomPort"));
    txtDicomAETitle->setObjectName(QStringLiteral("txtDicomAETitle"));
    txtDicomAETitle->setMaxLength(16);
    txtOwnAETitle->setObjectName(QStringLiteral("txtOwnAETitle"));
    txtOwnAETitle->setMaxLength(16);
    txtViewerCommand->setObjectName(QStringLiteral("txtViewerCommand"));
    txtViewerCommand->setPlaceholderText(tr("optional: program and arguments"));
    spnDicomTimeout->setObjectName(QStringLiteral("spnDicomTimeout"));
    // A zero or negative timeout would make every association fail at once.
    spnDicomTimeout->setRange(1, 3600);
    spnDicomTimeout->setSuffix(tr(" s"));
    cmdDicomTest->setObjectName(QStringLiteral("cmdDicomTest"));
    lblDicomTest->setObjectName(QStringLiteral("lblDicomTest"));
    lblDicomTest->setWordWrap(true);
    // Answers run to two or three lines ("nothing listens there (TCP ...)"): room for them
    // from the start, so that none is cut after its first line.
    lblDicomTest->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDicomTest->setMinimumHeight(3 * lblDicomTest->fontMetrics().lineSpacing());
    lblDicomTest->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Host"), this), 0, 0);
    grid->addWidget(txtDicomHost, 0, 1);
    grid->addWidget(new QLabel(tr("Port"), this), 0, 2);
    grid->addWidget(txtDicomPort, 0, 3);
    grid->addWidget(new QLabel(tr("Called AE title"), this), 1, 0);
    grid->addWidget(txtDicomAETitle, 1, 1);
    grid->addWidget(new QLabel(tr("Own AE title"), this), 1, 2);
    grid->addWidget(txtOwnAETitle, 1, 3);
    grid->addWidget(new QLabel(tr("Viewer command"), this), 2, 0);
    grid->addWidget(txtViewerCommand, 2, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Timeout"), this), 3, 0);
    grid->addWidget(spnDicomTimeout, 3, 1);
    grid->addWidget(cmdDicomTest, 4, 0);
    // The whole width of the group: an answer of a few lines, not a narrow column of many.
    grid->addWidget(lblDicomTest, 5, 0, 1, 4);
    connect(cmdDicomTest, &QPushButton::clicked, this, &DicomSettingsGroup::cmdDicomTest_Click);
}

namespace {

// Echo workers whose dialog closed before they answered. Only the user-interface thread
// touches the list; each worker removes itself when it ends.
QList<QThread*>& abandonedEchoes() {
    static QList<QThread*> echoes;
    return echoes;
}

}  // namespace

DicomSettingsGroup::~DicomSettingsGroup() {
    // Waiting here froze the window for the whole DICOM timeout when the host never
    // answered. The echo holds only copies of the settings, so it may end on its own.
    if (echo_ != nullptr) {
        echo_->disconnect(this);
        abandonedEchoes() << echo_;
        QThread* echo = echo_;
        connect(echo_, &QThread::finished, echo_, [echo] {
            abandonedEchoes().removeAll(echo);
            echo->deleteLater();
        });
    }
}

bool DicomSettingsGroup::finishAbandonedEchoes(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    for (QThread* echo : abandonedEchoes()) {
        if (!echo->wait(deadline)) {
            return false;
        }
    }
    // Their finished handlers have not run yet: the event loop may be gone.
    qDeleteAll(abandonedEchoes());
    abandonedEchoes().clear();
    return true;
}

void DicomSettingsGroup::fill(const DicomSettingsForm& form) {
    txtDicomHost->setText(form.destinationHost);
    txtDicomPort->setText(QString::number(form.destinationPort));
    txtDicomAETitle->setText(form.destinationAeTitle);
    txtOwnAETitle->setText(form.ownAeTitle);
    txtViewerCommand->setText(form.viewerCommand);
    spnDicomTimeout->setMaximum(std::max(3600, form.timeoutSeconds));
    spnDicomTimeout->setValue(form.timeoutSeconds);
}

void DicomSettingsGroup::showLocked(const QMap<QString, QString>& lockingFiles) {
    const KeyControl fields[] = {
        {"DestinationHost", txtDicomHost},       {"DestinationPort", txtDicomPort},
        {"DestinationAETitle", txtDicomAETitle}, {"OwnAETitle", txtOwnAETitle},
        {"ViewerCommand", txtViewerCommand},     {"Timeout", spnDicomTimeout},
    };
    greyLockedControls(lockingFiles, fields);
}

DicomSettingsForm DicomSettingsGroup::readBack() const {
    DicomSettingsForm form;
    form.destinationHost = txtDicomHost->text().trimmed();
    bool ok = false;
    const int port = txtDicomPort->text().trimmed().toInt(&ok);
    form.destinationPort = ok && port >= 1 && port <= 65535 ? port : 0;
    form.destinationAeTitle = txtDicomAETitle->text();
    // The calling AE title is never left empty: that would only make every receiver refuse.
    form.ownAeTitle = txtOwnAETitle->text().trimmed().isEmpty() ? QStringLiteral("Quillbox")
                                                                : txtOwnAETitle->text();
    form.viewerCommand = txtViewerCommand->text();
    form.timeoutSeconds = spnDicomTimeout->value();
    return form;
}

QList<QWidget*> DicomSettingsGroup::tabChain() const {
    return {txtDicomHost,     txtDicomPort,    txtDicomAETitle, txtOwnAETitle,
            txtViewerCommand, spnDicomTimeout, cmdDicomTest};
}

void DicomSettingsGroup::showWholeAnswer() {
    const int needed = lblDicomTest->heightForWidth(lblDicomTest->width());
    if (needed <= lblDicomTest->height()) {
        return;
    }
    // The dialog grows by what the answer needs; a fixed height would cut it after a line.
    lblDicomTest->setMinimumHeight(needed);
    QWidget* dialog = window();
    dialog->resize(dialog->width(), dialog->height() + needed - lblDicomTest->height());
}

QString DicomSettingsGroup::testAnswer() const {
    return lblDicomTest->text();
}

void DicomSettingsGroup::cmdDicomTest_Click() {
    if (echo_ != nullptr) {
        return;
    }
    SessionSettings settings = SessionSettings::processWide();
    const DicomSettingsForm form = readBack();
    settings.DestinationHost = form.destinationHost;
    settings.DestinationPort = form.destinationPort;
    settings.DestinationAETitle = form.destinationAeTitle;
    settings.OwnAETitle = form.ownAeTitle;
    settings.DicomTimeout = form.timeoutSeconds;
    settings.ViewerDBPath = viewerFolder_ ? viewerFolder_() : settings.ViewerDBPath;
    auto outcome = std::make_shared<DicomEchoOutcome>();
    echo_ = QThread::create([settings, outcome] { *outcome = echoDestination(settings); });
    cmdDicomTest->setEnabled(false);
    lblDicomTest->setText(tr("Testing..."));
    connect(echo_, &QThread::finished, this, [this, outcome] {
        lblDicomTest->setText(outcome->text);
        cmdDicomTest->setEnabled(true);
        showWholeAnswer();
        echo_->deleteLater();
        echo_ = nullptr;
    });
    echo_->start();
}

}  // namespace quillbox
