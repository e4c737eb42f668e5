#include "InternetRoadFixture.h"
#include "builders/PackBuilder.h"
#include "core/clsDatabase.h"
#include "core/modHash.h"
#include "db/Account.h"
#include "install/clsUnPackGeneric.h"
#include "online/clsWispClient.h"
#include "platform/InetControl.h"
#include "platform/InternetAvailability.h"
#include "products/clsProductInterface.h"
#include "support/HttpTestServer.h"
#include "support/RegistryValues.h"
#include "support/ShownWhole.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"
#include "ui/frmInet.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"

#include "UpdateService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The process's address space (VmSize), in bytes.
qint64 addressSpace() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The process's address space limited to what it holds now and `headroom` more, for the object's
// lifetime.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 headroom) {
        ::getrlimit(RLIMIT_AS, &m_old);
        struct rlimit lowered = m_old;
        lowered.rlim_cur = rlim_t(addressSpace() + headroom);
        m_set =
            addressSpace() > 0 && lowered.rlim_cur < m_old.rlim_cur && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_old);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool set() const { return m_set; }

private:
    struct rlimit m_old {};
    bool m_set = false;
};

class InternetRoadTest : public InternetRoadFixture {
protected:
    // Points the settings at the local update service on `port`, with the documents it answers.
    void useService(quint16 port) {
        for (const auto& [name, value] : std::initializer_list<std::pair<QString, QString>>{
                 {"server", QStringLiteral("127.0.0.1:%1").arg(port)},
                 {"avail", "talvoupdate/v1/?action=isavailable"},
                 {"getupdlst",
                  "talvoupdate/v1/?action=getupdlst&ai=%availableInterfaces%&updstate=%updstate%"},
                 {"getupd", "talvoupdate/v1/?action=getupd&id=%updid%"}})
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name, 1, value).stored());
    }
    // The local update service serving `index` from `folder`, which the settings point at; none when
    // it cannot be started.
    std::unique_ptr<UpdateService> serveIndex(const QString& folder,
                                              const QList<UpdateService::Update>& index) {
        auto service = std::make_unique<UpdateService>(folder);
        if (!UpdateService::writeIndex(QDir(folder).filePath("index.txt"), index) || !service->listen(0))
            return nullptr;
        useService(service->port());
        return service;
    }
};

TEST_F(InternetRoadTest, TwoPacksAreListedDownloadedAndInstalled) {
    const QList<Offer> offers = twoPacks();
    serve(offers);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->currentFrame(), 2);
    EXPECT_TRUE(inet->picNext->isVisibleTo(inet));
    EXPECT_FALSE(inet->picBack->isVisibleTo(inet));
    EXPECT_EQ(inet->listPage().count("class=\"head\""), 2);
    EXPECT_TRUE(inet->listPage().contains("Zweites Update"));
    EXPECT_TRUE(logText().contains("frmInet.Form_Load() navigate2 about:blank"));
    download(inet);
    EXPECT_EQ(inet->totalBytes(), 1 + offers[0].pack.size() + offers[1].pack.size());
    EXPECT_EQ(inet->pgbDLgesamt->value(), inet->pgbDLgesamt->maximum() - 1);
    EXPECT_EQ(inet->lblRestdauer->text(), modRes::langText(2912));
    EXPECT_FALSE(inet->isVisible());
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->mode(), "updcheck");
    EXPECT_EQ(install->frmBackName(), "frmStartStandAlone");
    EXPECT_EQ(handedCount(), 2);
    EXPECT_EQ(savedPaths(), QStringList({"C:\\Windows\\Temp\\eins.vrk", "C:\\Windows\\Temp\\zwei.vrk"}));
    // The installation window shows the contents; Next installs both packs.
    EXPECT_EQ(install->currentFrame(), 1);
    install->cmdNext->click();
    pump();
    EXPECT_EQ(install->currentFrame(), 3);
    EXPECT_EQ(installed(), QStringList({"uni0|Erstes Update|-1", "uni0|Zweites Update|-1"}));
    EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\zwei.txt")));
    // The downloaded packs stay in the temporary folder until the window is unloaded.
    EXPECT_TRUE(QFile::exists(root.native("C:\\Windows\\Temp\\eins.vrk")));
    // The installed updates go to the service with the next check's update state.
    modMain::endProgram();
    pump();
    modMain::shutdown();
    EXPECT_FALSE(QFile::exists(root.native("C:\\Windows\\Temp\\eins.vrk")));
    server->answer("/list", [] {
        HttpTestAnswer none = withDigest(HttpTestAnswer::text(""));
        none.zContentLength = true;
        return none;
    }());
    inet = start();
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->currentFrame(), 3);
    EXPECT_TRUE(
        server->requests().last().target.contains("updstate=uni0::Erstes%20Update/1/1,Zweites%20Update/1/1"))
        << server->requests().last().target.toStdString();
}

// Windows takes ¹, ² and ³ for digits in its device names: an update whose file name is a port with one
// of them is left out of the list as one named "LPT1.vrk" is, with its line in the text log, and
// nothing is saved under its name; the other updates are listed, downloaded and installed.
TEST_F(InternetRoadTest, AnUpdateFileNamedAfterAPortWithASuperscriptDigitIsNotDownloaded) {
    QList<Offer> offers = twoPacks();
    const QStringList ports{"LPT1.vrk", "COM\u00B9.vrk", "lpt\u00B3.VRK"};
    for (const QString& port : ports)
        offers.append(
            {qint32(offers.size() + 1), "Port " + port, port, copyPack("Port " + port, "port.txt")});
    serve(offers);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2);
    EXPECT_EQ(inet->updates().size(), 2u);
    EXPECT_EQ(inet->listPage().count("class=\"head\""), 2);
    for (qsizetype i = 0; i < ports.size(); ++i)
        EXPECT_TRUE(logText().contains(
            QStringLiteral("record %1 left out: filename is not a plain file name").arg(i + 3)))
            << ports[i].toStdString();
    download(inet);
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(savedPaths(), QStringList({"C:\\Windows\\Temp\\eins.vrk", "C:\\Windows\\Temp\\zwei.vrk"}));
    install->cmdNext->click();
    pump();
    EXPECT_EQ(install->currentFrame(), 3);
    EXPECT_EQ(installed(), QStringList({"uni0|Erstes Update|-1", "uni0|Zweites Update|-1"}));
    EXPECT_FALSE(QFile::exists(root.native("C:\\Ziel\\port.txt")));
    EXPECT_EQ(packRequests(), 2);
}

TEST_F(InternetRoadTest, TheBarsShowNoPercentage) {
    serve(twoPacks(true));
    QPointer<frmInet> inet = start();
    ASSERT_TRUE(inet);
    ASSERT_EQ(inet->currentFrame(), 2);
    // The highest value each bar of the window reached.
    QMap<QString, int> reached;
    const QList<QProgressBar*> bars = inet->findChildren<QProgressBar*>();
    EXPECT_EQ(bars.size(), 3);
    for (QProgressBar* bar : bars)
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&reached, bar](int value) {
            reached[bar->objectName()] = std::max(reached[bar->objectName()], value);
        });
    download(inet);
    ASSERT_TRUE(inet);
    EXPECT_EQ(handedCount(), 2);
    EXPECT_GT(reached.value("pgbDLaktuell"), 0);
    EXPECT_GT(reached.value("pgbDLgesamt"), 0);
    for (const QProgressBar* bar : bars)
        EXPECT_FALSE(bar->isTextVisible()) << bar->objectName().toStdString();
}

struct Outcome {
    qint16 page;
    QString number;            // lblErrNr on the error page
    QString text;              // lblErrTxt on the error page, lblNoUpdatesMsg on page 3
    int handed;                // packs handed to the installation window; -1: none loaded by the download
    bool totalBarFull = false; // more arrived than listed: the bar stands at its maximum
};

