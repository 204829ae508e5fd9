#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillbox {

class clsMain;

// "From PACS": a search in the PACS of [PACS] (patient name with wildcards, patient ID,
// accession number, study dates, modality), its studies listed with their series on
// expansion; the checked studies are retrieved into the station's Temp folder. Searching and
// retrieving are the session's workflows, as quillbox-cli find and retrieve run them.
class PacsSearchDialog : public QDialog {
  public:
    PacsSearchDialog(clsMain& session, QWidget* parent);

    // The folders of the studies retrieved, one per study, once the dialog was accepted.
    const QStringList& retrievedFolders() const { return retrieved_; }

  private:
    void search();
    void listSeries(QTreeWidgetItem* study);
    void retrieveChecked();

    clsMain& session_;
    QLineEdit* patientName_;
    QLineEdit* patientId_;
    QLineEdit* accession_;
    QLineEdit* dates_;
    QLineEdit* modality_;
    QTreeWidget* studies_;
    QLabel* status_;
    QPushButton* retrieve_;
    QStringList retrieved_;
};

}  // namespace quillbox
