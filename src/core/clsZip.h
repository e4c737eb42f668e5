#pragma once

#include <QString>

#include <functional>

struct zip;

// One ZIP archive at a time: create or open it, test and extract its entries, add a file as an
// entry (replacing one of the same name), close it. Entry names are compared exactly.
class clsZip {
public:
    clsZip();
    ~clsZip(); // closes the archive
    clsZip(const clsZip&) = delete;
    clsZip& operator=(const clsZip&) = delete;

    // Sizes of an entry; fault 3265 when there is no such entry in an open archive, fault 6 when the
    // size does not fit in 32 bits.
    qint32 compressedSize(const QString& file);
    qint32 unCompressedSize(const QString& file);

    // Opens an existing archive; true only when it holds at least one entry.
    bool openZip(const QString& FileName);
    // Why the last openZip or create failed where the archive is not to blame: Cause::kNoZipLibrary
    // while the ZIP library cannot be loaded (for openZip, of a file that begins as a ZIP archive);
    // 0 otherwise.
    int openError() const { return m_openError; }
    // Starts a new archive; false when a file of that name exists. The archive is written once it
    // holds an entry.
    bool create(const QString& FileName);
    bool closeZip();
    // Writes an entry to a file; false when anything fails. The file appears only when complete. A
    // new file gets only a name that Windows could give it (PathNames::isWindowsName). An entry
    // whose declared size exceeds the free space of the destination's file system is not begun, and
    // one that delivers more bytes than it declares is stopped there.
    bool extract(const QString& file, const QString& destFile);
    // Why the last extract failed when the file could not be written: the system's error number
    // (ENOSPC also for an entry that would not fit, EINVAL for a name Windows could not give); 0 when it
    // failed for another cause (no such entry, a damaged archive) or did not fail.
    int writeError() const { return m_writeError; }
    // Adds a file as entry `file` at the highest compression, replacing an entry of that name (the
    // new entry comes last). The archive is written to disk before the answer, through a temporary
    // file that replaces it only when complete. True when the entry exists afterwards.
    bool insert(const QString& srcFile, const QString& file);
    bool contains(const QString& file);

    const QString& archivePath() const { return m_archivePath; }

    // Why the ZIP library cannot be loaded: its name, ": " and the loader's message; empty once it is
    // loaded. It is loaded at the first use of an archive, or by this question.
    static QString libraryFailure();
    // Tests name another library to load in the ZIP library's place (a file that is none, say), while
    // no archive is open; empty restores the program's own.
    static void setLibraryName(const QString& name);

    // The free bytes in the file system of a native folder (-1 when unknown), as extract asks for
    // them; tests replace the query, an empty one restores the file system's answer.
    using FreeSpaceQuery = std::function<qint64(const QString& nativeFolder)>;
    static void setFreeSpaceQuery(FreeSpaceQuery query);

private:
    qint64 indexOf(const QString& file) const;
    qint64 entrySize(const QString& file, bool compressed);
    bool reopen();
    static FreeSpaceQuery& freeSpaceQuery();

    zip* m_zip = nullptr;
    QString m_archivePath;
    QString m_native;
    int m_writeError = 0;
    int m_openError = 0;
};
