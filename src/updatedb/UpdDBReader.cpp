#include "updatedb/UpdDBReader.h"

#include "core/FieldText.h"
#include "db/SqliteHandle.h"
#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

// The row set a step must go on reading; a failed statement gave none.
RowSetPtr need(RowSetPtr rs) {
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return rs;
}

bool hasRows(RowSet& rs) {
    return !(rs.bof() && rs.eof());
}

void toFirstRow(RowSet& rs) {
    if (hasRows(rs))
        rs.moveFirst();
}

RowSetPtr makeSet(const UpdDBProfile::Fields& fields) {
    auto rs = std::make_shared<RowSet>();
    for (const UpdDBProfile::Field& f : fields)
        rs->appendField(f.name, f.type, f.size, f.attributes);
    rs->open();
    return rs;
}

// Appends the source's current row: every field of the target from the source field of the same
// name. The layer enforces each field's type, size and range.
void copyRow(RowSet& from, RowSet& to) {
    to.addNew();
    for (int i = 0; i < to.fieldCount(); ++i)
        to.field(i).setValue(from.value(to.column(i).name));
    to.update();
}

// The source column of a copy's field: its own name unless the copy renames it; an empty name
// leaves the field Null.
using SourceName = std::function<QString(const QString& field)>;

// Appends every row from the source's current one to its end; the source's positions of the
// copy's fields are looked up once.
void copyRows(RowSet& from, RowSet& to, const SourceName& sourceName = {}) {
    std::vector<int> source;
    for (; !from.eof(); from.moveNext()) {
        if (source.empty()) {
            for (int i = 0; i < to.fieldCount(); ++i) {
                const QString name = sourceName ? sourceName(to.column(i).name) : to.column(i).name;
                const int at = name.isEmpty() ? -1 : from.fieldIndex(name);
                if (at < 0 && !name.isEmpty())
                    throw RuntimeError(RuntimeError::ItemNotFound);
                source.push_back(at);
            }
        }
        to.addNew();
        for (int i = 0; i < to.fieldCount(); ++i) {
            if (source[i] >= 0)
                to.field(i).setValue(from.value(source[i]));
        }
        to.update();
    }
}

// A number that is above 0; Null is not.
bool above0(const Value& v) {
    return !v.isNull() && v.toDouble() > 0;
}

// The names of the entries of a recipe and of its Nr_A and Nr_P recipes, with the schema's columns
// of Rezeptdetails for the recipe (%1) and the entry (%2).
QString entryNames(const QString& recipeColumn, const QString& entryColumn) {
    return QStringLiteral("SELECT DISTINCT Rezeptdetails.%2, "
                          "CASE WHEN Rezeptdetails.Eintrag=1 "
                          "THEN (SELECT Rezept.Bezeichnung FROM Rezept WHERE Rezept.Nr=Rezeptdetails.%2) "
                          "ELSE (SELECT Substanzbeschreibung.SubBezeichnung FROM Substanzbeschreibung "
                          "WHERE Substanzbeschreibung.SubNr=Rezeptdetails.%2) END AS Bezeichnung, "
                          "Rezeptdetails.Eintrag FROM Rezeptdetails "
                          "WHERE Rezeptdetails.%1=? "
                          "OR Rezeptdetails.%1 IN (SELECT Nr_A FROM Rezept WHERE Nr=?) "
                          "OR Rezeptdetails.%1 IN (SELECT Nr_P FROM Rezept WHERE Nr=?)")
        .arg(recipeColumn, entryColumn);
}

const UpdDBProfile::Fields kVersionFields = {
    {QStringLiteral("VersOld"), Column::BigInt, 0, Column::KeyColumn},
    {QStringLiteral("VersNew"), Column::BigInt, 0, Column::KeyColumn},
};

} // namespace

UpdDBReader::UpdDBReader(const UpdDBProfile& profile)
    : m_profile(profile), m_db(std::make_shared<clsDatabase>()) {}

UpdDBReader::~UpdDBReader() = default;

