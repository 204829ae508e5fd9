#pragma once

#include <QGroupBox>
#include <QMap>
#include <QThread>
#include <functional>

#include "core/UserInteraction.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillbox {

// The settings dialog's "DICOM destination" group: host, port, called and own AE title,
// viewer command, and "Test", which sends a C-ECHO with the values as they stand in the
// fields (saved or not) and says in words how it went. The echo runs on a worker so the
// dialog stays responsive; the group waits for it before it goes away.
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

    // The answer of the last test, as shown; empty before the first one ends.
    QString testAnswer() const;

  private:
    void cmdDicomTest_Click();

    QLineEdit* txtDicomHost;
    QLineEdit* txtDicomPort;
    QLineEdit* txtDicomAETitle;
    QLineEdit* txtOwnAETitle;
    QLineEdit* txtViewerCommand;
    QPushButton* cmdDicomTest;
    QLabel* lblDicomTest;
    std::function<QString()> viewerFolder_;
    QThread* echo_ = nullptr;
};

}  // namespace quillbox
