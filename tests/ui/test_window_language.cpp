// The window speaks the language of the locale it was started under: ctest starts this program
// under LANG=de_DE.UTF-8, under LANG=C and under LANGUAGE=de with an English LANG
// (QUILLBOX_TEST_LANGUAGE says which language it expects), and its main installs the
// translations as the program's main does. What other
// programs read, the error log, stays English either way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "kit/TempHome.h"
#include "support/Translations.h"
#include "ui/frmAddressBook.h"
#include "ui/frmAppSettings.h"
#include "ui/frmLogin.h"
#include "ui/frmMessage.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// What the person sees in one language.
struct WindowTexts {
    const char* fileMenu;
    const char* settingsMenu;
    const char* sendButton;
    const char* uploadsTab;
    const char* downloadsTab;
    const char* settingsTitle;
    const char* settingsCancel;
    const char* portBox;  // the box of a port field that holds no number
};

const WindowTexts kGerman{"&Datei",
                          "&Einstellungen",
                          "Datei(en) &hochladen",
                          "HOCHLADEN",
                          "HERUNTERLADEN",
                          "Einstellungen",
                          "&Abbrechen",
                          "Typen unverträglich: der Port „21x“ ist keine Zahl"};
const WindowTexts kEnglish{"&File",           "Se&ttings",
                           "&Upload file(s)", "UPLOADS",
                           "DOWNLOADS",       "Application settings",
                           "&Cancel",         "Type mismatch: the port \"21x\" is not a number"};

const WindowTexts* expectedTexts() {
    const QByteArray language = qgetenv("QUILLBOX_TEST_LANGUAGE");
    if (language == "de") {
        return &kGerman;
    }
    if (language == "en") {
        return &kEnglish;
    }
    return nullptr;
}

class WindowLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        texts = expectedTexts();
        if (texts == nullptr) {
            GTEST_SKIP() << "started outside ctest: QUILLBOX_TEST_LANGUAGE names no language";
        }
        test::writeSetting(home, QStringLiteral("User ID"), QStringLiteral("eve@north.example"));
        test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("127.0.0.1"));
    }

    static QString text(const char* utf8) { return QString::fromUtf8(utf8); }

    const WindowTexts* texts = nullptr;
    test::TempHome home;
    ModalAnswerer person;
};

TEST_F(WindowLanguageTest, MenusButtonsTabsAndTheSettingsDialog) {
    const auto window = test::openMainWindow();
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("mnuFile"))->title(), text(texts->fileMenu));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->text(),
              text(texts->settingsMenu));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("cmdSend"))->text(),
              text(texts->sendButton));
    const auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("sstabmain"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), text(texts->uploadsTab));
    EXPECT_EQ(tabs->tabText(1), text(texts->downloadsTab));

    QString dialogTitle;
    QString cancelText;
    person.onDialog = [&](QWidget* dialog) {
        dialogTitle = dialog->windowTitle();
        if (const auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cmdCanlel"))) {
            cancelText = cancel->text();
        }
    };
    person.expect(QStringLiteral("frmAppSettings"),
                  ModalAnswerer::press(QStringLiteral("cmdCanlel")));
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
    EXPECT_EQ(person.pending(), 0u);
    EXPECT_EQ(dialogTitle, text(texts->settingsTitle));
    EXPECT_EQ(cancelText, text(texts->settingsCancel));
}

// The access key after each '&' of a caption ("" when none). "&&" is a plain ampersand.
QString accessKeyOf(const QString& caption) {
    for (qsizetype at = caption.indexOf(u'&'); at >= 0 && at + 1 < caption.size();
         at = caption.indexOf(u'&', at + 2)) {
        if (caption.at(at + 1) != u'&') {
            return caption.mid(at + 1, 1).toLower();
        }
    }
    return {};
}

// Alt and a letter does one thing in a dialog: no two tabs, labels or buttons share a key, in
// the language of the locale.
TEST_F(WindowLanguageTest, NoTwoCaptionsOfADialogShareAnAccessKey) {
    const auto window = test::openMainWindow();
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"settings", [] { return std::make_unique<frmAppSettings>(false, nullptr); }},
        {"address book", [] { return std::make_unique<frmAddressBook>(QStringList{}); }},
        {"login", [] { return std::make_unique<frmLogin>(QString(), QString()); }},
        {"download info", [] { return std::make_unique<frmMessage>(QStringLiteral("m")); }},
    };
    for (const auto& [name, open] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = open();
        QStringList captions;
        for (const QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                captions << tabs->tabText(i);
            }
        }
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            captions << button->text();
        }
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            captions << label->text();
        }
        QMap<QString, QString> takenBy;
        for (const QString& caption : captions) {
            const QString key = accessKeyOf(caption);
            if (key.isEmpty()) {
                continue;
            }
            EXPECT_FALSE(takenBy.contains(key))
                << key.toStdString() << ": " << caption.toStdString() << " and "
                << takenBy.value(key).toStdString();
            takenBy.insert(key, caption);
        }
        EXPECT_FALSE(takenBy.isEmpty());
    }
}

// The boundary writes the failure's log line and shows its box: the box in the person's
// language, the log line in English whatever the language.
TEST_F(WindowLanguageTest, AFailureBoxIsTranslatedItsLogLineIsNot) {
    const auto window = test::openMainWindow();
    window->findChild<QLineEdit*>(QStringLiteral("txtPort"))->setText(QStringLiteral("21x"));
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    window->findChild<QPushButton*>(QStringLiteral("cmdSend"))->click();

    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(person.seen[0].text, text(texts->portBox));
    const QString errorLog =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    EXPECT_TRUE(errorLog.contains(
        QStringLiteral("\t13\tType mismatch: the port \"21x\" is not a number\tcmdSend_Click")))
        << errorLog.toStdString();
}

}  // namespace
}  // namespace quillbox

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As the window program's main: the system locale picks the translation.
    quillbox::installTranslations(app);
    return RUN_ALL_TESTS();
}
