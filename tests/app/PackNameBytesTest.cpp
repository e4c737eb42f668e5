#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "install/clsUnPackGeneric.h"
#include "support/ProgramEnvironment.h"
#include "support/TreeContents.h"
#include "support/WaitUntil.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes `content` into the file whose native name is the bytes `name`, which need not be UTF-8.
// A file named by bytes that are no UTF-8. Qt cannot name it, so the removal of the test's folder
// would leave it, and the folder with it: it goes by its bytes as the test ends.
class FileByBytes {
public:
    FileByBytes(QByteArray name, const QByteArray& content) : m_name(std::move(name)) {
        const int fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const bool written = ::write(fd, content.constData(), content.size()) == content.size();
        m_written = ::close(fd) == 0 && written;
    }
    ~FileByBytes() { ::unlink(m_name.constData()); }
    FileByBytes(const FileByBytes&) = delete;
    FileByBytes& operator=(const FileByBytes&) = delete;
    bool written() const { return m_written; }

private:
    QByteArray m_name;
    bool m_written = false;
};

// A pack made on Windows holds names in the code page, bytes that are no UTF-8. Each such byte names
// the character Windows reads it as, so every file or folder the program makes, finds or removes for
// it is named by that character's UTF-8, and two names that differ in such a byte stay two names.
class PackNameBytesTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // The statement that turns the text `marker` of the column `column` of `table` into `bytes`, as a
    // pack made on Windows holds it.
    static QString asBytes(const char* table, const char* column, const QString& marker,
                           const QByteArray& bytes) {
        return QStringLiteral("UPDATE %1 SET %2 = CAST(X'%3' AS TEXT) WHERE %2 = '%4';")
            .arg(QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(bytes.toHex()),
                 marker);
    }

    // An item that copies `content` into `destination` under `dateiname`, making one folder level.
    static PackBuilder::Item copying(qint32 id, const QString& dateiname, const QByteArray& content,
                                     const QString& destination) {
        PackBuilder::Item item = copyItem(id, QStringLiteral("Datei %1").arg(id), dateiname, destination);
        item.file = content;
        return item;
    }
};

} // namespace

// Two copy items whose names differ only in a byte that is no UTF-8 write two files, each with its
// own bytes; two whose destination folders differ so make two folders. In German and in English.
TEST_F(PackNameBytesTest, CopiesAndFoldersNamedByBytesOfThePackStayApart) {
    root.makeDir("C:\\odd");
    const QString ziel = root.native("C:\\Ziel");
    const QString odd = root.native("C:\\odd");
    const struct Case {
        const char* what;
        QByteArray names[2];        // the items' file names
        QByteArray destinations[2]; // their destination folders
        QString folder;             // where they go
        QStringList tree;           // what it holds then
    } cases[] = {
        {"file names",
         {"f\xE9.txt", "f\xE8.txt"},
         {"C:\\Ziel", "C:\\Ziel"},
         ziel,
         {ziel + "/f\u00E8.txt: zweite", ziel + "/f\u00E9.txt: erste"}},
        {"folder names",
         {"datei.txt", "datei.txt"},
         {"C:\\odd\\d\xE9st", "C:\\odd\\d\xE8st"},
         odd,
         {odd + "/d\u00E8st/", odd + "/d\u00E8st/datei.txt: zweite", odd + "/d\u00E9st/",
          odd + "/d\u00E9st/datei.txt: erste"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const qint16 language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 in language %2").arg(c.what).arg(language).toStdString());
            const QString vrk = QStringLiteral("C:\\u\\copies%1.vrk").arg(++n);
            PackBuilder()
                .info(QStringLiteral("Kopien %1").arg(n))
                .item(copying(1, "NAME1", "erste", "ZIEL1"))
                .item(copying(2, "NAME2", "zweite", "ZIEL2"))
                .sql(asBytes("updatedaten", "dateiname", "NAME1", c.names[0]) +
                     asBytes("updatedaten", "dateiname", "NAME2", c.names[1]) +
                     asBytes("aktion_parameter", "wert", "ZIEL1", c.destinations[0]) +
                     asBytes("aktion_parameter", "wert", "ZIEL2", c.destinations[1]))
                .writeVrk(vrk);
            EXPECT_EQ(installFromCommandLine(vrk, language), 3);
            EXPECT_EQ(treeContents(c.folder), c.tree);
            QDir(c.folder).removeRecursively();
            root.makeDir("C:\\odd");
        }
    }
}

// A pack database in UTF-16 holds no bytes of another code page: two item names that differ only in a
// lone surrogate (which no tool makes), one of them in the range that stands for a byte elsewhere,
// both read as U+FFFD, and their copies write one file, the second item's. No file is named by the
// character that byte would be. In German and in English.
TEST_F(PackNameBytesTest, TwoUtf16NamesDifferingInALoneSurrogateAreOneFile) {
    const QString ziel = root.native("C:\\Ziel");
    // "a", the lone surrogate, ".txt" in UTF-16LE.
    const auto name = [](const char* surrogate) {
        return QStringLiteral("CAST(X'6100") + QLatin1String(surrogate) +
               QStringLiteral("2E00740078007400' AS TEXT)");
    };
    int n = 0;
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        const QString vrk = QStringLiteral("C:\\u\\utf16_%1.vrk").arg(++n);
        PackBuilder()
            .utf16()
            .info(QStringLiteral("Halbe %1").arg(n))
            .item(copying(1, "NAME1", "erste", "C:\\Ziel"))
            .item(copying(2, "NAME2", "zweite", "C:\\Ziel"))
            .sql("UPDATE updatedaten SET dateiname = " + name("E9DC") + " WHERE dateiname = 'NAME1';" +
                 "UPDATE updatedaten SET dateiname = " + name("00D8") + " WHERE dateiname = 'NAME2';")
            .writeVrk(vrk);
        EXPECT_EQ(installFromCommandLine(vrk, language), 3);
        EXPECT_EQ(treeContents(ziel), QStringList{ziel + "/a\uFFFD.txt: zweite"});
        QDir(ziel).removeRecursively();
    }
}

