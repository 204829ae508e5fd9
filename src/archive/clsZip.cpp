/*
 * Out-of-line members of the zip writer: the message level kept as two flags, the 1-based spec
 * lookup, and the two runs. Zip and Delete each claim running_ through a RunGuard, which refuses a
 * second run of the same object, and then hand the object to a ZipRun that does the work.
 */
#include "archive/clsZip.h"

#include "archive/LibzipSupport.h"
#include "archive/ZipRun.h"
#include "core/SessionError.h"

namespace quillbox {

clsZip::clsZip(UserInteraction* ui) : ui_(ui) {}

clsZip::~clsZip() = default;

qint32 clsZip::MessageLevel() const {
    // Verbose is checked first, so it wins when both flags are set.
    if (verbose_ != 0) {
        return 0;
    }
    if (quiet_ != 0) {
        return 1;
    }
    return 2;
}

void clsZip::setMessageLevel(qint32 eLevel) {
    switch (eLevel) {
        case 0:
            verbose_ = 1;
            quiet_ = 0;
            break;
        case 1:
            verbose_ = 0;
            quiet_ = 1;
            break;
        case 2:
            verbose_ = 0;
            quiet_ = 0;
            break;
        default:
            break;
    }
}

qint32 clsZip::AddFileSpec(const QString& sSpec) {
    specs_.append(sSpec);
    return 0;
}

QString clsZip::FileSpec(qint32 nIndex) const {
    if (nIndex < 1 || nIndex > FileSpecCount()) {
        throw SessionFailure(makeError(errors::kSubscriptOutOfRange));
    }
    return specs_[nIndex - 1];
}

void clsZip::Zip() {
    // These are reset before the guard, so even a refused run leaves an empty digest, size -1 and
    // kLogic.
    result_ = zipcodes::kOk;
    writtenMd5_.clear();
    writtenSize_ = -1;
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        result_ = zipcodes::kLogic;
        return;
    }
    ZipRun run(*this);
    try {
        result_ = run.add();
    } catch (...) {
        // The handler's exception is the caller's to report; the run has failed either way.
        result_ = zipcodes::kAbort;
        throw;
    }
}

bool clsZip::Delete() {
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        return false;
    }
    ZipRun run(*this);
    return run.remove();
}

}  // namespace quillbox
