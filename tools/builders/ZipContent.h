#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a ZIP archive holds, read straight through libzip (not through the program's own wrapper).
struct ZipEntry {
    QString name;
    QByteArray data;
    bool deflated = false;
    bool operator==(const ZipEntry&) const = default;
};

// The entries in the archive's order; empty when the file cannot be opened as an archive.
QList<ZipEntry> zipEntries(const QString& nativePath);
QStringList zipEntryNames(const QString& nativePath);

// Writes an archive holding the entries (deflated when asked), straight through libzip.
void writeZip(const QString& nativePath, const QList<ZipEntry>& entries);

// Changes the uncompressed size an entry declares, in its local header and in the central
// directory, leaving its data as it is: an archive that says less or more than it holds.
void setDeclaredSize(const QString& nativePath, const QString& entryName, quint32 size);
