// Query and retrieve against real archives: Orthanc and DCMTK's dcmqrscp, each in a network
// of the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <set>

#include "core/SessionError.h"
#include "kit/DicomFactory.h"
#include "kit/DicomReceivers.h"
#include "kit/Files.h"
#include "kit/PacsPeers.h"
#include "kit/PrivateNetwork.h"
#include "kit/StandInViewerFixture.h"
#include "platform/DicomFileCheck.h"
#include "viewer/PacsQuery.h"
#include "viewer/PacsRetrieve.h"

namespace quillbox {
namespace {

using test::DcmqrscpFixture;
using test::OrthancFixture;

// The station's own AE title: the calling title, and the move destination when the archive knows
// the station.
const QString kStationAe = QStringLiteral("QUILLBOX");

// name uses ^ between family and given name, and date is YYYYMMDD as DICOM writes dates.
struct StudyPlan {
    QString name;
    QString patientId;
    QString accession;
    QString date;
    int images;
};

// Three patients' studies, small images: enough to tell every kind of search apart.
const StudyPlan kStudies[] = {
    {QStringLiteral("DOE^JANE"), QStringLiteral("PID-1"), QStringLiteral("ACC-1"),
     QStringLiteral("20240115"), 3},
    {QStringLiteral("DOE^JOHN"), QStringLiteral("PID-2"), QStringLiteral("ACC-2"),
     QStringLiteral("20240301"), 2},
    {QStringLiteral("ROE^RICHARD"), QStringLiteral("PID-3"), QStringLiteral("ACC-3"),
     QStringLiteral("20230610"), 1},
};

// uid is the study UID that all its images share; sopUids holds each image's SOP UID for the count
// and naming checks.
struct WrittenStudy {
    QString uid;
    QStringList files;
    std::set<QString> sopUids;
};

// Writes the images under one new study UID, named patientId-index.dcm, so several studies can
// share a folder without clashing.
WrittenStudy writeStudy(const QString& folder, const StudyPlan& plan, int images) {
    WrittenStudy study;
    QDir().mkpath(folder);
    study.uid = test::newTestUid();
    for (int i = 0; i < images; ++i) {
        test::CtImageOptions options;
        options.patientName = plan.name;
        options.patientId = plan.patientId;
        options.accessionNumber = plan.accession;
        options.studyDate = plan.date;
        options.studyInstanceUid = study.uid;
        options.rows = 64;
        options.columns = 64;
        options.pixelSeed = static_cast<quint32>(i + 1);
        const test::WrittenImage image = test::writeCtImage(
            folder + QStringLiteral("/%1-%2.dcm").arg(plan.patientId).arg(i), options);
        study.files << image.path;
        study.sopUids.insert(image.sopInstanceUid);
    }
    return study;
}

enum class Peer { Orthanc, Dcmqrscp };

std::string peerName(Peer peer) {
    return peer == Peer::Orthanc ? "Orthanc" : "dcmqrscp";
}

// A private network, the studies written, and one archive holding them. The archive knows
// the station as a move destination unless told otherwise.
class PacsTest : public ::testing::Test {
  protected:
    // A non-empty why is the reason the private network could not be entered, and it stops the
    // test.
    void SetUp() override {
        const QString why = test::enterPrivateNetwork();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // The port the station receives on, taken once per test and shared by every archive
        // started in it.
        stationPort_ = test::freeLoopbackPort();
    }