TEST_F(InternetRoadTest, AnswersOfTheServiceLeadToTheirPages) {
    struct Case {
        const char* what;
        std::function<void(InternetRoadTest&, QList<Offer>&)> script;
        Outcome outcome;
    };
    const QString unreachable = modRes::langText(2908);
    const Case cases[] = {
        {"no updates",
         [](InternetRoadTest& t, QList<Offer>&) {
             HttpTestAnswer none = withDigest(HttpTestAnswer::text(""));
             none.zContentLength = true;
             t.server->answer("/list", none);
         },
         {3, "", modRes::langText(2904), -1}},
        {"403",
         [](InternetRoadTest& t, QList<Offer>&) {
             t.server->answer("/avail", withDigest(HttpTestAnswer::text("true", 403)));
         },
         {4, "403", unreachable + "\r\n" + modRes::langText(2907), -1}},
        {"false",
         [](InternetRoadTest& t, QList<Offer>&) {
             t.server->answer("/avail", withDigest(HttpTestAnswer::text("false")));
         },
         {4, "503", unreachable + "\r\nfalse", -1}},
        {"time-out on availability",
         [](InternetRoadTest& t, QList<Offer>&) {
             HttpTestAnswer never = HttpTestAnswer::text("true");
             never.headerDelayMs = -1;
             t.server->answer("/avail", never);
             t.timeOutOn("avail");
         },
         {4, "503", unreachable + "\r\n" + modRes::langText(2906), -1}},
        {"time-out on the list length",
         [](InternetRoadTest& t, QList<Offer>&) {
             HttpTestAnswer never = HttpTestAnswer::text("x");
             never.headerDelayMs = -1;
             t.server->answer("/list", never);
             t.timeOutOn("list", "HEAD");
         },
         {4, "505", modRes::langText(2916), -1}},
        {"time-out on the list",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer stalls = withDigest(HttpTestAnswer::text(listBody(offers).toLatin1()));
             stalls.zContentLength = true;
             stalls.stallAfter = 10;
             t.server->answer("/list", stalls);
             t.timeOutOn("list");
         },
         {4, "505", modRes::langText(2916), -1}},
        {"time-out on a pack",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer stalls = withDigest(HttpTestAnswer::text(offers[1].pack));
             stalls.stallAfter = 100;
             t.server->answer("/pack2", stalls);
             t.timeOutOn("pack2");
         },
         {4, "505", modRes::langText(2916), -1}},
        {"a cut pack",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer cut = withDigest(HttpTestAnswer::text(offers[0].pack));
             cut.cutAfter = 100;
             t.server->answer("/pack1", cut);
         },
         {4, "500", modRes::langText(2917), -1}},
        {"list digest wrong",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer wrong = HttpTestAnswer::text(listBody(offers).toLatin1());
             wrong.digest = HttpTestAnswer::Digest::Wrong;
             wrong.zContentLength = true;
             t.server->answer("/list", wrong);
         },
         {4, "406", modRes::langText(2918), -1}},
        {"pack digest wrong",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer wrong = HttpTestAnswer::text(offers[1].pack);
             wrong.digest = HttpTestAnswer::Digest::Wrong;
             t.server->answer("/pack2", wrong);
         },
         {4, "406", modRes::langText(2918), -1}},
        {"status lines with a colon and repeated digest lines whose first is right",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             const auto odd = [](HttpTestAnswer& a) {
                 a.statusLine = "HTTP/1.1 200 OK: fine";
                 a.headers.append({QByteArray("X-ZContent-md5"), QByteArray(32, 'f')});
                 a.headers.append({QByteArray("X-ZContent-Length"), QByteArray("0")});
             };
             HttpTestAnswer avail = withDigest(HttpTestAnswer::text("true"));
             odd(avail);
             t.server->answer("/avail", avail);
             t.serve(offers, odd);
         },
         {-1, "", "", 2}},
        {"a pack whose first digest line is wrong",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             HttpTestAnswer wrong = HttpTestAnswer::text(offers[1].pack);
             wrong.digest = HttpTestAnswer::Digest::Wrong;
             wrong.headers.append({QByteArray("X-ZContent-md5"),
                                   modHash::hashBytes(offers[1].pack, modHash::kMd5).toLatin1()});
             t.server->answer("/pack2", wrong);
         },
         {4, "406", modRes::langText(2918), -1}},
        {"a pack not matching its listed digest",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             offers[1].listedDigest = QString(32, u'a');
             t.serve(offers);
         },
         {4, "406", modRes::langText(2918), -1}},
        {"no usable record",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             offers[0].fileName = "..\\eins.vrk";
             offers[1].fileName = "C:zwei.vrk";
             t.serve(offers);
         },
         {4, "405", modRes::langText(2905), -1}},
        {"a bad and a repeated name leave the first two",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             offers << Offer{3, "Kopie", "EINS.VRK", offers[0].pack}
                    << Offer{4, "Pfad", "a/b.vrk", offers[0].pack};
             t.serve(offers);
         },
         {-1, "", "", 2}},
        {"a pack larger than listed",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             offers[0].listedSize = "10";
             offers[1].listedSize = "viel";
             t.serve(offers);
         },
         {-1, "", "", 2, true}},
        // This computer's failure, not the server's.
        {"a pack that cannot be written",
         [](InternetRoadTest& t, QList<Offer>&) { t.root.makeDir("C:\\Windows\\Temp\\zwei.vrk"); },
         {4, "500",
          modRes::langText(2919) + "\r\n\r\nC:\\Windows\\Temp\\zwei.vrk\r\n\r\n" +
              modRes::causeLine(FileFailure(EISDIR)),
          -1}},
        // A name far longer than a line of the page, without blanks: shown whole within the window.
        {"a pack with a long name that cannot be written",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             offers[1].fileName = QString(120, u'W') + ".vrk";
             t.serve(offers);
             t.root.makeDir("C:\\Windows\\Temp\\" + offers[1].fileName);
         },
         {4, "500",
          modRes::langText(2919) + "\r\n\r\nC:\\Windows\\Temp\\" + QString(120, u'W') + ".vrk\r\n\r\n" +
              modRes::causeLine(FileFailure(EISDIR)),
          -1}},
        // The temporary folder a link to the root: a pack named as the settings file is not written
        // over them, nor are they deleted before it.
        {"a pack named registry.reg where the temporary folder leads to the root",
         [](InternetRoadTest& t, QList<Offer>& offers) {
             const QString temp = t.root.native("C:\\Windows\\Temp");
             ASSERT_TRUE(QDir().rename(temp, temp + ".kept") && QFile::link(t.root.dir(), temp));
             offers[0].fileName = "registry.reg";
             t.serve(offers);
         },
         {4, "500",
          modRes::langText(2919) + "\r\n\r\nC:\\Windows\\Temp\\registry.reg\r\n\r\n" +
              modRes::causeLine({EROFS, "C:\\Windows\\Temp"}),
          -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root.native("C:\\Updates")).removeRecursively();
        root.makeDir("C:\\Updates");
        QDir(root.native("C:\\Windows\\Temp\\zwei.vrk")).removeRecursively();
        QDir(root.native("C:\\Windows\\Temp\\" + QString(120, u'W') + ".vrk")).removeRecursively();
        server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
        QList<Offer> offers = twoPacks();
        serve(offers);
        m_timeoutWatch.reset();
        c.script(*this, offers);
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        if (inet->currentFrame() == 2)
            download(inet);
        if (c.outcome.page >= 0) {
            EXPECT_EQ(inet->currentFrame(), c.outcome.page);
            if (c.outcome.page == 4) {
                EXPECT_EQ(inet->lblErrNr->text(), c.outcome.number);
                EXPECT_EQ(inet->lblErrTxt->text(),
                          QString(c.outcome.text).replace("%server%", server->server()));
                pump();
                expectShownWhole(inet->lblErrTxt, inet);
                // Mode "updcheck": Next ends the program, there is no Back.
                EXPECT_TRUE(inet->picNext->isVisibleTo(inet));
                EXPECT_FALSE(inet->picBack->isVisibleTo(inet));
            }
            if (c.outcome.page == 3) {
                EXPECT_EQ(inet->lblNoUpdatesMsg->text(), c.outcome.text);
            }
            EXPECT_EQ(handedCount(), 0);
            EXPECT_FALSE(Forms::find<frmInstall>()->isVisible());
        } else {
            EXPECT_EQ(handedCount(), c.outcome.handed);
            if (c.outcome.totalBarFull) {
                EXPECT_EQ(inet->totalBytes(), 11);
                EXPECT_EQ(inet->pgbDLgesamt->value(), inet->pgbDLgesamt->maximum());
            }
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    }
    EXPECT_TRUE(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb") == installDb);
}

// A pack larger than its listed size: once more bytes have arrived than listed, the pack's bar
// stands full and its maximum follows the bytes; the bar is painted no more often than when the
// size is listed right, not on every chunk (a paint costs many times what a progress event costs
// otherwise).
TEST_F(InternetRoadTest, APackLargerThanListedFillsItsBarWithoutAPaintPerChunk) {
    const QByteArray pack = copyPack("Großes Update", "gross.txt", noise(qsizetype(2) << 20));
    constexpr int kListedTooSmall = 4096;
    QMap<bool, int> paints;
    for (const bool listedRight : {true, false}) {
        SCOPED_TRACE(listedRight ? "size listed right" : "size listed as 4096 bytes");
        Offer offer{1, "Großes Update", "gross.vrk", pack};
        if (!listedRight)
            offer.listedSize = QString::number(kListedTooSmall);
        serveAnew({offer});
        QPointer<frmInet> inet = start();
        ASSERT_TRUE(inet);
        ASSERT_EQ(inet->currentFrame(), 2);
        const QProgressBar* bar = inet->pgbDLaktuell;
        const PaintCounter* painted = new PaintCounter(inet->pgbDLaktuell);
        int events = 0;
        int notFull = 0;     // events past the listed size with the bar not full
        int notFollowed = 0; // events past the listed size with the maximum below half the bytes
        QObject::connect(inet->wisp().get(), &clsWispClient::DownloadProgess, inet,
                         [&](qint32 progress, double, double, qint32, qint16, bool&) {
                             ++events;
                             if (listedRight || progress <= kListedTooSmall + 1)
                                 return;
                             notFull += bar->value() == bar->maximum() ? 0 : 1;
                             notFollowed += bar->maximum() >= progress / 2 ? 0 : 1;
                         });
        download(inet);
        ASSERT_TRUE(inet);
        EXPECT_EQ(handedCount(), 1);
        EXPECT_GT(events, 2000);
        if (listedRight) {
            EXPECT_EQ(bar->maximum(), pack.size() + 1);
            EXPECT_EQ(bar->value(), pack.size());
        } else {
            EXPECT_EQ(notFull, 0);
            EXPECT_EQ(notFollowed, 0);
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_GT(bar->maximum(), pack.size() / 2);
            EXPECT_EQ(inet->pgbDLgesamt->value(), inet->pgbDLgesamt->maximum());
        }
        paints[listedRight] = painted->count;
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    EXPECT_GT(paints[true], 0);
    // Raising the maximum in steps of doubling takes about a dozen paints from 4 KiB to 2 MiB.
    EXPECT_LE(paints[false], paints[true] + 32) << paints[false] << " paints against " << paints[true];
}

// A pack announced as 1 GiB that sends a few bytes and then nothing, in a process whose address
// space is limited to far less than that: the body takes memory only as its bytes come, so the
// stalled request ends by its time-out as any other does, and no allocation fails on the way.
TEST_F(InternetRoadTest, AnAnnouncedGigabyteReservesNoGigabyte) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer holds an address space no limit can be set above";
#endif
    serveAnew(twoPacks());
    HttpTestAnswer hostile = HttpTestAnswer::generated(qint64(1) << 30, HttpTestAnswer::Digest::Missing);
    hostile.stallAfter = 4096;
    server->answer("/pack1", hostile);
    timeOutOn("pack1");
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2);
    {
        const AddressSpaceLimit limit(qint64(256) << 20);
        ASSERT_TRUE(limit.set());
        download(inet);
    }
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "505");
    EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2916));
    EXPECT_TRUE(logText().contains("timeout erreicht"));
    EXPECT_EQ(handedCount(), 0);
}