void UpdDBReader::setDb(std::shared_ptr<clsDatabase> ndb) {
    m_db = std::move(ndb);
}

clsDatabase& UpdDBReader::database() const {
    if (!m_db)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *m_db;
}

QString UpdDBReader::dateiname() const {
    return database().dbname();
}

bool UpdDBReader::openDB(const QString& dbname, const QString& dbuser, const QString& dbpass,
                         const QString& systemdb) {
    return database().open_db(dbname, dbuser, dbpass, systemdb, clsDatabase::adModeRead);
}

RowSetPtr UpdDBReader::run(const QString& sql, const Params& params) const {
    return database().execute(sql, params);
}

// ---- meta data --------------------------------------------------------------------------------

QString UpdDBReader::metaText(const QString& column) {
    const Value v = need(run(QStringLiteral("SELECT %1 FROM Ordinationsdaten").arg(column)))->value(column);
    return v.isNull() ? QString() : FieldText::trimBlanks(Cp1252::ansiText(v.toText()));
}

void UpdDBReader::setMeta(const QString& column, const Value& value) {
    // The update database is open for reading only; the setters, which the program itself never
    // calls, write through a connection of their own.
    clsDatabase writable;
    writable.openLike(database(), 0);
    writable.execute(QStringLiteral("UPDATE Ordinationsdaten SET %1=?").arg(column), {value});
}

QString UpdDBReader::name() {
    return metaText(m_profile.nameColumn);
}

void UpdDBReader::setName(const QString& nname) {
    setMeta(m_profile.nameColumn, nname);
}

QString UpdDBReader::beschreibung() {
    return metaText(m_profile.descriptionColumn);
}

void UpdDBReader::setBeschreibung(const QString& nb) {
    if (!m_profile.descriptionAndLanguageSetters)
        throw RuntimeError(RuntimeError::MemberNotSupported);
    setMeta(m_profile.descriptionColumn, nb);
}

QString UpdDBReader::sprachcode() {
    const RowSetPtr rs =
        need(run(QStringLiteral("SELECT %1 FROM Ordinationsdaten").arg(m_profile.languageColumn)));
    const QString joined = rs->getString(2, -1, QString(), QString(), QString());
    switch (Value(QStringLiteral("0") + joined).toInt32()) {
    case 1:
        return QStringLiteral("deutsch (1)");
    case 2:
        return QStringLiteral("englisch (2)");
    default:
        return m_profile.unknownLanguage;
    }
}

void UpdDBReader::setSprachcode(const QString& ncode) {
    if (!m_profile.descriptionAndLanguageSetters)
        throw RuntimeError(RuntimeError::MemberNotSupported);
    // The code is a whole number from 0 to 32767, blanks around it allowed: the getter reads "0" and
    // the stored number as one number, which a minus sign would spoil. Anything else would make
    // every later reading of the code fail; like a statement that fails, it writes nothing and
    // reports nothing.
    static const QRegularExpression wholeNumber(QStringLiteral("^[ \t]*\\+?[0-9]+[ \t]*$"));
    if (!wholeNumber.match(ncode).hasMatch())
        return;
    bool ok = false;
    const qint16 code = QLocale::c().toShort(ncode.trimmed(), &ok);
    if (ok)
        setMeta(m_profile.languageColumn, code);
}

// ---- queries ----------------------------------------------------------------------------------

// -1: the top categories of the update (their parent is neither the root nor one of its
// categories); any other number: the children of that category (0: the root categories).
RowSetPtr UpdDBReader::categoryChildren(const QString& table, qint32 katnr, bool sorted) {
    QString sql = QStringLiteral("SELECT KatNr, KatBezeichnung FROM %1 WHERE ").arg(table);
    Params params;
    if (katnr == -1) {
        sql += QStringLiteral("KatNr_Parent NOT IN (SELECT KatNr FROM %1) AND KatNr_Parent <> 0").arg(table);
    } else {
        sql += QStringLiteral("KatNr_Parent=?");
        params << katnr;
    }
    if (sorted)
        sql += QStringLiteral(" ORDER BY KatBezeichnung COLLATE ") + QLatin1String(SqliteHandle::collation);
    return run(sql, params);
}

