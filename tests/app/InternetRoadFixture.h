#pragma once

#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "core/modHash.h"
#include "online/clsWispClient.h"
#include "platform/InternetAvailability.h"
#include "support/HttpTestServer.h"
#include "ui/Forms.h"
#include "ui/frmInet.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <functional>
#include <memory>

// The internet road's machine: the program installed, a local update service that the settings point
// at, and an availability test that answers as told. The tests of the internet road and those that
// walk its windows share it.

// Answers the availability test as told.
class FixedAvailability : public InternetAvailability {
public:
    bool available(const QString&, const QUrl&, int) override { return online; }
    bool online = true;
};

// One update as the test service lists and serves it.
struct Offer {
    Offer(qint32 id, QString name, QString fileName, QByteArray pack)
        : id(id), name(std::move(name)), fileName(std::move(fileName)), pack(std::move(pack)) {}
    qint32 id;
    QString name;
    QString fileName;
    QByteArray pack;
    QString listedSize;   // empty: the pack's size
    QString listedDigest; // empty: the pack's digest
    QString info = "Kurz";
    QString readme = "https://example.com/readme";
};

inline QString field(const QString& key, const QString& value) {
    return key + u'=' + value + QStringLiteral("###");
}

inline QString listBody(const QList<Offer>& offers) {
    QString body;
    for (const Offer& o : offers)
        body += field("id", QString::number(o.id)) + field("name", o.name) + field("info", o.info) +
                field("size", o.listedSize.isEmpty() ? QString::number(o.pack.size()) : o.listedSize) +
                field("readme_url", o.readme) + field("filename", o.fileName) +
                field("filemd5",
                      o.listedDigest.isEmpty() ? modHash::hashBytes(o.pack, modHash::kMd5) : o.listedDigest) +
                field("lng", "1");
    return body;
}

// Bytes that do not compress, so that a pack holding them is as large as they are.
inline QByteArray noise(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    quint32 x = 4711;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += char(x >> 24);
    }
    return bytes;
}

inline HttpTestAnswer withDigest(HttpTestAnswer answer) {
    answer.digest = HttpTestAnswer::Digest::Right;
    return answer;
}

class InternetRoadFixture : public AppFixture {
public:
    using AppFixture::pump;
    using AppFixture::root;

