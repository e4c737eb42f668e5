#pragma once

#include "support/OddFiles.h"

#include <QStringList>

#include <functional>

// Runs `check` in a process of its own (a death test, which runs the test anew up to this point) with
// a watchdog and little memory to spare: an alarm ends a check that waits for good, and the address
// space is held to 1 GiB beyond what the process holds, so that a read without end fails there at once
// instead of filling the machine's memory. `check` notes in `faults` what does not hold; the test fails
// where it noted any, or where the process did not end by itself.
void expectNoFaultsInAWatchedProcess(const std::function<void(QStringList& faults)>& check);

// The same once for each kind of OddFiles for a reader bounded at `bound` bytes, each in a process of
// its own (a fresh start of the program for each, say), which is where the kind is made.
void expectNoFaultsWithEachOddFile(
    qint64 bound, const std::function<void(const OddFiles::Kind& kind, QStringList& faults)>& check);
