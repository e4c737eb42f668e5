#include "db/Workgroup.h"

#include "db/Pbkdf2.h"
#include "db/WritableDriveVfs.h"

#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RuntimeError.h"
#include "platform/TestSeam.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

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

TestSeam<Workgroup::StatusHook>& statusHook() {
    static TestSeam<Workgroup::StatusHook> hook;
    return hook;
}

void appendIdentity(QByteArray& identity, const struct stat& st) {
    for (const qint64 n : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_mode), qint64(st.st_size),
                           qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                           qint64(st.st_ctim.tv_nsec)})
        identity.append(reinterpret_cast<const char*>(&n), sizeof n);
}

// What identifies the workgroup file as it is now, without reading more of it than SQLite reads to
// find an account: the device, inode, size and times of the file and of its `-wal`, and the change
// counter in the database's header, which every write outside a `-wal` raises (times alone may repeat
// within a tick of a coarse clock). Empty when the file cannot be read or is no regular file.
QByteArray identity(const QString& nativePath) {
    const int fd = DiskWrite::openWithoutWaiting(nativePath);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray header(100, '\0');
    const bool read =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, header.data(), header.size(), 0) >= 0;
    ::close(fd);
    if (!read)
        return {};
    if (const Workgroup::StatusHook hook = statusHook().get())
        hook(st);
    QByteArray identity;
    appendIdentity(identity, st);
    identity += header.mid(24, 4);
    struct stat wal {};
    if (::stat(QFile::encodeName(nativePath + QStringLiteral("-wal")).constData(), &wal) == 0)
        appendIdentity(identity, wal);
    else if (errno != ENOENT)
        return {};
    return identity;
}

// Deriving the hash is deliberately slow, and every database the program opens checks the same
// account. An account that matched is remembered for the rest of the process under what identifies
// the workgroup file as it is now (identity), the user name and a digest of the password keyed by a
// secret of this process, so the password itself is not kept. A change to the file or its `-wal`
// changes its identity, and a password that did not match is never remembered: both are checked in
// full again.
class VerifiedAccounts {
public:
    static VerifiedAccounts& instance() {
        static VerifiedAccounts accounts;
        return accounts;
    }

    // The key of the account in the file as it is now; empty when the file cannot be read.
    QByteArray key(const QString& nativePath, const QString& user, const QString& password) const {
        const QByteArray file = identity(nativePath);
        if (file.isEmpty())
            return {};
        return file +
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

// The full check: the account's row read from the file and the password's hash derived anew. Raises
// with its cause where the file does not open as a database or its accounts cannot be read.
bool matches(const QString& nativePath, const QString& user, const QString& password) {
    auto h = SqliteHandle::open(nativePath, SqliteHandle::Access::ReadOnly);
    QByteArray salt;
    QByteArray hash;
    int rounds = 0;
    try {
        SqliteHandle::Statement s(
            *h, QStringLiteral("SELECT salt, hash, rounds FROM accounts WHERE name = ?"), {user});
        if (!s.step())
            return false;
        salt = h->readRaw(s.get(), 0).toBytes();
        hash = h->readRaw(s.get(), 1).toBytes();
        rounds = static_cast<int>(h->readRaw(s.get(), 2).toInt64());
    } catch (const RuntimeError& e) {
        throw RuntimeError(e.number(), e.description(), e.systemError() ? e.systemError() : Cause::kEngine);
    }
    return rounds > 0 && sameBytes(derive(password, salt, rounds), hash);
}

} // namespace

void Workgroup::setStatusHook(StatusHook hook) {
    statusHook().set(std::move(hook));
}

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
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, WritableDriveVfs::name());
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
    try {
        checkAccount(nativePath, user, password);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

void Workgroup::checkAccount(const QString& nativePath, const QString& user, const QString& password) {
    VerifiedAccounts& verified = VerifiedAccounts::instance();
    const QByteArray before = verified.key(nativePath, user, password);
    if (!before.isEmpty() && verified.contains(before))
        return;
    if (!matches(nativePath, user, password))
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Not a valid account name or password."), Cause::kAccountRefused);
    // Remembered only when the file did not change while it was read.
    if (!before.isEmpty() && verified.key(nativePath, user, password) == before)
        verified.insert(before);
}
