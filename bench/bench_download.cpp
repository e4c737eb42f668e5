// A pack downloaded by the internet-update window, with the pack's size listed right and listed far
// too small. The program is started with "/updatecheck" on a machine root against the tests' local
// HTTP server, which lists one update of 256 MiB; each run presses Next on the list page, and the
// window reads the pack in chunks of 1024 bytes with its progress handler on every chunk, as the
// program's default settings have it (digest test on). The pack file cannot be written (a folder of
// its name stands in the temporary folder), so the window stops on its error page after the
// download and the digest test instead of handing the pack to the installation.
//
// Both cases do the same work; the one with the right size is the other's yardstick. The window
// is shown, so under a real display (or a virtual one, Xvfb) its painting counts (bench/README.md).
#include "app/modMain.h"
#include "builders/DbBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "core/modHash.h"
#include "support/HttpTestServer.h"
#include "ui/Forms.h"
#include "ui/frmInet.h"
#include "ui/modMsgBox.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 kPackSize = qint64(256) << 20;
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

QString field(const QString& key, const QString& value) {
    return key + u'=' + value + QStringLiteral("###");
}

// The machine with the program installed, and the service that lists and serves the pack.
struct Machine {
    TestRoot root;
    HttpTestServer server;
    QByteArray digest = HttpTestServer::generatedDigest(kPackSize);

    Machine() {
        ProductsBuilder::installProgram(root);
        const QString installDb = AppInfo::programFolder() + QStringLiteral("\\install.mdb");
        DbBuilder::createDatabase(installDb, DbBuilder::schema(QStringLiteral("installlog")));
        root.makeDir(QStringLiteral("C:\\Updates"));
        // The saving fails here, after the download and its digest test.
        root.makeDir(QStringLiteral("C:\\Windows\\Temp\\gross.vrk"));
        const std::pair<QString, QString> settings[] = {
            {QStringLiteral("installdb"), installDb},
            {QStringLiteral("server"), server.server()},
            {QStringLiteral("protocol"), QStringLiteral("4")},
            {QStringLiteral("avail"), QStringLiteral("avail")},
            {QStringLiteral("getupdlst"), QStringLiteral("list?ai=%availableInterfaces%")},
            {QStringLiteral("getupd"), QStringLiteral("pack%updid%")},
            {QStringLiteral("timeout"), QStringLiteral("30000")},
            {QStringLiteral("updpack"), QStringLiteral("C:\\Updates")}};
        for (const auto& [name, value] : settings)
            ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, name, 1, value);
        modMsgBox::setHandler([](const modMsgBox::Request&) { return modMsgBox::vbOK; });
        modMain::setLauncher([](QProcess&) { return 0; });

        HttpTestAnswer avail = HttpTestAnswer::text("true");
        avail.digest = HttpTestAnswer::Digest::Right;
        server.answer("/avail", avail);
        // The digest is worked out once here, not by the server before every answer.
        HttpTestAnswer pack = HttpTestAnswer::generated(kPackSize, HttpTestAnswer::Digest::Missing);
        pack.headers.append({"X-ZContent-md5", digest});
        server.answer("/pack1", pack);
    }

    // The list names the pack with `listedSize` bytes.
    void list(qint64 listedSize) {
        const QString body = field(QStringLiteral("id"), QStringLiteral("1")) +
                             field(QStringLiteral("name"), QStringLiteral("Großes Update")) +
                             field(QStringLiteral("info"), QStringLiteral("Kurz")) +
                             field(QStringLiteral("size"), QString::number(listedSize)) +
                             field(QStringLiteral("readme_url"), QStringLiteral("https://example.com/")) +
                             field(QStringLiteral("filename"), QStringLiteral("gross.vrk")) +
                             field(QStringLiteral("filemd5"), QString::fromLatin1(digest)) +
                             field(QStringLiteral("lng"), QStringLiteral("1"));
        HttpTestAnswer answer = HttpTestAnswer::text(body.toUtf8());
        answer.digest = HttpTestAnswer::Digest::Right;
        answer.zContentLength = true;
        server.answer("/list", answer);
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void endProgram() {
    modMain::endProgram();
    pump();
    modMain::shutdown();
    pump();
}

// The case's argument is the listed size in bytes.
void download(benchmark::State& state) {
    Machine& m = machine();
    m.list(state.range(0));
    int barMaximum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        modMain::Main({QStringLiteral("/updatecheck")});
        pump();
        frmInet* inet = Forms::find<frmInet>();
        if (!inet || inet->currentFrame() != 2) {
            state.SkipWithError("the update list is not shown");
            endProgram();
            break;
        }
        state.ResumeTiming();
        inet->cmdNext_Click();
        state.PauseTiming();
        const bool downloaded =
            inet->currentFrame() == 4 && inet->lblErrNr->text() == u"500" && inet->pgbDLaktuell->value() > 0;
        barMaximum = inet->pgbDLaktuell->maximum();
        endProgram();
        state.ResumeTiming();
        if (!downloaded) {
            state.SkipWithError("the download did not end after the whole pack");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPackSize);
    state.counters["bar_maximum"] = barMaximum;
}

} // namespace

BENCHMARK(download)
    ->Name("Download/listed")
    ->Arg(kPackSize)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
