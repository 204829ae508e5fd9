#include "session/SiteWarning.h"

#include <QCoreApplication>

#include "core/ProgramPaths.h"

namespace quillbox {

bool TellRefusedSiteFiles(UserInteraction& ui, const SiteSettings& site) {
    if (site.refusals().isEmpty()) {
        return false;
    }
    // The reasons stay English, as the log has them: the administrator acts on them.
    ui.showMessage(
        QCoreApplication::translate(
            "SiteWarning",
            "%1 does not use the site-wide settings of this computer, so it runs on "
            "this station's own settings. Tell whoever looks after this computer:\n%2")
            .arg(QString::fromLatin1(kProgramTitle), site.refusals().join(QStringLiteral("\n"))),
        QString(), MessageIcon::Exclamation, MessageButtons::Ok);
    return true;
}

}  // namespace quillbox
