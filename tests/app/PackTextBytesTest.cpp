#include "AppFixture.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QFileDevice>
#include <QTreeWidget>

#include <cerrno>

namespace {

// A text of a pack's database as bytes that need not be UTF-8 (an SQL expression).
QString bytesOf(const QByteArray& bytes) {
    return "CAST(X'" + QString::fromLatin1(bytes.toHex()) + "' AS TEXT)";
}

// Packs made on Windows hold their texts in the ANSI code page: a byte that is no UTF-8 is that byte's
// Windows-1252 character wherever the program shows, logs or passes on the text.
class PackTextBytesTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // A pack for the system product whose name and one item's name are `name` followed by the byte.
    void writeCopyPack(const QString& vrk, const QByteArray& name, const QString& file) {
        copyPack("NAME")
            .item(copyItem(2, "ITEM", file + ".b"))
            .sql("UPDATE info SET name = " + bytesOf(name) + ";" + "UPDATE updatedaten SET name = " +
                 bytesOf("Datei" + name.right(1)) + " WHERE name = 'ITEM';")
            .writeVrk(vrk);
    }
};

// Two packs whose names differ in a byte that is no UTF-8 show apart in the contents tree, and the
// text log names each with its character; the install log keeps the bytes the packs gave.
TEST_F(PackTextBytesTest, TwoPacksDifferingInAByteShowAndAreLoggedApart) {
    writeCopyPack("C:\\u\\a.vrk", "Same\xE9", "a");
    writeCopyPack("C:\\u\\b.vrk", "Same\xE8", "b");
    const qsizetype logBefore = logText().size();
    ASSERT_TRUE(modMain::Main({"C:\\u\\a.vrk", "C:\\u\\b.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install->currentFrame(), 1);
    QStringList tree;
    for (int i = 0; i < install->tviInhalt->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pack = install->tviInhalt->topLevelItem(i);
        tree << pack->text(0);
        for (int j = 0; j < pack->childCount(); ++j)
            tree << "  " + pack->child(j)->text(0);
    }
    // The packs show in the order of their names.
    EXPECT_EQ(tree, QStringList({"Same\u00E8", "  Datei", "  Datei\u00E8", "Same\u00E9", "  Datei",
                                 "  Datei\u00E9"}));
    emit install->picNext->clicked();
    pump();
    EXPECT_EQ(install->currentFrame(), 3);
    end();
    // The log file holds Windows-1252: read byte for byte, its bytes are the packs' own.
    const QString log = logText().mid(logBefore);
    EXPECT_TRUE(log.contains("updpack.info.name = Same\u00E9\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("updpack.info.name = Same\u00E8\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("Same?")) << log.toStdString();
    EXPECT_EQ(installed(), QStringList({"uni0|Same" + QString(QChar(0xDCE8)) + "|-1",
                                        "uni0|Same" + QString(QChar(0xDCE9)) + "|-1"}));
    // The page of installed updates shows them apart too.
    const QStringList shown = startAndShowInstalledUpdates();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.mid(1), QStringList({"  Same\u00E8 (System)", "  Same\u00E9 (System)"}));
}

// A pack's message and the error page's cause line name a pack's byte as its character, in German
// and in English.
TEST_F(PackTextBytesTest, MessagesAndTheCauseLineShowAPacksByteAsItsCharacter) {
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        // A pack with no update for the installed software: its message names it.
        PackBuilder()
            .info("NAME")
            .item({1, "Datei", "f.txt", QByteArray("Inhalt"), 9, "", {"fremd1"}, {}})
            .sql("UPDATE info SET name = " + bytesOf("Same\xE9") + ";")
            .writeVrk("C:\\u\\fremd.vrk");
        // A pack whose copy cannot make the folder its destination names (its parent is missing).
        PackBuilder()
            .info("Kopie")
            .item(copyItem(1, "Datei", "f.txt", "FOLDER"))
            .sql("UPDATE aktion_parameter SET wert = " + bytesOf("C:\\Fehl\xE9\\Ziel") +
                 " WHERE wert = 'FOLDER';")
            .writeVrk("C:\\u\\kopie.vrk");
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\fremd.vrk", "C:\\u\\kopie.vrk"}));
        pump();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(modRes::langText(5911) + "\r\n\r\nSame\u00E9 ("))
            << messages[0].toStdString();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->currentFrame(), 1);
        emit install->picNext->clicked();
        pump();
        ASSERT_EQ(install->currentFrame(), 4);
        EXPECT_EQ(install->lblErrNr->text(), "300:");
        EXPECT_TRUE(install->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::langText(5920) +
                                                        " \"C:\\Fehl\u00E9\\Ziel\": " + Cause::text(ENOENT)))
            << install->lblErrTxt->text().toStdString();
        end();
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("copy() \"C:\\Fehl\u00E9\\Ziel\": " + Cause::text(ENOENT) + "\r\n"))
            << log.toStdString();
    }
}

// An open action hands its parameter to the program it starts with a pack's byte as its character.
TEST_F(PackTextBytesTest, AnOpenActionPassesAPacksByteAsItsCharacter) {
    // The program writes its first argument beside itself.
    root.makeDir("C:\\Tools");
    const QString program = root.native("C:\\Tools\\zeige.sh");
    root.writeFile("C:\\Tools\\zeige.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    PackBuilder()
        .info("Programm")
        .item({1,
               "Programm",
               "liesmich.txt",
               QByteArray("Inhalt"),
               3,
               "",
               {"novx56"},
               {{"open",
                 {{"program", "C:\\Tools\\zeige.sh"},
                  {"param", "PARAM"},
                  {"wait", "True"},
                  {"windowstyle", "1"},
                  {"closeupd", "False"}}}}})
        .sql("UPDATE aktion_parameter SET wert = " +
             bytesOf("p\xE9"
                     "ram") +
             " WHERE wert = 'PARAM';")
        .writeVrk("C:\\u\\programm.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\programm.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    emit install->picNext->clicked();
    pump();
    EXPECT_EQ(install->currentFrame(), 3);
    end();
    QFile argument(root.native("C:\\Tools\\argument"));
    ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
    EXPECT_EQ(argument.readAll(), QStringLiteral("p\u00E9ram").toUtf8());
}

} // namespace
