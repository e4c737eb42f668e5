// The start page's list of installed updates, filled from an install log of 10,000 and 50,000
// records, beside a baseline that reads the same rows with raw SQLite and fills a tree of the same
// kind and shape.
//
// InstalledUpdates/program/<records>: the program is started on a machine root whose install log
// holds the records, and each run clicks "Installierte Updates anzeigen" on its start page, which
// asks the install log through a new log object and fills the page's tree.
// InstalledUpdates/baseline/<records>: the install log opened read-only with the sqlite3 C API, the
// same statement (the installed products' identifiers bound, the same order) stepped by hand, and
// for each row the day node looked up in a hash and made at the end of the top level when new, and
// a child node "name (product with version)" with the product looked up in the program's product
// registry, into a shown QTreeWidget of the page tree's size.
//
// Both trees start each run empty and each run ends with the events that filling left pending
// processed (the view lays out and paints its rows then). The counters `days` and `updates` are the
// tree's top-level and child nodes, and must be equal for the program and the baseline of a size.
#include "RawStatement.h"
#include "app/modMain.h"
#include "builders/DbBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "core/IProductList.h"
#include "core/clsRegistry.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modMsgBox.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QProcess>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

// The products whose updates the log records, each with its share of the records.
struct LoggedProduct {
    const char* name;
    int version;
};
const LoggedProduct kLogged[] = {{"uni", 0}, {"novx", 0}, {"fontel", 12}, {"fontel", 0}, {"orbel", 30}};

void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A machine with the program, Fontel and Orbel installed and an install log of `records` installed
// updates: about twenty a day, a pack of several updates installed at the same second now and
// then, each update of one of the installed products.
class Machine {
public:
    explicit Machine(int records) : m_records(records) {
        ProductsBuilder::installProgram(m_root);
        ProductsBuilder::installFontel(m_root, 1, 2);
        ProductsBuilder::installOrbel3(m_root);
        m_installDb = AppInfo::programFolder() + QStringLiteral("\\install.mdb");
        m_native = DbBuilder::createDatabase(m_installDb, DbBuilder::schema(QStringLiteral("installlog")));
        ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("installdb"), 1,
                                    m_installDb);
        fill();
    }

    int records() const { return m_records; }
    const QString& nativeInstallDb() const { return m_native; }

private:
    void fill() {
        sqlite3* db = nullptr;
        if (sqlite3_open(m_native.toUtf8().constData(), &db) != SQLITE_OK)
            throw std::runtime_error("install log does not open");
        exec(db, QStringLiteral("BEGIN"));
        int id = 0;
        for (const LoggedProduct& p : kLogged) {
            Stmt add(db, "INSERT INTO anwendung (anwendung_id, name, version) VALUES (?, ?, ?)");
            add.bind(1, ++id).bind(3, p.version);
            sqlite3_bind_text(add.get(), 2, p.name, -1, SQLITE_STATIC);
            add.run();
        }
        Stmt add(db, "INSERT INTO installed (anwendung_id, updname, version, lng, Status, datumuhrzeit) "
                     "VALUES (?, ?, 1, 1, -1, ?)");
        const QDateTime start(QDate(2010, 1, 1), QTime(8, 0));
        qint64 seconds = 0;
        for (int i = 0; i < m_records; ++i) {
            // Every seventh record shares the second of the one before, as the items of a pack do.
            if (i % 7 != 0)
                seconds += 3600 + (i * 37) % 1800;
            const QByteArray name = QStringLiteral("Update %1").arg(i).toUtf8();
            const QByteArray when =
                start.addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            add.bind(1, 1 + (i * 3) % int(std::size(kLogged)));
            sqlite3_bind_text(add.get(), 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add.get(), 3, when.constData(), -1, SQLITE_TRANSIENT);
            add.run();
        }
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
    }

    TestRoot m_root;
    int m_records;
    QString m_installDb;
    QString m_native;
};

// The program running on a machine of `records` records, its start page shown.
struct Program {
    explicit Program(int records) : machine(records) {
        modMsgBox::setHandler([](const modMsgBox::Request&) { return modMsgBox::vbOK; });
        modMain::setLauncher([](QProcess&) { return 0; });
        modMain::Main({});
        pump();
        start = Forms::find<frmStartStandAlone>();
        // The first opening of the install log checks the program's account, once per process.
        if (start) {
            emit start->lblShowUpdates->clicked();
            start->tviInhalt->clear();
            pump();
        }
    }
    ~Program() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
        pump();
    }

    Machine machine;
    frmStartStandAlone* start = nullptr;
};

