// An update database's values reach the product's database byte for byte and in their SQLite type,
// whatever the update holds (texts that are no valid UTF-8, byte-order marks, blobs in text
// columns, a UTF-16 file), and the install log records a pack's name as the pack has it.
#include "AppFixture.h"
#include "builders/UpdDbBuilder.h"
#include "core/DbAccount.h"
#include "platform/MachineRoot.h"
#include "support/OddValues.h"
#include "support/SqliteShell.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

namespace {

// An update schema, the Lumora edition it is installed into (its product schema and version), and
// the encoding of the update database.
struct Pairing {
    int update;
    int product;
    quint16 minor;
    quint16 revision;
    const char* edition;
    bool utf16;
};

std::ostream& operator<<(std::ostream& os, const Pairing& p) {
    return os << p.update << " into " << p.product << (p.utf16 ? " (UTF-16)" : "");
}

constexpr qint32 kFirstSubstance = 100;
constexpr qint32 kFirstRecipe = 200;

// The program on a machine, a pack installed from its command line as the user does.
class ExactFixture : public AppFixture {
protected:
    // Installs the pack, and answers the page the installation window ends on.
    int installFromCommandLine(const QString& vrk) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_NE(install, nullptr);
        if (!install)
            return -1;
        emit install->picNext->clicked();
        return install->currentFrame();
    }

    // A pack whose one item hands the update database to the edition with the action.
    static void writeDatabasePack(const QString& k7d, const QString& vrk, const char* edition,
                                  const PackBuilder::Action& action,
                                  const QString& name = QStringLiteral("Werte")) {
        QFile updFile(MachineRoot::toNative(k7d));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        PackBuilder()
            .info(name)
            .item(
                {1, "Werte", "werte.k7d", updFile.readAll(), 0, "", {QString::fromLatin1(edition)}, {action}})
            .writeVrk(vrk);
    }
    static PackBuilder::Action import() {
        return {"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}};
    }
};

class ExactValuesTest : public ExactFixture, public ::testing::WithParamInterface<Pairing> {
protected:
    static const QList<OddValue>& values() { return GetParam().utf16 ? oddUtf16Values() : oddValues(); }

    // typeof and hex of a column of the rows whose key is `first` on, as the shell shows them.
    QStringList shown(const QString& table, const QString& key, const QString& column, qint32 first) {
        const QString native = root.native("C:\\Lumora\\Daten\\k7.mdb");
        QStringList out;
        for (qint32 i = 0; i < values().size(); ++i) {
            const QStringList rows = SqliteShell::rows(
                native, QStringLiteral("SELECT typeof(%3) || ':' || hex(%3) FROM %1 WHERE %2 = %4;")
                            .arg(table, key, column)
                            .arg(first + i));
            out << (rows.size() == 1 ? rows.first() : QStringLiteral("rows: ") + rows.join(u'|'));
        }
        return out;
    }
};

} // namespace

TEST_P(ExactValuesTest, AnImportCopiesEachValueWithItsBytesAndType) {
    const Pairing& p = GetParam();
    ProductsBuilder::installLumora(root, p.product, 3, p.minor, 0, p.revision);
    const QString k7d = QStringLiteral("C:\\u\\werte.k7d");
    {
        UpdDbBuilder update(k7d, p.update, p.utf16);
        update.sample();
        for (qint32 i = 0; i < values().size(); ++i) {
            const QString value = QLatin1String(values()[i].expression);
            update.substance(kFirstSubstance + i, QStringLiteral("Wert %1").arg(i))
                .recipe(kFirstRecipe + i, QStringLiteral("Wert %1").arg(i))
                .run(QStringLiteral("UPDATE Substanzbeschreibung SET Intern = %1 WHERE SubNr = ?").arg(value),
                     {kFirstSubstance + i})
                .run(QStringLiteral("UPDATE Rezept SET Hinweise = %1 WHERE Nr = ?").arg(value),
                     {kFirstRecipe + i});
        }
    }
    writeDatabasePack(k7d, "C:\\u\\werte.vrk", p.edition, import());
    ASSERT_EQ(installFromCommandLine("C:\\u\\werte.vrk"), 3);

    QStringList expected;
    for (const OddValue& v : values())
        expected << v.shown();
    EXPECT_EQ(shown("Substanzbeschreibung", "SubNr", "Intern", kFirstSubstance), expected);
    EXPECT_EQ(shown("Rezept", "Nr", "Hinweise", kFirstRecipe), expected);
}

