#include "db/Workgroup.h"
#include "db/Pbkdf2.h"

#include "db/SqliteHandle.h"
#include "platform/DiskWrite.h"
#include "platform/RuntimeError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <mutex>

namespace {

constexpr int kRounds = 10000;
constexpr int kSaltSize = 16;

// PBKDF2-HMAC-SHA256, one block.
QByteArray derive(const QString& password, const QByteArray& salt, int rounds) {
    return Pbkdf2::hmacSha256(password.toUtf8(), salt, rounds);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void store(SqliteHandle& h, const Account& account) {
    QByteArray salt(kSaltSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltSize / 4);
    h.run(QStringLiteral("INSERT OR REPLACE INTO accounts (name, salt, hash, rounds) VALUES (?, ?, ?, ?)"),
          {account.user, salt, derive(account.password, salt, kRounds), qint32(kRounds)});
}

// Deriving the hash is deliberately slow, and every database the program opens checks the same
// account. An account that matched is remembered for the rest of the process under the digest of the
// workgroup file's content, the user name and a digest of the password keyed by a secret of this
// process, so the password itself is not kept. Any change to the file gives it a new digest, and a
// password that did not match is never remembered: both are checked in full again.
class VerifiedAccounts {
public:
    static VerifiedAccounts& instance() {
        static VerifiedAccounts accounts;
        return accounts;
    }

    // The key of the account in the file as it is now; empty when the file cannot be read.
    QByteArray key(const QString& nativePath, const QString& user, const QString& password) const {
        QFile file(nativePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash content(QCryptographicHash::Sha256);
        if (!content.addData(&file))
            return {};
        return content.result() +
               QMessageAuthenticationCode::hash(password.toUtf8(), m_secret, QCryptographicHash::Sha256) +
               user.toUtf8();
    }

    bool contains(const QByteArray& key) {
        const std::lock_guard lock(m_mutex);
        return m_keys.contains(key);
    }

    void insert(const QByteArray& key) {
        const std::lock_guard lock(m_mutex);
        m_keys.insert(key);
    }

private:
    VerifiedAccounts() : m_secret(32, '\0') {
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(m_secret.data()),
                                              m_secret.size() / 4);
    }

    QByteArray m_secret;
    std::mutex m_mutex;
    QSet<QByteArray> m_keys;
};

// The full check: the account's row read from the file and the password's hash derived anew.
bool matches(const QString& nativePath, const QString& user, const QString& password) {
    try {
        auto h = SqliteHandle::open(nativePath, SqliteHandle::Access::ReadOnly);
        SqliteHandle::Statement s(
            *h, QStringLiteral("SELECT salt, hash, rounds FROM accounts WHERE name = ?"), {user});
        if (!s.step())
            return false;
        const QByteArray salt = SqliteHandle::readRaw(s.get(), 0).toBytes();
        const QByteArray hash = SqliteHandle::readRaw(s.get(), 1).toBytes();
        const int rounds = static_cast<int>(SqliteHandle::readRaw(s.get(), 2).toInt64());
        return rounds > 0 && sameBytes(derive(password, salt, rounds), hash);
    } catch (const RuntimeError&) {
        return false;
    }
}

} // namespace

void Workgroup::create(const QString& nativePath, const QList<Account>& accounts) {
    const auto cannotCreate = [&nativePath](int systemError) {
        return RuntimeError(RuntimeError::DatabaseError,
                            QStringLiteral("Cannot create the workgroup file '%1'.").arg(nativePath),
                            systemError);
    };
    // A file on a CD is neither replaced nor made, as on a read-only medium.
    if (DiskWrite::mayWrite(nativePath) == EROFS)
        throw cannotCreate(EROFS);
    QFile::remove(nativePath);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(nativePath).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const bool made = rc == SQLITE_OK &&
                      sqlite3_exec(db,
                                   "CREATE TABLE accounts (name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
                                   " salt BLOB NOT NULL, hash BLOB NOT NULL, rounds INTEGER NOT NULL)",
                                   nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    if (!made)
        throw cannotCreate(0);
    for (const Account& a : accounts)
        addAccount(nativePath, a);
}

void Workgroup::addAccount(const QString& nativePath, const Account& account) {
    auto h = SqliteHandle::open(nativePath);
    store(*h, account);
}

bool Workgroup::verify(const QString& nativePath, const QString& user, const QString& password) {
    if (!QFileInfo(nativePath).isFile())
        return false;
    VerifiedAccounts& verified = VerifiedAccounts::instance();
    const QByteArray before = verified.key(nativePath, user, password);
    if (!before.isEmpty() && verified.contains(before))
        return true;
    if (!matches(nativePath, user, password))
        return false;
    // Remembered only when the file did not change while it was read.
    if (!before.isEmpty() && verified.key(nativePath, user, password) == before)
        verified.insert(before);
    return true;
}
