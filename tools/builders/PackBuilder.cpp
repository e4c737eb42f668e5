/*
 * Collects a pack's info rows, content items and extra SQL through chained calls, then writes them
 * into a fresh database built from the "pack" schema. Every row is inserted through exec(), one
 * prepared statement per row with bound values. Product and action ids are numbered in the order
 * they first appear across all items. writeVrk() builds that database in a scratch folder and zips
 * it as entry "updpack".
 */
#include "builders/PackBuilder.h"

#include "builders/DbBuilder.h"
#include "builders/ZipContent.h"
#include "core/modDBextractFiles.h"
#include "db/SqliteHandle.h"
#include "platform/MachineRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Runs one statement with bound values straight through SQLite.
void exec(sqlite3* db, const char* sql, const QList<QVariant>& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("pack builder: ") + sqlite3_errmsg(db));
    // Parameters are 1-based. A null value binds NULL, a QByteArray binds a blob, Int and Bool
    // bind an integer, and anything else binds UTF-8 text. SQLITE_TRANSIENT makes SQLite copy the
    // temporary buffers before they go away.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isNull())
            sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::QByteArray)
            sqlite3_bind_blob(st, i + 1, v.toByteArray().constData(), int(v.toByteArray().size()),
                              SQLITE_TRANSIENT);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool)
            sqlite3_bind_int(st, i + 1, v.toInt());
        else
            sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    // Each statement is an insert expected to finish in one step. Any other result finalizes the
    // statement and throws SQLite's message.
    if (sqlite3_step(st) != SQLITE_DONE) {
        const std::string why = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        throw std::runtime_error("pack builder: " + why);
    }
    sqlite3_finalize(st);
}

} // namespace

PackBuilder& PackBuilder::info(const QString& name, qint32 updversion, qint32 sprachcode,
                               const QString& beschreibung, qint32 infoId) {
    m_info.append({infoId, name, updversion, sprachcode, beschreibung});
    return *this;
}

PackBuilder& PackBuilder::item(const Item& item) {
    m_items.append(item);
    return *this;
}

PackBuilder& PackBuilder::sql(const QString& statements) {
    m_extra += statements;
    return *this;
}

QString PackBuilder::writeDatabase(const QString& windowsPath) const {
    return writeDatabaseFile(MachineRoot::toNative(windowsPath));
}

QString PackBuilder::writeDatabaseFile(const QString& nativePath) const {
    const QString path = DbBuilder::createDatabaseFile(
        nativePath, (m_utf16 ? QStringLiteral("PRAGMA encoding = 'UTF-16le';\n") : QString()) +
                        DbBuilder::schema(QStringLiteral("pack")));
    auto handle = SqliteHandle::open(path);
    sqlite3* db = handle->db();
    for (const Info& i : m_info) {
        // The version column is always written as 0.
        exec(db,
             "INSERT INTO info (info_id, name, beschreibung, updversion, sprachcode, version) VALUES "
             "(?,?,?,?,?,0)",
             {i.id, i.name, i.beschreibung, i.updversion, i.sprachcode});
    }
    int productRows = 0;
    int actionRows = 0;
    QHash<QString, int> productIds;
    // Splits trailing digits off a product id. For example, "lumora92" gives name "lumora" and
    // version 92, and "uni0" gives "uni" and 0. An id without trailing digits does not match, so
    // its name is empty and its version 0.
    static const QRegularExpression identifier(QStringLiteral("^(.*?)(\\d+)$"));
    for (const Item& item : m_items) {
        // entpacken is always 0. An empty file is stored as NULL, otherwise as the bytes
        // modDBextractFiles::encode gives.
        exec(db,
             "INSERT INTO updatedaten (updatedaten_id, name, dateiname, datei, typ, entpacken, beschreibung) "
             "VALUES (?,?,?,?,?,0,?)",
             {item.id, item.name, item.dateiname,
              item.file.isEmpty() ? QVariant() : QVariant(modDBextractFiles::encode(item.file)), item.typ,
              item.beschreibung});
        for (const QString& product : item.products) {
            // productIds is shared by all items, so a product named again reuses the anwendung row
            // created first.
            if (!productIds.contains(product)) {
                const auto m = identifier.match(product);
                productIds[product] = ++productRows;
                exec(db, "INSERT INTO anwendung (anwendung_id, name, version) VALUES (?,?,?)",
                     {productRows, m.captured(1), m.captured(2).toInt()});
            }
            exec(db, "INSERT INTO updatedaten_anwendung (updatedaten_id, anwendung_id) VALUES (?,?)",
                 {item.id, productIds[product]});
        }
        for (const Action& action : item.actions) {
            // Action ids count on across all items, 1, 2, 3, and so on. Each parameter row uses
            // the id just given to its action.
            exec(db, "INSERT INTO aktion (aktion_id, updatedaten_id, aktion) VALUES (?,?,?)",
                 {++actionRows, item.id, action.aktion});
            for (const auto& [parameter, wert] : action.parameters)
                exec(db, "INSERT INTO aktion_parameter (aktion_id, parameter, wert) VALUES (?,?,?)",
                     {actionRows, parameter, wert});
        }
    }
    // The extra statements run last, after all rows, as one batch that stops at the first error.
    if (!m_extra.isEmpty()) {
        char* error = nullptr;
        if (sqlite3_exec(db, m_extra.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("pack builder: " + why);
        }
    }
    return path;
}

// QTemporaryDir deletes the scratch folder when this method returns, so the database is read in
// full before then.
QString PackBuilder::writeVrk(const QString& windowsPath) const {
    // The pack database is only a step on the way: it is built outside the machine root.
    QTemporaryDir scratch;
    const QString dbPath = writeDatabaseFile(scratch.path() + QStringLiteral("/updpack.mdb"));
    QFile f(dbPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("pack builder: cannot read the pack database");
    const QString target = MachineRoot::toNative(windowsPath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    writeZip(target, {{QStringLiteral("updpack"), f.readAll(), true}});
    return target;
}
