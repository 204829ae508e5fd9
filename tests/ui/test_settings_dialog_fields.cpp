// The settings that once lived only in the file, now on the dialog: each shows what the file
// holds, an edit is written and in force at once, an untouched one is not written, and a key
// the site locks is greyed and never written. The real window and session; only the person
// is scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// One row per setting: the file section and key, the dialog control's object name, and three texts
// the tests trace in order. stored is written to the file first, shown is compared with what the
// control displays, and edited is applied to the control and then expected back in the file.
struct FieldCase {
    const char* section;
    const char* key;
    const char* control;
    const char* stored;     // as a person might have written it by hand
    const char* shown;      // the control's text (a spin box: its number)
    const char* edited;     // what the person picks or types; a combo box: the item's value
    bool personal = false;  // each station's own: a site file neither sets nor locks it
};

// The stored and shown texts can differ: the stored "sftp" must come up as the item "SFTP (over
// SSH)", and "AES256" as a longer caption. The edited combo values ("FTP", "ZipCrypto", "Send")
// are item data found with findData. The DICOM Timeout row is the only one outside GENERAL, and
// the two personal rows are skipped by the lock test.
const FieldCase kFields[] = {
    {"GENERAL", "TransferProtocol", "cboProtocol", "sftp", "SFTP (over SSH)", "FTP"},
    {"GENERAL", "LoginName", "txtLoginName", "carol", "carol", "dave", true},
    {"GENERAL", "SSHKeyFile", "txtKeyFile", "/keys/id_ed25519", "/keys/id_ed25519", "/keys/id_rsa",
     true},
    {"GENERAL", "PackageCipher", "cboCipher", "AES256",
     "AES-256 (stronger; needs 7-Zip or a recent unzip)", "ZipCrypto"},
    {"GENERAL", "BurnedInAnnotation", "cboBurnedIn", "Clean", "Clean (black out by rule)", "Send"},
    {"GENERAL", "DeidentificationOptions", "txtProfileOptions", "RetainLongitudinalFullDates",
     "RetainLongitudinalFullDates", "RetainPatientCharacteristics,RetainDeviceIdentity"},
    {"DICOM", "Timeout", "spnDicomTimeout", "12", "12", "45"},
};

QString sectionOf(const FieldCase& field) {
    return QString::fromLatin1(field.section);
}

// Each call builds a new SettingsStore over the temp home, so it reads what the file holds when
// called, not what the open session's own objects keep.
QString stored(const test::TempHome& home, const FieldCase& field) {
    return SettingsStore(ProgramPaths(home.home()))
        .ReadSetting(sectionOf(field), QString::fromLatin1(field.key));
}

// EXPECT rather than ASSERT: a missing control is reported by its object name and returned as
// null, and every caller skips a null control, so the other rows still run.
QWidget* controlOf(QWidget* dialog, const FieldCase& field) {
    auto* control = dialog->findChild<QWidget*>(QString::fromLatin1(field.control));
    EXPECT_NE(control, nullptr) << field.control;
    return control;
}

// A spin box is compared as its decimal number, so a value of 12 gives "12". Any other widget kind
// gives a marker that no row's shown text equals, so a wrong control type fails the comparison
// instead of passing silently.
QString shownBy(QWidget* control) {
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        return line->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return combo->currentText();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        return QString::number(spin->value());
    }
    return QStringLiteral("(not a field)");
}

// A combo box is set by item data, not by caption. If findData finds no item, ASSERT_GE returns
// from this helper only; the test goes on with a fatal failure recorded. A spin box takes toInt of
// the text, so "45" becomes 45. Any other widget type is left as it is.
void edit(QWidget* control, const QString& value) {
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        combo->setCurrentIndex(index);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    }
}

// Opens the dialog through the same QAction the menu uses. The modal handler must be registered
// before this call, because the dialog runs inside trigger().
void openSettings(frmTest& window) {
    window.findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
}

