#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class clsProductInterface;
class clsTalvoProduct;
class clsUpdLog;

// Start-up and program end: brings the program up in its fixed order, reads the command line,
// applies the single-instance rule, opens the first window, and ends the program.
namespace modMain {

// Runs start-up with the program's arguments (without its own name). Answers whether a window
// is open, i.e. whether the program goes on in the event loop.
bool Main(const QStringList& arguments);

// The arguments as one command-line text: joined by blanks, an argument holding a blank in quotes.
QString argumentText(const QStringList& arguments);

// The argument array of a command-line text: quoted parts first, then the other parts from right
// to left. Each element is logged.
QStringList splitCommand(const QString& cmd);

// Releases the settings store, the product registry and the log, then unloads every window, the
// one loaded last first. A nested call returns at once.
void endProgram();

// Releases whatever is still held (the program's exit path).
void shutdown();

// The program-wide objects while they live.
std::shared_ptr<clsUpdLog> logger();
std::shared_ptr<clsTalvoProduct> products();
std::shared_ptr<clsProductInterface> novxInterface();

// Starts the program anew (the "/lng" restart): the process set up with its program, arguments and
// environment, to be started detached; answers 0 where it started, else the system's error number why
// not. Tests put a recorder here.
using Launcher = std::function<int(QProcess& process)>;
void setLauncher(Launcher launcher);

} // namespace modMain
