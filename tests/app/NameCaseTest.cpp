#include "AppFixture.h"
#include "platform/RegistryStore.h"
#include "support/NamePairs.h"
#include "support/TreeContents.h"

#include <QDir>

namespace {

// Names that a pack gives met by the assembled program: a file it removes or writes over, a folder it
// writes into and a setting it changes are found as Windows finds them, each character upper-cased on
// its own, so a name that only a wider rule would take for the user's leaves the user's as it was.
class NameCaseTest : public AppFixture {
protected:
    static PackBuilder::Item removing(qint32 id, const QString& dateiname) {
        return {id, "Weg", dateiname, QByteArray("x"),
                9,  "",    {"uni0"},  {{"del", {{"destination", "C:\\Weg"}, {"strict", "False"}}}}};
    }
    static PackBuilder::Item copying(qint32 id, const QString& dateiname, const QString& destination) {
        PackBuilder::Item item = copyItem(id, "Kopie", dateiname, destination);
        item.file = "neu";
        return item;
    }
    static QStringList sorted(QStringList entries) {
        entries.sort();
        return entries;
    }
    std::optional<QString> storedSetting(const QString& name) const {
        const std::optional<RegValue> v = RegistryStore().value(RegHive::LocalMachine, key, name);
        return v ? std::optional<QString>(v->text.chopped(v->text.endsWith(QChar(0)) ? 1 : 0)) : std::nullopt;
    }
};

} // namespace

// The user's C:\Weg\<name>.txt, C:\Ziel\<name>.dat and folder C:\odd\<name>; a pack that removes
// C:\Weg\<asked>.txt, copies <asked>.dat into C:\Ziel and copies datei.txt into C:\odd\<asked>. Where
// Windows takes the two names for one, the pack's actions reach the user's; where not, the user's stay
// as they were and the pack's land beside them. In German and in English.
TEST_F(NameCaseTest, APacksFileNamesReachOnlyWhatWindowsWouldFind) {
    int n = 0;
    for (const NamePair& c : namePairs()) {
        for (const qint16 language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 in language %2").arg(c.what).arg(language).toStdString());
            const QString weg = root.native("C:\\Weg");
            const QString ziel = root.native("C:\\Ziel");
            const QString odd = root.native("C:\\odd");
            root.writeFile("C:\\Weg\\" + c.name + ".txt", "benutzer");
            root.writeFile("C:\\Ziel\\" + c.name + ".dat", "benutzer");
            root.makeDir("C:\\odd\\" + c.name);
            const QString vrk = QStringLiteral("C:\\u\\namen%1.vrk").arg(++n);
            PackBuilder()
                .info(QStringLiteral("Namen %1").arg(n))
                .item(removing(1, c.asked + ".txt"))
                .item(copying(2, c.asked + ".dat", "C:\\Ziel"))
                .item(copying(3, "datei.txt", "C:\\odd\\" + c.asked))
                .writeVrk(vrk);
            EXPECT_EQ(installFromCommandLine(vrk, language), 3);
            const QString mine = c.same ? c.name : c.asked; // the name the pack's files take
            EXPECT_EQ(treeContents(weg),
                      c.same ? QStringList{} : QStringList{weg + "/" + c.name + ".txt: benutzer"});
            EXPECT_EQ(treeContents(ziel), c.same ? QStringList{ziel + "/" + c.name + ".dat: neu"}
                                                 : sorted({ziel + "/" + c.asked + ".dat: neu",
                                                           ziel + "/" + c.name + ".dat: benutzer"}));
            QStringList folders{odd + "/" + c.name + "/", odd + "/" + mine + "/",
                                odd + "/" + mine + "/datei.txt: neu"};
            folders.removeDuplicates();
            EXPECT_EQ(treeContents(odd), sorted(folders));
            for (const QString& folder : {weg, ziel, odd})
                QDir(folder).removeRecursively();
        }
    }
}

// The settings file holds the user's settings <asked> and <name>, in that order, as another program
// wrote them. Where Windows keeps the two names apart, the program's rewrite of the file (a pack's setting
// stored at its end) keeps both, each with its value; where Windows takes them for one, the one named
// last holds. In German and in English.
TEST_F(NameCaseTest, TheSettingsFileKeepsSettingsWhoseNamesWindowsKeepsApart) {
    int n = 0;
    for (const NamePair& c : namePairs()) {
        for (const qint16 language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 in language %2").arg(c.what).arg(language).toStdString());
            {
                QFile file(root.registryFile());
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write(QString("\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"" + c.asked +
                                   "\"=\"anders\"\r\n\"" + c.name + "\"=\"alt\"\r\n")
                               .toUtf8());
            }
            const QString vrk = QStringLiteral("C:\\u\\werte%1.vrk").arg(++n);
            PackBuilder()
                .info(QStringLiteral("Werte %1").arg(n))
                .item(settingItem(1, "notiz", "neu" + QString::number(n)))
                .writeVrk(vrk);
            EXPECT_EQ(installFromCommandLine(vrk, language), 3);
            EXPECT_EQ(storedSetting("notiz"), "neu" + QString::number(n));
            EXPECT_EQ(storedSetting(c.name), "alt");
            EXPECT_EQ(storedSetting(c.asked), c.same ? "alt" : "anders");
            RegistryStore().deleteValue(RegHive::LocalMachine, key, c.name);
            RegistryStore().deleteValue(RegHive::LocalMachine, key, c.asked);
        }
    }
}
