#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Mapped network drives, as the registry records them: HKEY_CURRENT_USER\Network\<letter>, value
// RemotePath ("\\server\share").
class NetworkDrives {
public:
    // The network name mapped to a drive letter; empty when the letter is not mapped.
    static QString remotePath(QChar letter);

    struct Mapping {
        QChar letter;
        QString rest; // the part of the UNC path after the network name, e.g. "\dir\f.mdb"
    };
    // The mapped drive a UNC path "\\server\share\..." lies on (names compared without regard to
    // case); none when no drive is mapped to it.
    static std::optional<Mapping> driveOf(const QString& uncPath);
};
