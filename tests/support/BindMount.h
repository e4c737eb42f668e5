#pragma once

#include <QString>

// A folder mounted again at another folder (a bind mount), as a system may show a CD or a part of
// it under a second name, for as long as the object lives. Mounting needs root; without it, or where
// the system refuses, `mounted` is false and `whyNot` says why, for the test's skip message.
class BindMount {
public:
    enum class Access { ReadWrite, ReadOnly };
    // ReadOnly: the folder shown at `at` takes no writes there, as on a read-only mount (EROFS);
    // `at` may be `folder` itself.
    BindMount(const QString& folder, const QString& at, Access access = Access::ReadWrite);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& whyNot() const { return m_whyNot; }

private:
    QString m_at;
    bool m_mounted = false;
    QString m_whyNot;
};
