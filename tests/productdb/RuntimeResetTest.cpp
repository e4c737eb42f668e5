#include "ProductDbFixture.h"

#include "core/LostValues.h"
#include "core/clsRegistry.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>

#include <string_view>

namespace {

const QString kClassic = QStringLiteral("Software\\TalvoSysteme\\Lumora\\General");
const QString kPro = QStringLiteral("Software\\TalvoSysteme\\Lumora_Pro\\General");
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;

// Every registry write fails from here on, for root as for anyone: the write's lock file cannot be
// opened where a folder stands, nor replaced while the folder holds a file. Reads go on.
void refuseRegistryWrites(const TestRoot& root) {
    const QString lock = root.registryFile() + QStringLiteral(".lock");
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkdir(lock));
    QFile inside(lock + QStringLiteral("/kept"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
}

// The product of a schema with a row in each runtime table.
struct ResetFixture : ProductDbFixture {
    explicit ResetFixture(int schema) {
        buildProduct(schema);
        for (const char* t : {"k1", "s1", "rk1", "r1"})
            query(QStringLiteral("INSERT INTO %1 (Nr) VALUES (1)").arg(QLatin1String(t)));
        EXPECT_TRUE(open(db));
    }
    QString runtimeRows() const {
        return column("SELECT (SELECT count(*) FROM k1) || (SELECT count(*) FROM s1) || "
                      "(SELECT count(*) FROM rk1) || (SELECT count(*) FROM r1)");
    }
    clsDBgeneric db;
};

} // namespace

// Schema 229 sets "Reset" and empties the runtime tables only when it does not read back as "1";
// schema 103 sets it and never empties them. A refused write is reported as a lost value, with the
// system's cause, unless "Reset" holds "1" from before.
TEST(RuntimeReset, RegistryValueFirstTablesOnlyAsFallback) {
    QList<LostValues::Value> lost;
    LostValues::setReport([&](const LostValues::Value& value) { lost.append(value); });
    struct Case {
        bool writable;
        const char* before; // "Reset" before, nullptr: missing
        const char* after;
        bool emptied229;
    };
    const Case cases[] = {
        {true, nullptr, "1", false},     {true, "1", "1", false},  {true, "0", "1", false},
        {false, nullptr, nullptr, true}, {false, "1", "1", false}, {false, "0", "0", true},
    };
    for (int schema : {229, 103}) {
        const QString& key = schema == 229 ? kClassic : kPro;
        for (const Case& c : cases) {
            ResetFixture f(schema);
            if (c.before) {
                EXPECT_TRUE(clsRegistry()
                                .WriteRegistry(HKLM, key, "Reset", 1, QString::fromLatin1(c.before))
                                .stored());
            }
            if (!c.writable)
                refuseRegistryWrites(f.root);
            lost.clear();
            f.db.resetRuntime();
            const std::optional<RegValue> reset = RegistryStore().value(RegHive::LocalMachine, key, "Reset");
            const auto what = [&] {
                return std::to_string(schema) + (c.writable ? " writable, " : " refused, ") +
                       (c.before ? c.before : "missing");
            };
            if (!c.after) {
                EXPECT_FALSE(reset.has_value()) << what();
            } else {
                ASSERT_TRUE(reset.has_value()) << what();
                EXPECT_EQ(reset->type, RegValue::Sz) << what();
                EXPECT_EQ(clsRegistry().ReadRegistry(HKLM, key, "Reset"), c.after) << what();
            }
            EXPECT_EQ(f.runtimeRows(), schema == 229 && c.emptied229 ? "0000" : "1111") << what();
            const bool holdsOne = c.after && std::string_view(c.after) == "1";
            if (!c.writable && !holdsOne) {
                ASSERT_EQ(lost.size(), 1) << what();
                EXPECT_EQ(lost[0].name, key + "\\Reset") << what();
                EXPECT_EQ(lost[0].value, "1") << what();
                EXPECT_NE(lost[0].error, 0) << what();
            } else {
                EXPECT_TRUE(lost.isEmpty()) << what();
            }
            // The other line's value is never touched.
            EXPECT_EQ(clsRegistry().ReadRegistry(HKLM, schema == 229 ? kPro : kClassic, "Reset"),
                      "###Not Found###");
        }
    }
    LostValues::setReport({});
}

// The fallback passes over a runtime table the product lacks.
TEST(RuntimeReset, FallbackPassesOverAMissingTable) {
    ResetFixture f(229);
    f.query("DROP TABLE s1");
    refuseRegistryWrites(f.root);
    EXPECT_NO_THROW(f.db.resetRuntime());
    EXPECT_EQ(f.column("SELECT (SELECT count(*) FROM k1) + (SELECT count(*) FROM rk1) + "
                       "(SELECT count(*) FROM r1)"),
              "0");
}

TEST(RuntimeReset, TwoLanguagesOnly) {
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {{"1", "deutsch (1)"}, {"2", "englisch (2)"}, {"3", "keiner"}, {"NULL", "keiner"}};
    for (int schema : {229, 103}) {
        for (const Case& c : cases) {
            ResetFixture f(schema);
            f.query(
                QStringLiteral("UPDATE Ordinationsdaten SET Sprachcode=%1").arg(QString::fromLatin1(c.code)));
            EXPECT_EQ(f.db.sprachcode(), QString::fromUtf8(c.text)) << schema << " " << c.code;
        }
    }
}
