// The Exec line of a desktop entry (from the user's XDG database, or a program text of a pack's
// action read as one): any text gives an argument vector or none, and the command made from it holds
// the file it opens in some argument whenever it holds anything, so a file is never dropped.
#include "FuzzSupport.h"
#include "platform/XdgAssociations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString exec = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const auto arguments = XdgAssociations::execArguments(exec);
    const QString file = QStringLiteral("/fuzz/file one.txt");
    const QStringList command = XdgAssociations::command({QString(), exec}, {file});
    FUZZ_CHECK(arguments.has_value() == !command.isEmpty(), exec);
    if (arguments) {
        FUZZ_CHECK(!arguments->isEmpty(), exec);
        bool fileGiven = false;
        for (const QString& argument : command)
            fileGiven = fileGiven || argument.contains(file);
        FUZZ_CHECK(fileGiven, exec);
    }
    return 0;
}
