#include "download/DirectoryListing.h"

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/RemoteLayout.h"
#include "download/ListingParser.h"
#include "download/ListingText.h"
#include "download/RemoteName.h"
#include "platform/UserStore.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("GetFTPDirectoryContents");

QString listedDirectory(const SessionContext& context, const QString& subDirectory) {
    if (context.values.SilentOperation) {
        return subDirectory.isEmpty() ? context.values.WWWToDownload : subDirectory;
    }
    QString directory = userServerDirectory(context);
    if (!subDirectory.isEmpty()) {
        directory += u'/' + subDirectory;
    }
    return directory;
}

}  // namespace

bool GetFTPDirectoryContents(SessionContext context, QString& text, const QString& subDirectory) {
    return runOperation(context, kProcedure, FailureReport::errorLogOnly(), false, [&] {
        // The login dialog comes first: whatever it does (a front end that fails, a cancel)
        // ends the listing like any other failure.
        askFtpLogin(context);
        // The folder a listing names is one level below the user's directory; anything that
        // could climb out of it is refused before the server is asked.
        if (!subDirectory.isEmpty() && !context.values.SilentOperation &&
            !splitPlainPath(subDirectory)) {
            throw SessionFailure(makeError(errors::kBadFileNameOrNumber, subDirectory));
        }
        FtpSession session(sessionLogin(context));
        // A server that goes silent must leave the window alive and its Cancel heard.
        EventPump pump(context.ui);
        session.setStep([&pump] { pump.pumpIfDue(); });
        const QString directory = listedDirectory(context, subDirectory);
        context.log.LogDebug(QStringLiteral("Setting remote dir to:") + directory);
        FtpDirectorySteps steps;
        steps.change = directory;
        WaitCursor waitCursor(context.ui);

        // A folder the server will not change into (missing, or not ours to enter) ends the
        // listing here, with the server's reply in the log: listing the login folder in its
        // place would show someone else's files as the user's own.
        FtpListing listing;
        // A refused password is asked again here, where the person waits for the list.
        withLoginOffers(session, context, [&] { listing = session.list(steps); });
        const ParsedListing parsed =
            listing.machineReadable ? parseMlsdListing(listing.raw) : parseListListing(listing.raw);
        for (const QString& line : parsed.unknownLines) {
            context.log.LogError(
                errors::kBadFileNameOrNumber,
                QStringLiteral("Listing line in no known format: ") + printableName(line),
                kProcedure);
        }
        const std::unique_ptr<QSettings> store = openUserStore();
        ListingClock clock;
        FolderVisits visits(*store, clock);
        appendListingEntries(text, parsed.entries, visits, clock, [&context](const QString& name) {
            context.log.LogError(errors::kBadFileNameOrNumber,
                                 QStringLiteral("Remote name left out: ") + printableName(name),
                                 kProcedure);
        });
        if (!text.isEmpty()) {
            text.chop(1);
        }
        return true;
    });
}

}  // namespace quillbox
