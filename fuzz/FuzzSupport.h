#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: inputs as Qt types, and a scratch folder for readers that read files.
namespace FuzzSupport {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A folder of this process that lives until the process ends.
QString scratchFolder();

// Writes the bytes to the file `name` of the scratch folder; answers its path.
QString writeScratch(const QString& name, const QByteArray& content);

// Ends the process with a report libFuzzer records as a crash, when a property of a reader fails.
[[noreturn]] void fail(const char* what, const QString& detail = QString());

} // namespace FuzzSupport

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzSupport::fail(#condition, detail);                                                           \
    } while (false)