std::unique_ptr<Program>& program() {
    static std::unique_ptr<Program> p;
    return p;
}

// The program started on a machine of the case's size, one at a time.
Program& programFor(int records) {
    std::unique_ptr<Program>& p = program();
    if (!p || p->machine.records() != records) {
        p.reset();
        p = std::make_unique<Program>(records);
    }
    return *p;
}

void count(benchmark::State& state, const QTreeWidget* tree) {
    int updates = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        updates += tree->topLevelItem(i)->childCount();
    state.counters["days"] = tree->topLevelItemCount();
    state.counters["updates"] = updates;
}

void programList(benchmark::State& state) {
    Program& p = programFor(int(state.range(0)));
    if (!p.start) {
        state.SkipWithError("the start page is not shown");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        p.start->tviInhalt->clear();
        pump();
        state.ResumeTiming();
        emit p.start->lblShowUpdates->clicked();
        pump();
    }
    count(state, p.start->tviInhalt);
}

// The rows of the install log as the list reads them, with raw SQLite, into `tree`.
void fillBaseline(const QString& file, clsTalvoProduct& products, QTreeWidget* tree) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("install log does not open");
    }
    Params ids;
    const QString marks = IProductList::sqlInList(products.availableInterfaces(), ids);
    {
        Stmt rows(db, QStringLiteral("SELECT anwendung.name, anwendung.version, installed.datumuhrzeit, "
                                     "installed.updname FROM installed, anwendung "
                                     "WHERE installed.anwendung_id = anwendung.anwendung_id AND "
                                     "(ifnull(anwendung.name, '') || ifnull(anwendung.version, '')) "
                                     "COLLATE NOCASE IN (%1) AND installed.status = -1 "
                                     "ORDER BY installed.datumuhrzeit, anwendung.name, anwendung.version")
                          .arg(marks)
                          .toUtf8());
        QList<QByteArray> bound;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            bound << ids[i].toText().toUtf8();
            sqlite3_bind_text(rows.get(), int(i + 1), bound.last().constData(), -1, SQLITE_STATIC);
        }
        const auto text = [&rows](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), column)),
                                     sqlite3_column_bytes(rows.get(), column));
        };
        QHash<QString, QTreeWidgetItem*> days;
        while (rows.step()) {
            // The day of the stored "yyyy-mm-dd hh:mm:ss", read as a date and written out again.
            const QString stored = text(2);
            const QStringView digits(stored);
            const QString day =
                QDate(digits.left(4).toInt(), digits.mid(5, 2).toInt(), digits.mid(8, 2).toInt())
                    .toString(Qt::ISODate);
            QTreeWidgetItem*& dayNode = days[day];
            if (!dayNode) {
                dayNode = new QTreeWidgetItem({day});
                tree->addTopLevelItem(dayNode);
            }
            const QString family = text(0);
            const int version = sqlite3_column_int(rows.get(), 1);
            const auto product = products.productInterface(family, version);
            const QString name = product ? product->fullname(true) : family + u' ' + QString::number(version);
            dayNode->addChild(new QTreeWidgetItem({text(3) + QStringLiteral(" (") + name + u')'}));
        }
    }
    sqlite3_close(db);
}

void baselineList(benchmark::State& state) {
    Program& p = programFor(int(state.range(0)));
    const std::shared_ptr<clsTalvoProduct> products = modMain::products();
    if (!p.start || !products) {
        state.SkipWithError("the program is not running");
        return;
    }
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setColumnCount(1);
    tree.resize(p.start->tviInhalt->size());
    tree.show();
    pump();
    for (auto _ : state) {
        state.PauseTiming();
        tree.clear();
        pump();
        state.ResumeTiming();
        fillBaseline(p.machine.nativeInstallDb(), *products, &tree);
        pump();
    }
    count(state, &tree);
}

} // namespace

BENCHMARK(programList)
    ->Name("InstalledUpdates/program")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(baselineList)
    ->Name("InstalledUpdates/baseline")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    program().reset();
    return 0;
}
