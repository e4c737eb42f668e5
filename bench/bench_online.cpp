// The HTTP transport beside a bare network read. A 64 MiB pack comes from the local test server
// (over loopback, with its MD5 digest in "X-ZContent-md5") through clsWisp::getData with the digest
// test on, read in chunks of 1024 bytes and of 64 KiB; the baseline reads the same answer with a
// bare QNetworkAccessManager into one buffer and digests it with QCryptographicHash. Both keep the
// whole body and check it against the announced digest. A second pair digests 64 MiB in memory:
// modHash::hashBytes beside QCryptographicHash::hash.
//
// The same for a 300 MiB pack (LargePack/*), with curl reading the same answer into /dev/null
// beside them, and each case's peak resident memory as a counter: run one case per process to read
// it (bench/README.md).
//
// The update list as the internet-update window reads it: the update-service client's
// UpdateListItem(-1, -1), then per listed update the two look-ups by id that getUpdate and
// SaveUpdateItem make, beside a baseline that splits the same body into records of key and value
// once. Each program run starts with a new client, so nothing of a previous reading is kept.
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/clsUpdLog.h"
#include "core/modHash.h"
#include "online/clsWisp.h"
#include "online/clsWispClient.h"
#include "products/clsTalvoProduct.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kPackSize = qint64(64) << 20;
constexpr qint64 kLargePackSize = qint64(300) << 20;

HttpTestServer& server() {
    static HttpTestServer instance;
    static const bool scripted = [] {
        instance.answer("/pack", HttpTestAnswer::generated(kPackSize, HttpTestAnswer::Digest::Right));
        // The digest is worked out once here, not by the server before every answer.
        HttpTestAnswer large = HttpTestAnswer::generated(kLargePackSize, HttpTestAnswer::Digest::Missing);
        large.headers.append({"X-ZContent-md5", HttpTestServer::generatedDigest(kLargePackSize)});
        instance.answer("/large", large);
        // The same body without "Content-Length": it ends when the server closes the connection.
        large.framing = HttpTestAnswer::Framing::Close;
        instance.answer("/large-unannounced", large);
        return true;
    }();
    (void)scripted;
    return instance;
}

// The process's peak resident memory so far (VmHWM), in MiB.
double peakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// The pack through clsWisp::getData, chunk size from the case's first argument.
void transportRead(benchmark::State& state, const QString& document, qint64 size) {
    const QString host = server().server();
    for (auto _ : state) {
        clsWisp wisp(nullptr);
        wisp.setProtocol(4);
        wisp.setServer(host);
        wisp.setChunksize(int(state.range(0)));
        wisp.setMd5check(true);
        wisp.setTimeout(30000);
        const QByteArray body = wisp.getData(document);
        if (body.size() != size || wisp.q().error(0) != 0)
            state.SkipWithError("the pack did not arrive whole");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_MiB"] = peakMiB();
}

void programRead(benchmark::State& state) {
    transportRead(state, QStringLiteral("pack"), kPackSize);
}

void largeProgramRead(benchmark::State& state) {
    transportRead(state, QStringLiteral("large"), kLargePackSize);
}

void largeUnannouncedProgramRead(benchmark::State& state) {
    transportRead(state, QStringLiteral("large-unannounced"), kLargePackSize);
}

// The same answer read by a bare QNetworkAccessManager into one buffer and digested.
void bareRead(benchmark::State& state, const QString& document, qint64 size) {
    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://") + server().server() + u'/' + document);
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("application/x-www-form-urlencoded"));
        QNetworkReply* reply = manager.post(request, QByteArray("lng=1"));
        QByteArray body;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        body += reply->readAll();
        const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
        if (body.size() != size || digest != reply->rawHeader("X-ZContent-md5").toLower())
            state.SkipWithError("the pack did not arrive whole");
        reply->deleteLater();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_MiB"] = peakMiB();
}

void baselineRead(benchmark::State& state) {
    bareRead(state, QStringLiteral("pack"), kPackSize);
}

void largeBaselineRead(benchmark::State& state) {
    bareRead(state, QStringLiteral("large"), kLargePackSize);
}