// -1: the items assigned to a category the update does not carry; above 0: the items of that
// category; any other number: all items. Sorted by name without regard to case, as the categories
// are, whatever collation the update file declares for the column.
RowSetPtr UpdDBReader::categoryMembers(const QString& itemTable, const QString& key, const QString& label,
                                       const QString& assignments, const QString& categories, qint32 katnr) {
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(key, label, itemTable);
    Params params;
    if (katnr == -1) {
        sql +=
            QStringLiteral(" WHERE %1 IN (SELECT Nr FROM %2 WHERE KategorieNr NOT IN (SELECT KatNr FROM %3))")
                .arg(key, assignments, categories);
    } else if (katnr > 0) {
        sql += QStringLiteral(" WHERE %1 IN (SELECT Nr FROM %2 WHERE KategorieNr=?)").arg(key, assignments);
        params << katnr;
    }
    sql += QStringLiteral(" ORDER BY %1 COLLATE ").arg(label) + QLatin1String(SqliteHandle::collation);
    return run(sql, params);
}

RowSetPtr UpdDBReader::SubstanzKategorien(qint32 katnr) {
    return categoryChildren(QStringLiteral("Kategoriebeschreibung"), katnr, true);
}

RowSetPtr UpdDBReader::Substanzen(qint32 katnr) {
    return categoryMembers(QStringLiteral("Substanzbeschreibung"), QStringLiteral("SubNr"),
                           QStringLiteral("SubBezeichnung"), QStringLiteral("[Substanz/Kategorie]"),
                           QStringLiteral("Kategoriebeschreibung"), katnr);
}

RowSetPtr UpdDBReader::Kategorien_Substanz(qint32 SubNr) {
    return run(QStringLiteral("SELECT KatNr FROM Kategoriebeschreibung WHERE katnr IN "
                              "(SELECT KategorieNr FROM [Substanz/Kategorie] WHERE Nr=?)"),
               {SubNr});
}

RowSetPtr UpdDBReader::RezeptKategorien(qint32 katnr) {
    return categoryChildren(QStringLiteral("RezeptKategorien"), katnr, m_profile.sortedRecipeCategories);
}

RowSetPtr UpdDBReader::Rezepte(qint32 katnr) {
    return categoryMembers(QStringLiteral("Rezept"), QStringLiteral("Nr"), QStringLiteral("Bezeichnung"),
                           QStringLiteral("RezeptKategorieDetails"), QStringLiteral("RezeptKategorien"),
                           katnr);
}

RowSetPtr UpdDBReader::Kategorien_Rezept(qint32 RezNr) {
    return run(QStringLiteral("SELECT KatNr FROM RezeptKategorien WHERE KatNr IN "
                              "(SELECT KategorieNr FROM RezeptKategorieDetails WHERE Nr=?)"),
               {RezNr});
}

// The names of the entries of the recipe and of its Nr_A and Nr_P recipes: a recipe's name where
// the entry is a recipe (Eintrag 1), else the substance's.
RowSetPtr UpdDBReader::RezeptDetail(qint32 RezNr) {
    return run(entryNames(m_profile.detailRecipeColumn, m_profile.detailEntryColumn), {RezNr, RezNr, RezNr});
}

RowSetPtr UpdDBReader::Sequenzen() {
    if (!m_profile.sequences)
        return nullptr;
    return run(QStringLiteral("SELECT SqzNr, Bezeichnung FROM TherapieSequenzen"));
}

RowSetPtr UpdDBReader::SequenzDetail(qint32 SqzNr) {
    Q_UNUSED(SqzNr);
    if (!m_profile.sequences)
        return nullptr;
    return run(QStringLiteral("SELECT * FROM TherapieSequenzDetails"));
}

