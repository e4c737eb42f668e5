#pragma once

#include <QString>
#include <QStringList>

// The standard sqlite3 shell, run on a database file: what any SQLite tool shows of it.
namespace SqliteShell {

struct Run {
    bool ok = false;
    QString out;
    QString err;
};

// The statements run by the shell on a file, read only; it stops at the first error.
Run run(const QString& native, const QString& sql);
// The rows a query answers in the shell, one line each; "shell failed: <error>" when it fails.
QStringList rows(const QString& native, const QString& sql);

} // namespace SqliteShell
