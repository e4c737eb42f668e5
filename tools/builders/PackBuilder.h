#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Builds update packs: a pack database with the update's data, content items with their stored
// files, the products each item is meant for, and the actions with their parameters; written as a
// plain database file or zipped as a ".vrk" whose entry "updpack" is the pack database.
class PackBuilder {
public:
    struct Action {
        QString aktion;
        QList<QPair<QString, QString>> parameters;
    };
    struct Item {
        qint32 id = 1;
        QString name;
        QString dateiname;
        QByteArray file; // stored by the stored-file convention; empty: no file
        qint32 typ = 9;
        QString beschreibung;
        QStringList products; // interface identifiers, e.g. "lumora92", "uni0"
        QList<Action> actions;
    };

    PackBuilder& info(const QString& name, qint32 updversion = 1, qint32 sprachcode = 1,
                      const QString& beschreibung = QString(), qint32 infoId = 1);
    PackBuilder& item(const Item& item);
    // Extra statements run after the pack's rows (to break a pack on purpose).
    PackBuilder& sql(const QString& statements);
    // The pack database in UTF-16 (as another program may write one); the extra statements' CAST of
    // bytes to text then reads them as UTF-16LE.
    PackBuilder& utf16() {
        m_utf16 = true;
        return *this;
    }

    // The pack database at a Windows path of the current machine root; answers the native path.
    QString writeDatabase(const QString& windowsPath) const;
    // A ".vrk": a ZIP archive with the pack database as entry "updpack"; answers the native path.
    QString writeVrk(const QString& windowsPath) const;

private:
    QString writeDatabaseFile(const QString& nativePath) const;

    struct Info {
        qint32 id;
        QString name;
        qint32 updversion;
        qint32 sprachcode;
        QString beschreibung;
    };
    QList<Info> m_info;
    QList<Item> m_items;
    QString m_extra;
    bool m_utf16 = false;
};
