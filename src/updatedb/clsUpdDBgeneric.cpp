/*
 * Opens an update database, reads the schema number it stores and picks the reader class of that
 * schema from a fixed table. Every query, export and meta member then forwards to that reader,
 * which holds the connection. A failed open drops the reader, so the later members raise until an
 * open succeeds.
 */
#include "updatedb/clsUpdDBgeneric.h"

#include "platform/RuntimeError.h"
#include "updatedb/clsUpdDB228.h"
#include "updatedb/clsUpdDB229.h"
#include "updatedb/clsUpdDB231.h"
#include "updatedb/clsUpdDB232.h"
#include "updatedb/clsUpdDB233.h"
#include "updatedb/clsUpdDB234.h"
#include "updatedb/clsUpdDB235.h"

namespace {

template <typename Reader> std::unique_ptr<UpdDBReader> create() {
    return std::make_unique<Reader>();
}

// One row of the schema table: the stored number, the text that typ answers, and the factory of
// its reader.
struct Schema {
    qint32 db;
    const char16_t* typ;
    std::unique_ptr<UpdDBReader> (*create)();
};

// The schema numbers as update databases store them, in the order they are compared.
constexpr Schema kSchemas[] = {
    {-227, u"zore7z Version 227 [geöffnet mit 228-Interface]", &create<clsUpdDB228>},
    {-228, u"zore7z Version 228", &create<clsUpdDB228>},
    {-229, u"TalvoUpdate DB Version 229", &create<clsUpdDB229>},
    {-231, u"TalvoUpdate DB Version 231", &create<clsUpdDB231>},
    {-232, u"TalvoUpdate DB Version 232", &create<clsUpdDB232>},
    {-233, u"TalvoUpdate DB Version 233", &create<clsUpdDB233>},
    {-234, u"TalvoUpdate DB Version 234", &create<clsUpdDB234>},
    {-235, u"TalvoUpdate DB Version 235", &create<clsUpdDB235>},
};

} // namespace

clsUpdDBgeneric::clsUpdDBgeneric() = default;
clsUpdDBgeneric::~clsUpdDBgeneric() = default;

bool clsUpdDBgeneric::open_db(const QString& ziel, const QString& dbuser, const QString& dbpass,
                              const QString& systemdb) {
    // Cleared first, so that a failure text from an earlier call never outlives it.
    m_openFailure.clear();
    try {
        auto opened = std::make_shared<clsDatabase>();
        // The program only reads update databases, which come from outside.
        opened->open_db(ziel, dbuser, dbpass, systemdb, clsDatabase::adModeRead);
        // Taken right after opening and before any check, so it holds the cause even where the
        // connection did not open.
        m_openFailure = opened->openFailure();
        if (opened->cn() && opened->cn()->state() == Connection::Open) {
            // Raises when there is no row or no single number; the catch below turns that into
            // false.
            const qint32 number = readDbVersion(*opened);
            // A linear search in table order. -227 and -228 both create clsUpdDB228 but keep their
            // own typ text. A number outside the table, for example -230, finds no row and ends in
            // false.
            for (const Schema& schema : kSchemas) {
                if (schema.db != number)
                    continue;
                m_typ = QString::fromUtf16(schema.typ);
                m_version = schema.db;
                m_reader = schema.create();
                // The connection moves to the reader, and opened is left empty.
                m_reader->setDb(std::move(opened));
                return true;
            }
        }
    } catch (const RuntimeError& e) {
        TrappedFault::note(e);
    }
    // Reached on every failure. A reader from an earlier successful open is dropped too, while
    // m_version and m_typ keep its values.
    m_reader.reset();
    return false;
}

// All values of "SELECT DB FROM Ordinationsdaten" joined into one text, read as a whole number:
// no row, a Null alone, or two numbers (joined into one text that is no number) raise.
qint32 clsUpdDBgeneric::readDbVersion(clsDatabase& db) {
    const RowSetPtr rs = db.execute(QStringLiteral("SELECT DB FROM Ordinationsdaten"));
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    // Example: a stored -233 becomes the text "-233" and then the number -233, which selects
    // clsUpdDB233.
    return Value(rs->getString(2, -1, QString(), QString(), QString())).toInt32();
}

