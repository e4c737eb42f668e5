#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes registry-file fixtures the way regedit exports them: keys in brackets, then their values.
class RegFileBuilder {
public:
    // Starts a key, e.g. "HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate".
    RegFileBuilder& key(const QString& fullPath);
    RegFileBuilder& sz(const QString& name, const QString& text);
    RegFileBuilder& dword(const QString& name, quint32 value);
    RegFileBuilder& hex(const QString& name, int type, const QByteArray& bytes); // type -1: plain "hex:"
    // A string type (hex(2), hex(7)) given as text; the NULs it needs are the caller's.
    RegFileBuilder& hexText(const QString& name, int type, const QString& text);
    RegFileBuilder& line(const QString& raw);

    // Text with CRLF line ends.
    QString text() const;
    QByteArray utf8() const { return text().toUtf8(); }
    // As regedit writes it: UTF-16LE with a byte-order mark.
    QByteArray utf16Export() const;
    void writeTo(const QString& path, bool utf16 = false) const;

private:
    QStringList m_lines{QStringLiteral("Windows Registry Editor Version 5.00")};
};