// ---- category and assignment exports -----------------------------------------------------------

// Exactly -1 means "not given": a category number picks that category, else a substance or
// recipe number picks its categories, else all categories.
RowSetPtr UpdDBReader::categoryExport(const QString& columns, const QString& categories,
                                      const QString& assignments, qint32 nr, qint32 katnr) {
    QString sql = QStringLiteral("SELECT %1 FROM %2 ").arg(columns, categories);
    Params params;
    if (katnr == -1 && nr != -1) {
        sql += QStringLiteral("WHERE KatNr IN (SELECT KategorieNr FROM %1 WHERE Nr=?)").arg(assignments);
        params << nr;
    } else if (katnr != -1) {
        sql += QStringLiteral("WHERE KatNr=?");
        params << katnr;
    }
    return run(sql, params);
}

RowSetPtr UpdDBReader::exportSubstanzKategorie(qint32 SubNr, qint32 katnr) {
    return categoryExport(m_profile.substanceCategoryColumns, QStringLiteral("Kategoriebeschreibung"),
                          QStringLiteral("[Substanz/Kategorie]"), SubNr, katnr);
}

RowSetPtr UpdDBReader::exportRezeptKategorie(qint32 RezNr, qint32 katnr) {
    return categoryExport(m_profile.recipeCategoryColumns, QStringLiteral("RezeptKategorien"),
                          QStringLiteral("RezeptKategorieDetails"), RezNr, katnr);
}

// Exactly -1 means "not given": with a category number both numbers narrow (so a number of -1
// selects the assignments of item -1: none), else the item's assignments, else all.
RowSetPtr UpdDBReader::assignmentExport(const QString& select, qint32 nr, qint32 katnr, bool categoryFirst) {
    QString sql = select;
    Params params;
    if (katnr == -1 && nr != -1) {
        sql += QStringLiteral("WHERE Nr=?");
        params << nr;
    } else if (katnr != -1 && categoryFirst) {
        sql += QStringLiteral("WHERE KategorieNr=? AND Nr=?");
        params << katnr << nr;
    } else if (katnr != -1) {
        sql += QStringLiteral("WHERE Nr=? AND KategorieNr=?");
        params << nr << katnr;
    }
    return run(sql, params);
}

RowSetPtr UpdDBReader::exportSubstanzKategorieZuordnung(qint32 SubNr, qint32 katnr) {
    return assignmentExport(
        QStringLiteral("SELECT Nr AS SubNr, KategorieNr AS KatNr, Reihenfolge FROM [Substanz/Kategorie] "),
        SubNr, katnr, true);
}

RowSetPtr UpdDBReader::exportRezeptKategorieZuordnung(qint32 RezNr, qint32 katnr) {
    return assignmentExport(QStringLiteral("SELECT Nr AS RezNr, KategorieNr AS KatNr, Reihenfolge, Priorität "
                                           "FROM RezeptKategorieDetails "),
                            RezNr, katnr, false);
}

// ---- substances -------------------------------------------------------------------------------

RowSetPtr UpdDBReader::exportElement(const UpdDBProfile::Element& element, qint32 SubNr) {
    Params params;
    QString filter;
    if (SubNr >= 0 && !element.filterColumn.isEmpty()) {
        filter = QStringLiteral(" WHERE %1=?").arg(element.filterColumn);
        params << SubNr;
    }
    RowSetPtr source = run(element.statement.arg(filter), params);
    if (element.fields.isEmpty())
        return source;
    RowSetPtr copy = makeSet(element.fields);
    if (source || element.absent == UpdDBProfile::Element::Fault)
        copyRows(*need(source), *copy);
    toFirstRow(*copy);
    return copy;
}

// All substances below 0, else the one substance; with the ATK part when asked for.
RowSetList UpdDBReader::exportSubstanz(qint32 SubNr, bool withATK) {
    RowSetList list;
    for (const UpdDBProfile::Element& element : m_profile.substanceExport) {
        if (!element.atkOnly || withATK)
            list.append(exportElement(element, SubNr));
    }
    return list;
}

