/*
 * Wraps one database connection and a writer profile. The read members run fixed SQL through
 * run(), with the profile's flags choosing variants. The writing members forward to steps held in
 * the profile, which get this writer back and do the actual work.
 */
#include "productdb/ProductDBWriter.h"

#include "platform/RuntimeError.h"

ProductDBWriter::ProductDBWriter(const WriterProfile& profile)
    : m_profile(profile), m_db(std::make_shared<clsDatabase>()) {}

ProductDBWriter::~ProductDBWriter() = default;

clsDatabase& ProductDBWriter::database() const {
    // Calls that need the database go through here and throw ObjectNotSet when no database object
    // is held.
    if (!m_db)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *m_db;
}

RowSetPtr ProductDBWriter::run(const QString& sql, const Params& params) const {
    return database().execute(sql, params);
}

QString ProductDBWriter::dateiname() const {
    return database().dbname();
}

QString ProductDBWriter::sprachcode() const {
    const RowSetPtr rs = run(QStringLiteral("SELECT Sprachcode FROM Ordinationsdaten"));
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    // The leading '0' makes an empty value read as 0, which gives "keiner"; "2" reads as 02, that
    // is 2.
    const qint32 code = Value(u'0' + rs->getString(2, -1, QString(), QString(), QString())).toInt32();
    static const QString names[] = {QStringLiteral("deutsch (1)"), QStringLiteral("englisch (2)"),
                                    QStringLiteral("holländisch (3)")};
    // Codes outside 1 to the profile's number of languages count as no language.
    if (code < 1 || code > m_profile.languages)
        return QStringLiteral("keiner");
    return names[code - 1];
}

bool ProductDBWriter::openDB(const QString& dbname, const QString& dbuser, const QString& dbpass,
                             const QString& systemdb) {
    return database().open_db(dbname, dbuser, dbpass, systemdb, 0);
}

void ProductDBWriter::resetRuntime() {
    // The profile resets its own runtime state, given this writer.
    m_profile.resetRuntime(*this);
}

// ---- reads ------------------------------------------------------------------------------------

RowSetPtr ProductDBWriter::SubstanzKategorien(qint32 katnr) {
    // Without substance categories there is no tree, and the result is a null row set rather than
    // an empty one.
    if (!m_profile.substanceCategories)
        return nullptr;
    return run(QStringLiteral("SELECT KatNr, KatBezeichnung FROM Kategoriebeschreibung WHERE KatNr_Parent=?"),
               {katnr});
}

RowSetPtr ProductDBWriter::Substanzen(qint32 katnr) {
    // Without categories, katnr is ignored and every substance is listed.
    if (!m_profile.substanceCategories)
        return run(QStringLiteral("SELECT SubNr, SubBezeichnung FROM Substanzbeschreibung"));
    return run(QStringLiteral("SELECT SubNr, SubBezeichnung FROM Substanzbeschreibung WHERE SubNr IN "
                              "(SELECT Nr FROM [Substanz/Kategorie] WHERE KategorieNr=?)"),
               {katnr});
}

RowSetPtr ProductDBWriter::Kategorien_Substanz(qint32 SubNr) {
    if (!m_profile.substanceCategories)
        return nullptr;
    // The categories come from the assignment table [Substanz/Kategorie], matched by the substance
    // number.
    return run(QStringLiteral("SELECT KatNr FROM Kategoriebeschreibung WHERE katnr IN "
                              "(SELECT KategorieNr FROM [Substanz/Kategorie] WHERE Nr=?)"),
               {SubNr});
}

RowSetPtr ProductDBWriter::RezeptKategorien(qint32 katnr) {
    // The subcategories of a recipe category are the rows whose KatNr_Parent is katnr.
    return run(QStringLiteral("SELECT KatNr, KatBezeichnung FROM RezeptKategorien WHERE KatNr_Parent=?"),
               {katnr});
}

RowSetPtr ProductDBWriter::Rezepte(qint32 katnr) {
    // The recipes assigned to the category in RezeptKategorieDetails.
    return run(QStringLiteral("SELECT Nr, Bezeichnung FROM Rezept WHERE Nr IN "
                              "(SELECT Nr FROM RezeptKategorieDetails WHERE KategorieNr=?)"),
               {katnr});
}

