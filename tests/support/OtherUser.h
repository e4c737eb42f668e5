#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

// The user "nobody", as whom tests let the program meet what a user who may not write meets: the tests
// run as root, whom no permission bits refuse.
namespace OtherUser {

constexpr uid_t kNobody = 65534;

// Why this process cannot let another user work in `folder`: it is not root, or a folder above it
// is one that other users cannot enter; empty where it can.
inline QString whyNot(const QString& folder) {
    if (::geteuid() != 0)
        return QStringLiteral("needs root to act as another user");
    for (QString up = QFileInfo(folder).absolutePath(); up != u"/"; up = QFileInfo(up).absolutePath()) {
        if (!(QFileInfo(up).permissions() & QFile::ExeOther))
            return QStringLiteral("the machine lies in a folder that other users cannot reach");
    }
    return QString();
}

// Makes this process act as `user` until `actAsRoot`, keeping root as its saved user; answers whether
// it did.
inline bool actAs(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, 0) == 0 && ::setresuid(user, user, 0) == 0;
}
inline bool actAsRoot() {
    return ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0;
}

} // namespace OtherUser