// The file is seeded with every row's stored text. The dialog then records each control's text
// before editing it and presses OK. Afterwards each row is checked three ways: what was shown,
// what the file now holds, and what the live session holds.
TEST(SettingsDialogFields, EachShowsTheFilesValueAndAnEditIsWrittenAndInForce) {
    test::TempHome home;
    // The section is passed explicitly because Timeout belongs under DICOM, not GENERAL.
    for (const FieldCase& field : kFields) {
        test::writeSetting(home, QString::fromLatin1(field.key), QString::fromLatin1(field.stored),
                           sectionOf(field));
    }
    // The window is opened only after the file is written, so the session starts from the seeded
    // values.
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    QStringList shown;
    // The handler runs while the modal dialog is open. Its results go into shown by reference and
    // are checked only after openSettings returns.
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        for (const FieldCase& field : kFields) {
            QWidget* control = controlOf(dialog, field);
            // An empty entry is still appended for a missing control, so shown keeps the same
            // index for each row as kFields.
            shown << (control == nullptr ? QString() : shownBy(control));
            if (control != nullptr) {
                // No site file exists in this test, so every field, personal or not, must be
                // editable.
                EXPECT_TRUE(control->isEnabled()) << field.control;
                edit(control, QString::fromLatin1(field.edited));
            }
        }
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    openSettings(*window);
    // Zero pending means the frmAppSettings answer registered above was used during trigger().
    // Without this, the checks below would run against a dialog that never opened.
    ASSERT_EQ(person.pending(), 0u);

    // QStringList::value returns an empty string past the end. A short shown list therefore fails
    // the comparison instead of reading out of range.
    for (qsizetype i = 0; i < std::ssize(kFields); ++i) {
        const FieldCase& field = kFields[i];
        SCOPED_TRACE(field.key);
        EXPECT_EQ(shown.value(i), QString::fromLatin1(field.shown));
        EXPECT_EQ(stored(home, field), QString::fromLatin1(field.edited));
    }
    // The session is read right after the dialog closes, without reopening the window, so an edit
    // must be in force at once. Combo edits arrive as their item value ("FTP", "ZipCrypto"), and
    // the timeout as the integer 45.
    clsMain& session = *window->session();
    EXPECT_EQ(session.values().TransferProtocol, QStringLiteral("FTP"));
    EXPECT_EQ(session.values().LoginName, QStringLiteral("dave"));
    EXPECT_EQ(session.values().SSHKeyFile, QStringLiteral("/keys/id_rsa"));
    EXPECT_EQ(session.values().PackageCipher, QStringLiteral("ZipCrypto"));
    EXPECT_EQ(session.settings().BurnedInAnnotation, QStringLiteral("Send"));
    EXPECT_EQ(session.settings().DeidentificationOptions,
              QStringLiteral("RetainPatientCharacteristics,RetainDeviceIdentity"));
    EXPECT_EQ(session.settings().DicomTimeout, 45);
}

// A file without the keys shows the program's defaults, and OK leaves the keys out: a value
// the person did not choose must not be pinned in the file.
TEST(SettingsDialogFields, UntouchedDefaultsAreShownAndNotWritten) {
    // Nothing is written to the file, so the keys are absent and the dialog can only show the
    // program's own defaults.
    test::TempHome home;
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    QStringList shown;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        // The names are read in the same order as the expected texts below: protocol, cipher,
        // burned-in annotation, timeout.
        for (const char* name : {"cboProtocol", "cboCipher", "cboBurnedIn", "spnDicomTimeout"}) {
            shown << shownBy(dialog->findChild<QWidget*>(QString::fromLatin1(name)));
        }
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    openSettings(*window);
    ASSERT_EQ(person.pending(), 0u);
    EXPECT_EQ(shown, test::texts({"FTP", "ZipCrypto (opens everywhere)",
                                  "Refuse (ask before sending)", "30"}));
    // Only GENERAL rows are checked for absence; the DICOM Timeout row is not part of this check.
    for (const FieldCase& field : kFields) {
        if (sectionOf(field) == QLatin1String("GENERAL")) {
            EXPECT_EQ(stored(home, field), QString()) << field.key;
        }
    }
}

TEST(SettingsDialogFields, KeysTheSiteLocksAreGreyedAndNeverWritten) {
    test::TempHome home;
    // The site file is built in three CRLF-ended sections. Each non-personal row adds key=stored
    // to GENERAL or DICOM and an empty key= entry under LOCKED.
    QByteArray general = "[GENERAL]\r\n";
    QByteArray dicom = "[DICOM]\r\n";
    QByteArray locked = "[LOCKED]\r\n";
    for (const FieldCase& field : kFields) {
        // Personal rows stay out of the site file entirely, neither set nor locked, and are
        // skipped again in the handler and in the final check.
        if (field.personal) {
            continue;
        }
        (sectionOf(field) == QLatin1String("DICOM") ? dicom : general) +=
            QByteArray(field.key) + '=' + field.stored + "\r\n";
        locked += QByteArray(field.key) + "=\r\n";
    }
    // Only the site file is written. The station's own file has none of these keys, so any value
    // the dialog shows can come only from the site.
    test::writeFile(home.siteFile(), general + dicom + locked);
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        for (const FieldCase& field : kFields) {
            QWidget* control = controlOf(dialog, field);
            if (control == nullptr || field.personal) {
                continue;
            }
            EXPECT_FALSE(control->isEnabled()) << field.control;
            // The tooltip must contain the site file's full path, which tells the person where the
            // value is decided.
            EXPECT_TRUE(control->toolTip().contains(home.siteFile())) << field.control;
            // A greyed control still shows the site's value as it would be shown when editable,
            // for example "12" for the timeout.
            EXPECT_EQ(shownBy(control), QString::fromLatin1(field.shown)) << field.control;
            // What a script can still do to a greyed control must not get through.
            edit(control, QString::fromLatin1(field.edited));
        }
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    openSettings(*window);
    ASSERT_EQ(person.pending(), 0u);
    // After OK, none of the locked keys may appear in the station's file, even though edit changed
    // each control's contents.
    for (const FieldCase& field : kFields) {
        if (!field.personal) {
            EXPECT_EQ(stored(home, field), QString()) << field.key;
        }
    }
    // The session keeps the site's values, AES256 and 12, and not the scripted ZipCrypto and 45.
    EXPECT_EQ(window->session()->values().PackageCipher, QStringLiteral("AES256"));
    EXPECT_EQ(window->session()->settings().DicomTimeout, 12);
}

}  // namespace
}  // namespace quillbox
