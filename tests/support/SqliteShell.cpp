/*
 * Runs the sqlite3 executable found on the PATH with the SQL on its standard input, and collects
 * whether it succeeded together with its trimmed output and errors.
 */
#include "support/SqliteShell.h"

#include <QProcess>
#include <QStandardPaths>

namespace SqliteShell {

Run run(const QString& native, const QString& sql) {
    Run run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        run.err = QStringLiteral("no sqlite3 shell on this machine");
        return run;
    }
    QProcess p;
    // -bail stops at the first error, and -readonly leaves the file unchanged.
    p.start(program, {QStringLiteral("-bail"), QStringLiteral("-readonly"), native});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    // waitForFinished(-1) waits without a limit; ok also needs a normal exit with code 0.
    run.ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    run.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return run;
}

QStringList rows(const QString& native, const QString& sql) {
    const Run r = run(native, sql);
    if (!r.ok)
        return {QStringLiteral("shell failed: ") + r.err};
    return r.out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace SqliteShell
