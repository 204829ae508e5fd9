// What the anonymizer's tests share: a loaded copy to look at, and the fixture that runs the
// session's anonymizer in a temporary program folder.
#pragma once

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <set>
#include "core/OperationBoundary.h"
#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/StandInViewerFixture.h"
#include "platform/DicomFileCheck.h"
#include "upload/AnonymizeQueue.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox::anonymizer_test {

// A written DICOM file, fully loaded, for looking at.
class DicomFile {
  public:
    // A failed load leaves loaded() false; the tests check it with ASSERT_TRUE before reading any
    // value.
    explicit DicomFile(const QString& path) {
        loaded_ = file_.loadFile(OFFilename(QFile::encodeName(path).constData())).good();
        if (loaded_) {
            // Reads large values such as pixel data in now, so that pixelBytes and later reads do
            // not go back to the file.
            file_.loadAllDataIntoMemory();
        }
    }
    bool loaded() const { return loaded_; }
    DcmDataset& data() { return *file_.getDataset(); }
    DcmMetaInfo& meta() { return *file_.getMetaInfo(); }

    bool has(const DcmTagKey& tag) { return data().tagExists(tag); }
    // The raw value without padding; "<absent>" when the attribute is missing.
    std::string text(const DcmTagKey& tag) { return textIn(data(), tag); }
    // Unlike text, a missing meta attribute yields an empty string rather than "<absent>", and
    // only the first value of a multi-valued attribute is read.
    std::string metaText(const DcmTagKey& tag) {
        OFString value;
        meta().findAndGetOFString(tag, value);
        return value.c_str();
    }
    // Missing pixel data, or pixel data not readable as 8-bit bytes, gives an empty array;
    // otherwise count bytes are copied, so the pixels of two files compare with ==.
    QByteArray pixelBytes() {
        const Uint8* bytes = nullptr;
        unsigned long count = 0;
        if (data().findAndGetUint8Array(DCM_PixelData, bytes, &count).bad() || bytes == nullptr) {
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count));
    }
    // This is the syntax the file was read in, not one it might be written in later.
    E_TransferSyntax transferSyntax() { return data().getOriginalXfer(); }

    // Every tag at every depth, as "(gggg,eeee)" paths through the sequences.
    std::set<std::string> tagPaths() {
        // For a one-item sequence (0040,0260) holding (0008,0100), the set holds "(0040,0260)" and
        // "(0040,0260)[0](0008,0100)".
        std::set<std::string> paths;
        collect(data(), "", paths);
        return paths;
    }

    // All values come back joined by backslashes, so multi-valued attributes compare as one
    // string; a present but empty attribute gives "", which differs from "<absent>".
    static std::string textIn(DcmItem& item, const DcmTagKey& tag) {
        OFString value;
        if (!item.tagExists(tag)) {
            return "<absent>";
        }
        item.findAndGetOFStringArray(tag, value);
        return value.c_str();
    }

  private:
    // Recursion is depth-first and adds the item index in brackets, so the same tag in different
    // items or at different depths gets its own path.
    static void collect(DcmItem& item, const std::string& prefix, std::set<std::string>& out) {
        for (unsigned long i = 0; i < item.card(); ++i) {
            DcmElement* element = item.getElement(i);
            const std::string path = prefix + element->getTag().toString().c_str();
            out.insert(path);
            if (element->ident() == EVR_SQ) {
                auto* sequence = static_cast<DcmSequenceOfItems*>(element);
                for (unsigned long k = 0; k < sequence->card(); ++k) {
                    collect(*sequence->getItem(k), path + "[" + std::to_string(k) + "]", out);
                }
            }
        }
    }

    DcmFileFormat file_;
    bool loaded_ = false;
};

// Each group in the path is checked, not only the last, so an ordinary tag inside a private
// sequence counts as private: "(0009,1010)[0](0008,0100)" has group 0x0009, which is odd.
inline bool isPrivatePath(const std::string& path) {
    // Any component "(gggg," with an odd group.
    static const QRegularExpression group(QStringLiteral("\\(([0-9a-fA-F]{4}),"));
    auto matches = group.globalMatch(QString::fromStdString(path));
    while (matches.hasNext()) {
        if (matches.next().captured(1).toUInt(nullptr, 16) % 2 == 1) {
            return true;
        }
    }
    return false;
}

// Checks digits joined by single dots, at most 64 characters, and no component with a leading zero
// except "0" itself; "1.2.03" fails, "1.0.3" passes.
inline void expectValidUid(const std::string& uid, const char* what) {
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    const QString text = QString::fromStdString(uid);
    EXPECT_TRUE(form.match(text).hasMatch()) << what << ": " << uid;
    EXPECT_LE(text.size(), 64) << what << ": " << uid;
    for (const QString& component : text.split(u'.')) {
        EXPECT_FALSE(component.size() > 1 && component.startsWith(u'0'))
            << what << ": leading zero in " << uid;
    }
}

// The dictionary name of the tag, used in failure messages.
inline std::string tagName(const DcmTagKey& tag) {
    return DcmTag(tag).getTagName();
}

class Anonymizer : public ::testing::Test {
  protected:
    void SetUp() override { kit.values.UserName = QStringLiteral("sender@example.org"); }

    // Input files are written into the kit's scratch folder under the given name.
    QString scratch(const QString& name) const { return QDir(kit.home.scratch()).filePath(name); }
    QString source(const QString& name, const test::CtImageOptions& options = {}) {
        return test::writeCtImage(scratch(name), options).path;
    }
    // Each call builds a new context from the kit, so settings changed between calls take effect;
    // the tests read an empty result as a refusal.
    QString anonymize(const QString& input) {
        SessionContext context = kit.context();
        return AnonymizeImage(context, input);
    }
    // Empty pieces are dropped, so back() is the latest line of the log.
    QStringList errorLines() const {
        return kit.errorLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Hidden files are listed too, so any leftover file in the temp folder shows up.
    QStringList tempFiles() const {
        return QDir(kit.paths.temp()).entryList(QDir::Files | QDir::Hidden);
    }

    test::SessionKit kit;
};

// An 8 by 8 image keeps the written files small.
inline test::CtImageOptions smallImage() {
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    return options;
}

}  // namespace quillbox::anonymizer_test
