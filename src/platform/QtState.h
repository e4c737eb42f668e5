#pragma once

#include "platform/RunFolder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The file dialogs' state (folder history, side bar, last folder, view) is Qt's settings file, which
// Qt reads and writes by its path, following links, and beside which it takes a lock by a protocol of
// further names that waits while they are in its way. Qt does all that only in a folder that this run
// made for itself (RunFolder); the state is kept in a folder of the root, which the program alone
// reads (at start) and writes (at the end, through the door), so that nothing found there can hold up
// or redirect Qt: what is odd there costs the state of the run, and says why.
//
// The kept folder is the root's own entry (no link) or missing (it is made when the state is written);
// its file is a regular file the user may read and write, or missing, and the door lets a file be made
// there (no CD). The file is read without waiting and within kBound, and put back whole (NewFile) with
// the permission bits of the file it replaces, only where the run changed it and only within the bound
// its reader keeps. Nothing raises.
class QtState {
public:
    // The name of Qt's settings file, in the kept folder and in the run's.
    static const QString kFileName;
    // What the kept file may hold, far beyond what the dialogs keep; its reader takes no more.
    static constexpr qint64 kBound = 1 << 20;
    // What is read of the run's file at the end: beyond kBound, so that a state grown past what the
    // kept file takes is said as such, yet bounded.
    static constexpr qint64 kRunBound = 16 * kBound;

    // Why the state is not kept: the entry (native path) and its cause (the system's error number or
    // one of the program's own, Cause).
    struct Unkept {
        QString path;
        int error = 0;
    };

    // Reads the state kept in `keptFolder` in and gives Qt a folder of its own beside it for the run (a
    // leftover of a killed run removed first), holding that state.
    explicit QtState(QString keptFolder);
    ~QtState();
    QtState(const QtState&) = delete;
    QtState& operator=(const QtState&) = delete;

    // The run's folder for Qt, native; empty where none could be made.
    QString runFolder() const;
    // Why the state is not kept in this run, found at start; none where it is.
    const std::optional<Unkept>& unkept() const { return m_unkept; }

    // Writes the state back into the kept folder where Qt changed it in the run. Answers why it could
    // not, once: from then on the state of the run is unkept and nothing more is written. None where it
    // was written, or nothing changed, or it was not kept to begin with.
    std::optional<Unkept> keepBack();

private:
    QString m_keptFolder;
    std::unique_ptr<RunFolder> m_run;
    std::optional<Unkept> m_unkept;
    bool m_kept = false; // the state goes back to the kept folder at the end
    QByteArray m_bytes;  // that state as the kept folder holds it
};