TEST_F(InternetRoadTest, ServiceTextIsShownAsTextAndScriptAddressesAreNoLinks) {
    QList<Offer> offers = twoPacks();
    offers[0].name = "<b>Fett</b> & Co";
    offers[0].info = "<img src=x onerror=alert(1)>";
    offers[0].readme = "javascript:alert(1)";
    serve(offers);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2);
    inet->toggleDetail("1");
    const QString page = inet->listPage();
    EXPECT_TRUE(page.contains("&lt;b&gt;Fett&lt;/b&gt; &amp; Co"));
    EXPECT_TRUE(page.contains("&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_FALSE(page.contains("<a href=\"javascript"));
    EXPECT_TRUE(page.contains("javascript:alert(1)"));
    EXPECT_TRUE(page.contains("src=\"qrc:/TMPL/up.jpg\""));
    inet->toggleDetail("1");
    EXPECT_FALSE(inet->listPage().contains("javascript:alert(1)"));
    EXPECT_EQ(inet->updates().front().name, offers[0].name);
}

TEST_F(InternetRoadTest, WithoutAConnectionTheCheckAndTheDownloadShow400) {
    availability->online = false;
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "400");
    EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2909));
    modMain::endProgram();
    pump();
    modMain::shutdown();

    availability->online = true;
    serve(twoPacks());
    inet = start();
    ASSERT_EQ(inet->currentFrame(), 2);
    availability->online = false;
    download(inet);
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "400");
    EXPECT_EQ(handedCount(), 0);
}

TEST_F(InternetRoadTest, A403AtTheDownloadIsShownAs503WithTheAnswer) {
    serve(twoPacks());
    frmInet* inet = start();
    ASSERT_EQ(inet->currentFrame(), 2);
    server->answer("/avail", withDigest(HttpTestAnswer::text("true", 403)));
    download(inet);
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "503");
    EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2908) + "\r\n403");
    EXPECT_EQ(packRequests(), 0);
}

TEST_F(InternetRoadTest, EveryPackAlreadyInTheUpdateFolderIsTakenFromThere) {
    const QList<Offer> offers = twoPacks();
    serve(offers);
    for (const Offer& o : offers)
        root.writeFile("C:\\Updates\\" + o.fileName, o.pack);
    frmInet* inet = start();
    ASSERT_EQ(inet->currentFrame(), 2);
    download(inet);
    EXPECT_EQ(packRequests(), 0);
    EXPECT_EQ(inet->totalBytes(), 1);
    EXPECT_EQ(handedCount(), 2);
    EXPECT_EQ(savedPaths(), QStringList({"C:\\Updates\\eins.vrk", "C:\\Updates\\zwei.vrk"}));
}

// An update-pack folder that cannot take packs (one on the CD, a folder of the root beside its
// drives) gives way to the program folder: the downloads are copied there and installed, nothing
// reaches the CD, and the next check finds them there and fetches nothing.
TEST_F(InternetRoadTest, AnUnusableUpdatePackFolderGivesWayToTheProgramFolder) {
    QTemporaryDir cd;
    ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
    cdDrives.set(QFile::encodeName(cd.path()));
    ASSERT_TRUE(QDir(root.dir()).mkpath("service"));
    const QString program = AppInfo::programFolder();
    const QList<Offer> offers = twoPacks();
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    struct Case {
        const char* what;
        QString stored;
    };
    const Case cases[] = {
        {"a folder on the CD", "D:\\Update"},
        {"a folder of the root on no drive", root.dir() + "/service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveAnew(offers);
        for (const Offer& o : offers)
            QFile::remove(root.native(program + "\\" + o.fileName));
        QDir(root.native("C:\\Ziel")).removeRecursively();
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, c.stored).stored());
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        ASSERT_EQ(inet->currentFrame(), 2);
        download(inet);
        EXPECT_EQ(packRequests(), 2);
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        install->cmdNext->click();
        pump();
        EXPECT_EQ(install->currentFrame(), 3) << messages.join('|').toStdString();
        EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\eins.txt")));
        EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\zwei.txt")));
        for (const Offer& o : offers) {
            QFile copy(root.native(program + "\\" + o.fileName));
            EXPECT_TRUE(copy.open(QIODevice::ReadOnly)) << o.fileName.toStdString();
            EXPECT_EQ(copy.readAll(), o.pack);
        }
        EXPECT_EQ(entries(cd.filePath("Update")), QStringList());
        EXPECT_EQ(entries(root.dir() + "/service"), QStringList());
        const QString said = "update-pack folder \"" + c.stored + "\" ";
        EXPECT_TRUE(logText().contains("clsWispClient: " + said)) << logText().toStdString();
        EXPECT_TRUE(logText().contains("clsUnPackGeneric: " + said));
        modMain::endProgram();
        pump();
        modMain::shutdown();

        inet = start();
        ASSERT_NE(inet, nullptr);
        ASSERT_EQ(inet->currentFrame(), 2);
        download(inet);
        EXPECT_EQ(packRequests(), 2);
        EXPECT_EQ(savedPaths().mid(savedPaths().size() - 2),
                  QStringList({program + "\\eins.vrk", program + "\\zwei.vrk"}));
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// An update-pack folder stored before the server, too long for the registry reader, hides neither
// the server nor the settings after it: the check asks the configured service, the downloads go to the
// program folder, and after the end the registry still holds the server and the long folder.
TEST_F(InternetRoadTest, AStoredFolderTooLongToReadBeforeTheServerLeavesTheServerAskedAndKept) {
    const QList<Offer> offers = twoPacks();
    serve(offers);
    const RegValue longPack = textValue("updpack", "C:\\" + QString(2997, u'u'));
    const QList<RegValue> values = RegistryStore().values(RegHive::LocalMachine, key);
    qsizetype serverAt = 0;
    while (serverAt < values.size() && values[serverAt].name != "server")
        ++serverAt;
    ASSERT_LT(serverAt, values.size());
    ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, longPack, serverAt));
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2) << inet->lblErrNr->text().toStdString();
    // The documents of the settings after the long value are the ones asked for.
    QStringList asked;
    for (const HttpTestRequest& r : server->requests())
        asked << QString::fromLatin1(r.target);
    EXPECT_EQ(asked.value(0), "/avail");
    EXPECT_FALSE(asked.filter("/list?ai=").isEmpty()) << asked.join(' ').toStdString();
    download(inet);
    EXPECT_EQ(packRequests(), 2);
    EXPECT_EQ(handedCount(), 2);
    modMain::endProgram();
    pump();
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server"), server->server());
    EXPECT_EQ(valuesNotKept(RegHive::LocalMachine, key, {longPack}), QStringList());
}

