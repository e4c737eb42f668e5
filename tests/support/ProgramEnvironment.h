#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of the real program started by a test on the machine root `rootDir`, as a user
// starts it: this process's own, with no window system and the home folder `home`.
inline QProcessEnvironment programEnvironment(const QString& rootDir, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVO_ROOT", rootDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.remove("XDG_RUNTIME_DIR");
    return env;
}
