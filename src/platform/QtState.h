#pragma once

#include "platform/RunFolder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The file dialogs' state (folder history, side bar, last folder, view) is Qt's settings file, which
// Qt reads and writes by its path, following links, and beside which it takes a lock by a protocol of
// further names that waits while they are in its way. Qt does all that only in a folder that this run
// made for itself (RunFolder); between runs the state lies in a folder of the root, the state folder,
// which the program alone reads (at start) and writes (at the end, through the door), so that nothing
// found there can hold up or redirect Qt: what is odd there leaves the state of the run unkept, and
// says why.
//
// The state folder is the root's own entry (no link) or missing (it is made when the state is written
// back); its file is a regular file the user may read and write, or missing, and the door lets a file
// be made there (no CD). The file is read without waiting and within kBound, and replaced whole
// (NewFile) with the permission bits of the file it replaces, only where the run changed the state and
// only within the bound its reader keeps. Nothing raises.
class QtState {
public:
    // The name of Qt's settings file, in the state folder and in the run's.
    static const QString kFileName;
    // What the state folder's file may hold, far beyond what the dialogs remember; its reader takes no
    // more.
    static constexpr qint64 kBound = 1 << 20;
    // What is read of the run's file at the end: beyond kBound, so that a state grown past what the
    // state folder's file takes is said as such, yet bounded.
    static constexpr qint64 kRunBound = 16 * kBound;

    // Why the state of the run is not kept for the next runs: the entry (native path) and its cause
    // (the system's error number or one of the program's own, Cause).
    struct Unkept {
        QString path;
        int error = 0;
    };

    // Reads the state in `stateFolder` and gives Qt a folder of its own beside it for the run (a leftover
    // of a killed run removed first), holding that state.
    explicit QtState(QString stateFolder);
    ~QtState();
    QtState(const QtState&) = delete;
    QtState& operator=(const QtState&) = delete;

    // The run's folder for Qt, native; empty where none could be made.
    QString runFolder() const;
    // Why the state of the run is not kept, found at start; none where it is.
    const std::optional<Unkept>& unkept() const { return m_unkept; }

    // Writes the state back into the state folder where Qt changed it in the run. Answers why it could
    // not, once: from then on the state of the run is unkept and nothing more is written. None where it
    // was written, or nothing changed, or it was unkept from the start.
    std::optional<Unkept> writeBack();

private:
    QString m_stateFolder;
    std::unique_ptr<RunFolder> m_run;
    std::optional<Unkept> m_unkept;
    bool m_goesBack = false; // the state goes back to the state folder at the end
    QByteArray m_stored;     // the state as the state folder holds it
};