// A del removes the file the pack named, as Windows finds it without regard to case, and no other:
// never one whose name holds U+FFFD. A name that is UTF-8 already is found as it always was.
TEST_F(PackNameBytesTest, ADeleteRemovesOnlyTheFileThePackNamed) {
    const struct Case {
        const char* what;
        QByteArray dateiname;
        qint16 language;
    } cases[] = {
        {"a byte that is no UTF-8", "g\xE9.txt", 1},
        {"a byte that is no UTF-8, in English", "g\xE9.txt", 2},
        {"its capital", "G\xC9.TXT", 1},
        {"UTF-8", "g\xC3\xA9.txt", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ziel = root.native("C:\\Ziel");
        root.writeFile("C:\\Ziel\\g\u00E9.txt", "benannt");
        root.writeFile("C:\\Ziel\\g\uFFFD.txt", "andere");
        const QString vrk = QStringLiteral("C:\\u\\del%1.vrk").arg(++n);
        PackBuilder()
            .info(QStringLiteral("Löschen %1").arg(n))
            .item({1,
                   "Datei",
                   "NAME",
                   QByteArray("benannt"),
                   9,
                   "",
                   {"uni0"},
                   {{"del", {{"destination", "C:\\Ziel"}, {"strict", "False"}}}}})
            .sql(asBytes("updatedaten", "dateiname", "NAME", c.dateiname))
            .writeVrk(vrk);
        EXPECT_EQ(installFromCommandLine(vrk, c.language), 3);
        EXPECT_EQ(treeContents(ziel), QStringList{ziel + "/g\uFFFD.txt: andere"});
        QDir(ziel).removeRecursively();
    }
}

// A substance's file is named by its SubID as Windows reads it: a byte that is no UTF-8 is its
// character, and a file whose name differs from it only in case (as Windows folds "è" and "È") is the
// substance's file, written over and not beside. In German and in English.
TEST_F(PackNameBytesTest, ASubstanceFileIsNamedByItsSubIdAsWindowsReadsIt) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString folder = root.native("C:\\Lumora\\Substanzen");
    const struct Case {
        const char* what;
        QString present; // a file there before, empty for none
        QString written; // the substance's file after the import
        qint16 language;
    } cases[] = {
        {"a new file", "", "S\u00E8.k7s", 1},
        {"a new file, in English", "", "S\u00E8.k7s", 2},
        {"the file in capitals", "S\u00C8.k7s", "S\u00C8.k7s", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (!c.present.isEmpty())
            root.writeFile("C:\\Lumora\\Substanzen\\" + c.present, "alt");
        const QString k7d = QStringLiteral("herbst%1.k7d").arg(++n);
        QByteArray update;
        {
            UpdDbBuilder builder("C:\\u\\" + k7d, 235);
            builder.meta(QStringLiteral("Herbst %1").arg(n), QStringLiteral("Neu"), qint16(1));
            builder.substance(10, "Birke", {}, QByteArray("K7az"));
            builder.run("UPDATE Substanzbeschreibung SET SubID = CAST(X'53E8' AS TEXT) WHERE SubNr = 10");
        }
        QFile built(root.native("C:\\u\\" + k7d));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        update = built.readAll();
        built.close();
        const QString vrk = QStringLiteral("C:\\u\\herbst%1.vrk").arg(n);
        PackBuilder()
            .info(QStringLiteral("Herbst %1").arg(n))
            .item({1,
                   "Substanzen",
                   k7d,
                   update,
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk(vrk);
        EXPECT_EQ(installFromCommandLine(vrk, c.language), 3);
        EXPECT_EQ(treeContents(folder), QStringList{folder + "/" + c.written + ": K7az"});
    }
}

// Windows takes ¹, ² and ³ for digits in its device names. An item named after a port with one of them,
// by the code page's byte or in UTF-8, fails its copy (error 300) or delete (600) as one named "COM1"
// does: the text log names the file as Windows reads it and why, in the program's language, and
// nothing is made under such a name.
TEST_F(PackNameBytesTest, AnItemNamedAfterAPortWithASuperscriptDigitIsRefusedAsCom1Is) {
    const QString ziel = root.native("C:\\Ziel");
    const QString german = "Der Dateiname ist nicht zulässig.";
    const QString english = "The file name is not valid.";
    const struct Case {
        const char* aktion;
        QByteArray dateiname; // the bytes the pack holds
        qint16 language;
        QString line; // the text log's line of the failure
    } cases[] = {
        {"copy", "COM1.txt", 1, "copy() \"C:\\Ziel\\COM1.txt\": " + german},
        {"copy", "COM\xB9.txt", 1, "copy() \"C:\\Ziel\\COM\u00B9.txt\": " + german},
        {"copy", "COM\xB9.txt", 2, "copy() \"C:\\Ziel\\COM\u00B9.txt\": " + english},
        {"copy", "COM\xC2\xB9.txt", 1, "copy() \"C:\\Ziel\\COM\u00B9.txt\": " + german},
        {"copy", "lpt\xB2", 2, "copy() \"C:\\Ziel\\lpt\u00B2\": " + english},
        {"copy", "docs\\LPT\xC2\xB3\\a.txt", 1, "copy() \"C:\\Ziel\\docs\\LPT\u00B3\\a.txt\": " + german},
        {"del", "COM\xB3.txt", 1, "del() \"C:\\Ziel\\COM\u00B3.txt\": " + german},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (QString::fromLatin1(c.aktion) + " " + QString::number(n) + " " + QString::number(c.language))
                .toStdString());
        root.makeDir("C:\\Ziel");
        const QString vrk = QStringLiteral("C:\\u\\port%1.vrk").arg(++n);
        PackBuilder::Item item = copying(1, "NAME", "Inhalt", "C:\\Ziel");
        if (QByteArray(c.aktion) == "del")
            item.actions = {{"del", {{"destination", "C:\\Ziel"}, {"strict", "False"}}}};
        PackBuilder()
            .info(QStringLiteral("Port %1").arg(n))
            .item(item)
            .sql(asBytes("updatedaten", "dateiname", "NAME", c.dateiname))
            .writeVrk(vrk);
        const qsizetype logBefore = logText().size();
        EXPECT_EQ(installFromCommandLine(vrk, c.language), 4);
        const QString log = logText().mid(logBefore);
        const QString code = QByteArray(c.aktion) == "copy" ? "300" : "600";
        EXPECT_TRUE(log.contains("ERR" + code + ": " + c.aktion + " fehlgeschlagen (return=0)\r\n"))
            << log.toStdString();
        EXPECT_TRUE(log.contains(c.line + "\r\n")) << log.toStdString();
        EXPECT_EQ(treeContents(ziel), QStringList());
        QDir(ziel).removeRecursively();
    }
}

// A substance whose SubID names a port with a superscript digit (the code page's byte, or UTF-8) gets
// no file, as one whose SubID is "COM1": the import ends as it does for "COM1", and the substance
// folder stays empty.
TEST_F(PackNameBytesTest, ASubstanceNamedAfterAPortWithASuperscriptDigitGetsNoFile) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString folder = root.native("C:\\Lumora\\Substanzen");
    const struct Case {
        const char* what;
        QByteArray subId;
        qint16 language;
    } cases[] = {
        {"COM1", "COM1", 1},
        {"the code page's byte", "COM\xB9", 1},
        {"the code page's byte, in English", "COM\xB9", 2},
        {"UTF-8", "lpt\xC2\xB2", 1},
    };
    std::optional<int> com1Page;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString k7d = QStringLiteral("port%1.k7d").arg(++n);
        {
            UpdDbBuilder builder("C:\\u\\" + k7d, 235);
            builder.meta(QStringLiteral("Port %1").arg(n), QStringLiteral("Neu"), qint16(1));
            builder.substance(10, "Birke", {}, QByteArray("K7az"));
            builder.run("UPDATE Substanzbeschreibung SET SubID = CAST(X'" +
                        QString::fromLatin1(c.subId.toHex()) + "' AS TEXT) WHERE SubNr = 10");
        }
        QFile built(root.native("C:\\u\\" + k7d));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        const QByteArray update = built.readAll();
        built.close();
        const QString vrk = QStringLiteral("C:\\u\\port%1.vrk").arg(n);
        PackBuilder()
            .info(QStringLiteral("Port %1").arg(n))
            .item({1,
                   "Substanzen",
                   k7d,
                   update,
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk(vrk);
        const int page = installFromCommandLine(vrk, c.language);
        if (!com1Page)
            com1Page = page;
        EXPECT_EQ(page, *com1Page);
        EXPECT_EQ(treeContents(folder), QStringList());
    }
}

// A pack file whose own name on the disc holds a byte that is no UTF-8 cannot be named by any file
// call. The CD search leaves it out and names it in the text log as Windows reads it, with why, in the
// program's language; the other packs of the CD are found as before.
TEST_F(PackNameBytesTest, ACdPackNamedByBytesThatAreNoUtf8IsNamedInTheLog) {
    const QString cd = root.dir() + "/cd";
    ASSERT_TRUE(QDir().mkpath(cd + "/Packs"));
    QFile inf(cd + "/update.inf");
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    inf.write("[update]\r\nsource=Packs\r\n");
    inf.close();
    copyPack("G\u00FCltig").writeVrk(cd + "/Packs/a.vrk");
    QFile valid(cd + "/Packs/a.vrk");
    ASSERT_TRUE(valid.open(QIODevice::ReadOnly));
    const FileByBytes byBytes(QFile::encodeName(cd) + "/Packs/p\xE9.vrk", valid.readAll());
    ASSERT_TRUE(byBytes.written());
    valid.close();
    const EnvironmentVariable drives("TALVO_CDROM", QFile::encodeName(cd));
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        QStringList handed;
        for (qint32 i = 0; i < install->UpdatePackCount(); ++i)
            handed << (install->UpdatePack(i) ? install->UpdatePack(i)->name() : "<dropped>");
        EXPECT_EQ(handed, QStringList{"G\u00FCltig"});
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("frmCD: \"D:\\Packs\\p\u00E9.vrk\" nicht lesbar, ausgelassen: " +
                                 QString(language == 1 ? "Der Dateiname ist nicht zul\u00E4ssig."
                                                       : "The file name is not valid.") +
                                 "\r\n"))
            << log.toStdString();
        end();
    }
}

