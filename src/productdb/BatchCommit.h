#pragma once

#include <QtGlobal>

class RowSet;
class clsDatabase;

// The batch commit of the substance and recipe steps: every `size`-th counted row ends the open
// transaction and begins a new one, so a later rollback undoes only what followed. Size 0 never
// commits.
class BatchCommit {
public:
    BatchCommit(clsDatabase& db, int size) : m_db(db), m_size(size) {}

    // Counts one row. When a commit is due, a row still pending in `pending` is stored first so it
    // belongs to the committed batch.
    void count(RowSet* pending = nullptr);
    qint32 counted() const { return m_count; }

private:
    clsDatabase& m_db;
    int m_size;
    qint32 m_count = 0;
};
