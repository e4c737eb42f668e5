/*
 * exec runs a whole script and turns any SQLite failure into std::runtime_error with SQLite's
 * message. Stmt owns one prepared statement, finalises it when destroyed and cannot be copied, so
 * each handle is finalised exactly once. Its bind calls return the statement, so a row's values
 * chain into one expression before run or found.
 */
#pragma once

// Raw SQLite for the benchmarks' baselines: a script run whole, and a prepared statement stepped
// by hand.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

inline void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    // SQLite's message is copied into a std::string before sqlite3_free releases it; "?" stands in
    // when SQLite gave no message.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A prepared statement, stepped by hand.
class Stmt {
public:
    Stmt(sqlite3* db, const QByteArray& sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &m_st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    bool step() {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return false;
    }
    void reset() { sqlite3_reset(m_st); }
    // Whether a row came back is ignored; an error still throws from step.
    void run() {
        step();
        reset();
    }
    // Whether the statement finds a row; reset after.
    bool found() {
        const bool row = step();
        reset();
        return row;
    }
    Stmt& bind(int at, int value) {
        sqlite3_bind_int(m_st, at, value);
        return *this;
    }
    Stmt& bind(int at, sqlite3_int64 value) {
        sqlite3_bind_int64(m_st, at, value);
        return *this;
    }
    Stmt& bind(int at, sqlite3_value* value) {
        sqlite3_bind_value(m_st, at, value);
        return *this;
    }
    Stmt& bindBlob(int at, const QByteArray& bytes) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the QByteArray may be gone before the
        // statement is stepped.
        sqlite3_bind_blob(m_st, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};
