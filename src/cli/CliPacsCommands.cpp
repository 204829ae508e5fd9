// quillbox-cli find and retrieve: studies from the PACS of [PACS].
#include <QRegularExpression>

#include "cli/CliCommands.h"
#include "session/PacsWorkflow.h"

namespace quillbox {
namespace {

// Option names used by find (the first five) and retrieve (out).
const QString kPatient = QStringLiteral("patient");
const QString kId = QStringLiteral("id");
const QString kAccession = QStringLiteral("accession");
const QString kDate = QStringLiteral("date");
const QString kModality = QStringLiteral("modality");
const QString kOut = QStringLiteral("out");

// A PACS's text in one field of a tab-separated line: its own tabs and line breaks would
// break the columns.
QString field(QString text) {
    // Static, so the pattern is built once and shared by all calls.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    return text.replace(breaks, QStringLiteral(" "));
}

int runFind(CliContext& context) {
    StudyQuery query;
    query.patientName = context.options.value(kPatient);
    query.patientId = context.options.value(kId);
    query.accessionNumber = context.options.value(kAccession);
    query.modality = context.options.value(kModality);
    // --date is parsed only when set; a value that does not parse is a usage error before the PACS
    // is asked anything.
    if (context.options.isSet(kDate)) {
        const auto range = parseDateRange(context.options.value(kDate));
        if (!range) {
            context.complain(CliText::tr("--date wants FROM-TO as YYYYMMDD-YYYYMMDD (either end "
                                         "may be left out), not \"%1\"")
                                 .arg(context.options.value(kDate)));
            return cli_exit::kUsage;
        }
        std::tie(query.dateFrom, query.dateTo) = *range;
    }
    // studyQueryProblem returns a message for a query it rejects, and that is a usage error as
    // well.
    if (const std::optional<QString> problem = studyQueryProblem(query)) {
        context.complain(*problem);
        return cli_exit::kUsage;
    }
    const PacsFindResult result = findInPacs(context.session, query);
    // Nothing is printed on error; a cancel is told apart from a failure by the exit code.
    if (result.error) {
        return result.error->cancelled ? cli_exit::kCancelled : cli_exit::kFailed;
    }
    for (const StudyMatch& study : result.studies) {
        // The column order matches find's description; a negative imageCount leaves the last
        // column empty instead of printing the number.
        const QStringList fields{
            study.studyUid,
            study.patientName,
            study.patientId,
            study.studyDate,
            study.accessionNumber,
            study.modalities,
            study.description,
            study.imageCount < 0 ? QString() : QString::number(study.imageCount)};
        QStringList cleaned;
        for (const QString& text : fields) {
            cleaned << field(text);
        }
        // Tab separators hold because field has stripped tabs and line breaks from every value, so
        // each line keeps eight columns.
        context.out << cleaned.join(u'\t') << '\n';
    }
    return cli_exit::kOk;
}

int runRetrieve(CliContext& context) {
    // retrievePrinted reports progress and refusals on standard error; only the study folders go
    // to standard output.
    const PacsRetrieveResult result =
        retrievePrinted(context, context.args, context.options.value(kOut));
    // The folders in the result are printed before the error is looked at, so a run that ends with
    // an error still lists whatever folders the result holds.
    for (const QString& folder : result.studyFolders) {
        context.out << folder << '\n';
    }
    if (result.error) {
        return result.error->cancelled ? cli_exit::kCancelled : cli_exit::kFailed;
    }
    return cli_exit::kOk;
}

}  // namespace

PacsRetrieveResult retrievePrinted(CliContext& context, const QStringList& studyUids,
                                   const QString& folder) {
    // Remembers the study last announced, so the callback prints one line per study instead of one
    // per call.
    int lastStudy = 0;
    const PacsRetrieveResult result = retrieveFromPacs(
        context.session, studyUids, folder, [&](int study, int count, int done, int total) {
            if (study != lastStudy) {
                lastStudy = study;
                context.err << CliText::tr("retrieving study %1 of %2").arg(study).arg(count)
                            << Qt::endl;
            }
            (void)done;
            (void)total;
        });
    // No line end yet: when the result names a method it is appended to the same line, e.g. "12
    // image(s) retrieved (M)" with M the method text.
    context.err << CliText::tr("%n image(s) retrieved", nullptr, int(result.files.size()));
    if (!result.method.isEmpty()) {
        context.err << " (" << result.method << ')';
    }
    context.err << Qt::endl;
    // Each refused image gets its own complaint; the refusals do not change the result returned.
    for (const QString& refusal : result.refused) {
        context.complain(CliText::tr("an image was not kept: %1").arg(refusal));
    }
    return result;
}

CliCommand findCommand() {
    CliCommand command;
    command.name = QStringLiteral("find");
    command.summary = CliText::tr("search the PACS for studies");
    command.description = CliText::tr(
        "Asks the PACS of [PACS] (Host, Port, AETitle) for studies (C-FIND) and prints one\n"
        "line per study, fields separated by tabs: study instance UID, patient name,\n"
        "patient ID, study date, accession number, modalities, description, images.\n"
        "Options left out match everything.");
    command.options = {
        QCommandLineOption(kPatient, CliText::tr("Patient name; * and ? are wildcards."),
                           QStringLiteral("NAME")),
        QCommandLineOption(kId, CliText::tr("Patient ID."), QStringLiteral("ID")),
        QCommandLineOption(kAccession, CliText::tr("Accession number."), QStringLiteral("A")),
        QCommandLineOption(kDate,
                           CliText::tr("Study dates FROM-TO as YYYYMMDD-YYYYMMDD; either end\n"
                                       "may be left out, one date alone is that day."),
                           QStringLiteral("FROM-TO")),
        QCommandLineOption(kModality, CliText::tr("A modality in the study (CT, MR, ...)."),
                           QStringLiteral("M"))};
    // find takes no positional arguments; the query comes only from options.
    command.maxArguments = 0;
    command.run = runFind;
    return command;
}

CliCommand retrieveCommand() {
    CliCommand command;
    command.name = QStringLiteral("retrieve");
    command.summary = CliText::tr("fetch studies from the PACS");
    command.description = CliText::tr(
        "Retrieves the studies from the PACS of [PACS] by C-GET, or by C-MOVE to this\n"
        "station (OwnAETitle and OwnPort of [DICOM]) where the PACS has no C-GET, each into\n"
        "a folder named after its UID, and prints those folders. Images already there are\n"
        "replaced, never doubled. Default folder: Temp/PACS of the program folder.");
    command.options = {
        QCommandLineOption(kOut, CliText::tr("Folder to retrieve into."), QStringLiteral("DIR"))};
    command.arguments = {
        {QStringLiteral("STUDY-UID..."), CliText::tr("Study instance UIDs, as find prints them.")}};
    // At least one study UID must be given.
    command.minArguments = 1;
    command.run = runRetrieve;
    return command;
}

}  // namespace quillbox