TEST_F(InternetRoadTest, CancelDuringTheDownloadsAsksAndStopsOnYes) {
    struct Case {
        const char* what;
        bool duringList; // else during the first pack
        int answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"list, yes", true, modMsgBox::vbYes, {4, "402", modRes::langText(2902), -1}},
        {"list, no", true, modMsgBox::vbNo, {-1, "", "", 2}},
        {"pack, yes", false, modMsgBox::vbYes, {4, "402", modRes::langText(2910), -1}},
        {"pack, no", false, modMsgBox::vbNo, {-1, "", "", 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Packs handed over before were copied into the update-pack folder; they would not be fetched.
        QDir(root.native("C:\\Updates")).removeRecursively();
        root.makeDir("C:\\Updates");
        QList<Offer> offers = twoPacks(true);
        // A list longer than one chunk, so Cancel comes before its last part.
        offers[0].info = QString(3000, u'i');
        serve(offers);
        answer = c.answer;
        messages.clear();
        bool asked = false;
        // Cancel is clicked at the first progress of the list or of the first pack.
        ASSERT_TRUE(modMain::Main({"/updatecheck"}));
        frmInet* inet = Forms::find<frmInet>();
        ASSERT_NE(inet, nullptr);
        QProgressBar* bar = c.duringList ? inet->pgbStatus : inet->pgbDLaktuell;
        QObject::connect(bar, &QProgressBar::valueChanged, inet, [&, inet] {
            if (!asked && inet->busy() &&
                (c.duringList ? inet->currentFrame() == 1 : inet->currentFrame() == 2)) {
                asked = true;
                inet->cmdAbbrechen_Click();
            }
        });
        pump();
        if (inet->currentFrame() == 2)
            download(inet);
        ASSERT_TRUE(asked);
        EXPECT_EQ(messages, QStringList{modRes::langText(2901)});
        if (c.outcome.page >= 0) {
            EXPECT_EQ(inet->currentFrame(), c.outcome.page);
            EXPECT_EQ(inet->lblErrNr->text(), c.outcome.number);
            EXPECT_EQ(inet->lblErrTxt->text(), c.outcome.text);
            EXPECT_EQ(handedCount(), 0);
        } else {
            EXPECT_EQ(handedCount(), c.outcome.handed);
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// Enter while the list or a pack downloads (Next is hidden then) changes nothing: the road ends as
// without it, each pack fetched once.
TEST_F(InternetRoadTest, EnterWhileTheListOrAPackDownloadsChangesNothing) {
    for (const bool duringList : {true, false}) {
        SCOPED_TRACE(duringList ? "list" : "pack");
        serveLongTransfers();
        messages.clear();
        ASSERT_TRUE(modMain::Main({"/updatecheck"}));
        frmInet* inet = Forms::find<frmInet>();
        ASSERT_NE(inet, nullptr);
        int pressed = 0;
        QProgressBar* bar = duringList ? inet->pgbStatus : inet->pgbDLaktuell;
        QObject::connect(bar, &QProgressBar::valueChanged, inet, [&, inet] {
            if (pressed == 0 && inet->busy() && inet->currentFrame() == (duringList ? 1 : 2)) {
                for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Return}) {
                    press(inet, key);
                    ++pressed;
                }
            }
        });
        pump();
        ASSERT_EQ(inet->currentFrame(), 2);
        EXPECT_EQ(inet->updates().size(), 2u);
        const int before = packRequests();
        download(inet);
        EXPECT_EQ(pressed, 3);
        EXPECT_EQ(packRequests() - before, 2);
        EXPECT_EQ(handedCount(), 2);
        ASSERT_NE(Forms::find<frmInstall>(), nullptr);
        EXPECT_TRUE(Forms::find<frmInstall>()->isVisible());
        EXPECT_TRUE(messages.isEmpty());
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// Where Next is shown, Enter acts as Next: on the list page it downloads, on the page without new
// updates and on the error page of "/updatecheck" it ends the program.
TEST_F(InternetRoadTest, EnterActsAsNextWhereNextIsShown) {
    struct Case {
        const char* what;
        std::function<void(InternetRoadTest&)> script;
        qint16 page;
        bool ends;
    };
    const Case cases[] = {
        {"list", [](InternetRoadTest& t) { t.serve(t.twoPacks()); }, 2, false},
        {"no updates",
         [](InternetRoadTest& t) {
             HttpTestAnswer none = withDigest(HttpTestAnswer::text(""));
             none.zContentLength = true;
             t.server->answer("/list", none);
         },
         3, true},
        {"error",
         [](InternetRoadTest& t) { t.server->answer("/avail", withDigest(HttpTestAnswer::text("false"))); },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root.native("C:\\Updates")).removeRecursively();
        root.makeDir("C:\\Updates");
        server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
        c.script(*this);
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        ASSERT_EQ(inet->currentFrame(), c.page);
        press(inet, Qt::Key_Return);
        pump();
        if (c.ends) {
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
            EXPECT_EQ(modMain::logger(), nullptr);
        } else {
            EXPECT_EQ(handedCount(), 2);
            ASSERT_NE(Forms::find<frmInstall>(), nullptr);
            EXPECT_TRUE(Forms::find<frmInstall>()->isVisible());
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// Enter held down through the cancel question: its first press answers "Ja", its repeats are queued
// meanwhile and go on arriving once the page "402" shows. None of them presses that page's Next, which
// would end the program; Enter pressed afresh does.
TEST_F(InternetRoadTest, EnterHeldThroughTheCancelQuestionLeavesTheErrorPage) {
    const auto repeat = [](QWidget* window) {
        for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress})
            QCoreApplication::postEvent(window,
                                        new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QString(), true));
    };
    for (const bool duringList : {true, false}) {
        SCOPED_TRACE(duringList ? "list" : "pack");
        serveLongTransfers();
        messages.clear();
        ASSERT_TRUE(modMain::Main({"/updatecheck"}));
        QPointer<frmInet> inet = Forms::find<frmInet>();
        ASSERT_TRUE(inet);
        modMsgBox::setHandler([&](const modMsgBox::Request& r) {
            messages << r.text;
            for (int i = 0; i < 5; ++i)
                repeat(inet);
            return int(modMsgBox::vbYes);
        });
        bool asked = false;
        QProgressBar* bar = duringList ? inet->pgbStatus : inet->pgbDLaktuell;
        QObject::connect(bar, &QProgressBar::valueChanged, inet, [&] {
            if (!asked && inet->busy() && inet->currentFrame() == (duringList ? 1 : 2)) {
                asked = true;
                inet->cmdAbbrechen_Click();
            }
        });
        pump();
        if (inet && inet->currentFrame() == 2 && !asked)
            download(inet);
        ASSERT_TRUE(asked);
        ASSERT_TRUE(inet) << "the program ended";
        ASSERT_EQ(inet->currentFrame(), 4);
        ASSERT_EQ(inet->lblErrNr->text(), "402");
        EXPECT_TRUE(inet->picNext->isVisible());
        // The key is still held: its repeats reach the error page.
        for (int i = 0; i < 30; ++i)
            repeat(inet);
        pump();
        ASSERT_TRUE(inet) << "the program ended";
        EXPECT_EQ(inet->currentFrame(), 4);
        EXPECT_NE(modMain::logger(), nullptr);
        EXPECT_EQ(messages, QStringList{modRes::langText(2901)});
        // Released and pressed again: Next ends the program.
        press(inet, Qt::Key_Return);
        pump();
        EXPECT_TRUE(inet.isNull());
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        modMain::shutdown();
    }
}

TEST_F(InternetRoadTest, CancelConfirmedAfterTheLastListEventShowsTheListAndStopsTheFirstPack) {
    serve(twoPacks());
    answer = modMsgBox::vbYes;
    ASSERT_TRUE(modMain::Main({"/updatecheck"}));
    frmInet* inet = Forms::find<frmInet>();
    bool asked = false;
    QObject::connect(inet->pgbStatus, &QProgressBar::valueChanged, inet, [&, inet](int value) {
        if (!asked && inet->busy() && value == inet->pgbStatus->maximum()) {
            asked = true;
            inet->cmdAbbrechen_Click();
        }
    });
    pump();
    ASSERT_TRUE(asked);
    EXPECT_EQ(inet->currentFrame(), 2);
    EXPECT_TRUE(inet->cancelRequested());
    download(inet);
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "402");
    EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2910));
}

TEST_F(InternetRoadTest, CancelDuringAStalledAvailabilityRequestEndsAtOnce) {
    HttpTestAnswer never = HttpTestAnswer::text("true");
    never.headerDelayMs = -1;
    server->answer("/avail", never);
    ASSERT_TRUE(modMain::Main({"/updatecheck"}));
    QPointer<frmInet> inet = Forms::find<frmInet>();
    ASSERT_TRUE(inet);
    std::shared_ptr<clsWispClient> client;
    // Cancel as soon as the availability request is under way.
    QObject::connect(inet->pgbStatus, &QProgressBar::valueChanged, inet, [&](int value) {
        if (value == 1)
            QTimer::singleShot(0, inet, [&] {
                client = inet->wisp();
                inet->cmdAbbrechen_Click();
            });
    });
    pump();
    ASSERT_TRUE(client);
    EXPECT_FALSE(inet);
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    ASSERT_NE(client->wisp(), nullptr);
    EXPECT_EQ(client->wisp()->q().error(0), 2);
    EXPECT_FALSE(logText().contains("timeout erreicht"));
    EXPECT_FALSE(logText().contains("clsWispClient.isAvailable"));
}

// A body without end (far past any ceiling), without "Content-Length".
HttpTestAnswer endlessBody(HttpTestAnswer::Framing framing = HttpTestAnswer::Framing::Close) {
    HttpTestAnswer endless = HttpTestAnswer::generated(qint64(1) << 40, HttpTestAnswer::Digest::Missing);
    endless.framing = framing;
    return endless;
}

// A body announced far past the ceilings: 10^12 bytes.
HttpTestAnswer hugeAnnouncedBody() {
    return HttpTestAnswer::generated(qint64(1000000) * 1000000, HttpTestAnswer::Digest::Missing);
}

// A service that answers with bodies past every ceiling, announced or endless: the check or the
// download ends on the transfer-error page at once, the connection is dropped and the program's
// memory stays bounded (the server gets no further than the ceiling and the read-ahead).
TEST_F(InternetRoadTest, BodiesPastTheirCeilingEndOnTheErrorPage) {
    constexpr qint64 kCeiling = qint64(4) << 20;
    constexpr qint64 kReadAhead = qint64(16) << 20;
    struct Case {
        const char* what;
        std::function<void(InternetRoadTest&)> script;
        bool lowerCeilings; // before the download: the real ones would take a GiB to reach
    };
    const Case cases[] = {
        {"list announced as 10^12 bytes",
         [](InternetRoadTest& t) {
             HttpTestAnswer list = hugeAnnouncedBody();
             list.headers.append({QByteArray("X-ZContent-Length"), QByteArray("4000")});
             t.server->answer("/list", list);
         },
         false},
        {"pack announced as 10^12 bytes",
         [](InternetRoadTest& t) { t.server->answer("/pack2", hugeAnnouncedBody()); }, false},
        {"endless pack", [](InternetRoadTest& t) { t.server->answer("/pack1", endlessBody()); }, true},
        {"endless chunked pack",
         [](InternetRoadTest& t) {
             t.server->answer("/pack1", endlessBody(HttpTestAnswer::Framing::Chunked));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveAnew(twoPacks());
        c.script(*this);
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        if (inet->currentFrame() == 2) {
            if (c.lowerCeilings)
                inet->wisp()->wisp()->setBodyCeilings(kCeiling, kCeiling);
            download(inet);
        }
        EXPECT_EQ(inet->currentFrame(), 4);
        EXPECT_EQ(inet->lblErrNr->text(), "500");
        EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2917));
        EXPECT_FALSE(inet->busy());
        EXPECT_EQ(handedCount(), 0);
        EXPECT_TRUE(waitUntil([&] { return server->closedConnections() == server->connections(); }))
            << "a connection stays open";
        EXPECT_LE(server->bodyBytesSent(), kCeiling + kReadAhead);
        modMain::endProgram();
        pump();
        modMain::shutdown();
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    }
}

// Cancel or the program's end while an endless body is being read: the read stops, the connection
// is dropped, and the transport and its control go only once their read has returned.
TEST_F(InternetRoadTest, CancelAndProgramEndDuringAnEndlessBody) {
    enum class Act { CancelYes, EndProgram };
    struct Case {
        const char* what;
        bool availability; // the endless body answers the availability request, else the first pack
        Act act;
        qint16 page; // -1: the program has ended
        QString number;
    };
    const Case cases[] = {
        {"Esc and Yes during a pack", false, Act::CancelYes, 4, "402"},
        {"program end during a pack", false, Act::EndProgram, -1, ""},
        {"Esc during the availability (ends the program)", true, Act::CancelYes, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveAnew(twoPacks());
        answer = modMsgBox::vbYes;
        messages.clear();
        QPointer<frmInet> inet = start();
        ASSERT_TRUE(inet);
        ASSERT_EQ(inet->currentFrame(), 2);
        server->answer(c.availability ? "/avail" : "/pack1", endlessBody());
        std::weak_ptr<clsWispClient> client = inet->wisp();
        int progress = 0;
        QObject::connect(inet->wisp().get(), &clsWispClient::DownloadProgess, inet,
                         [&](qint32, double, double, qint32, qint16, bool&) {
                             if (++progress != 50)
                                 return;
                             if (c.act == Act::CancelYes)
                                 inet->cmdAbbrechen_Click();
                             else
                                 modMain::endProgram();
                         });
        inet->cmdNext_Click();
        EXPECT_TRUE(waitUntil([&] { return server->closedConnections() == server->connections(); }))
            << "a connection stays open";
        pump();
        EXPECT_GE(progress, 50);
        if (c.page >= 0) {
            ASSERT_TRUE(inet);
            EXPECT_EQ(inet->currentFrame(), c.page);
            EXPECT_EQ(inet->lblErrNr->text(), c.number);
            EXPECT_EQ(messages, QStringList{modRes::langText(2901)});
            modMain::endProgram();
        } else {
            EXPECT_TRUE(waitUntil([&] { return inet.isNull(); }));
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        }
        pump();
        modMain::shutdown();
        EXPECT_TRUE(waitUntil([&] { return client.expired(); })) << "the client outlives the program";
        EXPECT_LE(server->bodyBytesSent(), qint64(64) << 20);
    }
}

// What a stalled service sends of the list or of the first pack: the header and a few bytes, or not
// even the header (only for a pack: the list's document answers the length request too).
struct Stall {
    bool list;
    qint64 bytes; // -1: the header never comes
};

HttpTestAnswer stalledAnswer(const QByteArray& body, const Stall& stall) {
    HttpTestAnswer answer = withDigest(HttpTestAnswer::text(body));
    answer.zContentLength = stall.list;
    if (stall.bytes < 0)
        answer.headerDelayMs = -1;
    else
        answer.stallAfter = stall.bytes;
    return answer;
}

// Runs `act` once the stalled request has got what the service sends of it. The check (and, for a
// pack, the download) runs to its end meanwhile.
void actWhenStalled(InternetRoadTest& t, const Stall& stall, const std::function<void(frmInet*)>& act) {
    ASSERT_TRUE(modMain::Main({"/updatecheck"}));
    QPointer<frmInet> inet = Forms::find<frmInet>();
    ASSERT_TRUE(inet);
    QTimer watch;
    bool acted = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto client = inet ? inet->wisp() : nullptr;
        if (acted || !client || !client->wisp() || !inet->busy())
            return;
        const clsWispQueue& q = client->wisp()->q();
        const QByteArray document = stall.list ? "/list" : "/pack1";
        const QList<HttpTestRequest> requests = t.server->requests();
        const bool sent = std::any_of(requests.begin(), requests.end(), [&](const HttpTestRequest& r) {
            return r.target.startsWith(document);
        });
        const bool arrived = stall.bytes < 0 ? sent
                                             : q.State(q.current()) == 12 && q.count() > 0 &&
                                                   t.server->bodyBytesSent() >= stall.bytes;
        if (sent && arrived && q.document(q.current()).startsWith(document.mid(1))) {
            acted = true;
            act(inet);
        }
    });
    watch.start(50);
    InternetRoadTest::pump();
    if (inet && inet->currentFrame() == 2 && !stall.list) {
        inet->cmdNext_Click();
        InternetRoadTest::pump();
    }
    EXPECT_TRUE(acted);
}

