#include "upload/DicomAnonymizer.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <array>

#include "core/SessionLog.h"
#include "support/AnsiText.h"
#include "support/Digest.h"

namespace quillbox {
namespace {

using VS = ValueSource;
using A = AttributeAction;

// The attribute actions, in the order the old program wrote them.
constexpr std::array<AttributeRule, 21> kRules = {{
    {0x0020, 0x000D, "Study Instance UID", A::Replace, VS::DerivedStudyUid},
    {0x0020, 0x000E, "Series Instance UID", A::Replace, VS::DerivedSeriesUid},
    {0x0008, 0x0050, "Accession Number", A::Replace, VS::AccessionNumber},
    {0x0008, 0x0018, "SOP Instance UID", A::Replace, VS::NewSopInstanceUid},
    {0x0008, 0x0020, "Study Date", A::Replace, VS::SourceStudyDate},
    {0x0008, 0x0021, "Series Date", A::Replace, VS::SourceStudyDate},
    {0x0008, 0x0022, "Acquisition Date", A::Replace, VS::SourceStudyDate},
    {0x0008, 0x0023, "Content Date", A::Replace, VS::SourceStudyDate},
    {0x0008, 0x0012, "Instance Creation Date", A::Empty, VS::None},
    {0x0008, 0x0030, "Study Time", A::Replace, VS::SourceStudyTime},
    {0x0008, 0x1060, "Name of Physician(s) Reading Study", A::Empty, VS::None},
    {0x0008, 0x1070, "Operators' Name", A::Empty, VS::None},
    {0x0008, 0x0080, "Institution Name", A::Empty, VS::None},
    {0x0008, 0x0090, "Referring Physician's Name", A::Empty, VS::None},
    {0x0008, 0x1040, "Institutional Department Name", A::Empty, VS::None},
    {0x0010, 0x0010, "Patient's Name", A::Replace, VS::HashedPatientName},
    {0x0010, 0x0020, "Patient ID", A::Replace, VS::HashedPatientId},
    {0x0010, 0x0030, "Patient's Birth Date", A::Replace, VS::BirthDate},
    {0x0010, 0x4000, "Patient Comments", A::Empty, VS::None},
    {0x0032, 0x1032, "Requesting Physician", A::Empty, VS::None},
    {0x0032, 0x1033, "Requesting Service", A::Empty, VS::None},
}};

// The stand-in for a missing or invalid birth date: 31 December 1899.
constexpr const char* kNoBirthDate = "18991231";

class Failure {
  public:
    explicit Failure(SessionError error) : error_(std::move(error)) {}
    const SessionError& error() const { return error_; }

  private:
    SessionError error_;
};

[[noreturn]] void fail(int number, const QString& detail) {
    throw Failure(makeError(number, detail));
}

QString dcmtkText(const OFCondition& status) {
    return QString::fromLocal8Bit(status.text());
}

// DICOM pads values to even length with a space (UIDs with a NUL); the value is without it.
OFString withoutPadding(OFString value) {
    size_t end = value.size();
    while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\0')) {
        --end;
    }
    return value.substr(0, end);
}

// Text values decoded from the data set's Specific Character Set.
class ValueReader {
  public:
    explicit ValueReader(DcmItem& data) : data_(data) {
        data_.findAndGetOFStringArray(DCM_SpecificCharacterSet, characterSet_);
        characterSet_ = withoutPadding(characterSet_);
        converterReady_ = converter_.selectCharacterSet(characterSet_).good();
    }

    // The attribute's whole value (all its values, backslashes kept); "" when absent.
    QString text(const DcmTagKey& tag, const char* delimiters = "") {
        OFString raw;
        if (data_.findAndGetOFStringArray(tag, raw).bad()) {
            return {};
        }
        raw = withoutPadding(raw);
        if (isAscii(raw)) {
            return QString::fromLatin1(raw.c_str(), qsizetype(raw.size()));
        }
        OFString utf8;
        if (converterReady_ && converter_.convertString(raw, utf8, delimiters).good()) {
            return QString::fromUtf8(utf8.c_str(), qsizetype(utf8.size()));
        }
        // Undeclared or broken 8-bit text: read it as the Windows stations wrote it.
        return fromAnsi(QByteArray(raw.c_str(), qsizetype(raw.size())));
    }

