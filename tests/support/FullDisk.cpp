/*
 * Installs a DiskWrite space hook that grants each write to a matching path at most the bytes left
 * and counts the writes cut short; the state is shared with the hook, so setLeft acts on the next
 * write.
 */
#include "support/FullDisk.h"

#include "platform/DiskWrite.h"

#include <algorithm>

struct FullDisk::State {
    qint64 left = 0;
    QString where;
    int refused = 0;
};

FullDisk::FullDisk(qint64 left, const QString& where) : m_state(std::make_shared<State>()) {
    m_state->left = left;
    m_state->where = where;
    DiskWrite::setSpaceHook([state = m_state](const QString& path, qint64 bytes) {
        if (!state->where.isEmpty() && !path.contains(state->where))
            return bytes;
        // For example, with 10 left and 25 asked, 10 are taken, 0 remain and one refusal is
        // counted.
        const qint64 taken = std::min(bytes, state->left);
        state->left -= taken;
        state->refused += taken < bytes ? 1 : 0;
        return taken;
    });
}

FullDisk::~FullDisk() {
    DiskWrite::setSpaceHook({});
}

void FullDisk::setLeft(qint64 left) {
    m_state->left = left;
}

qint64 FullDisk::left() const {
    return m_state->left;
}

int FullDisk::refused() const {
    return m_state->refused;
}
