#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "core/modRes.h"
#include "install/clsUpdInstall.h"
#include "support/FullDisk.h"
#include "support/NoFileOverride.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

// The result page of a pack whose copy or delete failed, on the program as start-up wires it, with
// the CD a folder outside the machine root.
class FailureCauseTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
        QFile alt(cd.path() + "/Update/alt.vrk");
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
        alt.close();
        qputenv("TALVO_CDROM", QFile::encodeName(cd.path()));
        ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    }
    void TearDown() override {
        AppFixture::TearDown();
        qunsetenv("TALVO_CDROM");
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    QTemporaryDir cd;
};

} // namespace

// A copy (error 300) or a delete (error 600) that the system refused names the system's cause under
// the error's text on the result page, in German and in English, as the import's failure page does:
// the CD (by its letter and through a link on C:), a full disk and a folder the user may not write. A
// delete that strict refused because the files differ (620) met no cause of the system and shows none.
TEST_F(FailureCauseTest, ACopyOrDeleteRefusedByTheSystemNamesItsCauseOnTheResultPage) {
    root.writeFile("C:\\Gesperrt\\alt.vrk", "alt");
    root.writeFile("C:\\Ziel\\alt.vrk", "anders");
    struct Case {
        const char* what;
        QString aktion;
        QString destination;
        QString dateiname;
        bool strict;
        // What the disk is like while the pack installs.
        std::function<std::shared_ptr<void>()> during;
        QString code;
        int cause; // 0: no cause line
    };
    const auto nothing = [] { return std::shared_ptr<void>(); };
    const auto fullDisk = [] { return std::make_shared<FullDisk>(0, "/drive_c/Ziel/"); };
    const auto permissionsHold = [] {
        auto override = std::make_shared<NoFileOverride>();
        EXPECT_TRUE(override->active());
        return override;
    };
    const Case cases[] = {
        {"a copy onto the CD", "copy", "D:\\Update", "handbuch.txt", false, nothing, "300:", EROFS},
        {"a copy over a file of the CD through a link", "copy", "C:\\cdlink\\Update", "alt.vrk", false,
         nothing, "300:", EROFS},
        {"a copy onto a full disk", "copy", "C:\\Ziel", "handbuch.txt", false, fullDisk, "300:", ENOSPC},
        {"a copy into a folder the user may not write", "copy", "C:\\Gesperrt", "handbuch.txt", false,
         permissionsHold, "300:", EACCES},
        {"a delete on the CD", "del", "D:\\Update", "alt.vrk", false, nothing, "600:", EROFS},
        {"a delete through a link onto the CD", "del", "C:\\cdlink\\Update", "alt.vrk", false, nothing,
         "600:", EROFS},
        {"a delete in a folder the user may not write", "del", "C:\\Gesperrt", "alt.vrk", false,
         permissionsHold, "600:", EACCES},
        {"a delete of a file that differs, with strict", "del", "C:\\Ziel", "alt.vrk", true, nothing,
         "620:", 0},
    };
    ASSERT_TRUE(QFile::setPermissions(root.native("C:\\Gesperrt"), QFile::ReadOwner | QFile::ExeOwner |
                                                                       QFile::ReadGroup | QFile::ExeGroup));
    int n = 0;
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString vrk = QStringLiteral("C:\\u\\ursache%1.vrk").arg(++n);
            const QList<QPair<QString, QString>> parameters =
                c.aktion == "copy" ? QList<QPair<QString, QString>>{{"destination", c.destination},
                                                                    {"overwrite", "True"},
                                                                    {"createfolder", "True"},
                                                                    {"createfile", "True"}}
                                   : QList<QPair<QString, QString>>{{"destination", c.destination},
                                                                    {"strict", c.strict ? "True" : "False"}};
            PackBuilder()
                .info(QStringLiteral("Ursache %1").arg(n))
                .item({1, "Datei", c.dateiname, QByteArray("neu"), 9, "", {"uni0"}, {{c.aktion, parameters}}})
                .writeVrk(vrk);
            ASSERT_TRUE(modMain::Main({vrk}));
            pump();
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            {
                const std::shared_ptr<void> disk = c.during();
                emit install->picNext->clicked();
            }
            EXPECT_EQ(install->currentFrame(), 4);
            EXPECT_EQ(install->lblErrNr->text(), c.code);
            const QString text = clsUpdInstall::executeErrDescription(c.code.chopped(1).toShort(), language);
            if (c.cause) {
                EXPECT_EQ(install->lblErrTxt->text(), text + "\r\n\r\n" + modRes::causeLine(c.cause));
                EXPECT_TRUE(install->lblErrTxt->text().contains(language == 1 ? "\r\n\r\nUrsache: "
                                                                              : "\r\n\r\nCause: "));
            } else {
                EXPECT_EQ(install->lblErrTxt->text(), text);
            }
            end();
        }
    }
    EXPECT_EQ(QDir(cd.path() + "/Update").entryList(QDir::Files), QStringList{"alt.vrk"});
    EXPECT_EQ(QDir(root.native("C:\\Gesperrt")).entryList(QDir::Files), QStringList{"alt.vrk"});
    QFile::setPermissions(root.native("C:\\Gesperrt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
