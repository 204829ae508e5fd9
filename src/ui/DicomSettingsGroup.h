#pragma once

#include <QGroupBox>
#include <QMap>
#include <QThread>
#include <functional>

#include "core/UserInteraction.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quillbox {

// The settings dialog's "DICOM destination" group: host, port, called and own AE title,
// viewer command, timeout, and "Test", which sends a C-ECHO with the values as they stand in the
// fields (saved or not) and says in words how it went. The echo runs on a worker so the
// dialog stays responsive; a dialog closed meanwhile goes at once and leaves the worker to
// end by its DICOM timeout (its answer then goes nowhere).
class DicomSettingsGroup : public QGroupBox {
    Q_OBJECT
  public:
    // `viewerFolder` gives the dialog's viewer folder as it stands, for a test without host.
    DicomSettingsGroup(std::function<QString()> viewerFolder, QWidget* parent);
    ~DicomSettingsGroup() override;

    void fill(const DicomSettingsForm& form);
    DicomSettingsForm readBack() const;
    // Greys the fields of the keys the site locks (locked key -> the file that locks it).
    void showLocked(const QMap<QString, QString>& lockingFiles);

    // The group's controls in the order Tab walks them: top to bottom, left to right.
    QList<QWidget*> tabChain() const;

    // The answer of the last test, as shown; empty before the first one ends.
    QString testAnswer() const;

    // Waits up to `milliseconds` for echoes whose dialog has gone; true when none runs any
    // more. The program calls it before it ends, so no worker outlives the toolkit.
    static bool finishAbandonedEchoes(int milliseconds);

  private:
    void cmdDicomTest_Click();
    void showWholeAnswer();

    QLineEdit* txtDicomHost;
    QLineEdit* txtDicomPort;
    QLineEdit* txtDicomAETitle;
    QLineEdit* txtOwnAETitle;
    QLineEdit* txtViewerCommand;
    QSpinBox* spnDicomTimeout;
    QPushButton* cmdDicomTest;
    QLabel* lblDicomTest;
    std::function<QString()> viewerFolder_;
    QThread* echo_ = nullptr;
};

}  // namespace quillbox
