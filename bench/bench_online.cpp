// The update list as the internet-update window reads it: the client's UpdateListItem(-1, -1), then
// per listed update the two look-ups by id that getUpdate and SaveUpdateItem make, beside a baseline
// that splits the same body into records of key and value once. Each program run starts with a new
// client, so nothing of a previous reading is kept.
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/clsUpdLog.h"
#include "online/clsWispClient.h"
#include "products/clsTalvoProduct.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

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

void Program(benchmark::State& state) {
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

void Baseline(benchmark::State& state) {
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

BENCHMARK(Program)->Name("UpdateList/program")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("UpdateList/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
