/*
 * Builds SQLite databases and workgroup files for tests. Windows-style paths are mapped to native
 * ones through MachineRoot, the target file is recreated empty, and the SQL then runs through a
 * SqliteHandle. Creating a workgroup also saves the same account to the program's account file.
 */
#include "builders/DbBuilder.h"

#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/MachineRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <stdexcept>

QString DbBuilder::createDatabase(const QString& windowsPath, const QString& statements) {
    return createDatabaseFile(MachineRoot::toNative(windowsPath), statements);
}

// Removing the old file first means the database is replaced rather than extended, and mkpath
// creates missing parent folders. The bare open with SQLITE_OPEN_CREATE followed by close leaves
// an empty database file before SqliteHandle::open is called.
QString DbBuilder::createDatabaseFile(const QString& path, const QString& statements) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_close_v2(db);
    auto handle = SqliteHandle::open(path);
    char* error = nullptr;
    // All statements run as one sqlite3_exec batch. The first failing statement stops it and
    // throws with SQLite's message, and statements before it stay applied.
    if (sqlite3_exec(handle->db(), statements.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error("cannot build test database: " + text);
    }
    return path;
}

QString DbBuilder::schema(const QString& name) {
    // TALVO_SOURCE_DIR is fixed at build time, so schemas are read from the source tree.
    QFile f(QStringLiteral(TALVO_SOURCE_DIR "/schemas/") + name + QStringLiteral(".sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no schema " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

QString DbBuilder::createFromSchema(const QString& windowsPath, const QString& kind, int number) {
    // For example, kind "pack" and number 3 read schemas/pack-3.sql.
    return createDatabase(windowsPath, schema(QStringLiteral("%1-%2").arg(kind).arg(number)));
}

Account DbBuilder::createWorkgroup(const QString& user, const QString& windowsPath) {
    Account account;
    account.user = user;
    // The password is a 64-bit value from the system generator written in base 36, at most 13
    // characters.
    account.password = QString::number(QRandomGenerator::system()->generate64(), 36);
    const QString path = MachineRoot::toNative(windowsPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    Workgroup::create(path, {account});
    account.save(MachineRoot::toNative(accountPath()));
    return account;
}
