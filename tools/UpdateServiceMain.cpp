// The demo's update service on 127.0.0.1.
//
//   talvo_update_service <service folder> [port]

#include "UpdateService.h"

#include <QCoreApplication>
#include <QTextStream>

// Exits with 2 when the argument count is wrong, and with 3 when listening fails.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        QTextStream(stderr) << "usage: talvo_update_service <service folder> [port]\n";
        return 2;
    }
    // Starts true so the check below passes when no port argument is given and kDemoPort is used.
    bool ok = true;
    const quint16 port = args.size() == 3 ? args[2].toUShort(&ok) : UpdateService::kDemoPort;
    // toUShort fails for text that is not a number in 0..65535.
    if (!ok) {
        QTextStream(stderr) << "talvo_update_service: not a port: " << args[2] << '\n';
        return 2;
    }
    UpdateService service(args[1]);
    if (!service.listen(port)) {
        QTextStream(stderr) << "talvo_update_service: cannot listen on 127.0.0.1:" << port << " ("
                            << service.errorString() << "); is the port taken?\n";
        return 3;
    }
    // Prints service.port() rather than the requested port, so a requested 0 shows the port the
    // system picked.
    QTextStream(stdout) << "Update service on 127.0.0.1:" << service.port() << '\n';
    return app.exec();
}