    // `extraImages`: a study of that many images besides the three, for long retrievals.
    void startPeer(Peer peer, bool knowsStation = true, int extraImages = 0) {
        // Each start has a folder of its own, for the tests that start several archives.
        const QString base = dir_.filePath(QString::number(++starts_));
        QStringList files;
        // studies_ grows in kStudies order, so studies_[i] matches kStudies[i] for the first three
        // entries.
        for (const StudyPlan& plan : kStudies) {
            studies_.push_back(writeStudy(base + QStringLiteral("/in"), plan, plan.images));
            files << studies_.back().files;
        }
        if (extraImages > 0) {
            const StudyPlan big{QStringLiteral("BIG^STUDY"), QStringLiteral("PID-9"),
                                QStringLiteral("ACC-9"), QStringLiteral("20240505"), extraImages};
            studies_.push_back(writeStudy(base + QStringLiteral("/in"), big, extraImages));
            files << studies_.back().files;
        }
        const QString title = QStringLiteral("TESTPACS");
        if (peer == Peer::Orthanc) {
            // An unknown station is given to Orthanc as the AE title OTHER; Orthanc receives the
            // files by upload after it starts.
            orthanc_ = std::make_unique<OrthancFixture>(
                base + QStringLiteral("/orthanc"), title,
                OrthancFixture::Station{knowsStation ? kStationAe : QStringLiteral("OTHER"),
                                        stationPort_});
            ASSERT_TRUE(orthanc_->isReady());
            for (const QString& file : files) {
                ASSERT_TRUE(orthanc_->upload(file)) << file.toStdString();
            }
            node_.pacs.port = orthanc_->dicomPort();
        } else {
            // dcmqrscp gets an empty title for an unknown station and receives the files when it
            // is built.
            qr_ = std::make_unique<DcmqrscpFixture>(
                base + QStringLiteral("/qr"), title,
                DcmqrscpFixture::Station{knowsStation ? kStationAe : QString(), stationPort_},
                files);
            ASSERT_TRUE(qr_->isReady());
            node_.pacs.port = qr_->port();
        }
        // node_ is filled in after either archive starts; 20 seconds of timeout leaves room for
        // the longer retrievals.
        node_.pacs.host = QStringLiteral("127.0.0.1");
        node_.pacs.calledAeTitle = title;
        node_.pacs.callingAeTitle = kStationAe;
        node_.pacs.timeoutSeconds = 20;
        node_.ownPort = stationPort_;
    }

    QString out() const { return dir_.filePath(QStringLiteral("out")); }