// The recipe categories that RezeptKategorieDetails assigns to the recipe, by their KatNr like
// every other read of that table.
RowSetPtr ProductDBWriter::Kategorien_Rezept(qint32 RezNr) {
    return run(QStringLiteral("SELECT KatNr FROM RezeptKategorien WHERE KatNr IN "
                              "(SELECT KategorieNr FROM RezeptKategorieDetails WHERE Nr=?)"),
               {RezNr});
}

RowSetPtr ProductDBWriter::RezeptDetail(qint32 RezNr) {
    // Lists the entries of the recipe itself and of the recipes its Nr_A and Nr_P name. Where
    // Eintrag is 1, Sub# is a recipe number, otherwise a substance number, and the name comes from
    // the matching table. RezNr is bound three times, once per placeholder.
    return run(
        QStringLiteral("SELECT DISTINCT Rezeptdetails.[Sub#],"
                       "   IIf(Rezeptdetails.Eintrag=1,"
                       "    (SELECT Rezept.Bezeichnung FROM Rezept WHERE Rezept.Nr=Rezeptdetails.[Sub#]),"
                       "    (SELECT Substanzbeschreibung.SubBezeichnung FROM Substanzbeschreibung "
                       "WHERE Substanzbeschreibung.SubNr=Rezeptdetails.[Sub#])"
                       "   ) AS Bezeichnung,"
                       "   Rezeptdetails.Eintrag "
                       "FROM Rezeptdetails "
                       "WHERE Rezeptdetails.[Rez#] = ?"
                       "   OR Rezeptdetails.[Rez#] IN (SELECT Nr_A FROM Rezept WHERE Nr=?)"
                       "   OR Rezeptdetails.[Rez#] IN (SELECT Nr_P FROM Rezept WHERE Nr=?)"),
        {RezNr, RezNr, RezNr});
}

void ProductDBWriter::needSequenceQueries() const {
    // The sequence reads exist only in profiles that set sequenceQueries; otherwise they throw
    // MemberNotSupported.
    if (!m_profile.sequenceQueries)
        throw RuntimeError(RuntimeError::MemberNotSupported);
}

RowSetPtr ProductDBWriter::Sequenzen() {
    needSequenceQueries();
    return run(QStringLiteral("SELECT * FROM TherapieSequenzen"));
}

RowSetPtr ProductDBWriter::SequenzDetail(qint32 SqzNr) {
    Q_UNUSED(SqzNr);
    needSequenceQueries();
    return run(QStringLiteral(
        "SELECT DISTINCT SqzNr, [Rez#] AS RezNr, Position, Status, Dauer FROM TherapieSequenzDetails"));
}

// ---- writing members: the schema's steps ------------------------------------------------------

namespace {

// Throws MemberNotSupported before any call when the profile has no such step.
template <typename Step> Step need(Step step) {
    if (!step)
        throw RuntimeError(RuntimeError::MemberNotSupported);
    return step;
}

} // namespace

bool ProductDBWriter::delRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict,
                                const QString& upd_name) {
    // The writer passes itself, so the step works through this object's database and reads.
    return need(m_profile.delRezept)(*this, Rezept, KategorieZuordnung, strict, upd_name);
}

bool ProductDBWriter::addSubstanz(const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                                  bool overwritedb, bool overwritefile, const QString& upd_name) {
    return need(m_profile.addSubstanz)(*this, Substanz, KategorieZuordnung, overwritedb, overwritefile,
                                       upd_name);
}

qint32 ProductDBWriter::addSubstanzKategorie(const RowSetPtr& Kategorie, bool overwritedb) {
    return need(m_profile.addSubstanzKategorie)(*this, Kategorie, overwritedb);
}

bool ProductDBWriter::addRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung,
                                bool overwritedb, bool overwritefile, const QString& upd_name) {
    return need(m_profile.addRezept)(*this, Rezept, KategorieZuordnung, overwritedb, overwritefile, upd_name);
}

qint32 ProductDBWriter::addRezeptKategorie(const RowSetPtr& Kategorie, bool overwritedb) {
    return need(m_profile.addRezeptKategorie)(*this, Kategorie, overwritedb);
}

bool ProductDBWriter::addSequenz(const RowSetList& Sequenz, bool overwritedb, const QString& upd_name) {
    return need(m_profile.addSequenz)(*this, Sequenz, overwritedb, upd_name);
}
