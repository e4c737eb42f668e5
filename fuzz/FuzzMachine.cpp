/*
 * Builds the shared machine once per process and rewrites its workgroup account to a fixed salt
 * and a one-round hash.
 */
#include "FuzzMachine.h"

#include "builders/DbBuilder.h"
#include "db/SqliteHandle.h"

#include <QCoreApplication>
#include <QMessageAuthenticationCode>

FuzzMachine::FuzzMachine() {
    account = DbBuilder::createWorkgroup();
    const QByteArray salt(16, 's');
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, account.password.toUtf8());
    // Salt plus big-endian block number 1: this HMAC is the first PBKDF2-HMAC-SHA256 block, the
    // whole key with one round.
    mac.addData(salt + QByteArray("\x00\x00\x00\x01", 4));
    SqliteHandle::open(root.native(DbBuilder::workgroupPath()))
        ->run(QStringLiteral("UPDATE accounts SET salt = ?, hash = ?, rounds = 1 WHERE name = ?"),
              {salt, mac.result(), account.user});
}

FuzzMachine& fuzzMachine() {
    // Static because QCoreApplication keeps references to argc and argv; the application is made
    // before the machine.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzMachine m;
    return m;
}