    // A value for the data set, in its character set. Characters it cannot hold become '?'.
    OFString encode(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
            return OFString(utf8.constData(), size_t(utf8.size()));
        }
        DcmSpecificCharacterSet toDataSet;
        OFString first = characterSet_;
        if (const size_t cut = first.find('\\'); cut != OFString_npos) {
            first = first.substr(0, cut);
        }
        OFString encoded;
        if (!first.empty() && toDataSet.selectCharacterSet("ISO_IR 192", first).good() &&
            toDataSet.convertString(OFString(utf8.constData(), size_t(utf8.size())), encoded)
                .good()) {
            return encoded;
        }
        QByteArray ascii = value.toLatin1();
        for (char& c : ascii) {
            if (c & 0x80) {
                c = '?';
            }
        }
        return OFString(ascii.constData(), size_t(ascii.size()));
    }

  private:
    static bool isAscii(const OFString& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    }

    DcmItem& data_;
    OFString characterSet_;
    DcmSpecificCharacterSet converter_;
    bool converterReady_ = false;
};

// A valid DICOM date as "YYYYMMDD", also from the old "YYYY.MM.DD" form; nullopt otherwise.
std::optional<QString> validBirthDate(const QString& text) {
    QString digits = text.trimmed();
    if (digits.size() == 10 && digits.at(4) == u'.' && digits.at(7) == u'.') {
        digits.remove(u'.');
    }
    const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    if (digits.size() != 8 || !date.isValid()) {
        return std::nullopt;
    }
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Private attributes are those of odd groups; they go at every depth, inside sequence items
// too, because vendors hide identifying data there.
void removePrivateAttributes(DcmItem& item) {
    for (unsigned long i = item.card(); i-- > 0;) {
        DcmElement* element = item.getElement(i);
        if (element == nullptr) {
            continue;
        }
        if (element->getGTag() % 2 == 1) {
            delete item.remove(i);
            continue;
        }
        if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long k = 0; k < sequence->card(); ++k) {
                if (DcmItem* child = sequence->getItem(k)) {
                    removePrivateAttributes(*child);
                }
            }
        }
    }
}

QString toQString(const OFString& text) {
    return QString::fromLatin1(text.c_str(), qsizetype(text.size()));
}

}  // namespace

std::span<const AttributeRule> attributeRules() {
    return kRules;
}

QString ShortHash(const QString& value, const QString& salt, int length) {
    return MD5String(value + salt).toUpper().left(length);
}

QString uidFromUuidBytes(const QByteArray& uuid) {
    // Long division of the big-endian 128-bit number by 10, one decimal digit per round.
    std::array<quint8, 16> number{};
    for (qsizetype i = 0; i < uuid.size() && i < 16; ++i) {
        number[size_t(i)] = static_cast<quint8>(uuid.at(i));
    }
    QString digits;
    bool zero = false;
    while (!zero) {
        unsigned remainder = 0;
        zero = true;
        for (quint8& byte : number) {
            const unsigned current = (remainder << 8) | byte;
            byte = quint8(current / 10);
            remainder = current % 10;
            zero = zero && byte == 0;
        }
        digits.prepend(QChar(u'0' + int(remainder)));
    }
    return QStringLiteral("2.25.") + digits;
}

QString derivedUid(const QString& oldUid, const QString& patientName) {
    QByteArray digest = QByteArray::fromHex(MD5String(oldUid + patientName).toLatin1());
    // RFC 4122 name-based form: version 3 in the high nibble of byte 6, variant 10 in byte 8.
    digest[6] = char((digest.at(6) & 0x0f) | 0x30);
    digest[8] = char((digest.at(8) & 0x3f) | 0x80);
    return uidFromUuidBytes(digest);
}

QString newInstanceUid() {
    return uidFromUuidBytes(QUuid::createUuid().toRfc4122());
}

