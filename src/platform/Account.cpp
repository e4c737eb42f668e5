#include "platform/Account.h"

#include "platform/RuntimeError.h"

#include <QFile>

Account Account::load(const QString& nativePath) {
    QFile f(nativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    Account a;
    auto line = [&](int i) {
        QByteArray l = i < lines.size() ? lines[i] : QByteArray();
        if (l.endsWith('\r'))
            l.chop(1);
        return QString::fromUtf8(l);
    };
    a.user = line(0).trimmed();
    a.password = line(1);
    return a;
}

void Account::save(const QString& nativePath) const {
    QFile f(nativePath);
    // Restrict the file before the secret goes in.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Cannot write the account file '%1'.").arg(nativePath));
    const QByteArray content = user.toUtf8() + '\n' + password.toUtf8() + '\n';
    if (f.write(content) != content.size())
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Cannot write the account file '%1'.").arg(nativePath));
}
