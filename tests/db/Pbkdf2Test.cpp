/*
 * Checks Pbkdf2::hmacSha256 against published keys and against a round-by-round reference built on
 * Qt's HMAC, for every compression way Pbkdf2::available lists. Password and salt sizes are chosen
 * to straddle SHA-256 block boundaries. EarlierWorkgroupTest writes an account row straight into
 * the workgroup's accounts table with a hash from that reference. It then checks that
 * Workgroup::verify and Connection::open accept that account and reject a wrong password.
 */
#include "DbFixture.h"

#include "db/Pbkdf2.h"
#include "db/Workgroup.h"

#include <QFile>
#include <QMessageAuthenticationCode>

#include <sqlite3.h>

namespace {

// The derivation as Qt's HMAC gives it, round by round: what the workgroup files were made with.
QByteArray byQtHmac(const QByteArray& password, const QByteArray& salt, int rounds) {
    // The password is the HMAC key. Qt handles keys longer than a block by hashing them first.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Computes the first PBKDF2 block, U1 = HMAC(salt followed by the 4-byte block index 1). Only
    // this one 32-byte block is produced.
    mac.addData(salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    // Each further round sets U to HMAC(U) and XORs it into T. With rounds = 1 the loop is skipped
    // and T is U1.
    for (int i = 1; i < rounds; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k)
            t[k] = static_cast<char>(t[k] ^ u[k]);
    }
    return t;
}

// Fills bytes with first, first+7, first+14, and so on, wrapping as char; filled(3, 'a') gives
// "aho".
QByteArray filled(qsizetype size, char first) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + 7 * i);
    return bytes;
}

TEST(Pbkdf2Test, GivesThePublishedKeys) {
    // RFC 7914, section 11: the first 32 bytes of its PBKDF2-HMAC-SHA256 keys.
    struct Case {
        const char* password;
        const char* salt;
        int rounds;
        const char* key;
    } cases[] = {
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
    };
    // Each available way must give the same first 32 bytes of the published keys.
    for (const Pbkdf2::Compression how : Pbkdf2::available()) {
        for (const Case& c : cases) {
            EXPECT_EQ(Pbkdf2::hmacSha256(c.password, c.salt, c.rounds, how).toHex(), QByteArray(c.key))
                << c.password << ", way " << int(how);
        }
    }
    // Without a way argument, the default way gives the same key.
    EXPECT_EQ(Pbkdf2::hmacSha256("passwd", "salt", 1).toHex(), QByteArray(cases[0].key));
}

TEST(Pbkdf2Test, AgreesWithQtsHmacWhereverTheBlocksBreak) {
    // Keys shorter than, as long as and longer than a block (hashed first); salts whose first message
    // ends before, at and beyond the place of the length in its last block.
    const qsizetype passwordSizes[] = {0, 1, 7, 55, 56, 63, 64, 65, 119, 200};
    // The first message is salt + 4 bytes. Salt 51 gives 55 bytes, whose padding and length still
    // fit one 64-byte block; salt 52 gives 56, which pushes them into a second block.
    const qsizetype saltSizes[] = {0, 16, 51, 52, 56, 60, 64, 120};
    for (const qsizetype p : passwordSizes) {
        for (const qsizetype s : saltSizes) {
            const QByteArray password = filled(p, 'a');
            const QByteArray salt = filled(s, '\x90');
            // Rounds 1 to 3 cover the loop's edges; 57 checks a longer chain.
            for (const int rounds : {1, 2, 3, 57}) {
                const QByteArray expected = byQtHmac(password, salt, rounds);
                for (const Pbkdf2::Compression how : Pbkdf2::available()) {
                    EXPECT_EQ(Pbkdf2::hmacSha256(password, salt, rounds, how), expected)
                        << "password " << p << ", salt " << s << ", rounds " << rounds << ", way "
                        << int(how);
                }
            }
        }
    }
}

// A workgroup file whose account hash was derived through Qt's HMAC, as every existing one was, still
// lets that account in and no other password.
class EarlierWorkgroupTest : public DbFixture {};

TEST_F(EarlierWorkgroupTest, AnAccountStoredBeforeStillOpens) {
    build(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    // The non-ASCII name and password check that both sides hash the UTF-8 bytes.
    const Account earlier{QStringLiteral("früher"), QStringLiteral("Kennwort mit Ümlaut")};
    const QByteArray salt = filled(16, '\x31');
    const int rounds = 10000;
    const QString file = root.native(DbBuilder::workgroupPath());
    sqlite3* db = nullptr;
    // Opens the workgroup file with SQLite directly, bypassing Workgroup, to store an account as
    // older files hold it.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO accounts (name, salt, hash, rounds) VALUES (?, ?, ?, ?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    const QByteArray name = earlier.user.toUtf8();
    const QByteArray hash = byQtHmac(earlier.password.toUtf8(), salt, rounds);
    // SQLITE_TRANSIENT makes SQLite copy the bound bytes, so the local arrays may go away before
    // the step.
    sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, salt.constData(), int(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, rounds);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    // Closed before verify, so the inserted row is written when Workgroup reads the file.
    sqlite3_close_v2(db);

    EXPECT_TRUE(Workgroup::verify(file, earlier.user, earlier.password));
    // One extra character in the password must fail.
    EXPECT_FALSE(Workgroup::verify(file, earlier.user, earlier.password + u'!'));
    Connection connection;
    EXPECT_EQ(faultOf([&] {
                  connection.open(QString::fromLatin1(dbPath), earlier.user, earlier.password,
                                  DbBuilder::workgroupPath());
              }),
              0);
}

} // namespace