AnonymizeOutcome anonymizeDicomFile(const QString& source, const AnonymizeOptions& options,
                                    const QString& sopInstanceUid) {
    try {
        if (!QFileInfo(source).isFile()) {
            fail(errors::kFileNotFound, source);
        }
        DcmFileFormat file;
        // Large values (pixel data) stay in the source file until the copy is written.
        const OFCondition readStatus =
            file.loadFile(OFFilename(QFile::encodeName(source).constData()));
        DcmDataset* data = file.getDataset();
        if (readStatus.bad() || data == nullptr) {
            fail(errors::kPathFileAccessError,
                 source + QStringLiteral(": ") + dcmtkText(readStatus));
        }
        // A file the reader takes without error may still be no image at all (a short text
        // read as a headerless data set): without its SOP identity it is not one.
        if (!data->tagExistsWithValue(DCM_SOPClassUID)) {
            fail(errors::kPathFileAccessError,
                 source + QStringLiteral(": not a DICOM image (no SOP Class UID)"));
        }

        ValueReader reader(*data);
        const QString patientName = reader.text(DCM_PatientName, "\\^=");
        const QString studyDate = reader.text(DCM_StudyDate);
        const QString studyTime = reader.text(DCM_StudyTime);
        const QString studyUid = reader.text(DCM_StudyInstanceUID);
        const QString seriesUid = reader.text(DCM_SeriesInstanceUID);
        const QString newSop = sopInstanceUid.isEmpty() ? newInstanceUid() : sopInstanceUid;

        const auto valueOf = [&](ValueSource sourceOfValue) -> QString {
            switch (sourceOfValue) {
                case VS::DerivedStudyUid:
                    return options.legacyHexUids ? ShortHash(studyUid, patientName, 20)
                                                 : derivedUid(studyUid, patientName);
                case VS::DerivedSeriesUid:
                    return options.legacyHexUids ? ShortHash(seriesUid, patientName, 20)
                                                 : derivedUid(seriesUid, patientName);
                case VS::NewSopInstanceUid:
                    return newSop;
                case VS::AccessionNumber:
                    return options.accessionNumber;
                case VS::HashedPatientName:
                    return ShortHash(patientName, QStringLiteral("NAME"), 15);
                case VS::HashedPatientId:
                    return ShortHash(reader.text(DCM_PatientID), QStringLiteral("PATID"), 15);
                case VS::BirthDate:
                    return validBirthDate(reader.text(DCM_PatientBirthDate))
                        .value_or(QString::fromLatin1(kNoBirthDate));
                case VS::SourceStudyDate:
                    return studyDate;
                case VS::SourceStudyTime:
                    return studyTime;
                case VS::None:
                    return {};
            }
            return {};
        };

        // Every value is computed from the source before the first one is written: the UIDs
        // and the new name depend on the source's Patient's Name.
        std::array<OFString, kRules.size()> values;
        for (size_t i = 0; i < kRules.size(); ++i) {
            values[i] = kRules[i].action == A::Empty ? OFString()
                                                     : reader.encode(valueOf(kRules[i].source));
        }
        removePrivateAttributes(*data);
        for (size_t i = 0; i < kRules.size(); ++i) {
            const DcmTagKey tag(kRules[i].group, kRules[i].element);
            const OFCondition status = data->putAndInsertOFStringArray(tag, values[i]);
            if (status.bad()) {
                fail(errors::kInvalidProcedureCall, QString::fromLatin1(kRules[i].name) +
                                                        QStringLiteral(": ") + dcmtkText(status));
            }
        }

        OFString writtenSop;
        data->findAndGetOFString(DCM_SOPInstanceUID, writtenSop);
        const QString target = QDir::toNativeSeparators(
            QDir(options.tempFolder).filePath(toQString(writtenSop) + QStringLiteral(".dcm")));
        const QString partial = target + QStringLiteral(".part");
        // Same transfer syntax as the source, so pixel data goes over byte for byte; the meta
        // header follows the new SOP Instance UID.
        const OFCondition writeStatus = file.saveFile(
            OFFilename(QFile::encodeName(partial).constData()), data->getOriginalXfer(),
            EET_UndefinedLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_updateMeta);
        if (writeStatus.bad()) {
            QFile::remove(partial);
            fail(errors::kPathFileAccessError,
                 target + QStringLiteral(": ") + dcmtkText(writeStatus));
        }
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            fail(errors::kPathFileAccessError, target);
        }
        return {target, std::nullopt};
    } catch (const Failure& failure) {
        return {QString(), failure.error()};
    } catch (const std::bad_alloc&) {
        return {QString(), makeError(errors::kOutOfMemory)};
    } catch (const std::exception& e) {
        return {QString(),
                makeError(errors::kInvalidProcedureCall, QString::fromLocal8Bit(e.what()))};
    }
}

AnonymizeOptions anonymizeOptions(const SessionContext& context) {
    return AnonymizeOptions{context.paths.temp(), context.values.UserName,
                            context.settings.LegacyHexUIDs};
}

void reportAnonymizeFailure(SessionContext& context, const SessionError& error) {
    context.log.LogError(error.number, error.description, QStringLiteral("AnonymizeImage"));
    // Shown also when the session runs silently: a copy that could not be made is never
    // passed over without the person knowing.
    context.ui.showMessage(QString::fromLatin1(kAnonymizeFailedText), QString(), MessageIcon::None,
                           MessageButtons::Ok);
}

QString AnonymizeImage(SessionContext& context, const QString& source) {
    const AnonymizeOutcome outcome = anonymizeDicomFile(source, anonymizeOptions(context));
    if (outcome.error) {
        reportAnonymizeFailure(context, *outcome.error);
        return {};
    }
    return outcome.path;
}

}  // namespace quillbox
