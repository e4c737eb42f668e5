#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Database files broken on purpose, for tests that a reader of files from outside answers its
// failure instead of crashing. Each case changes a good database file in place (native path).
struct DamagedDb {
    const char* what;
    std::function<void(const QString& native)> damage;

    // Text, an empty file, a cut header, a file cut after its first page, every page after the
    // first overwritten: no table of the file can be read.
    static QList<DamagedDb> cases();
    // Garbage over the first page of one table: the file opens and its other tables read.
    static DamagedDb overTable(const QString& table);

    static int pageSize(const QString& native);
    static int rootPage(const QString& native, const QString& table);
    // Overwrites `count` pages from page `first` (counting from 1), or all from it with -1.
    static void overwritePages(const QString& native, int first, int count);
};