    void SetUp() override {
        AppFixture::SetUp();
        server = std::make_unique<HttpTestServer>();
        InternetAvailability::setInstance(availability);
        root.makeDir("C:\\Updates");
        for (const auto& [name, value] : std::initializer_list<std::pair<QString, QString>>{
                 {"server", server->server()},
                 {"protocol", "4"},
                 {"avail", "avail"},
                 {"getupdlst", "list?ai=%availableInterfaces%&updstate=%updstate%"},
                 {"getupd", "pack%updid%"},
                 // Far beyond what any answer takes, also on a busy machine; a test of a time-out
                 // shortens it for the one request that stalls (timeOutOn).
                 {"timeout", "30000"},
                 {"updpack", "C:\\Updates"}})
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name, 1, value).stored());
        server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
    }
    void TearDown() override {
        AppFixture::TearDown();
        InternetAvailability::setInstance(nullptr);
    }

    // A pack whose one item copies a text file for the system product.
    QByteArray copyPack(const QString& update, const QString& file, const QByteArray& content = "Inhalt") {
        const QString path = PackBuilder()
                                 .info(update)
                                 .item({1,
                                        "Datei",
                                        file,
                                        content,
                                        9,
                                        "",
                                        {"uni0"},
                                        {{"copy",
                                          {{"destination", "C:\\Ziel"},
                                           {"overwrite", "True"},
                                           {"createfolder", "True"},
                                           {"createfile", "True"}}}}})
                                 .writeVrk("C:\\Windows\\Temp\\built.vrk");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        QFile::remove(path);
        return bytes;
    }

    // Serves the list and the packs; `adjust` changes each answer before it is served.
    void serve(const QList<Offer>& offers, const std::function<void(HttpTestAnswer&)>& adjust = {}) {
        const auto answer = [&](const QByteArray& path, HttpTestAnswer a) {
            if (adjust)
                adjust(a);
            server->answer(path, a);
        };
        HttpTestAnswer list = withDigest(HttpTestAnswer::text(listBody(offers).toLatin1()));
        list.zContentLength = true;
        answer("/list", list);
        for (const Offer& o : offers)
            answer("/pack" + QByteArray::number(o.id), withDigest(HttpTestAnswer::text(o.pack)));
    }

    // A new server whose counts start at nought, serving `offers`; no pack is in the update folder.
    void serveAnew(const QList<Offer>& offers) {
        server = std::make_unique<HttpTestServer>();
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server", 1, server->server()).stored());
        server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
        QDir(root.native("C:\\Updates")).removeRecursively();
        root.makeDir("C:\\Updates");
        serve(offers);
    }

    // Two packs for the system product; `large` ones span many chunks of a download.
    QList<Offer> twoPacks(bool large = false) {
        const QByteArray content = large ? noise(16384) : QByteArray("Inhalt");
        return {{1, "Erstes Update", "eins.vrk", copyPack("Erstes Update", "eins.txt", content)},
                {2, "Zweites Update", "zwei.vrk", copyPack("Zweites Update", "zwei.txt", content)}};
    }

    // Two packs spanning many chunks and a list longer than one chunk, served afresh: what is given at
    // the first progress of the list or of a pack comes before its last part.
    void serveLongTransfers() {
        QList<Offer> offers = twoPacks(true);
        offers[0].info = QString(3000, u'i');
        serveAnew(offers);
    }

    // The request of `method` for `document` (as queued, without "/") times out after 1 s of silence,
    // the shortest time-out there is; every other request keeps the long one. The running transport's
    // time-out is shortened once that request is the one under way.
    void timeOutOn(const QString& document, const QString& method = "POST") {
        m_timeoutWatch = std::make_unique<QTimer>();
        QObject::connect(m_timeoutWatch.get(), &QTimer::timeout, [document, method] {
            const frmInet* inet = Forms::find<frmInet>();
            clsWisp* wisp = inet && inet->wisp() ? inet->wisp()->wisp() : nullptr;
            if (!wisp || wisp->q().count() == 0 || wisp->timeout() == 1000)
                return;
            if (wisp->q().document().startsWith(document) && wisp->q().method() == method)
                wisp->setTimeout(1000);
        });
        m_timeoutWatch->start(20);
    }

    // Starts the program as the command line says and lets the check run.
    frmInet* start(const QStringList& args = {"/updatecheck"}) {
        EXPECT_TRUE(modMain::Main(args));
        pump();
        return Forms::find<frmInet>();
    }

    // Next on the list page: the download runs and hands over.
    void download(frmInet* inet) {
        inet->cmdNext_Click();
        pump();
    }

    int packRequests() const {
        int n = 0;
        for (const HttpTestRequest& r : server->requests())
            n += r.target.startsWith("/pack") ? 1 : 0;
        return n;
    }

    // The packs the installation window was given (it copies them into the update-pack folder when
    // it opens them, so their paths are read from the saving's log lines).
    int handedCount() const {
        const frmInstall* install = Forms::find<frmInstall>();
        return install ? install->UpdatePackCount() : 0;
    }
    QStringList savedPaths() const {
        QStringList paths;
        const QString marker = "clsWispClientSaveUpdateItem(..) = ";
        for (const QString& line : logText().split("\r\n")) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                paths << line.mid(at + marker.size());
        }
        return paths;
    }

    std::unique_ptr<QTimer> m_timeoutWatch;
    std::shared_ptr<FixedAvailability> availability = std::make_shared<FixedAvailability>();
    // Made once the fixture has made the application the windows need.
    std::unique_ptr<HttpTestServer> server;
};