    // QTemporaryDir removes everything below it when the fixture ends.
    QTemporaryDir dir_;
    quint16 stationPort_ = 0;
    int starts_ = 0;
    PacsNode node_;
    std::vector<WrittenStudy> studies_;
    // make_unique replaces, and so destroys, any earlier fixture of the same kind.
    std::unique_ptr<OrthancFixture> orthanc_;
    std::unique_ptr<DcmqrscpFixture> qr_;
};

class PacsPeerTest : public PacsTest, public ::testing::WithParamInterface<Peer> {};

// Every kind of search, and the studies (indexes into kStudies) it must find.
TEST_P(PacsPeerTest, SearchesFindExactlyTheMatchingStudies) {
    ASSERT_NO_FATAL_FAILURE(startPeer(GetParam()));
    struct Case {
        const char* what;
        StudyQuery query;
        std::set<int> found;
    };
    // Going by these cases, the query fields are name, patient ID, accession number, date from and
    // date to, and an empty field sets no condition. For example, the closed range 20240101 to
    // 20241231 takes 20240115 and 20240301, which are studies 0 and 1.
    const Case cases[] = {
        {"everything", {}, {0, 1, 2}},
        {"name with a wildcard", {QStringLiteral("DOE*")}, {0, 1}},
        {"whole name", {QStringLiteral("DOE^JANE")}, {0}},
        {"name with ?", {QStringLiteral("ROE^RICHAR?")}, {2}},
        {"patient ID", {{}, QStringLiteral("PID-2")}, {1}},
        {"accession number", {{}, {}, QStringLiteral("ACC-3")}, {2}},
        {"closed date range",
         {{}, {}, {}, QStringLiteral("20240101"), QStringLiteral("20241231")},
         {0, 1}},
        {"range open at its start", {{}, {}, {}, {}, QStringLiteral("20231231")}, {2}},
        {"one day", {{}, {}, {}, QStringLiteral("20240301"), QStringLiteral("20240301")}, {1}},
        {"name and date that do not meet",
         {QStringLiteral("ROE*"), {}, {}, QStringLiteral("20240101"), {}},
         {}},
        {"nobody", {QStringLiteral("NOBODY*")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StudyMatch> matches;
        try {
            // A SessionFailure is recorded as a failure and the loop goes on. It compares an empty
            // result, so the case still shows what it expected.
            matches = findStudies(node_, c.query, {});
        } catch (const SessionFailure& failure) {
            ADD_FAILURE() << failure.error().description.toStdString();
        }
        std::set<QString> found;
        for (const StudyMatch& match : matches) {
            found.insert(match.studyUid);
        }
        std::set<QString> expected;
        for (int index : c.found) {
            expected.insert(studies_.at(size_t(index)).uid);
        }
        EXPECT_EQ(found, expected);
        // found is a set, so a study returned twice leaves matches larger than found.
        EXPECT_EQ(matches.size(), found.size()) << "a study was listed twice";
        for (const StudyMatch& match : matches) {
            const auto it =
                std::find_if(studies_.begin(), studies_.end(),
                             [&](const WrittenStudy& s) { return s.uid == match.studyUid; });
            // The match's position in studies_ indexes kStudies. This holds because startPeer
            // pushed the three studies in kStudies order and this test adds no extra study.
            const StudyPlan& plan = kStudies[it - studies_.begin()];
            EXPECT_EQ(match.patientName, plan.name);
            EXPECT_EQ(match.patientId, plan.patientId);
            EXPECT_EQ(match.accessionNumber, plan.accession);
            EXPECT_EQ(match.studyDate, plan.date);
        }
    }
}

TEST_P(PacsPeerTest, SeriesOfAStudyAreListedWithTheirImageCounts) {
    ASSERT_NO_FATAL_FAILURE(startPeer(GetParam()));
    // The first study is DOE^JANE, with three images.
    const std::vector<SeriesMatch> series = findSeries(node_, studies_.at(0).uid, {});
    // The factory gives every image a series of its own unless told otherwise.
    EXPECT_EQ(series.size(), size_t(kStudies[0].images));
    for (const SeriesMatch& one : series) {
        EXPECT_TRUE(isValidUid(one.seriesUid)) << one.seriesUid.toStdString();
        EXPECT_EQ(one.modality, QStringLiteral("CT"));
    }
}

// Both ways of retrieving against both archives: every image once, named by its UID, and a
// second retrieval replaces instead of doubling.
TEST_P(PacsPeerTest, RetrievalByGetAndByMoveBringsEveryImageOnceEvenWhenRepeated) {
    ASSERT_NO_FATAL_FAILURE(startPeer(GetParam()));
    // Each method retrieves the same study twice into its own folder. The second round must
    // replace the files, so the folder ends with one file per SOP UID.
    for (const RetrieveMethod method : {RetrieveMethod::Get, RetrieveMethod::Move}) {
        const QString how =
            method == RetrieveMethod::Get ? QStringLiteral("C-GET") : QStringLiteral("C-MOVE");
        SCOPED_TRACE(how.toStdString());
        node_.method = method;
        const QString folder = out() + u'/' + how;
        const WrittenStudy& study = studies_.at(0);
        for (int round = 1; round <= 2; ++round) {
            std::vector<std::pair<int, int>> progress;
            const RetrieveReport report =
                retrieveStudy(node_, study.uid, folder,
                              [&](int done, int total) { progress.emplace_back(done, total); }, {});
            EXPECT_EQ(report.method, how);
            EXPECT_TRUE(report.refused.isEmpty()) << report.refused.join(u'\n').toStdString();
            EXPECT_EQ(report.files.size(), qsizetype(study.sopUids.size()));
            ASSERT_FALSE(progress.empty());
            // The last progress call must count every image as done: 3 for the first study.
            EXPECT_EQ(progress.back().first, int(study.sopUids.size()));
        }
        std::set<QString> expected;
        for (const QString& sop : study.sopUids) {
            // The expected layout is studyUid/sopUid.dcm, relative to the folder as filesBelow
            // returns it.
            expected.insert(study.uid + u'/' + sop + QStringLiteral(".dcm"));
        }
        const QStringList present = test::filesBelow(folder);
        EXPECT_EQ(std::set<QString>(present.begin(), present.end()), expected);
        // The same owner-only mask as for the inbox, here for the study folder.
        EXPECT_EQ(QFileInfo(folder + u'/' + study.uid).permissions() & 0x0077, 0)
            << "the study folder is open to others";
    }
}

// A cancel while images arrive: the retrieval stops early, leaves with the cancel, and keeps
// only whole, checked images (no partial file).
TEST_P(PacsPeerTest, CancelStopsARetrievalAndKeepsOnlyWholeImages) {
    // The 120 extra images go into a fourth study, the last one in studies_, which gives the
    // cancel room to land in the middle of a retrieval.
    constexpr int kImages = 120;
    ASSERT_NO_FATAL_FAILURE(startPeer(GetParam(), true, kImages));
    const WrittenStudy& big = studies_.back();
    for (const RetrieveMethod method : {RetrieveMethod::Get, RetrieveMethod::Move}) {
        SCOPED_TRACE(method == RetrieveMethod::Get ? "C-GET" : "C-MOVE");
        node_.method = method;
        const QString folder = out() + (method == RetrieveMethod::Get ? QStringLiteral("/get")
                                                                      : QStringLiteral("/move"));
        int seen = 0;
        bool cancelled = false;
        try {
            retrieveStudy(
                node_, big.uid, folder, [&](int done, int) { seen = done; },
                [&] {
                    // The cancel hook throws only after progress has reported an image;
                    // retrieveStudy must let the exception through to the caller.
                    if (seen > 0) {
                        throw OperationCancelled();
                    }
                });
        } catch (const OperationCancelled&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled);
        const QStringList left = test::filesBelow(folder);
        // Fewer than 120 files shows the retrieval stopped early, and every file left must be a
        // readable .dcm.
        EXPECT_LT(left.size(), kImages);
        for (const QString& name : left) {
            EXPECT_TRUE(name.endsWith(QStringLiteral(".dcm"))) << name.toStdString();
            EXPECT_TRUE(checkDicomFile(folder + u'/' + name).readable()) << name.toStdString();
        }
    }
}

// Runs each PacsPeerTest against both archives; peerName makes the test names end in /Orthanc and
// /dcmqrscp.
INSTANTIATE_TEST_SUITE_P(Archives, PacsPeerTest, ::testing::Values(Peer::Orthanc, Peer::Dcmqrscp),
                         [](const auto& info) { return peerName(info.param); });

// Faults of the far side, each with the words a person needs to mend it.
TEST_F(PacsTest, ArchivesThatRefuseSayWhy) {
    // Each case starts one archive that knows the station or not and may change node_.
    // retrieveStudy must then throw a SessionFailure that holds both the reason and the PACS's
    // description.
    struct Case {
        const char* what;
        Peer peer;
        bool knowsStation;
        std::function<void(PacsNode&)> change;
        RetrieveMethod method;
        QString expected;
    };
    const Case cases[] = {
        {"called AE title unknown to Orthanc", Peer::Orthanc, true,
         [](PacsNode& node) { node.pacs.calledAeTitle = QStringLiteral("WRONG"); },
         RetrieveMethod::Auto, QStringLiteral("refused the association")},
        {"calling AE title unknown to Orthanc",
         Peer::Orthanc,
         false,
         {},
         RetrieveMethod::Auto,
         QStringLiteral("refused the association")},
        {"move destination unknown to dcmqrscp",
         Peer::Dcmqrscp,
         false,
         {},
         RetrieveMethod::Move,
         QStringLiteral("does not know the move destination QUILLBOX")},
        {"nobody listens", Peer::Dcmqrscp, true,
         [](PacsNode& node) { node.pacs.port = test::freeLoopbackPort(); }, RetrieveMethod::Auto,
         QStringLiteral("failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared and reset before startPeer, so studies_ again begins with kStudies[0] and only
        // one archive runs at a time.
        studies_.clear();
        orthanc_.reset();
        qr_.reset();
        ASSERT_NO_FATAL_FAILURE(startPeer(c.peer, c.knowsStation));
        if (c.change) {
            c.change(node_);
        }
        node_.method = c.method;
        const QString folder = out() + u'/' + QString::fromLatin1(c.what);
        try {
            retrieveStudy(node_, studies_.at(0).uid, folder, {}, {});
            ADD_FAILURE() << "the retrieval did not fail";
        } catch (const SessionFailure& failure) {
            EXPECT_TRUE(failure.error().description.contains(c.expected))
                << failure.error().description.toStdString();
            // node_.pacs.text() is how the PACS should appear in the error, so the person reading
            // it knows which archive failed.
            EXPECT_TRUE(failure.error().description.contains(node_.pacs.text()))
                << "the PACS is not named: " << failure.error().description.toStdString();
        }
        // A refused retrieval must leave no file in its folder.
        EXPECT_TRUE(test::filesBelow(folder).isEmpty());
    }
}

}  // namespace
}  // namespace quillbox
