/*
 * Registers an auto-extension that adds spy() to each SQLite connection opened while the object
 * lives, counting calls in one process-wide counter.
 */
#include "support/SpyFunction.h"

#include <sqlite3.h>

namespace {

int g_calls = 0;

void spy(sqlite3_context* context, int, sqlite3_value** argv) {
    ++g_calls;
    // Answers its one argument unchanged.
    sqlite3_result_value(context, argv[0]);
}

// Registered as SQLite registers an application's functions by default: not marked innocuous.
int addSpy(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "spy", 1, SQLITE_UTF8, nullptr, spy, nullptr, nullptr);
}

// sqlite3_auto_extension takes a plain void() pointer; cancelling needs the same pointer.
void (*entryPoint())() {
    return reinterpret_cast<void (*)()>(addSpy);
}

} // namespace

SpyFunction::SpyFunction() {
    // Each new object starts the count again.
    g_calls = 0;
    sqlite3_auto_extension(entryPoint());
}

SpyFunction::~SpyFunction() {
    sqlite3_cancel_auto_extension(entryPoint());
}

int SpyFunction::calls() const {
    return g_calls;
}
