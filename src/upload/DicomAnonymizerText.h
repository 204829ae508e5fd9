#pragma once

#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include <QString>
#include <optional>

namespace quillbox {

// Text values of one data set, decoded from and encoded into its Specific Character Set.
// Valid while the data set lives.
class DataSetText {
  public:
    explicit DataSetText(DcmItem& data);

    // The attribute's whole value (all its values, backslashes kept) without padding; "" when
    // absent. `delimiters` are the characters that reset the character set (those of PN).
    QString read(const DcmTagKey& tag, const char* delimiters = "");

    // A value for the data set, in its character set. Characters it cannot hold become '?'.
    OFString encode(const QString& value) const;

  private:
    DcmItem& data_;
    OFString characterSet_;
    DcmSpecificCharacterSet decoder_;
    bool decoderReady_ = false;
};

// A value valid as a DICOM date (DA): eight digits of a real calendar day.
bool isDicomDate(const QString& text);

// The Patient's Birth Date as "YYYYMMDD", also from the "YYYY.MM.DD" form of ACR-NEMA dates;
// nullopt when it holds no valid date.
std::optional<QString> normalisedBirthDate(const QString& text);

}  // namespace quillbox
