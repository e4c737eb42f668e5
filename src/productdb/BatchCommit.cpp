/*
 * Counts rows and, at every size-th one, commits the open transaction and begins a new one.
 */
#include "productdb/BatchCommit.h"

#include "core/clsDatabase.h"
#include "db/RowSet.h"

void BatchCommit::count(RowSet* pending) {
    ++m_count;
    // A size of zero or below never commits. With size 3, rows 3, 6 and 9 commit.
    if (m_size <= 0 || m_count % m_size != 0)
        return;
    if (pending && pending->isPending())
        pending->update();
    m_db.committrans();
    m_db.begintrans();
}
