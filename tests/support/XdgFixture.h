#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// Points the XDG folders at a fresh temporary folder for the test's lifetime, so file associations
// come only from what the test writes (the system's MIME type database stays in reach).
class XdgFixture {
public:
    XdgFixture();
    ~XdgFixture();
    XdgFixture(const XdgFixture&) = delete;
    XdgFixture& operator=(const XdgFixture&) = delete;

    QString dir() const { return m_dir.path(); }
    QString configHome() const { return dir() + QStringLiteral("/config"); }
    QString dataHome() const { return dir() + QStringLiteral("/data"); }
    // The less important data folder (listed before the system's).
    QString dataDir() const { return dir() + QStringLiteral("/share"); }

    // Writes a desktop entry into the user's applications folder; answers its path.
    QString desktopEntry(const QString& id, const QString& exec, const QString& extraLines = QString()) const;
    // Adds "type=ids" to a group of the user's mimeapps.list.
    void mimeapps(const QString& group, const QString& mimeType, const QString& ids) const;
    // Writes an executable shell script; answers its path.
    QString script(const QString& name, const QString& body) const;

private:
    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