// ---- recipes ----------------------------------------------------------------------------------

namespace {

// The parts the recipes of one single-recipe export name, each recipe read once however often it is
// named.
class RecipeParts {
public:
    using Read = std::function<RowSetPtr(qint32 RezNr)>;

    struct Recipe {
        bool exists = false;
        bool hasParts = false; // Nr_A and Nr_P both above 0
        std::array<qint32, 2> parts = {0, 0};
    };

    explicit RecipeParts(Read read) : m_read(std::move(read)) {}

    Recipe of(qint32 nr) {
        const auto known = m_known.constFind(nr);
        if (known != m_known.cend())
            return *known;
        Recipe recipe;
        const RowSetPtr row = need(m_read(nr));
        if (!row->eof()) {
            recipe.exists = true;
            const Value a = row->value(u"Nr_A");
            const Value p = row->value(u"Nr_P");
            if (above0(a) && above0(p)) {
                recipe.hasParts = true;
                recipe.parts = {a.toInt32(), p.toInt32()};
            }
        }
        m_known.insert(nr, recipe);
        return recipe;
    }

    // The recipe whose row comes first in the export of the existing recipe `part`: the part
    // itself, or, when it names two parts, the first of them that exists and is not on the way down
    // from `top`, followed in the same way. A loop rather than a recursion, so a long chain does not
    // exhaust the stack.
    qint32 firstRowOf(qint32 part, qint32 top) {
        QSet<qint32> onTheWay{top};
        qint32 current = part;
        for (;;) {
            const Recipe recipe = of(current);
            if (!recipe.hasParts)
                return current;
            onTheWay.insert(current);
            const auto next = std::find_if(recipe.parts.begin(), recipe.parts.end(), [&](qint32 nr) {
                return !onTheWay.contains(nr) && of(nr).exists;
            });
            if (next == recipe.parts.end())
                return current;
            current = *next;
        }
    }

private:
    Read m_read;
    QHash<qint32, Recipe> m_known;
};

} // namespace

// One recipe, preceded by the first rows of the exports of its Nr_A and Nr_P recipes when both are
// above 0. The rows are read whole: a field the table lacks stays Null. A part that names no
// recipe, or one already on the way from the first recipe (a cycle), contributes nothing.
RowSetPtr UpdDBReader::singleRecipe(qint32 RezNr) {
    RowSetPtr recipes = makeSet(m_profile.recipeFields);
    RecipeParts walk(
        [this](qint32 nr) { return run(QStringLiteral("SELECT Nr_A, Nr_P FROM Rezept WHERE Nr=?"), {nr}); });
    const RecipeParts::Recipe own = walk.of(RezNr);
    if (!own.exists)
        return recipes;
    QList<qint32> rows;
    if (own.hasParts) {
        for (const qint32 part : own.parts) {
            if (part != RezNr && walk.of(part).exists)
                rows.append(walk.firstRowOf(part, RezNr));
        }
    }
    rows.append(RezNr);
    for (const qint32 nr : rows) {
        const RowSetPtr row = need(run(QStringLiteral("SELECT * FROM Rezept WHERE Nr=?"), {nr}));
        recipes->addNew();
        for (int i = 0; i < recipes->fieldCount(); ++i) {
            const QString& field = recipes->column(i).name;
            const bool key = field.compare(u"RezNr", Qt::CaseInsensitive) == 0;
            const int from = row->fieldIndex(key ? QStringLiteral("Nr") : field);
            if (from >= 0)
                recipes->field(i).setValue(row->value(from));
        }
        recipes->update();
    }
    recipes->moveFirst();
    return recipes;
}

