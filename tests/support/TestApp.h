#pragma once

// Makes sure the process has a QCoreApplication (event loop, processes, network information).
// Test programs that need a QApplication create theirs before anything calls this.
void ensureCoreApplication();
