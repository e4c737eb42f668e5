#pragma once

#include "db/Value.h"

#include <QHash>
#include <QSet>
#include <QString>

class clsDatabase;

// The highest place number (KatNr_Previous) among the children of each parent of a category tree,
// so that appending a category needs no statement that reads the whole table: read once with one
// grouped statement when first asked, and kept up to date as categories are placed. A parent whose
// children were moved by a statement, or that lost the category holding its highest place, is asked
// again with the single-parent statement. Only a parent held as an integer is answered here, as
// SQLite compares it; any other parent goes to the statement. A table holding, or a category
// written with, a parent or place that is no integer, and siblings moved under such a parent,
// leave every later answer to the statement.
class SiblingPositions {
public:
    SiblingPositions(clsDatabase& db, QString table);

    // What "SELECT max(katnr_previous) ... WHERE katnr_parent=?" answers for the parent: the
    // highest place, or Null when the parent has no child with a place. Throws as the statement
    // does when it cannot run.
    Value highest(const Value& parent);

    // The parent's children were moved on by a statement.
    void shifted(const Value& parent);

    // A category that stood at `fromPlace` under `fromParent` (both Null for a new one) is written
    // at `toPlace` under `toParent`.
    void placed(const Value& fromParent, const Value& fromPlace, const Value& toParent, const Value& toPlace);

private:
    void load();
    Value ask(const Value& parent);

    clsDatabase& m_db;
    QString m_table;
    bool m_loaded = false;
    bool m_disabled = false;         // every answer comes from the statement
    QHash<qint64, qint64> m_highest; // parents with a child that has a place
    QSet<qint64> m_stale;            // parents to ask the statement about
};