// Cancel confirmed while the list or a pack has stalled (a few bytes came, or not even the header)
// ends the request at once as a cancelled one, long before its time-out: the error page of a
// cancelled download stays, and the connection is dropped. The window's close button asks as Cancel
// does.
TEST_F(InternetRoadTest, CancelConfirmedWhileTheListOrAPackStallsEndsAtOnce) {
    struct Case {
        const char* what;
        Stall stall;
        bool closeButton; // else Esc
        int text;
    };
    const Case cases[] = {
        {"list after a few bytes", {true, 10}, false, 2902},
        {"pack after a few bytes", {false, 100}, false, 2910},
        {"pack without its header", {false, -1}, false, 2910},
        {"pack after a few bytes, the window's close button", {false, 100}, true, 2910},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Offer> offers = twoPacks();
        serveAnew(offers);
        server->answer(c.stall.list ? "/list" : "/pack1",
                       stalledAnswer(c.stall.list ? listBody(offers).toLatin1() : offers[0].pack, c.stall));
        answer = modMsgBox::vbYes;
        messages.clear();
        QPointer<frmInet> inet;
        actWhenStalled(*this, c.stall, [&](frmInet* window) {
            inet = window;
            if (c.closeButton) {
                WindowSystem::closeButton(window);
            } else {
                press(window, Qt::Key_Escape);
            }
        });
        ASSERT_TRUE(inet);
        EXPECT_EQ(messages, QStringList{modRes::langText(2901)});
        EXPECT_EQ(inet->currentFrame(), 4);
        EXPECT_EQ(inet->lblErrNr->text(), "402");
        EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(c.text));
        EXPECT_FALSE(logText().contains("timeout erreicht"));
        EXPECT_EQ(handedCount(), 0);
        EXPECT_TRUE(inet->isVisible());
        EXPECT_TRUE(waitUntil([&] { return server->closedConnections() == server->connections(); }))
            << "a connection stays open";
        EXPECT_FALSE(logText().contains("timeout erreicht"));
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// The cancel question asked while the list or a pack comes slowly, or while a pack's answer is late,
// and left open longer than the time-out: the time-out measures the service's silence, never the
// user's, so it ends nothing meanwhile. "Nein" lets the transfer go on (the list page shows, the packs
// are handed over and install); "Ja" ends it as cancelled.
TEST_F(InternetRoadTest, TheTimeOutWaitsWhileTheCancelQuestionIsOpen) {
    enum class Slow { List, Pack, PackHeader };
    struct Case {
        const char* what;
        Slow slow;
        int answer;
    };
    const Case cases[] = {
        {"list, no", Slow::List, modMsgBox::vbNo},
        {"list, yes", Slow::List, modMsgBox::vbYes},
        {"pack, no", Slow::Pack, modMsgBox::vbNo},
        {"pack, yes", Slow::Pack, modMsgBox::vbYes},
        {"late answer, no", Slow::PackHeader, modMsgBox::vbNo},
        {"late answer, yes", Slow::PackHeader, modMsgBox::vbYes},
    };
    constexpr int kPauseMs = 3000; // the service's silence in the middle of the transfer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<Offer> offers = twoPacks(true);
        offers[0].info = QString(3000, u'i');
        serveAnew(offers);
        const bool list = c.slow == Slow::List;
        HttpTestAnswer slow =
            withDigest(HttpTestAnswer::text(list ? listBody(offers).toLatin1() : offers[0].pack));
        slow.zContentLength = list;
        if (c.slow == Slow::PackHeader) {
            slow.headerDelayMs = kPauseMs;
        } else {
            slow.pauseEvery = list ? 2500 : 10000;
            slow.pauseMs = kPauseMs;
        }
        server->answer(list ? "/list" : "/pack1", slow);
        QFile::remove(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog")));
        messages.clear();

        ASSERT_TRUE(modMain::Main({"/updatecheck"}));
        QPointer<frmInet> inet = Forms::find<frmInet>();
        ASSERT_TRUE(inet);
        const auto transport = [&]() -> clsWisp* {
            return inet && inet->wisp() ? inet->wisp()->wisp() : nullptr;
        };
        // The question stays open 2.5 times as long as the time-out, the shortest there is.
        modMsgBox::setHandler([&](const modMsgBox::Request& r) {
            messages << r.text;
            clsWisp* wisp = transport();
            if (!wisp)
                return int(modMsgBox::vbNo);
            wisp->setTimeout(1000);
            QElapsedTimer open;
            open.start();
            waitUntil([&] { return open.elapsed() >= 2500; });
            wisp->setTimeout(30000);
            return c.answer;
        });
        // Esc as soon as the slow request waits for the service with its time-out running.
        bool asked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            clsWisp* wisp = transport();
            if (asked || !wisp || !wisp->timerTimeout().isActive() || wisp->q().count() == 0)
                return;
            const clsWispQueue& q = wisp->q();
            const bool waiting = q.document().startsWith(list ? "list" : "pack1") && q.method() == "POST" &&
                                 (c.slow == Slow::PackHeader ? q.State() != 12 : q.transbyte() > 0);
            if (waiting) {
                asked = true;
                WindowSystem::key(inet, QEvent::KeyPress, Qt::Key_Escape, 1);
                WindowSystem::key(inet, QEvent::KeyRelease, Qt::Key_Escape, 2);
            }
        });
        watch.start(20);
        pump();
        if (inet && inet->currentFrame() == 2 && !list && !asked)
            download(inet);
        ASSERT_TRUE(asked);
        ASSERT_TRUE(inet);
        EXPECT_EQ(messages, QStringList{modRes::langText(2901)});
        EXPECT_FALSE(logText().contains("timeout erreicht"));
        if (c.answer == modMsgBox::vbYes) {
            EXPECT_EQ(inet->currentFrame(), 4);
            EXPECT_EQ(inet->lblErrNr->text(), "402");
            EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(list ? 2902 : 2910));
            EXPECT_EQ(handedCount(), 0);
        } else if (list) {
            EXPECT_EQ(inet->currentFrame(), 2);
            EXPECT_EQ(inet->updates().size(), 2u);
        } else {
            ASSERT_EQ(handedCount(), 2);
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_TRUE(install->isVisible());
            emit install->picNext->clicked();
            EXPECT_EQ(install->currentFrame(), 3);
            EXPECT_EQ(installed().mid(installed().size() - 2),
                      (QStringList{"uni0|Erstes Update|-1", "uni0|Zweites Update|-1"}));
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// The window's close button while nothing is being downloaded (the status steps, or the download
// page before the packs are queued) ends the program as Esc does: the request under way ends at
// once, no further request is sent and the client goes. Its answer is never waited for: it stalls,
// and the time-out lies far beyond the test.
TEST_F(InternetRoadTest, TheCloseButtonBeforeTheDownloadsEndsTheProgramAtOnce) {
    struct Case {
        const char* what;
        QByteArray stalled; // the document whose answer never comes
        QByteArray method;
        bool onTheDownloadPage;
    };
    const Case cases[] = {
        {"availability", "/avail", "POST", false},
        {"list length", "/list", "HEAD", false},
        {"availability on the download page", "/avail", "POST", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveAnew(twoPacks());
        HttpTestAnswer never = HttpTestAnswer::text("true");
        never.headerDelayMs = -1;
        if (!c.onTheDownloadPage)
            server->answer(c.stalled, never);
        QFile::remove(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog")));
        ASSERT_TRUE(modMain::Main({"/updatecheck"}));
        QPointer<frmInet> inet = Forms::find<frmInet>();
        ASSERT_TRUE(inet);
        std::weak_ptr<clsWispClient> client;
        qsizetype requestsAtTheClose = -1;
        bool endedAtOnce = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (requestsAtTheClose >= 0 || !inet)
                return;
            const QList<HttpTestRequest> requests = server->requests();
            const qsizetype seen =
                std::count_if(requests.begin(), requests.end(), [&](const HttpTestRequest& r) {
                    return r.method == c.method && r.target.startsWith(c.stalled);
                });
            if (seen < (c.onTheDownloadPage ? 2 : 1))
                return;
            client = inet->wisp();
            requestsAtTheClose = requests.size();
            WindowSystem::closeButton(inet);
            // Within the close itself: the program has ended and the request is cancelled.
            const auto running = client.lock();
            const clsWispQueue* q = running && running->wisp() ? &running->wisp()->q() : nullptr;
            endedAtOnce = WindowRegistry::loaded().isEmpty() && q && q->error() == 2 &&
                          !running->wisp()->inet().stillExecuting();
        });
        watch.start(20);
        pump();
        if (c.onTheDownloadPage) {
            ASSERT_TRUE(inet);
            ASSERT_EQ(inet->currentFrame(), 2);
            server->answer(c.stalled, never);
            download(inet);
        }
        ASSERT_GE(requestsAtTheClose, 0);
        EXPECT_TRUE(endedAtOnce);
        EXPECT_TRUE(inet.isNull());
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        EXPECT_EQ(modMain::logger(), nullptr);
        EXPECT_TRUE(client.expired()) << "the client outlives the program";
        EXPECT_EQ(server->requests().size(), requestsAtTheClose);
        EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
        EXPECT_FALSE(logText().contains("timeout erreicht"));
        modMain::shutdown();
    }
}

// The program ended while the list or a pack has stalled: the request ends at once, the windows go,
// and the client and its transport are released; no time-out comes after.
TEST_F(InternetRoadTest, ProgramEndWhileTheListOrAPackStallsEndsAtOnce) {
    for (const Stall& stall : {Stall{true, 10}, Stall{false, 100}, Stall{false, -1}}) {
        SCOPED_TRACE(stall.list ? "list" : "pack");
        const QList<Offer> offers = twoPacks();
        serveAnew(offers);
        server->answer(stall.list ? "/list" : "/pack1",
                       stalledAnswer(stall.list ? listBody(offers).toLatin1() : offers[0].pack, stall));
        std::shared_ptr<clsWispClient> client;
        QPointer<frmInet> inet;
        actWhenStalled(*this, stall, [&](frmInet* window) {
            inet = window;
            client = window->wisp();
            modMain::endProgram();
        });
        ASSERT_TRUE(client);
        EXPECT_TRUE(waitUntil([&] { return inet.isNull(); }));
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        ASSERT_NE(client->wisp(), nullptr);
        const clsWispQueue& q = client->wisp()->q();
        EXPECT_EQ(q.error(q.current()), 2);
        EXPECT_FALSE(client->wisp()->timerTimeout().isActive());
        EXPECT_FALSE(client->wisp()->inet().stillExecuting());
        EXPECT_TRUE(waitUntil([&] { return server->closedConnections() == server->connections(); }))
            << "a connection stays open";
        std::weak_ptr<clsWispClient> released = client;
        client.reset();
        modMain::shutdown();
        EXPECT_TRUE(waitUntil([&] { return released.expired(); })) << "the client outlives the program";
    }
}

// A transfer error ends on page "500", and the text log names its cause.
TEST_F(InternetRoadTest, TransferErrorsNameTheirCauseInTheLog) {
    struct Case {
        const char* what;
        QByteArray document;
        HttpTestAnswer answer;
        QString cause;
    };
    const Case cases[] = {
        {"list announced past its ceiling", "/list",
         [] {
             HttpTestAnswer list = hugeAnnouncedBody();
             list.headers.append({QByteArray("X-ZContent-Length"), QByteArray("4000")});
             return list;
         }(),
         QStringLiteral("body of 1000000000000 characters announced, past its ceiling of %1 characters")
             .arg(clsWisp::kTextBodyCeiling)},
        {"pack redirected in a loop", "/pack2", HttpTestAnswer::redirect("/pack2"), "too many redirects"},
        {"pack not found", "/pack1", HttpTestAnswer::text("gone", 404), "answered with status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveAnew(twoPacks());
        server->answer(c.document, c.answer);
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        if (inet->currentFrame() == 2)
            download(inet);
        EXPECT_EQ(inet->currentFrame(), 4);
        EXPECT_EQ(inet->lblErrNr->text(), "500");
        const QStringList lines = logText().split("\r\n").filter("transfer failed");
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith(" - Talvo Update.inet_StateChanged() transfer failed: " + c.cause))
            << lines[0].toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
        // The next case starts with a fresh log.
        QFile::remove(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog")));
    }
}

// An install log that opens but cannot be read (a database of other tables, an empty file): the
// installed-updates list shows its error text, and the update check sends an empty update state, as
// ever; the text log names the file and the database's cause for each of the two.
TEST_F(InternetRoadTest, AnInstallLogThatCannotBeReadIsNamedWithItsCause) {
    const struct Case {
        const char* what;
        std::function<void()> lay;
    } cases[] = {
        {"a database of other tables",
         [&] { DbBuilder::createDatabase(installDb, "CREATE TABLE fremd (id INTEGER PRIMARY KEY)"); }},
        {"an empty file", [&] { root.writeFile(installDb, QByteArray()); }},
    };
    const QString cause = "\"" + installDb + "\": " + modRes::langText(5938) + " no such table: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay();
        serveAnew(twoPacks());
        qsizetype logBefore = logText().size();
        EXPECT_EQ(startAndShowInstalledUpdates(),
                  QStringList({modRes::langText(5207), modRes::causeLine({Cause::kEngine, installDb})}));
        modMain::endProgram();
        pump();
        modMain::shutdown();
        QString text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains("getUpdates() " + cause)) << text.toStdString();

        logBefore = logText().size();
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        EXPECT_EQ(inet->currentFrame(), 2);
        QList<QByteArray> lists;
        for (const HttpTestRequest& request : server->requests())
            if (request.target.startsWith("/list"))
                lists << request.target;
        ASSERT_FALSE(lists.isEmpty());
        for (const QByteArray& list : lists)
            EXPECT_TRUE(list.contains("&updstate=&") || list.endsWith("&updstate=")) << list.toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
        text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains("getUpdState() " + cause)) << text.toStdString();
    }
}