// Every member that reaches the reader goes through this check.
UpdDBReader& clsUpdDBgeneric::reader() const {
    if (!m_reader)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *m_reader;
}

std::shared_ptr<clsDatabase> clsUpdDBgeneric::db() const {
    // Returned by value, so the caller's copy keeps the connection alive even after a later open
    // replaces or drops the reader.
    return reader().db();
}

QString clsUpdDBgeneric::dateiname() const {
    return reader().dateiname();
}

QString clsUpdDBgeneric::sprachcode() const {
    return reader().sprachcode();
}

// Const, because it changes the database through the reader and not this object's members.
void clsUpdDBgeneric::setSprachcode(const QString& nc) const {
    reader().setSprachcode(nc);
}

QString clsUpdDBgeneric::name() const {
    return reader().name();
}

void clsUpdDBgeneric::setName(const QString& nname) const {
    reader().setName(nname);
}

QString clsUpdDBgeneric::beschreibung() const {
    return reader().beschreibung();
}

void clsUpdDBgeneric::setBeschreibung(const QString& nb) const {
    reader().setBeschreibung(nb);
}

RowSetPtr clsUpdDBgeneric::SubstanzKategorien(qint32 katnr) const {
    return reader().SubstanzKategorien(katnr);
}

RowSetPtr clsUpdDBgeneric::Substanzen(qint32 katnr) const {
    return reader().Substanzen(katnr);
}

RowSetPtr clsUpdDBgeneric::Kategorien_Substanz(qint32 SubNr) const {
    return reader().Kategorien_Substanz(SubNr);
}

RowSetPtr clsUpdDBgeneric::RezeptKategorien(qint32 katnr) const {
    return reader().RezeptKategorien(katnr);
}

RowSetPtr clsUpdDBgeneric::Rezepte(qint32 katnr) const {
    return reader().Rezepte(katnr);
}

RowSetPtr clsUpdDBgeneric::Kategorien_Rezept(qint32 RezNr) const {
    return reader().Kategorien_Rezept(RezNr);
}

RowSetPtr clsUpdDBgeneric::RezeptDetail(qint32 RezNr) const {
    return reader().RezeptDetail(RezNr);
}

RowSetPtr clsUpdDBgeneric::Sequenzen() const {
    return reader().Sequenzen();
}

RowSetPtr clsUpdDBgeneric::SequenzDetail(qint32 SqzNr) const {
    return reader().SequenzDetail(SqzNr);
}

RowSetList clsUpdDBgeneric::exportSubstanz(qint32 SubNr, bool withATK) const {
    return reader().exportSubstanz(SubNr, withATK);
}

RowSetPtr clsUpdDBgeneric::exportSubstanzKategorie(qint32 SubNr, qint32 katnr) const {
    return reader().exportSubstanzKategorie(SubNr, katnr);
}

RowSetPtr clsUpdDBgeneric::exportSubstanzKategorieZuordnung(qint32 SubNr, qint32 katnr) const {
    return reader().exportSubstanzKategorieZuordnung(SubNr, katnr);
}

// Unlike the reader's own declaration, this one gives RezNr the default -1, so a call without
// arguments exports all recipes.
RowSetList clsUpdDBgeneric::exportRezept(qint32 RezNr) const {
    return reader().exportRezept(RezNr);
}

RowSetPtr clsUpdDBgeneric::exportRezeptKategorie(qint32 RezNr, qint32 katnr) const {
    return reader().exportRezeptKategorie(RezNr, katnr);
}

RowSetPtr clsUpdDBgeneric::exportRezeptKategorieZuordnung(qint32 RezNr, qint32 katnr) const {
    return reader().exportRezeptKategorieZuordnung(RezNr, katnr);
}

RowSetList clsUpdDBgeneric::exportSequenz(qint32 SqzNr) const {
    return reader().exportSequenz(SqzNr);
}
