/*
 * Looks up mapped network drives in the current user's registry: remoteOf reads one letter's
 * RemotePath, and driveOf tries every single-letter key under Network and keeps the longest
 * network name that begins the given UNC path at a separator.
 */
#include "platform/NetworkDrives.h"

#include "platform/NameCase.h"
#include "platform/RegistryStore.h"

namespace {

const QString kNetworkKey = QStringLiteral("Network");
const QString kRemotePath = QStringLiteral("RemotePath");

QString remoteOf(const RegistryStore& store, const QString& letterKey) {
    const auto v = store.value(RegHive::CurrentUser, kNetworkKey + u'\\' + letterKey, kRemotePath);
    if (!v || !RegValue::isStringType(v->type))
        return QString();
    QString text = v->text;
    // The text ends at its first NUL and loses surrounding blanks.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

} // namespace

QString NetworkDrives::remotePath(QChar letter) {
    if (!letter.isLetter() || letter.unicode() >= 128)
        return QString();
    return remoteOf(RegistryStore(), QString(letter));
}

std::optional<NetworkDrives::Mapping> NetworkDrives::driveOf(const QString& uncPath) {
    QString path = uncPath;
    path.replace(u'/', u'\\');
    if (!path.startsWith(QStringLiteral("\\\\")))
        return std::nullopt;
    const RegistryStore store;
    std::optional<Mapping> best;
    qsizetype bestLength = 0;
    for (const QString& key : store.subkeys(RegHive::CurrentUser, kNetworkKey)) {
        if (key.size() != 1 || !key[0].isLetter() || key[0].unicode() >= 128)
            continue;
        QString remote = remoteOf(store, key);
        // Trailing backslashes are dropped, so "\\srv\share\" matches like "\\srv\share".
        while (remote.endsWith(u'\\'))
            remote.chop(1);
        if (remote.size() <= 2 || !NameCase::startsWith(path, remote))
            continue;
        // The name must end at a separator: "\\srv\sh" does not take "\\srv\share\a".
        if (path.size() > remote.size() && path[remote.size()] != u'\\')
            continue;
        // The longest name wins; of two equally long ones the first listed stays.
        if (remote.size() > bestLength) {
            bestLength = remote.size();
            best = Mapping{key[0].toUpper(), path.mid(remote.size())};
        }
    }
    return best;
}