// curl posting the same form data and writing the body to /dev/null, for scale.
void largeCurlRead(benchmark::State& state) {
    const QString url = QStringLiteral("http://") + server().server() + QStringLiteral("/large");
    for (auto _ : state) {
        const int result = QProcess::execute(QStringLiteral("curl"),
                                             {QStringLiteral("-s"), QStringLiteral("-f"),
                                              QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                              QStringLiteral("--data"), QStringLiteral("lng=1"), url});
        if (result != 0) {
            state.SkipWithError("curl failed or is not installed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kLargePackSize);
}

const QByteArray& packInMemory() {
    static const QByteArray pack = HttpTestServer::generatedBody(kPackSize);
    return pack;
}

void programHash(benchmark::State& state) {
    const QByteArray& pack = packInMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(modHash::hashBytes(pack, modHash::kMd5));
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

void baselineHash(benchmark::State& state) {
    const QByteArray& pack = packInMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(pack, QCryptographicHash::Md5).toHex());
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

constexpr int kRecords = 5000;

QString listBody() {
    QString body;
    for (int id = 1; id <= kRecords; ++id) {
        body += QStringLiteral("id=%1###name=Update %1###info=Neue Substanzen und Rezepte###size=%2###"
                               "readme_url=https://example.com/readme?id=%1###filename=update%1.vrk###"
                               "filemd5=0123456789abcdef0123456789abcdef###lng=1###")
                    .arg(id)
                    .arg(100000 + id);
    }
    return body;
}

// A machine with the program, and the list body stored as a processed request of a client.
struct Machine {
    TestRoot root;
    std::shared_ptr<clsUpdLog> logger;
    std::shared_ptr<clsTalvoProduct> products;
    QString body = listBody();

    Machine() {
        ProductsBuilder::installProgram(root);
        logger = std::make_shared<clsUpdLog>();
        products = std::make_shared<clsTalvoProduct>();
    }

    std::unique_ptr<clsWispClient> clientWithList(qint16& index) {
        auto client = std::make_unique<clsWispClient>();
        client->setProduktInterface(products);
        client->online(QStringLiteral("bench"), products, 1);
        clsWispQueue& q = client->wisp()->q();
        index = q.add(QStringLiteral("list"), QString());
        q.setStrData(body, index);
        q.setProcessed(true, index);
        return client;
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

void listProgram(benchmark::State& state) {
    Machine& m = machine();
    qint64 records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qint16 index = 0;
        std::unique_ptr<clsWispClient> client = m.clientWithList(index);
        state.ResumeTiming();
        const QList<UpdateListRecord> all = client->UpdateListItem(-1, -1);
        for (qsizetype i = 0; i + 1 < all.size(); ++i) {
            const qint32 id = all[i].value(QStringLiteral("id")).toInt();
            for (int twice = 0; twice < 2; ++twice)
                benchmark::DoNotOptimize(client->UpdateListItem(index, id));
        }
        records = all.size() - 1;
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = double(records);
}

void listBaseline(benchmark::State& state) {
    Machine& m = machine();
    qint64 records = 0;
    for (auto _ : state) {
        const QStringList fields = m.body.split(QStringLiteral("###"));
        QList<QList<std::pair<QString, QString>>> list;
        list.reserve((fields.size() - 1) / 8);
        for (qsizetype first = 0; first + 8 < fields.size(); first += 8) {
            QList<std::pair<QString, QString>> record;
            record.reserve(8);
            for (qsizetype i = first; i < first + 8; ++i) {
                const qsizetype eq = fields[i].indexOf(u'=');
                record.append({fields[i].left(eq), fields[i].mid(eq + 1)});
            }
            list.append(std::move(record));
        }
        benchmark::DoNotOptimize(list);
        records = list.size();
    }
    state.counters["records"] = double(records);
}

} // namespace

BENCHMARK(programRead)
    ->Name("GetData/program")
    ->Arg(1024)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(baselineRead)->Name("GetData/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(largeProgramRead)
    ->Name("LargePack/program")
    ->Arg(1024)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(largeUnannouncedProgramRead)
    ->Name("LargePack/program-unannounced")
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(largeBaselineRead)->Name("LargePack/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(largeCurlRead)->Name("LargePack/curl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(programHash)->Name("HashBytes/program")->Unit(benchmark::kMillisecond);
BENCHMARK(baselineHash)->Name("HashBytes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(listProgram)->Name("UpdateList/program")->Unit(benchmark::kMillisecond);
BENCHMARK(listBaseline)->Name("UpdateList/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