// A pack named on the command line by bytes that are no UTF-8, as a shell passes them, is named in the
// text log as Windows reads it, with why it is not opened: its name, not a missing file. A name that
// is UTF-8 is opened as before. In German and in English.
TEST_F(PackNameBytesTest, APackNamedOnTheCommandLineByBytesThatAreNoUtf8IsNamedInTheLog) {
    const QByteArray pack = QFile::encodeName(copyPack("Gew\u00E4hlt").writeVrk("C:\\u\\a.vrk"));
    QFile built(QString::fromUtf8(pack));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const FileByBytes packByBytes(QFile::encodeName(root.native("C:\\u")) + "/p\xE9.vrk", built.readAll());
    ASSERT_TRUE(packByBytes.written());
    built.close();
    const QString stated[] = {"Der Dateiname ist nicht zul\u00E4ssig.", "The file name is not valid."};
    const QString line = "Main: Update-Pack \"C:\\u\\p\u00E9.vrk\" ausgelassen: ";
    // As start-up gets them: a byte that is no UTF-8 as its stand-in.
    const QString byBytes = "C:\\u\\p" + QString(QChar(0xDCE9)) + ".vrk";
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const QString& named : {byBytes, root.native("C:\\u") + "/p" + QChar(0xDCE9) + ".vrk"}) {
            const qsizetype logBefore = logText().size();
            EXPECT_TRUE(modMain::Main({named}));
            pump();
            EXPECT_TRUE(logText().mid(logBefore).contains(line + stated[language - 1] + "\r\n"))
                << logText().mid(logBefore).toStdString();
            EXPECT_EQ(selectedMode(), "");
            end();
        }
    }
    const qsizetype logBefore = logText().size();
    EXPECT_TRUE(modMain::Main({"C:\\u\\a.vrk"}));
    pump();
    EXPECT_EQ(selectedMode(), "commandline");
    end();

    // The program itself, started by a shell with the bytes of the name.
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
    program.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf \"$1\")\"", TALVO_PROGRAM,
                              root.native("C:\\u") + "/p\\351.vrk"});
    ASSERT_TRUE(program.waitForStarted(60000));
    const auto logged = [&] { return logText().mid(logBefore).contains(line + stated[1]); };
    waitUntil([&] { return logged() || program.state() == QProcess::NotRunning; }, 120000);
    EXPECT_TRUE(logged()) << logText().mid(logBefore).toStdString();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(60000);
    }
}

