#include "AppFixture.h"
#include "builders/UpdDbBuilder.h"
#include "support/SqliteShell.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>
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
// text log and the install log name each with its character.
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
    EXPECT_EQ(installed(), QStringList({"uni0|Same\u00E8|-1", "uni0|Same\u00E9|-1"}));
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

// An update database keeps its texts' bytes for the import, and the contents tree shows its names as
// Windows shows them: a byte that is no UTF-8 is its Windows-1252 character. In German and in English.
TEST_F(PackTextBytesTest, AnUpdateDatabasesNamesShowInTheContentsTreeAsTheirCharacters) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    {
        UpdDbBuilder update("C:\\u\\birke.k7d", 235);
        update.meta("Birke", "Neu", qint16(1))
            .substanceCategory(5, "Kategorie", 1)
            .substance(10, "NAME", {5})
            .run("UPDATE Substanzbeschreibung SET SubBezeichnung = " + bytesOf("Bir\xEB") +
                 " WHERE SubNr = 10");
    }
    QFile updFile(root.native("C:\\u\\birke.k7d"));
    ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
    PackBuilder()
        .info("Birke")
        .item({1,
               "Substanzen",
               "birke.k7d",
               updFile.readAll(),
               0,
               "",
               {"lumora111"},
               {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
        .writeVrk("C:\\u\\birke.vrk");
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        ASSERT_TRUE(modMain::Main({"C:\\u\\birke.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->currentFrame(), 1);
        const QTreeWidgetItem* group = install->tviInhalt->topLevelItem(0)->child(0)->child(0);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->text(0), modRes::langText(5203));
        ASSERT_EQ(group->childCount(), 1);
        EXPECT_EQ(group->child(0)->text(0), "Bir\u00EB");
        end();
    }
}

// The names of the install log's rows of the update "Upd" and one character, and whether each holds
// the character's UTF-8 (or its UTF-16 in a UTF-16 log), as any SQLite tool reads them.
class PackNameRecordTest : public PackTextBytesTest, public ::testing::WithParamInterface<bool> {
protected:
    // A pack whose one item copies `file` into C:\Ziel, over a file there only when `overwrite`; the
    // pack's name is the bytes `name`.
    void writePack(const QString& vrk, const QByteArray& name, const QString& file, bool overwrite) {
        PackBuilder()
            .info("NAME")
            .item({1,
                   "Datei",
                   file,
                   QByteArray("neu"),
                   9,
                   "",
                   {"uni0"},
                   {{"copy",
                     {{"destination", "C:\\Ziel"},
                      {"overwrite", overwrite ? "True" : "False"},
                      {"createfolder", "True"},
                      {"createfile", "True"}}}}})
            .sql("UPDATE info SET name = " + bytesOf(name) + ";")
            .writeVrk(vrk);
    }
};

// A pack's name is recorded as its characters, in an install log in UTF-8 and in UTF-16 alike: a byte
// that is no UTF-8 is its Windows-1252 character, never U+FFFD. So a pack named by that byte and one
// named by the character's UTF-8 are one update, and one named by another byte is another update,
// whose failure leaves the first one's record as it was. The page of installed updates shows the
// update once. In German and in English.
TEST_P(PackNameRecordTest, APacksNameIsRecordedAsItsCharacters) {
    const bool utf16 = GetParam();
    if (utf16)
        DbBuilder::createDatabase(installDb,
                                  "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("installlog"));
    // What the failing copy may not overwrite.
    root.writeFile("C:\\Ziel\\fest.txt", "alt");
    const struct {
        QByteArray name;
        bool fails;
        qint16 language;
        QStringList installed;
    } steps[] = {
        {"Upd\xE9", false, 1, {"uni0|Upd\u00E9|-1"}},
        {"Upd\xC3\xA9", false, 2, {"uni0|Upd\u00E9|-1"}},
        {"Upd\xE8", true, 1, {"uni0|Upd\u00E9|-1", "uni0|Upd\u00E8|0"}},
        {"Upd\xE8", true, 2, {"uni0|Upd\u00E9|-1", "uni0|Upd\u00E8|0"}},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n);
        const QString vrk = QStringLiteral("C:\\u\\upd%1.vrk").arg(++n);
        writePack(vrk, step.name, step.fails ? "fest.txt" : "datei.txt", !step.fails);
        EXPECT_EQ(installFromCommandLine(vrk, step.language), step.fails ? 4 : 3);
        EXPECT_EQ(installed(), step.installed);
    }
    EXPECT_EQ(SqliteShell::rows(root.native(installDb), "SELECT hex(updname) FROM installed ORDER BY rowid;"),
              utf16 ? QStringList({"550070006400E900", "550070006400E800"})
                    : QStringList({"557064C3A9", "557064C3A8"}));
    const QStringList shown = startAndShowInstalledUpdates();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], "  Upd\u00E9 (System)");
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackNameRecordTest, ::testing::Bool());

// Records that earlier runs stored with a pack's byte that was no UTF-8 as it was are the update of
// that byte's character: the page of installed updates shows one such update once, by its character,
// and a pack of the update recorded again (here in capitals, as Windows finds names) takes its row,
// one row, named by the characters. The record of another byte stays as it was.
TEST_F(PackTextBytesTest, RecordsThatEarlierRunsStoredWithAPacksByteAreThatUpdate) {
    {
        clsDatabase db;
        const Account account = Account::load(root.native(AppInfo::accountFile()));
        ASSERT_TRUE(db.open_db(installDb, account.user, account.password, DbBuilder::workgroupPath()));
        for (const QString& statement :
             {QStringLiteral("INSERT INTO anwendung VALUES (1, 'uni', 0)"),
              QStringLiteral("INSERT INTO installed VALUES (1, CAST(X'557064E9' AS TEXT), 1, 1, -1, "
                             "'2026-03-04 10:00:00')"),
              QStringLiteral("INSERT INTO installed VALUES (1, CAST(X'557064E8' AS TEXT), 1, 1, -1, "
                             "'2026-03-04 10:00:01')"),
              QStringLiteral(
                  "INSERT INTO installed VALUES (1, 'Upd\u00E9', 1, 1, -1, '2026-03-04 10:00:02')")})
            ASSERT_NE(db.execute(statement), nullptr) << statement.toStdString();
    }
    const QStringList before = startAndShowInstalledUpdates();
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(before.mid(1), QStringList({"  Upd\u00E8 (System)", "  Upd\u00E9 (System)"}));
    end();

    writeCopyPack("C:\\u\\gross.vrk", "UPD\xC9", "gross");
    EXPECT_EQ(installFromCommandLine("C:\\u\\gross.vrk", 2), 3);
    EXPECT_EQ(installed(), QStringList({"uni0|UPD\u00C9|-1", "uni0|Upd" + QString(QChar(0xDCE8)) + "|-1"}));
    const QStringList after = startAndShowInstalledUpdates();
    EXPECT_EQ(after.filter(QRegularExpression("^  ")),
              QStringList({"  Upd\u00E8 (System)", "  UPD\u00C9 (System)"}));
}

// A pack whose name is longer than the install log's field of 100 units is installed and recorded
// under its name cut before the character that would not fit whole, as the update's own category is
// named: the success page, not a failure blamed on the install log; a second installation finds the
// same row, and the page of installed updates lists it. In German and in English.
TEST_F(PackTextBytesTest, ALongPackNameIsRecordedCut) {
    const QString name = QString(99, u'L') + QStringView(u"\U0001F600").toString() + "yz";
    copyPack(name).writeVrk("C:\\u\\lang.vrk");
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(installFromCommandLine("C:\\u\\lang.vrk", language), 3);
        EXPECT_EQ(installed(), QStringList{"uni0|" + QString(99, u'L') + "|-1"});
    }
    const QStringList shown = startAndShowInstalledUpdates();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], "  " + QString(99, u'L') + " (System)");
}

// An action whose name holds a byte that is no UTF-8 is named by its character in the text log and
// finds its own parameter rows, so the item's other actions run and the pack succeeds.
TEST_F(PackTextBytesTest, AnActionNamedByAPacksByteFindsItsParameters) {
    PackBuilder::Item item = copyItem(1, "Datei", "datei.txt");
    item.actions.append({"AKTION", {{"wert", "1"}}});
    PackBuilder()
        .info("Aktionen")
        .item(item)
        .sql("UPDATE aktion SET aktion = " + bytesOf("k\xF6pie") + " WHERE aktion = 'AKTION';")
        .writeVrk("C:\\u\\aktion.vrk");
    const qsizetype logBefore = logText().size();
    EXPECT_EQ(installFromCommandLine("C:\\u\\aktion.vrk", 1), 3);
    const QString log = logText().mid(logBefore);
    EXPECT_TRUE(log.contains("aktion = k\u00F6pie\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("runtime error")) << log.toStdString();
}

} // namespace
