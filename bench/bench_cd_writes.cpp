// A line appended to a text log that has a second name, with a CD drive whose folder lies on the same
// disk and holds many files: the write door must tell whether the log is a file of that CD. The
// program's append (DiskWrite::appendWhole) beside a raw open, write and close of the same line.
#include "platform/DiskWrite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A machine root with drive C:, a CD folder beside it of `files` files in folders of 1000, and the text
// log C:\Novatrix.log with a second name C:\log.bak.
struct Machine {
    QTemporaryDir place;
    QString log;

    explicit Machine(int files) {
        const QString root = place.filePath("root");
        QDir().mkpath(root + "/drive_c");
        const QString cd = place.filePath("cd");
        for (int i = 0; i < files; ++i) {
            const QString folder = cd + "/f" + QString::number(i / 1000);
            if (i % 1000 == 0)
                QDir().mkpath(folder);
            QFile file(folder + "/d" + QString::number(i));
            file.open(QIODevice::WriteOnly);
        }
        qputenv("TALVO_ROOT", QFile::encodeName(root));
        qputenv("TALVO_CDROM", QFile::encodeName(cd));
        log = root + "/drive_c/Novatrix.log";
        QFile(log).open(QIODevice::WriteOnly);
        ::link(QFile::encodeName(log).constData(), QFile::encodeName(root + "/drive_c/log.bak").constData());
    }
};

std::unique_ptr<Machine>& machine(int files) {
    static std::unique_ptr<Machine> made;
    static int madeFor = -1;
    if (madeFor != files) {
        made.reset();
        made = std::make_unique<Machine>(files);
        madeFor = files;
    }
    return made;
}

const QByteArray kLine = "17.12.2026 19:30:00 clsUpdInstall.install(): Eintrag 4711 - OK\r\n";

void program(benchmark::State& state) {
    const QString log = machine(int(state.range(0)))->log;
    for (auto _ : state) {
        if (DiskWrite::appendWhole(log, kLine) != 0)
            state.SkipWithError("the line was not written");
    }
}

void baseline(benchmark::State& state) {
    const QByteArray log = QFile::encodeName(machine(int(state.range(0)))->log);
    for (auto _ : state) {
        const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::write(fd, kLine.constData(), size_t(kLine.size())) != kLine.size())
            state.SkipWithError("the line was not written");
        ::close(fd);
    }
}

} // namespace

BENCHMARK(program)->Name("CdLinkedLog/program")->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(baseline)->Name("CdLinkedLog/baseline")->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
