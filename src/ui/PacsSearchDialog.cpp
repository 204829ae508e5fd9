/*
 * Builds the "From PACS" dialog and runs three blocking steps against the session. search() turns
 * the five fields into a StudyQuery, calls findInPacs and fills the tree with one checkable row
 * per study. Expanding a row runs listSeries, which replaces the row's placeholder child with the
 * study's series. The accept button runs retrieveChecked, which passes the checked studies' UIDs
 * to retrieveFromPacs and keeps the folders it returns. Each row stores the study UID under
 * kUidRole and the placeholder marker under kPlaceholderRole, so the rows carry all state between
 * the steps. Errors and progress go to the status label.
 */
#include "ui/PacsSearchDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "session/PacsWorkflow.h"

namespace quillbox {
namespace {

// The study's UID rides on its row; a series row has none.
constexpr int kUidRole = Qt::UserRole;
// A child that makes a study expandable before its series were asked for.
constexpr int kPlaceholderRole = Qt::UserRole + 1;

// Adds a labelled line edit to the form and returns it, so search() can read its text later.
QLineEdit* field(QFormLayout* form, const QString& label, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    form->addRow(label, edit);
    return edit;
}

// A negative count shows as an empty cell, and any other count is printed as digits: -1 gives ""
// and 12 gives "12".
QString countText(int count) {
    return count < 0 ? QString() : QString::number(count);
}

}  // namespace

PacsSearchDialog::PacsSearchDialog(clsMain& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("dlgFromPacs"));
    setWindowTitle(tr("From PACS"));
    auto* form = new QFormLayout;
    patientName_ = field(form, tr("Patient &name (* and ? match):"), QStringLiteral("txtPatient"));
    patientId_ = field(form, tr("Patient &ID:"), QStringLiteral("txtPatientId"));
    accession_ = field(form, tr("&Accession number:"), QStringLiteral("txtAccession"));
    dates_ = field(form, tr("Study &dates (YYYYMMDD-YYYYMMDD):"), QStringLiteral("txtDates"));
    modality_ = field(form, tr("&Modality:"), QStringLiteral("txtModality"));
    auto* searchButton = new QPushButton(tr("&Search"));
    searchButton->setObjectName(QStringLiteral("cmdSearch"));
    searchButton->setDefault(true);
    studies_ = new QTreeWidget;
    studies_->setObjectName(QStringLiteral("tvStudies"));
    studies_->setHeaderLabels({tr("Patient"), tr("Patient ID"), tr("Date"), tr("Accession"),
                               tr("Modalities"), tr("Description"), tr("Images")});
    studies_->header()->setStretchLastSection(false);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("lblStatus"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    retrieve_ = buttons->addButton(tr("&Retrieve checked"), QDialogButtonBox::AcceptRole);
    retrieve_->setObjectName(QStringLiteral("cmdRetrieve"));
    // Stays disabled until a search has listed at least one study.
    retrieve_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(searchButton, 0, Qt::AlignRight);
    layout->addWidget(studies_, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    connect(searchButton, &QPushButton::clicked, this, &PacsSearchDialog::search);
    // Series are fetched only when a study row is expanded, not during the search.
    connect(studies_, &QTreeWidget::itemExpanded, this, &PacsSearchDialog::listSeries);
    // Accepted is routed to retrieveChecked instead of QDialog::accept, so the dialog closes only
    // after a retrieval without error.
    connect(buttons, &QDialogButtonBox::accepted, this, &PacsSearchDialog::retrieveChecked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 520);
}

void PacsSearchDialog::search() {
    // The two empty members are the date bounds. They are filled below only when the dates field
    // has text.
    StudyQuery query{patientName_->text().trimmed(),
                     patientId_->text().trimmed(),
                     accession_->text().trimmed(),
                     {},
                     {},
                     modality_->text().trimmed()};
    // An empty dates field leaves both bounds empty. A filled one must parse, or the search stops
    // with a hint and the previous list stays as it was.
    if (!dates_->text().trimmed().isEmpty()) {
        const auto range = parseDateRange(dates_->text());
        if (!range) {
            status_->setText(tr("Study dates are YYYYMMDD-YYYYMMDD; either end may be left out."));
            return;
        }
        std::tie(query.dateFrom, query.dateTo) = *range;
    }
    // A value here is a reason the query cannot be sent. It is shown and nothing is searched.
    if (const std::optional<QString> problem = studyQueryProblem(query)) {
        status_->setText(*problem);
        return;
    }
    // The tree is cleared only once the query is valid, so a rejected query leaves the previous
    // results in view.
    studies_->clear();
    status_->setText(tr("Searching..."));
    const PacsFindResult result = findInPacs(session_, query);
    if (result.error) {
        // A cancelled find shows just "Cancelled". Any other error shows its own text, and the
        // tree stays empty.
        status_->setText(result.error->cancelled ? tr("Cancelled") : result.error->shownText());
        return;
    }
    for (const StudyMatch& study : result.studies) {
        auto* row = new QTreeWidgetItem(
            studies_, {study.patientName, study.patientId, study.studyDate, study.accessionNumber,
                       study.modalities, study.description, countText(study.imageCount)});
        // listSeries and retrieveChecked read this UID back. No column shows it.
        row->setData(0, kUidRole, study.studyUid);
        row->setCheckState(0, Qt::Unchecked);
        // The marked dummy child gives the row an expand arrow before any series is known.
        // listSeries recognises it by kPlaceholderRole.
        auto* placeholder = new QTreeWidgetItem(row);
        placeholder->setData(0, kPlaceholderRole, true);
    }
    // %n lets the translation choose the plural form; 3 studies give "3 study(ies) found."
    // untranslated.
    status_->setText(tr("%n study(ies) found.", nullptr, int(result.studies.size())));
    retrieve_->setEnabled(!result.studies.empty());
}

void PacsSearchDialog::listSeries(QTreeWidgetItem* study) {
    // The body runs only on the first expansion, when the only child is the placeholder. A study
    // with zero series is left with no children, so it is never queried again.
    if (study->childCount() != 1 || !study->child(0)->data(0, kPlaceholderRole).toBool()) {
        return;
    }
    // The placeholder is removed before the query, so a failed query is not repeated on the next
    // expansion.
    delete study->takeChild(0);
    const PacsSeriesResult result = seriesInPacs(session_, study->data(0, kUidRole).toString());
    if (result.error) {
        status_->setText(result.error->shownText());
        return;
    }
    for (const SeriesMatch& series : result.series) {
        // Series rows leave the patient columns empty and get no UID or check box. retrieveChecked
        // looks only at top-level rows, so it never picks them.
        new QTreeWidgetItem(study, {tr("Series %1").arg(series.seriesNumber),
                                    {},
                                    {},
                                    {},
                                    series.modality,
                                    series.description,
                                    countText(series.imageCount)});
    }
}

void PacsSearchDialog::retrieveChecked() {
    QStringList uids;
    // Only top-level rows are studies, and the check box in column 0 decides which are retrieved.
    for (int i = 0; i < studies_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = studies_->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) {
            uids << row->data(0, kUidRole).toString();
        }
    }
    if (uids.isEmpty()) {
        status_->setText(tr("Check the studies to retrieve."));
        return;
    }
    // Greyed for the duration of the retrieval and enabled again whatever the outcome.
    retrieve_->setEnabled(false);
    const PacsRetrieveResult result =
        retrieveFromPacs(session_, uids, {}, [this](int study, int count, int done, int total) {
            status_->setText(total > 0
                                 ? tr("Study %1 of %2: image %3 of %4")
                                       .arg(study)
                                       .arg(count)
                                       .arg(done)
                                       .arg(total)
                                 : tr("Study %1 of %2: image %3").arg(study).arg(count).arg(done));
        });
    retrieve_->setEnabled(true);
    // Stored before the error check, so a failed run still keeps whatever folders the result
    // holds.
    retrieved_ = result.studyFolders;
    if (result.error) {
        status_->setText(result.error->cancelled ? tr("Cancelled") : result.error->shownText());
        return;
    }
    // Reached only when retrieval had no error. The caller then reads retrievedFolders().
    accept();
}

}  // namespace quillbox