// A "/lng" switch restarts the program with the arguments as it read them: a pack named by bytes that
// are no UTF-8 reaches the new instance with those bytes, which find the file as they did before the
// switch, so the new instance, in the new language, has the pack to install. The program itself,
// started by a shell with the bytes of the name.
TEST_F(PackNameBytesTest, ALanguageSwitchHandsThePackToTheNewInstanceAsItWasRead) {
    root.makeDir("C:\\odd");
    copyPack("Neustart").writeVrk("C:\\odd\\q\u00E9.vrk");
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, 1).stored());
    // Where the text log goes, as a first start would store it.
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Novatrix.log")
                    .stored());
    const qsizetype logBefore = logText().size();
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
    // As from a file manager: the new instance writes where the first one did, and outlives this end of
    // a pipe.
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start("/bin/sh", {"-c", "exec \"$0\" /lng2 \"$(printf '%s\\351%s' \"$1\" \"$2\")\"",
                              TALVO_PROGRAM, "C:\\odd\\q", ".vrk"});
    ASSERT_TRUE(program.waitForStarted(60000));
    // The new instance holds the instance lock, with its number in the lock file, once the first has
    // ended; it is told apart by the argument the restart puts first.
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    const auto commandLine = [](qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    qint64 restarted = 0;
    const auto found = [&] {
        QFile file(lockFile);
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
        if (pid > 0 && commandLine(pid).contains("/ignoreprevinstance"))
            restarted = pid;
        return restarted > 0 && logText().mid(logBefore).contains("modeselected = ");
    };
    waitUntil([&] { return found(); }, 120000);
    const QString log = logText().mid(logBefore);
    const QByteArray given = restarted > 0 ? commandLine(restarted) : QByteArray();
    if (restarted > 0) {
        ::kill(static_cast<pid_t>(restarted), SIGTERM);
        // Gone, or ended and not yet taken in by whichever process adopted it.
        const auto ended = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(restarted));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        };
        waitUntil(ended, 60000);
    }
    program.waitForFinished(60000);
    ASSERT_GT(restarted, 0) << log.toStdString();
    // Its arguments, byte for byte.
    EXPECT_EQ(given.split('\0').mid(1),
              QByteArrayList({"/ignoreprevinstance", "/lng2", "C:\\odd\\q\xE9.vrk", ""}));
    EXPECT_TRUE(log.contains("Command = /ignoreprevinstance /lng2 C:\\odd\\q\u00E9.vrk\r\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("ausgelassen")) << log.toStdString();
    EXPECT_TRUE(log.contains("modeselected = commandline\r\n")) << log.toStdString();
}
