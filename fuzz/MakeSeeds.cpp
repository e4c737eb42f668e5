// Writes the seed corpus of every fuzz target with the project's own builders: registry files as
// regedit exports them, INI and program files of an installed product, update packs zipped and
// plain, and the texts the program reads from the command line and in filters.
//
//   talvo_fuzz_seeds <folder>    (one subfolder per target)

#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/PendingWal.h"
#include "builders/ProductsBuilder.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "builders/UpdDbBuilder.h"
#include "builders/VersionFileBuilder.h"
#include "platform/Cp1252.h"
#include "platform/WinCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

QString g_out;

void seed(const QString& target, const QString& name, const QByteArray& content) {
    const QString folder = g_out + u'/' + target;
    QDir().mkpath(folder);
    QFile f(folder + u'/' + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write seed " + f.fileName().toStdString());
}

QByteArray readNative(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

QByteArray utf16Le(const QString& text) {
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Texts in the form FuzzedDataProvider reads them back: each ended by a backslash and another
// character, a backslash inside doubled.
QByteArray providerStrings(const QStringList& texts, const QByteArray& tail) {
    QByteArray out;
    for (const QString& text : texts) {
        out += '\0'; // ConsumeBool: as UTF-8
        out += text.toUtf8().replace("\\", "\\\\") + "\\x";
    }
    return out + tail;
}

void registrySeeds() {
    RegFileBuilder file;
    file.key("HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate")
        .sz("exename", "C:\\Programme\\TalvoUpdate\\TalvoUpdate.exe")
        .sz("", "Standard")
        .dword("lng", 1)
        .hex("bin", -1, QByteArray("\x00\x01\xFE", 3))
        .hexText("pfad", 2, QString::fromUtf16(u"%SystemRoot%\\x\0", 15))
        .hexText("liste", 7, QString::fromUtf16(u"eins\0zwei\0\0", 11))
        .sz("zitat \"a\" \\ b", "Größe ä €")
        .hex("ungerade", 2, QByteArray("%\0A\0%\0\0", 7))
        .hex("halbe", 1, QByteArray("A\0\x3D\xD8\x7F", 5))
        .hex("liste ohne Ende", 7, QByteArray("a\0\0\0b", 5))
        .hex("leer", 1, QByteArray())
        .key("HKEY_CURRENT_USER\\Network\\N")
        .sz("RemotePath", "\\\\server\\share")
        .line("[-HKEY_CURRENT_USER\\Network\\Alt]")
        .line("\"weg\"=-");
    seed("registry_file", "utf8.reg", file.utf8());
    seed("registry_file", "utf16.reg", file.utf16Export());

    seed("registry_write", "sz",
         providerStrings({"SOFTWARE\\TalvoSysteme\\TalvoUpdate", "updpack", "C:\\Packs"},
                         QByteArray(2, '\0')));
    seed("registry_write", "dword",
         providerStrings({"Software\\Talvo", "lng", "\x01"}, QByteArray("\0\x04", 2)));
    seed("registry_write", "names",
         providerStrings({"a\\b\\\\c", "Name mit \"Zitat\" und \\", "Zeile 1\r\nZeile 2"},
                         QByteArray(2, '\0')));
    // Odd string data beginning ff,fe beside a text that differs from what they read as: the text is
    // what is kept, its bytes are not (ff,fe being the unit U+FEFF of the data, no byte-order mark).
    seed("registry_write", "odd-bytes-beginning-ff-fe",
         QByteArray::fromBase64("XGVcVP/+YSx2UkVcXEphbHZvU3N0RQAAMgANVGFsdm9cVGFsdmVTeXN0ZW0A"));
}

void productSeeds() {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QByteArray ini = readNative(root.native(QStringLiteral("C:\\Windows\\K7.INI")));
    seed("ini", "k7", "Pfade\nDBPath\n" + ini);
    seed("ini", "k7-utf16", "pfade\n dbpath \n" + utf16Le(Cp1252::toUnicode(ini)));
    seed("ini", "quoted", "S\nk\n[s]\nk = \"  wert  \" \n[S]\nk=zweite\n");

    seed("version", "block", VersionFileBuilder::file(VersionFileBuilder::block(11, 1, 0, 8), 64));
    seed("version", "bad-signature",
         VersionFileBuilder::file(VersionFileBuilder::block(1, 2, 3, 4, 0xFEEF04BC), 3));
    seed("version", "program",
         readNative(ProductsBuilder::programFile(root, QStringLiteral("C:\\x.exe"), 3, 0)).left(4096));
}

void packSeeds() {
    TestRoot root;
    DbBuilder::createWorkgroup();
    // A file item for two products with a copy, and a settings item for every product.
    PackBuilder::Item file;
    file.id = 1;
    file.name = QStringLiteral("Handbuch");
    file.dateiname = QStringLiteral("docs\\handbuch.pdf");
    file.file = QByteArray("%PDF\x80\x81", 6);
    file.products = {QStringLiteral("lumora93"), QStringLiteral("fontel12")};
    file.actions = {{QStringLiteral("copy"), {{"destination", "%uni.tmpdir%"}, {"overwrite", "true"}}},
                    {QStringLiteral("del"), {{"destination", "%tmpdir%\\alt.pdf"}, {"strict", "false"}}}};
    PackBuilder::Item setting;
    setting.id = 2;
    setting.name = QStringLiteral("Einstellung");
    setting.products = {QStringLiteral("uni0")};
    setting.actions = {
        {QStringLiteral("chgset"),
         {{"name", "server"}, {"value", "http://127.0.0.1"}, {"overwrite", "true"}, {"create", "true"}}}};
    const PackBuilder pack = PackBuilder().info("Update 4711", 3, 1, "Neue Inhalte").item(file).item(setting);
    seed("pack", "zipped.vrk", readNative(pack.writeVrk(QStringLiteral("C:\\p.vrk"))));
    seed("pack", "plain.k7d", readNative(pack.writeDatabase(QStringLiteral("C:\\p.k7d"))));
    seed("pack", "updatedb-228.k7d",
         readNative(
             DbBuilder::createFromSchema(QStringLiteral("C:\\u.k7d"), QStringLiteral("updatedb"), 228)));
}

void updateDbSeeds() {
    TestRoot root;
    for (int schema : {227, 228, 229, 231, 232, 233, 234, 235}) {
        const QString path = QStringLiteral("C:\\u%1.k7d").arg(schema);
        UpdDbBuilder(path, schema).sample();
        seed("update_db", QStringLiteral("sample-%1.k7d").arg(schema), readNative(root.native(path)));
    }
}

void textSeeds() {
    seed("cp1252", "all-bytes", [] {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        return all;
    }());
    seed("cp1252", "text", QStringLiteral("Größe € “x” ‰ 𝄞").toUtf8());

    seed("command_line", "pack", "/lng2 /ignoreprevinstance \"D:\\CD\\Update\\rnv 4711.vrk\" /ai=lumora93");
    seed("command_line", "quotes",
         WinCommandLine::quote("a \"b\" c\\\\").toUtf8() + " \"\"x\\\\\\\"y\" /cd\t/updatecheck");

    seed("machine_path", "drive", "c:\\update\\..\\..\\ALT\\x.vrk");
    seed("machine_path", "prefixes", "\\\\?\\UNC\\?\\UNC\\srv\\share\\..\\x");
    seed("machine_path", "cd", "\\\\.\\D:\\Update\\..\\..");
    seed("machine_path", "link", "C:\\cdlink\\Update\\neu.txt");
    seed("machine_path", "relative", "..\\..\\x/y");

    seed("mount_table", "cd",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
         "36 22 11:0 / /media/user/CD\\040ROM\\134x ro,nosuid master:2 - iso9660 /dev/sr0 ro,uid=1000\n"
         "37 22 8:1 /srv/cd/sub /mnt/teil rw - ext4 /dev/sda1 rw\n");
    // A backslash before a number beyond a byte ("\534"), then the digits of a blank's escape.
    seed("mount_table", "beyond-a-byte",
         QByteArray::fromBase64(
             "KzJNLyByCjM2IDIyIDFxOjAgLyAvbWVkaXQAAABlci9DRFw5NDRP////1E1cNTM0MDQwT01cAFM0eCBy"
             "byxucjoyIC0gaXNvYTEgcncK"));

    seed("criteria", "filter", "name = 'a' AND [Größe Wert] <> ? AND n=-1");
    seed("criteria", "find", "x = 2.5");
    seed("criteria", "quote", "[name]='it''s'and n<>?");
    seed("response_header", "answer",
         "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-ZContent-md5: 0CC175B9C0F1B6A831C399E269772661\r\n"
         "content-length: 13\r\nSame: Same\r\nContent-Type:\r\n\r\n");
    seed("criteria", "date", "d = '2024-01-31' AND x <> '1899-12-30'");
    // A date after blanks, which the comparison reads as that date: the filter shows those rows too.
    seed("criteria", "date-after-blanks",
         QByteArray::fromBase64(
             "ZD0nICAyMDI0LTAxLTMxJyBBTkQgeCA8PiAnMTg5MScgQU5EIHggPD4gJzE4OTktMTIuMzAAPi0xMi4zMCc="));
    seed("date_text", "stored", "2024-03-31 02:30:15");
    seed("date_text", "day", " 2024-02-29\t");
    seed("date_text", "odd", "0999-1-01 24:00:0x");
    seed("exec_line", "wrapper", "env GDK_BACKEND=x11 viewer --view %f");
    seed("exec_line", "quoted", "\"/opt/my viewer/bin/v\" --name=\"a \\\"b\\\"\" %U %i %%c");
    seed("exec_line", "escapes", "flatpak run --file-forwarding org.x.V @@u %u @@\\s--x=%F");

    seed("update_list", "two",
         "id=1###name=A###info=a=b###size=10###readme_url=http://x/?a=1###filename=a.vrk###"
         "filemd5=0123456789abcdef0123456789ABCDEF###lng=1###"
         "id=1###name=B###info=###size=x###readme_url=###filename=..\\b.vrk###filemd5=0###lng=2###");
}

// A database on a CD in the target's form: flags (bit 0: a `-shm` beside it), the file's length in two
// bytes, the file, its `-wal`. In rollback mode, and in WAL mode with changes only in its `-wal`.
void cdDatabaseSeeds() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
    const QString copy = dir.filePath(QStringLiteral("kopie.mdb"));
    DbBuilder::createDatabaseFile(source, QStringLiteral("CREATE TABLE anwendung (id INTEGER, name TEXT);"
                                                         "INSERT INTO anwendung VALUES (1, 'uni');"));
    const auto framed = [](bool withShm, const QByteArray& file, const QByteArray& wal) {
        QByteArray head;
        head += char(withShm ? 1 : 0);
        head += char(file.size() & 0xff);
        head += char((file.size() >> 8) & 0xff);
        return head + file + wal;
    };
    seed("cd_database", "rollback", framed(false, readNative(source), {}));
    copyWithPendingWal(source, copy, QStringLiteral("INSERT INTO anwendung VALUES (2, 'im wal');"), true);
    const QByteArray file = readNative(copy);
    const QByteArray wal = readNative(copy + QStringLiteral("-wal"));
    seed("cd_database", "wal-with-shm", framed(true, file, wal));
    seed("cd_database", "wal-without-shm", framed(false, file, wal));
    // A `-wal` whose first byte is damaged: SQLite takes it for a writer's work under way and tries again.
    QByteArray damaged = wal;
    damaged[0] = char(damaged[0] ^ 1);
    seed("cd_database", "wal-damaged", framed(true, file, damaged));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    try {
        registrySeeds();
        productSeeds();
        packSeeds();
        updateDbSeeds();
        textSeeds();
        cdDatabaseSeeds();
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 1;
    }
    return 0;
}