// A list of 100,000 updates is read up to its 1000th: the list page shows 1000 entries, and the
// rest is left out with a line in the log.
TEST_F(InternetRoadTest, AHugeListIsReadUpToAThousandUpdates) {
    const QList<Offer> offers = twoPacks();
    QString body;
    for (int id = 1; id <= 100000; ++id) {
        Offer o = offers[0];
        o.id = id;
        o.name = QStringLiteral("U%1").arg(id);
        o.fileName = QStringLiteral("u%1.vrk").arg(id);
        o.info = QString();
        o.readme = QString();
        body += listBody({o});
    }
    HttpTestAnswer list = withDigest(HttpTestAnswer::text(body.toLatin1()));
    list.zContentLength = true;
    server->answer("/list", list);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->currentFrame(), 2);
    ASSERT_EQ(inet->updates().size(), 1000u);
    EXPECT_EQ(inet->updates().back().name, "U1000");
    EXPECT_EQ(inet->listPage().count("class=\"head\""), 1000);
    EXPECT_TRUE(logText().contains("records from 1001 on left out: the list is read up to 1000 records"));
}

TEST_F(InternetRoadTest, StandaloneShowsThePrivacyNoteUnlessSkippedAndOffersBack) {
    serve(twoPacks());
    ASSERT_TRUE(modMain::Main({}));
    pump();
    frmStartStandAlone* startPage = Forms::find<frmStartStandAlone>();
    ASSERT_NE(startPage, nullptr);
    // The entry stays hidden; a click on it opens the internet update all the same.
    EXPECT_FALSE(startPage->lblInternet->isVisibleTo(startPage));
    emit startPage->lblInternet->clicked();
    pump();
    QPointer<frmInet> inet = Forms::find<frmInet>();
    ASSERT_TRUE(inet);
    EXPECT_EQ(inet->mode(), "standalone");
    EXPECT_EQ(inet->currentFrame(), 0);
    EXPECT_TRUE(inet->picBack->isVisibleTo(inet));
    EXPECT_FALSE(Forms::find<frmStartStandAlone>());
    // The privacy choice flips with each click on its label and is stored each time.
    inet->lblNoNote_Click();
    EXPECT_EQ(modMain::novxInterface()->setting("skipinetprivacystmt"), "1");
    inet->lblNoNote_Click();
    EXPECT_EQ(modMain::novxInterface()->setting("skipinetprivacystmt"), "0");
    EXPECT_FALSE(inet->chkNoNote->isChecked());
    inet->cmdNext_Click();
    pump();
    EXPECT_EQ(inet->currentFrame(), 2);
    EXPECT_TRUE(inet->picBack->isVisibleTo(inet));
    // Back leads to the start page.
    inet->cmdBack_Click();
    pump();
    EXPECT_FALSE(inet);
    ASSERT_NE(Forms::find<frmStartStandAlone>(), nullptr);

    // Skipped: the check starts at once, Back stays visible on the result page.
    modMain::novxInterface()->setSetting("skipinetprivacystmt", "1");
    emit Forms::find<frmStartStandAlone>()->picInternet->clicked();
    pump();
    inet = Forms::find<frmInet>();
    ASSERT_TRUE(inet);
    EXPECT_EQ(inet->currentFrame(), 2);
    EXPECT_TRUE(inet->picBack->isVisibleTo(inet));
}

