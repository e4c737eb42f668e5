#include "AppFixture.h"
#include "support/TreeContents.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QFileDevice>

#include <functional>

namespace {

// A pack made on Windows names its settings in the code page: a chgset that sets `tv_dir` and the byte
// E9 keeps the setting `tv_diré`, and a placeholder written with the same byte in a later item names
// that setting, so it stands for its value wherever an action takes it: a folder to delete in or copy
// into, or a program's argument.
class PackPlaceholdersTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        accountBytes = readFile(root.native(AppInfo::accountFile()));
        root.makeDir("C:\\u");
        root.makeDir("C:\\odd\\target");
        // The open action's program writes its first argument beside itself.
        root.makeDir("C:\\Tools");
        const QString program = root.writeFile(
            "C:\\Tools\\zeige.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    }

    static QByteArray readFile(const QString& native) {
        QFile file(native);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // The statement that makes the parameter value `marker` the bytes `bytes`, as a pack made on
    // Windows holds them.
    static QString asBytes(const QString& marker, const QByteArray& bytes) {
        return QStringLiteral("UPDATE aktion_parameter SET wert = CAST(X'%1' AS TEXT) WHERE wert = '%2';")
            .arg(QString::fromLatin1(bytes.toHex()), marker);
    }

    // An item of the settings' product that sets the setting named `marker` to `value`.
    static PackBuilder::Item setting(qint32 id, const QString& marker, const QString& value) {
        return {
            id,
            QStringLiteral("Einstellung %1").arg(id),
            "",
            QByteArray(),
            9,
            "",
            {"novx56"},
            {{"chgset", {{"name", marker}, {"value", value}, {"overwrite", "True"}, {"create", "True"}}}}};
    }

    QByteArray accountBytes;
};

} // namespace

// The placeholder `%novx.tv_dir`+E9`%` stands for the folder the pack's chgset set under that name, in
// every action that takes it, in German and in English: a del removes the file there and no file of
// the program folder (not its account either, so the next pack installs), a copy writes below it and
// not at the drive's top, and an open action hands the program the value in its argument.
TEST_F(PackPlaceholdersTest, APlaceholderNamesTheSettingAChgsetOfThePackSet) {
    const QString program = AppInfo::programFolder();
    const struct Case {
        const char* what;
        PackBuilder::Item item;    // after the items that set the settings
        QString markerOfParameter; // the parameter that holds a placeholder with the byte
        QByteArray parameter;
        std::function<void()> check;
    } cases[] = {
        {"a del of victim.txt",
         {3,
          "Löschen",
          "victim.txt",
          QByteArray("weg"),
          9,
          "",
          {"uni0"},
          {{"del", {{"destination", "ZIEL"}, {"strict", "False"}}}}},
         "ZIEL",
         "%novx.tv_dir\xE9%",
         [&] {
             EXPECT_EQ(readFile(root.native("C:\\odd\\target\\victim.txt")), "<none>");
             EXPECT_EQ(readFile(root.native(program + "\\victim.txt")), "bleibt");
         }},
        {"a del of the account",
         {3,
          "Löschen",
          "account",
          QByteArray("weg"),
          9,
          "",
          {"uni0"},
          {{"del", {{"destination", "ZIEL"}, {"strict", "False"}}}}},
         "ZIEL",
         "%novx.tv_dir\xE9%",
         [&] {
             EXPECT_EQ(readFile(root.native("C:\\odd\\target\\account")), "<none>");
             EXPECT_EQ(readFile(root.native(AppInfo::accountFile())), accountBytes);
             // Every later pack still opens the databases with the account.
             copyPack("Danach").writeVrk("C:\\u\\danach.vrk");
             EXPECT_EQ(installFromCommandLine("C:\\u\\danach.vrk", 1), 3);
         }},
        {"a copy into a folder below", copyItem(3, "Kopie", "ph.txt", "ZIEL"), "ZIEL",
         "%novx.tv_dir\xE9%\\sub",
         [&] {
             EXPECT_EQ(readFile(root.native("C:\\odd\\target\\sub\\ph.txt")), "Inhalt");
             EXPECT_EQ(readFile(root.native("C:\\sub\\ph.txt")), "<none>");
         }},
        {"an open action's argument",
         {3,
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
             {"closeupd", "False"}}}}},
         "PARAM",
         "a%novx.tv_p\xE9%a",
         [&] { EXPECT_EQ(readFile(root.native("C:\\Tools\\argument")), "aWertea"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const qint16 language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 in language %2").arg(c.what).arg(language).toStdString());
            root.writeFile("C:\\odd\\target\\victim.txt", "weg");
            root.writeFile("C:\\odd\\target\\account", "weg");
            root.writeFile(program + "\\victim.txt", "bleibt");
            QFile::remove(root.native("C:\\Tools\\argument"));
            const QString vrk = QStringLiteral("C:\\u\\platz%1.vrk").arg(++n);
            PackBuilder()
                .info(QStringLiteral("Platzhalter %1").arg(n))
                .item(setting(1, "NAME1", "C:\\odd\\target"))
                .item(setting(2, "NAME2", "Werte"))
                .item(c.item)
                .sql(asBytes("NAME1", "tv_dir\xE9") + asBytes("NAME2", "tv_p\xE9") +
                     asBytes(c.markerOfParameter, c.parameter))
                .writeVrk(vrk);
            EXPECT_EQ(installFromCommandLine(vrk, language), 3);
            c.check();
            // What a wrong road took is put back, so that each case shows its own.
            if (readFile(root.native(AppInfo::accountFile())) != accountBytes) {
                root.writeFile(AppInfo::accountFile(), accountBytes);
                QFile::setPermissions(root.native(AppInfo::accountFile()),
                                      QFile::ReadOwner | QFile::WriteOwner);
            }
            QDir(root.native("C:\\sub")).removeRecursively();
            QDir(root.native("C:\\odd\\target\\sub")).removeRecursively();
        }
    }
}
