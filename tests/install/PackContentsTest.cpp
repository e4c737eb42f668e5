// What the installation wizard shows of a pack, read without a window: the items for the installed
// products and what an update database among them carries.
#include "InstallFixture.h"

#include "builders/UpdDbBuilder.h"
#include "core/modRes.h"
#include "install/PackContents.h"

#include <QFile>

#include <functional>

namespace {

// The nodes one per line, "key|text|image", indented by two blanks per level.
QStringList lines(const PackContents::Node& node, int depth = 0) {
    QStringList out{QString(depth * 2, u' ') + node.key + u'|' + node.text + u'|' + node.image};
    for (const PackContents::Node& child : node.children)
        out << lines(child, depth + 1);
    return out;
}

class PackContentsTest : public InstallFixture {
protected:
    // The sample update of a schema with a substance and a recipe whose only category is 1,
    // changed further by `change`, as the bytes of its file.
    QByteArray updateDatabase(const std::function<void(UpdDbBuilder&)>& change = {}, int schema = 235) {
        const QString path = QStringLiteral("C:\\Daten\\update%1.k7d").arg(++updates);
        {
            UpdDbBuilder builder(path, schema);
            builder.sample()
                .substance(14, QStringLiteral("Nur Organe"), {1})
                .recipe(24, QStringLiteral("Nur Standard"), {1});
            if (change)
                change(builder);
        }
        QFile f(root.native(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList read(const PackBuilder& builder, int slot = 0) {
        const auto pack = open(builder);
        const std::optional<PackContents::Node> node = PackContents::read(*pack, slot, products.get());
        return node ? lines(*node) : QStringList{"(none)"};
    }

    int updates = 0;
};

// What an item of the sample update shows below it: the substances and recipes with a category other
// than 1, by name.
QStringList sampleLines(const QString& itemKey) {
    return {
        "    " + itemKey + "_sub|" + modRes::langText(5203) + "|sub",
        "      " + itemKey + "_sub_10|Birke|sub",
        "      " + itemKey + "_sub_11|Leberzelle|sub",
        "      " + itemKey + "_sub_12|Quarz|sub",
        "    " + itemKey + "_rez|" + modRes::langText(5204) + "|rez",
        "      " + itemKey + "_rez_20|Basis|rez",
        "      " + itemKey + "_rez_22|Dritte|rez",
        "      " + itemKey + "_rez_21|Kombi|rez",
    };
}

PackBuilder::Item item(qint32 id, const char* name, qint32 typ, const QByteArray& file = "x",
                       const QStringList& products = {"uni0"}) {
    return {id, QString::fromUtf8(name), QStringLiteral("f%1.bin").arg(id), file, typ, "", products, {}};
}

} // namespace

TEST_F(PackContentsTest, ItemsForTheProductsAndWhatTheirUpdateDatabasesCarry) {
    const QString sub = modRes::langText(5203);
    const QString rez = modRes::langText(5204);
    const QString sqz = modRes::langText(5205);
    const QStringList expected = {
        "rnv_2_Herbst|Herbst|packadd",
        "  rnv_2_Herbst_1_0|Daten|dbadd",
        // Substances and recipes by name, those with a category other than 1; every sequence.
        "    rnv_2_Herbst_1_0_sub|" + sub + "|sub",
        "      rnv_2_Herbst_1_0_sub_10|Birke|sub",
        "      rnv_2_Herbst_1_0_sub_11|Leberzelle|sub",
        "      rnv_2_Herbst_1_0_sub_12|Quarz|sub",
        "    rnv_2_Herbst_1_0_rez|" + rez + "|rez",
        "      rnv_2_Herbst_1_0_rez_20|Basis|rez",
        "      rnv_2_Herbst_1_0_rez_22|Dritte|rez",
        "      rnv_2_Herbst_1_0_rez_21|Kombi|rez",
        "    rnv_2_Herbst_1_0_sqz|" + sqz + "|sqz",
        "      rnv_2_Herbst_1_0_sqz_30|Morgens|sqz",
        "      rnv_2_Herbst_1_0_sqz_31|Abends|sqz",
        // The item for a product that is not installed is left out and not counted.
        "  rnv_2_Herbst_3_1|Ordner|folderadd",
        "  rnv_2_Herbst_4_2|Programm|exe",
        "  rnv_2_Herbst_5_3|Sonstiges|packadd",
    };
    EXPECT_EQ(read(PackBuilder()
                       .info("Herbst")
                       .item(item(1, "Daten", 0, updateDatabase()))
                       .item(item(2, "Fremd", 1, "x", {"lumora92"}))
                       .item(item(3, "Ordner", 1))
                       .item(item(4, "Programm", 3))
                       .item(item(5, "Sonstiges", 9)),
                   2),
              expected);
}

// Every schema shows its substances and recipes; those of 227 and 228 carry no sequences.
TEST_F(PackContentsTest, UpdateDatabasesOfEverySchema) {
    const QString sqz = modRes::langText(5205);
    for (const int schema : {227, 228, 229, 231, 232, 233, 234}) {
        QStringList expected = QStringList{"rnv_0_U|U|packadd", "  rnv_0_U_1_0|Daten|dbadd"} +
                               sampleLines(QStringLiteral("rnv_0_U_1_0"));
        if (schema > 228)
            expected << "    rnv_0_U_1_0_sqz|" + sqz + "|sqz"
                     << "      rnv_0_U_1_0_sqz_30|Morgens|sqz"
                     << "      rnv_0_U_1_0_sqz_31|Abends|sqz";
        EXPECT_EQ(read(PackBuilder().info("U").item(item(1, "Daten", 0, updateDatabase({}, schema)))),
                  expected)
            << schema;
    }
}

// Substances and recipes are shown by name without regard to case, umlauts included, also from an
// update database whose columns declare no collation (written by another tool).
TEST_F(PackContentsTest, NamesWithoutRegardToCaseWhateverTheDatabaseDeclares) {
    const QByteArray file = updateDatabase([](UpdDbBuilder& b) {
        for (const char* table : {"Substanzbeschreibung", "Rezept"}) {
            b.run(QStringLiteral("ALTER TABLE %1 RENAME TO Alt").arg(QLatin1String(table)))
                .run(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM Alt").arg(QLatin1String(table)))
                .run(QStringLiteral("DROP TABLE Alt"));
        }
        b.run(QStringLiteral(
                  "UPDATE Substanzbeschreibung SET SubBezeichnung = CASE SubNr WHEN 10 THEN 'birke' "
                  "WHEN 11 THEN '\u00c4ther' WHEN 12 THEN '\u00e4pfel' ELSE SubBezeichnung END"))
            .run(QStringLiteral("UPDATE Rezept SET Bezeichnung='basis' WHERE Nr=20"));
    });
    const QStringList shown = read(PackBuilder().info("U").item(item(1, "Daten", 0, file)));
    EXPECT_EQ(shown.mid(2, 8), (QStringList{
                                   "    rnv_0_U_1_0_sub|" + modRes::langText(5203) + "|sub",
                                   "      rnv_0_U_1_0_sub_10|birke|sub",
                                   "      rnv_0_U_1_0_sub_12|\u00e4pfel|sub",
                                   "      rnv_0_U_1_0_sub_11|\u00c4ther|sub",
                                   "    rnv_0_U_1_0_rez|" + modRes::langText(5204) + "|rez",
                                   "      rnv_0_U_1_0_rez_20|basis|rez",
                                   "      rnv_0_U_1_0_rez_22|Dritte|rez",
                                   "      rnv_0_U_1_0_rez_21|Kombi|rez",
                               }));
}

// An update database of schema 228 given in a pack's place is a pack with the one item that
// imports it, and that item shows what the database carries.
TEST_F(PackContentsTest, ALegacyPackShowsWhatItCarries) {
    for (const int schema : {227, 228}) {
        const QString path = QStringLiteral("C:\\Packs\\alt%1.k7d").arg(schema);
        UpdDbBuilder(path, schema)
            .sample()
            .meta(QStringLiteral("Alt"), QStringLiteral("Lies mich"), 1)
            .substance(14, QStringLiteral("Nur Organe"), {1});
        clsUnPackGeneric pack;
        ASSERT_TRUE(pack.openP(path, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath()));
        const std::optional<PackContents::Node> node = PackContents::read(pack, 1, nullptr);
        ASSERT_TRUE(node.has_value()) << schema;
        const QStringList expected = QStringList{"rnv_1_Alt|Alt|packadd", "  rnv_1_Alt_1_0|Alt|dbadd"} +
                                     sampleLines(QStringLiteral("rnv_1_Alt_1_0"));
        EXPECT_EQ(lines(*node), expected) << schema;
        pack.terminate();
    }
}

TEST_F(PackContentsTest, UpdateDatabasesThatCannotBeRead) {
    const QString sqz = modRes::langText(5205);
    const struct {
        const char* what;
        QByteArray file;
        QStringList children; // of the item, without the groups of substances and recipes
    } cases[] = {
        {"not a database", "kein Datenbankinhalt", {}},
        {"no stored file", QByteArray(), {}},
        {"a sequence number beyond 32 bits stops the reading there",
         updateDatabase([](UpdDbBuilder& b) {
             b.run(QStringLiteral("INSERT INTO TherapieSequenzen (SqzNr, Bezeichnung) VALUES (?, 'Zu groß')"),
                   {Q_INT64_C(1) << 40});
         }),
         {"    rnv_0_U_1_0_sqz|" + sqz + "|sqz", "      rnv_0_U_1_0_sqz_30|Morgens|sqz",
          "      rnv_0_U_1_0_sqz_31|Abends|sqz"}},
        // Old schemas whose tables are missing: the groups whose queries fail are left out.
        {"a schema-232 update without sequence table",
         updateDatabase([](UpdDbBuilder& b) { b.run(QStringLiteral("DROP TABLE TherapieSequenzen")); }, 232),
         {}},
        {"a schema-228 update without meta data",
         updateDatabase([](UpdDbBuilder& b) { b.run(QStringLiteral("DROP TABLE Ordinationsdaten")); }, 228),
         {}},
    };
    for (const auto& c : cases) {
        QStringList shown = read(PackBuilder().info("U").item(item(1, "Daten", 0, c.file)));
        shown.removeIf([](const QString& line) { return line.contains(u"_sub") || line.contains(u"_rez"); });
        const QStringList expected =
            QStringList{"rnv_0_U|U|packadd", "  rnv_0_U_1_0|Daten|dbadd"} + c.children;
        EXPECT_EQ(shown, expected) << c.what;
    }
}

TEST_F(PackContentsTest, NothingWithoutInfoOrItemsForTheProducts) {
    EXPECT_EQ(read(PackBuilder().item(item(1, "Ordner", 1))), QStringList{"(none)"});
    EXPECT_EQ(read(PackBuilder().info("Fremd").item(item(1, "Ordner", 1, "x", {"lumora92"}))),
              QStringList{"(none)"});
}