TEST_F(InternetRoadTest, TheDemoServiceAnswersARealCheck) {
    QTemporaryDir folder;
    const QList<Offer> offers = twoPacks();
    QList<UpdateService::Update> index;
    for (const Offer& o : offers) {
        QFile f(folder.filePath(o.fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(o.pack);
        index << UpdateService::Update{QString::number(o.id),
                                       o.name,
                                       "Info",
                                       "https://example.com/" + o.fileName,
                                       o.fileName,
                                       "uni0",
                                       o.name,
                                       "1"};
    }
    index << UpdateService::Update{"9", "Fremd", "x", "", "eins.vrk", "lumora111", "Fremd", "1"};
    const std::unique_ptr<UpdateService> service = serveIndex(folder.path(), index);
    ASSERT_NE(service, nullptr);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2) << inet->lblErrNr->text().toStdString();
    ASSERT_EQ(inet->updates().size(), 2u);
    download(inet);
    EXPECT_EQ(handedCount(), 2);
    EXPECT_EQ(savedPaths(), QStringList({"C:\\Windows\\Temp\\eins.vrk", "C:\\Windows\\Temp\\zwei.vrk"}));
    // Installed updates are no longer listed.
    EXPECT_EQ(service->listFor("uni0,lumora111", "uni0::Erstes Update/1/1"),
              service->listFor("uni0", "").section("###", 8) + service->listFor("lumora111", ""));
}

// The encoding of the install log: UTF-16 where true.
class InstallLogEncodingTest : public InternetRoadTest, public ::testing::WithParamInterface<bool> {};

// Updates whose packs name them with a byte that is no UTF-8 (made on Windows) are installed once, with
// an install log in UTF-8 or in UTF-16 alike: the log records each name's characters, so two names
// that differ in such a byte are two updates, and the next check tells the service that each is
// installed, by the name the service gives it, as it does for one named in UTF-8.
TEST_P(InstallLogEncodingTest, AnUpdateNamedWithAPacksByteIsNotOfferedAgain) {
    if (GetParam())
        DbBuilder::createDatabase(installDb,
                                  "PRAGMA encoding = 'UTF-16le';\n" + DbBuilder::schema("installlog"));
    QTemporaryDir folder;
    const struct {
        QByteArray packName; // the bytes of the pack's own name for its update
        QString updname;     // the service's name of the update
        QString file;
    } updates[] = {
        {"Info\xE9 S", QStringLiteral("Info\u00E9 S"), "s.vrk"},
        {"Info\xE8 S", QStringLiteral("Info\u00E8 S"), "t.vrk"},
        {QStringLiteral("Info\u00E9 U").toUtf8(), QStringLiteral("Info\u00E9 U"), "u.vrk"},
    };
    QList<UpdateService::Update> index;
    for (const auto& u : updates) {
        const QString built = PackBuilder()
                                  .info("NAME")
                                  .item(copyItem(1, "Datei", u.file + ".txt"))
                                  .sql("UPDATE info SET name = CAST(X'" +
                                       QString::fromLatin1(u.packName.toHex()) + "' AS TEXT);")
                                  .writeVrk("C:\\Windows\\Temp\\built.vrk");
        ASSERT_TRUE(QFile::copy(built, folder.filePath(u.file)));
        ASSERT_TRUE(QFile::remove(built));
        index << UpdateService::Update{
            QString::number(index.size() + 1), u.updname, "Info", "", u.file, "uni0", u.updname, "1"};
    }
    const std::unique_ptr<UpdateService> service = serveIndex(folder.path(), index);
    ASSERT_NE(service, nullptr);
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2) << inet->lblErrNr->text().toStdString();
    ASSERT_EQ(inet->updates().size(), 3u);
    download(inet);
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install->currentFrame(), 1);
    install->cmdNext->click();
    pump();
    EXPECT_EQ(install->currentFrame(), 3) << install->lblErrTxt->text().toStdString();
    QStringList rows = installed();
    rows.sort();
    EXPECT_EQ(rows, QStringList({"uni0|Info\u00E8 S|-1", "uni0|Info\u00E9 S|-1", "uni0|Info\u00E9 U|-1"}));
    modMain::endProgram();
    pump();
    modMain::shutdown();

    const qsizetype logBefore = logText().size();
    inet = start();
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->currentFrame(), 3) << inet->updates().size();
    EXPECT_EQ(inet->lblNoUpdatesMsg->text(), modRes::langText(2904));
    // The update state the check sent, each update once.
    const QString log = logText().mid(logBefore);
    const qsizetype at = log.indexOf("updstate=uni0::");
    ASSERT_GE(at, 0) << log.toStdString();
    qsizetype end = log.indexOf('\r', at);
    if (const qsizetype data = log.indexOf(", data=", at); data >= 0 && data < end)
        end = data;
    QStringList state = log.mid(at + 15, end - at - 15).split(u',');
    state.sort();
    EXPECT_EQ(state, QStringList({"Info\u00E8 S/1/1", "Info\u00E9 S/1/1", "Info\u00E9 U/1/1"}))
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Encodings, InstallLogEncodingTest, ::testing::Bool());

} // namespace

