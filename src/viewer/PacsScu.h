#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scu.h>

#include <QString>
#include <atomic>

#include "viewer/PacsNode.h"

namespace quillbox {

// One association of this station with the PACS, for one query or one retrieval. Failures
// are thrown as SessionFailure naming the PACS and the toolkit's words; `stop` is looked at
// between answers and turns into a C-CANCEL of the running request.
class PacsScu : public DcmSCU {
  public:
    PacsScu(const PacsNode& node, std::atomic<bool>& stop);
    ~PacsScu() override;
    PacsScu(const PacsScu&) = delete;
    PacsScu& operator=(const PacsScu&) = delete;

    // Proposes `model` (a query/retrieve SOP class) with the uncompressed syntaxes.
    void proposeModel(const char* model);
    // Proposes the storage SOP classes in the receiving role, for the images of a C-GET.
    void proposeStorageAsReceiver();
    // Opens the association; throws when the PACS does not answer or refuses it.
    void open();
    // The accepted context of `model`, 0 when the PACS refused it.
    T_ASC_PresentationContextID contextOf(const char* model);
    // Throws "`what` at the PACS failed: <toolkit's words>" for a bad condition.
    void check(const OFCondition& condition, const QString& what) const;
    // Ends the association: released when it went well, aborted otherwise (destructor).
    void finish();

    const PacsNode& node() const { return node_; }
    bool stopAsked() const { return stop_.load(); }

  protected:
    // Sends C-CANCEL once for the running request when a stop was asked.
    void cancelIfAsked(T_ASC_PresentationContextID context);

  private:
    PacsNode node_;
    std::atomic<bool>& stop_;
    bool cancelSent_ = false;
};

// The transfer syntaxes a received image may come in: uncompressed first, then the image
// compressions this program can decode or pass on unchanged.
OFList<OFString> receivableSyntaxes();

// The text of a DIMSE status for messages ("0xA701 refused: out of resources").
QString dimseStatusText(Uint16 status);

}  // namespace quillbox
