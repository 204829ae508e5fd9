/*
 * Wraps one DICOM data set's text values in its Specific Character Set. The constructor reads that
 * attribute once and prepares a decoder for it. read() then strips padding, passes ASCII through
 * unchanged, decodes other bytes with that decoder, and otherwise falls back to fromAnsi. encode()
 * goes the other way, from Unicode into the first declared set, or into ASCII with '?' for
 * anything else. The free functions check and normalise DA dates.
 */
#include "upload/DicomAnonymizerText.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QDate>
#include <algorithm>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

// DICOM pads values to even length with a space (UIDs with a NUL); the value is without it.
OFString withoutPadding(OFString value) {
    // Only trailing padding goes, so "AB \0" becomes "AB", inner spaces stay, and a value made
    // only of padding becomes empty.
    size_t end = value.size();
    while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\0')) {
        --end;
    }
    return value.substr(0, end);
}

bool isAscii(const char* begin, const char* end) {
    return std::all_of(begin, end, [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

DataSetText::DataSetText(DcmItem& data) : data_(data) {
    // The lookup status is ignored: an absent attribute leaves characterSet_ empty, and
    // decoderReady_ records whether the decoder accepted what was found.
    data_.findAndGetOFStringArray(DCM_SpecificCharacterSet, characterSet_);
    characterSet_ = withoutPadding(characterSet_);
    decoderReady_ = decoder_.selectCharacterSet(characterSet_).good();
}

QString DataSetText::read(const DcmTagKey& tag, const char* delimiters) {
    OFString raw;
    if (data_.findAndGetOFStringArray(tag, raw).bad()) {
        return {};
    }
    raw = withoutPadding(raw);
    // ASCII bytes read the same in every character set, so pure ASCII needs no decoder.
    if (isAscii(raw.data(), raw.data() + raw.size())) {
        return QString::fromLatin1(raw.c_str(), qsizetype(raw.size()));
    }
    OFString utf8;
    // Passing the delimiters lets a PN value switch character sets between its component groups.
    if (decoderReady_ && decoder_.convertString(raw, utf8, delimiters).good()) {
        return QString::fromUtf8(utf8.c_str(), qsizetype(utf8.size()));
    }
    // Undeclared or broken 8-bit text: read it as Windows stations write it.
    return fromAnsi(QByteArray(raw.c_str(), qsizetype(raw.size())));
}

OFString DataSetText::encode(const QString& value) const {
    const QByteArray utf8 = value.toUtf8();
    if (isAscii(utf8.cbegin(), utf8.cend())) {
        return OFString(utf8.constData(), size_t(utf8.size()));
    }
    // Only the first declared value is the target, so "ISO_IR 100\ISO 2022 IR 87" encodes into
    // "ISO_IR 100" from the UTF-8 source.
    DcmSpecificCharacterSet toDataSet;
    OFString first = characterSet_;
    if (const size_t cut = first.find('\\'); cut != OFString_npos) {
        first = first.substr(0, cut);
    }
    OFString encoded;
    if (!first.empty() && toDataSet.selectCharacterSet("ISO_IR 192", first).good() &&
        toDataSet.convertString(OFString(utf8.constData(), size_t(utf8.size())), encoded).good()) {
        return encoded;
    }
    // toLatin1 turns characters beyond Latin-1 into '?', and the replace also masks Latin-1's
    // upper half, so "Müller" becomes "M?ller".
    QByteArray ascii = value.toLatin1();
    std::replace_if(
        ascii.begin(), ascii.end(), [](char c) { return (c & 0x80) != 0; }, '?');
    return OFString(ascii.constData(), size_t(ascii.size()));
}

bool isDicomDate(const QString& text) {
    return text.size() == 8 &&
           std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
           QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

std::optional<QString> normalisedBirthDate(const QString& text) {
    QString digits = text.trimmed();
    // "1990.05.17" becomes "19900517"; any other form is checked as it stands.
    if (digits.size() == 10 && digits.at(4) == u'.' && digits.at(7) == u'.') {
        digits.remove(u'.');
    }
    if (!isDicomDate(digits)) {
        return std::nullopt;
    }
    return digits;
}

}  // namespace quillbox