INSTANTIATE_TEST_SUITE_P(Pairings, ExactValuesTest,
                         ::testing::Values(Pairing{235, 235, 11, 8, "lumora111", false},
                                           Pairing{232, 230, 5, 0, "lumora91", false},
                                           Pairing{228, 228, 3, 0, "lumora81", false},
                                           Pairing{235, 235, 11, 8, "lumora111", true}));

namespace {

class ExactNamesTest : public ExactFixture {};

} // namespace

// A pack's name that begins with U+FEFF or U+FFFE, or holds characters of the private use area, is
// recorded as it is (each character as its UTF-8), and the update check reads it back so.
TEST_F(ExactNamesTest, TheInstallLogRecordsAPacksNameAsItIs) {
    const QStringList names = {QStringView(u"\uFEFFHerbst").toString(),
                               QStringView(u"\uFFFEHerbst").toString(), QStringView(u"\uEF80x").toString(),
                               QStringView(u"\uEFC3\uEFA9").toString()};
    for (int i = 0; i < names.size(); ++i) {
        const QString vrk = QStringLiteral("C:\\u\\name%1.vrk").arg(i);
        copyPack(names[i]).writeVrk(vrk);
        EXPECT_EQ(installFromCommandLine(vrk), 3);
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    EXPECT_EQ(
        SqliteShell::rows(root.native(installDb),
                          "SELECT typeof(updname) || ':' || hex(updname) FROM installed ORDER BY rowid;"),
        (QStringList{"text:EFBBBF486572627374", "text:EFBFBE486572627374", "text:EEBE8078",
                     "text:EEBF83EEBEA9"}));
    QStringList rows;
    for (const QString& name : names)
        rows << "uni0|" + name + "|-1";
    EXPECT_EQ(installed(), rows);
}

// A product database and an install log in UTF-16 take every character of an update's texts and
// of the pack's name as it is (U+FFFE and U+FFFF too); a byte of the update that is no UTF-8 has no
// UTF-16 form there and becomes U+FFFD, and the characters around it stay.
TEST_F(ExactNamesTest, AUtf16ProductDatabaseAndInstallLogTakeEveryCharacter) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString product = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    DbBuilder::createDatabase(product,
                              "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("productdb-235"));
    DbBuilder::createDatabase(installDb, "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("installlog"));
    const struct {
        const char* what;
        const char* expression; // in the UTF-8 update database
        const char* held;       // hex in the UTF-16LE product database
    } values[] = {
        {"U+FFFE and U+FFFF", "CAST(X'41EFBFBE42EFBFBF' AS TEXT)", "4100FEFF4200FFFF"},
        {"a byte that is no UTF-8", "CAST(X'418042' AS TEXT)", "4100FDFF4200"},
        {"a private-use character", "CAST(X'41EEBE8042' AS TEXT)", "410080EF4200"},
        {"a leading U+FEFF", "CAST(X'EFBBBF41' AS TEXT)", "FFFE4100"},
    };
    const QString k7d = QStringLiteral("C:\\u\\werte.k7d");
    {
        UpdDbBuilder update(k7d, 235);
        update.sample();
        for (qint32 i = 0; i < qint32(std::size(values)); ++i) {
            update.substance(kFirstSubstance + i, QStringLiteral("Wert %1").arg(i))
                .run(QStringLiteral("UPDATE Substanzbeschreibung SET Intern = %1 WHERE SubNr = ?")
                         .arg(QLatin1String(values[i].expression)),
                     {kFirstSubstance + i});
        }
    }
    // The pack's name with U+FFFE and U+FFFF.
    const QString name = QStringView(u"\uFFFEWerte\uFFFF").toString();
    writeDatabasePack(k7d, "C:\\u\\werte.vrk", "lumora111", import(), name);
    ASSERT_EQ(installFromCommandLine("C:\\u\\werte.vrk"), 3);

    for (qint32 i = 0; i < qint32(std::size(values)); ++i) {
        SCOPED_TRACE(values[i].what);
        EXPECT_EQ(SqliteShell::rows(root.native(product),
                                    QStringLiteral("SELECT typeof(Intern) || ':' || hex(Intern) FROM "
                                                   "Substanzbeschreibung WHERE SubNr = %1;")
                                        .arg(kFirstSubstance + i)),
                  QStringList{QStringLiteral("text:") + QLatin1String(values[i].held)});
    }
    EXPECT_EQ(
        SqliteShell::rows(root.native(installDb),
                          "SELECT typeof(updname) || ':' || hex(updname) FROM installed ORDER BY rowid;"),
        QStringList{"text:FEFF57006500720074006500FFFF"});
    EXPECT_EQ(installed(), QStringList{"lumora111|" + name + "|-1"});
}

// An update's numbers reach the product as they are: a Single field's real that a Single cannot hold
// exactly keeps its eight bytes, and a BIT holding a real such as 0.5 is true.
TEST_F(ExactNamesTest, AnImportKeepsARealAndABitAsTheyAre) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString k7d = QStringLiteral("C:\\u\\werte.k7d");
    UpdDbBuilder(k7d, 235)
        .sample()
        .run(QStringLiteral("UPDATE ATK SET Preis = 0.1 WHERE ATKNr = 10"))
        .run(QStringLiteral("UPDATE Substanz_Log SET Rescan = 0.5 WHERE SubNr = 10"))
        .run(QStringLiteral("UPDATE Substanz_Log SET Rescan = -0.25 WHERE SubNr = 12"));
    writeDatabasePack(k7d, "C:\\u\\werte.vrk", "lumora111", import());
    ASSERT_EQ(installFromCommandLine("C:\\u\\werte.vrk"), 3);

    const QString product = root.native("C:\\Lumora\\Daten\\k7.mdb");
    EXPECT_EQ(SqliteShell::rows(product,
                                "SELECT ATKNr || ':' || typeof(Preis) || ':' || (Preis = 0.1) || ':' || "
                                "(Preis = 4.5) FROM ATK ORDER BY ATKNr;"),
              (QStringList{"10:real:1:0", "12:real:0:1"}));
    EXPECT_EQ(SqliteShell::rows(product,
                                "SELECT SubNr || ':' || typeof(Rescan) || ':' || Rescan FROM Substanz_Log "
                                "ORDER BY SubNr;"),
              (QStringList{"10:integer:-1", "12:integer:-1"}));
}

namespace {

// The encoding of the product database an update's own category is written into.
class CategoryNameTest : public ExactFixture, public ::testing::WithParamInterface<bool> {};

} // namespace

// The category of an update's substances without one is named "Update " and the update's name, cut
// to its field's 50 units before a character that would not fit whole, and without the blanks at its
// end; other white space stays. Each update has a category of its own, also in UTF-16, where half a
// character would become U+FFFD and name another update's category.
TEST_P(CategoryNameTest, AnUpdatesOwnCategoryIsNamedByWholeCharacters) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString product = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    if (GetParam())
        DbBuilder::createDatabase(product,
                                  "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("productdb-235"));
    const QString x42(42, u'x');
    const auto units = [](QStringView text) { return text.toString(); };
    const struct {
        QString updName;
        QString category;
    } cases[] = {
        {x42 + units(u"\U0001F600yz"), "Update " + x42}, // a pair across the end
        {x42 + units(u"\uFFFDyz"), "Update " + x42 + units(u"\uFFFD")},
        {QString(41, u'x') + units(u"\U0001F600yz"), "Update " + QString(41, u'x') + units(u"\U0001F600")},
        {units(u"Herbst  "), "Update Herbst"},
        {units(u"Herbst\t"), "Update Herbst\t"},
        {units(u"Herbst\u00A0"), units(u"Update Herbst\u00A0")},
        {units(u"Herbst\u3000"), units(u"Update Herbst\u3000")},
    };
    PackBuilder pack;
    pack.info("Namen");
    QStringList expected;
    for (qint32 i = 0; i < qint32(std::size(cases)); ++i) {
        const QString k7d = QStringLiteral("C:\\u\\namen%1.k7d").arg(i);
        const qint32 substance = 400000 + i;
        UpdDbBuilder(k7d, 235)
            .sample()
            .meta(cases[i].updName, QString(), qint16(1))
            .substance(substance, "Neu");
        QFile updFile(MachineRoot::toNative(k7d));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        pack.item({i + 1,
                   QStringLiteral("Namen %1").arg(i),
                   QStringLiteral("namen%1.k7d").arg(i),
                   updFile.readAll(),
                   0,
                   "",
                   {"lumora111"},
                   {import()}});
        expected << QStringLiteral("%1|%2|").arg(substance).arg(cases[i].category);
    }
    pack.writeVrk("C:\\u\\namen.vrk");
    ASSERT_EQ(installFromCommandLine("C:\\u\\namen.vrk"), 3);

    const QStringList rows =
        SqliteShell::rows(root.native(product),
                          "SELECT z.Nr || '|' || k.KatBezeichnung || '|' FROM [Substanz/Kategorie] z JOIN "
                          "Kategoriebeschreibung k ON k.KatNr = z.KategorieNr WHERE z.Nr >= 400000 "
                          "ORDER BY z.Nr;");
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(SqliteShell::rows(root.native(product), "SELECT count(*) FROM Kategoriebeschreibung WHERE "
                                                      "KatBezeichnung LIKE 'Update %';"),
              QStringList{QString::number(std::size(cases))});
}

// An update's own category is a name the program makes, so it takes the update's name as Windows
// reads it: a byte that is no UTF-8 is its Windows-1252 character. Two updates whose names differ only
// in how they hold "é" (the byte E9, or its UTF-8) have one category, "Update Katé", held as the
// database holds that text, and both updates' substances are in it.
TEST_P(CategoryNameTest, TwoUpdatesThatWindowsNamesAlikeShareOneCategory) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString product = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    if (GetParam())
        DbBuilder::createDatabase(product,
                                  "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("productdb-235"));
    const QByteArray names[] = {"Kat\xE9", "Kat\xC3\xA9"};
    PackBuilder pack;
    pack.info("Kategorie");
    for (qint32 i = 0; i < 2; ++i) {
        const QString k7d = QStringLiteral("C:\\u\\kat%1.k7d").arg(i);
        UpdDbBuilder(k7d, 235)
            .sample()
            .substance(400000 + i, "Neu")
            .run(QStringLiteral("UPDATE Ordinationsdaten SET UpdName = CAST(X'%1' AS TEXT)")
                     .arg(QString::fromLatin1(names[i].toHex())));
        QFile updFile(MachineRoot::toNative(k7d));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        pack.item({i + 1,
                   QStringLiteral("Kategorie %1").arg(i),
                   QStringLiteral("kat%1.k7d").arg(i),
                   updFile.readAll(),
                   0,
                   "",
                   {"lumora111"},
                   {import()}});
    }
    pack.writeVrk("C:\\u\\kat.vrk");
    ASSERT_EQ(installFromCommandLine("C:\\u\\kat.vrk"), 3);

    const QString name = QStringLiteral("Update Kat\u00E9");
    const QByteArray held =
        GetParam() ? QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2) : name.toUtf8();
    const QStringList categories = SqliteShell::rows(
        root.native(product), "SELECT KatNr || '|' || hex(KatBezeichnung) FROM Kategoriebeschreibung WHERE "
                              "KatBezeichnung LIKE 'Update %';");
    ASSERT_EQ(categories.size(), 1) << categories.join(u' ').toStdString();
    const QString number = categories[0].section(u'|', 0, 0);
    EXPECT_EQ(categories[0].section(u'|', 1), QString::fromLatin1(held.toHex().toUpper()));
    EXPECT_EQ(SqliteShell::rows(root.native(product),
                                "SELECT Nr || '|' || KategorieNr FROM [Substanz/Kategorie] "
                                "WHERE Nr >= 400000 ORDER BY Nr;"),
              (QStringList{"400000|" + number, "400001|" + number}));
}

INSTANTIATE_TEST_SUITE_P(Encodings, CategoryNameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Utf16" : "Utf8");
                         });
