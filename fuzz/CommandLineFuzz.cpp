// Command-line texts: the Windows rules split any text, and arguments quoted by quote() come back
// whole; start-up's own splitter takes any text without a fault.
#include "FuzzSupport.h"
#include "app/modMain.h"
#include "platform/WinCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QStringList arguments = WinCommandLine::split(text);
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << WinCommandLine::quote(argument);
    const QString joined = quoted.join(u' ');
    FUZZ_CHECK(WinCommandLine::split(joined) == arguments,
               QStringLiteral("[%1] quoted as %2").arg(arguments.join(QStringLiteral("] ["))).arg(joined));
    // The arguments as start-up gets them, and the text as a command line.
    modMain::splitCommand(modMain::argumentText(arguments));
    modMain::splitCommand(text);
    return 0;
}
