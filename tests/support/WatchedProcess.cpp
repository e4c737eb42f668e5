/*
 * Runs a check in a child process started by a GoogleTest death test, under an alarm and a memory
 * limit, and collects fault messages. The child prints them to stderr and exits with 0 only when
 * there are none. EXPECT_EXIT then needs both that exit code and the text "no faults". The
 * per-kind variant starts one such child for each OddFiles kind and makes the kind inside the
 * child.
 */
#include "support/WatchedProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

void expectNoFaultsInAWatchedProcess(const std::function<void(QStringList& faults)>& check) {
    // The threadsafe style runs the test binary anew up to this death test instead of only
    // forking, so the child does not inherit the parent's threads half-way through their work.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        ::alarm(120); // the watchdog: a process still running then is ended by the system
        QStringList faults;
        if (!OddFiles::limitMemory(qint64(1) << 30))
            faults << "the memory could not be limited";
        check(faults);
        if (::testing::Test::HasFailure())
            faults << "a check of the run failed";
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        if (faults.isEmpty())
            std::fprintf(stderr, "no faults\n");
        // _Exit skips destructors and atexit handlers, so the child ends with exactly this code.
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "no faults");
}

void expectNoFaultsWithEachOddFile(
    qint64 bound, const std::function<void(const OddFiles::Kind& kind, QStringList& faults)>& check) {
    // The count comes from a throwaway OddFiles in the parent, and each child picks its kind by
    // row, so kinds(bound) must list the kinds in the same order every time.
    const qsizetype rows = OddFiles().kinds(bound).size();
    for (qsizetype row = 0; row < rows; ++row) {
        SCOPED_TRACE(OddFiles().kinds(bound)[row].what);
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
            OddFiles odd; // the writers it starts go with the process
            check(odd.kinds(bound)[row], faults);
        });
    }
}