namespace {

// The demo machine as ./run.sh builds it, with its update service: the two updates are listed,
// downloaded and installed, and a second check finds nothing new.
TEST_F(InternetRoadTest, TheDemoMachinesUpdatesAreInstalledAndASecondCheckFindsNone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("root");
    QProcess builder;
    builder.start(TALVO_DEMO_ROOT, {folder, TALVO_PROGRAM});
    ASSERT_TRUE(builder.waitForFinished(-1));
    ASSERT_EQ(builder.exitCode(), 0) << builder.readAllStandardError().toStdString();
    {
        TestRoot demo(folder);
        UpdateService service(folder + "/service");
        ASSERT_TRUE(service.listen(0));
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server"),
                  QStringLiteral("127.0.0.1:%1").arg(UpdateService::kDemoPort));
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server", 1,
                                      QStringLiteral("127.0.0.1:%1").arg(service.port()))
                        .stored());
        frmInet* inet = start();
        ASSERT_NE(inet, nullptr);
        ASSERT_EQ(inet->currentFrame(), 2) << inet->lblErrNr->text().toStdString();
        ASSERT_EQ(inet->updates().size(), 2u);
        EXPECT_EQ(inet->updates()[0].name, "Winter-Update 2026");
        download(inet);
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->currentFrame(), 1);
        install->cmdNext->click();
        pump();
        EXPECT_EQ(install->currentFrame(), 3) << install->lblErrTxt->text().toStdString();
        EXPECT_TRUE(QFile::exists(demo.native("C:\\Handbuch\\nachtrag.txt")));
        modMain::endProgram();
        pump();
        modMain::shutdown();

        inet = start();
        ASSERT_NE(inet, nullptr);
        EXPECT_EQ(inet->currentFrame(), 3);
        EXPECT_EQ(inet->lblNoUpdatesMsg->text(), modRes::langText(2904));
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

} // namespace
