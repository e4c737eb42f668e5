/*
 * Redirects four XDG environment variables into subfolders of a temporary folder, records their
 * earlier values and puts those values back in the destructor. The helpers write desktop entries,
 * mimeapps.list lines and shell scripts into those folders.
 */
#include "support/XdgFixture.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

void writeText(const QString& path, const QByteArray& text, bool append = false) {
    // Creates the parent folders first, because the temporary folder starts out empty.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    // Append mode keeps the lines written earlier; otherwise the file is truncated. A failed open
    // or a short write throws.
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

XdgFixture::XdgFixture() {
    // Throws rather than pointing the variables at a folder that does not exist.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    const QList<std::pair<const char*, QString>> vars{
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_CONFIG_DIRS", dir() + QStringLiteral("/etc")},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_DATA_DIRS", dataDir() + QStringLiteral(":/usr/share")},
    };
    for (const auto& [name, value] : vars) {
        // A variable that was unset is recorded as nullopt, apart from one set to an empty value,
        // so the destructor can either unset it or restore it exactly.
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }
    // The applications folder is where desktopEntry writes, so it must exist up front.
    QDir().mkpath(dataHome() + QStringLiteral("/applications"));
    QDir().mkpath(configHome());
}

XdgFixture::~XdgFixture() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString XdgFixture::desktopEntry(const QString& id, const QString& exec, const QString& extraLines) const {
    const QString path = dataHome() + QStringLiteral("/applications/") + id;
    writeText(
        path,
        ("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" + extraLines).toUtf8());
    return path;
}

void XdgFixture::mimeapps(const QString& group, const QString& mimeType, const QString& ids) const {
    // Each call appends its own group header, so two calls for the same group write "[group]"
    // twice.
    writeText(configHome() + QStringLiteral("/mimeapps.list"),
              ("[" + group + "]\n" + mimeType + "=" + ids + "\n").toUtf8(), true);
}

QString XdgFixture::script(const QString& name, const QString& body) const {
    const QString path = dir() + u'/' + name;
    writeText(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    // Adds execute rights for owner, group and others to whatever permissions the new file has.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                    QFileDevice::ExeOther);
    return path;
}
