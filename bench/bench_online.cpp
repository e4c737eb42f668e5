// The HTTP transport beside a bare network read. A 64 MiB pack comes from the local test server
// (over loopback, with its MD5 digest in "X-ZContent-md5") through clsWisp::getData with the digest
// test on, read in chunks of 1024 bytes and of 64 KiB; the baseline reads the same answer with a
// bare QNetworkAccessManager into one buffer and digests it with QCryptographicHash. Both keep the
// whole body and check it against the announced digest. A second pair digests 64 MiB in memory:
// modHash::hashBytes beside QCryptographicHash::hash.
#include "core/modHash.h"
#include "online/clsWisp.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kPackSize = qint64(64) << 20;

HttpTestServer& server() {
    static HttpTestServer instance;
    static const bool scripted = [] {
        instance.answer("/pack", HttpTestAnswer::generated(kPackSize, HttpTestAnswer::Digest::Right));
        return true;
    }();
    (void)scripted;
    return instance;
}

void programRead(benchmark::State& state) {
    const QString host = server().server();
    for (auto _ : state) {
        clsWisp wisp(nullptr);
        wisp.setProtocol(4);
        wisp.setServer(host);
        wisp.setChunksize(int(state.range(0)));
        wisp.setMd5check(true);
        wisp.setTimeout(30000);
        const QByteArray body = wisp.getData(QStringLiteral("pack"));
        if (body.size() != kPackSize || wisp.q().error(0) != 0)
            state.SkipWithError("the pack did not arrive whole");
    }
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

void baselineRead(benchmark::State& state) {
    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://") + server().server() + QStringLiteral("/pack"));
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
        if (body.size() != kPackSize || digest != reply->rawHeader("X-ZContent-md5").toLower())
            state.SkipWithError("the pack did not arrive whole");
        reply->deleteLater();
    }
    state.SetBytesProcessed(state.iterations() * kPackSize);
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

} // namespace

BENCHMARK(programRead)
    ->Name("GetData/program")
    ->Arg(1024)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(baselineRead)->Name("GetData/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(programHash)->Name("HashBytes/program")->Unit(benchmark::kMillisecond);
BENCHMARK(baselineHash)->Name("HashBytes/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