// Every recipe copied into the recipe set; the number comes from Nr, Translate stays Null.
RowSetPtr UpdDBReader::allRecipesCopy() {
    RowSetPtr recipes = makeSet(m_profile.recipeFields);
    copyRows(*need(run(QStringLiteral("SELECT * FROM Rezept"))), *recipes, [](const QString& field) {
        if (field.compare(u"RezNr", Qt::CaseInsensitive) == 0)
            return QStringLiteral("Nr");
        if (field.compare(u"Translate", Qt::CaseInsensitive) == 0)
            return QString();
        return field;
    });
    toFirstRow(*recipes);
    return recipes;
}

// All recipes below 0 (the database row set of the table, with the number as RezNr first, or the
// schema's copy of it), else the one recipe; then their entries, their version pairs and what the
// schema adds. Without a recipe every element is absent.
RowSetList UpdDBReader::exportRezept(qint32 RezNr) {
    RowSetList list(m_profile.recipeListLength());
    RowSetPtr recipes;
    if (RezNr < 0) {
        recipes = m_profile.allRecipesCopied ? allRecipesCopy()
                                             : need(run(QStringLiteral("SELECT nr as RezNr, * FROM Rezept")));
        if (!hasRows(*recipes))
            return list;
        recipes->moveFirst();
    } else {
        recipes = singleRecipe(RezNr);
        if (!hasRows(*recipes))
            return list;
    }
    RowSetPtr entries = makeSet(m_profile.entryFields);
    for (; !recipes->eof(); recipes->moveNext())
        copyRows(*need(run(m_profile.entryStatement, {recipes->value(u"RezNr")})), *entries);
    toFirstRow(*entries);
    recipes->moveFirst();
    list[0] = recipes;
    list[1] = entries;
    qsizetype next = 2;
    if (m_profile.versionPairs) {
        // Only the first pair per recipe, so the statement stops at it: without an index on VersNew
        // it would otherwise read the whole table to its end for every recipe.
        RowSetPtr pairs = makeSet(kVersionFields);
        for (; !recipes->eof(); recipes->moveNext()) {
            const RowSetPtr found =
                need(run(QStringLiteral("SELECT VersOld, VersNew FROM RezeptVersionUpdate "
                                        "WHERE RezeptVersionUpdate.VersNew=? LIMIT 1"),
                         {recipes->value(u"RezNr")}));
            if (!found->eof())
                copyRow(*found, *pairs);
        }
        toFirstRow(*pairs);
        recipes->moveFirst();
        list[next++] = pairs;
    }
    if (m_profile.recipeExtra)
        list[next++] = m_profile.recipeExtra(database(), RezNr);
    return list;
}

// ---- sequences --------------------------------------------------------------------------------

// All sequences below 0, else the one sequence, with their steps; the steps are absent when there
// is no sequence, and both elements where the schema carries no sequences.
RowSetList UpdDBReader::exportSequenz(qint32 SqzNr) {
    RowSetList list(2);
    if (!m_profile.sequences)
        return list;
    RowSetPtr sequences = makeSet(m_profile.sequenceFields);
    if (SqzNr < 0) {
        copyRows(*need(run(QStringLiteral("SELECT * FROM TherapieSequenzen"))), *sequences);
    } else {
        QStringList columns;
        for (const UpdDBProfile::Field& f : m_profile.sequenceFields)
            columns << f.name;
        const RowSetPtr one = need(
            run(QStringLiteral("SELECT %1 FROM TherapieSequenzen WHERE SqzNr=?").arg(columns.join(u", ")),
                {SqzNr}));
        if (!one->eof())
            copyRow(*one, *sequences);
    }
    toFirstRow(*sequences);
    list[0] = sequences;
    if (!hasRows(*sequences))
        return list;
    RowSetPtr steps = makeSet(m_profile.stepFields);
    for (; !sequences->eof(); sequences->moveNext())
        copyRows(*need(run(QStringLiteral(
                               "SELECT * FROM TherapieSequenzDetails WHERE TherapieSequenzDetails.SqzNr=?"),
                           {sequences->value(u"SqzNr")})),
                 *steps);
    toFirstRow(*steps);
    sequences->moveFirst();
    list[1] = steps;
    return list;
}
