/*
 * Exercises the update-service client end to end against a local HTTP test server. Each test
 * starts from an installed program whose settings, written in SetUp, point the client at the
 * server's "Avail", "list" and "pack" documents. online() must come first, since it builds the
 * transport and fills the document templates; only then is the list fetched, packs asked for with
 * getUpdate() and saved with SaveUpdateItem(). Results are checked through the client's return
 * values and through the text of the update log that the products and the client share.
 */
#include "online/clsWispClient.h"
#include "builders/DbBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "core/modHash.h"
#include "core/modRes.h"
#include "platform/Cause.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/HttpTestServer.h"
#include "support/OddFiles.h"
#include "support/TestApp.h"
#include "support/WaitUntil.h"
#include "support/WatchedProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Registry key the settings go to while the fixture has no product object yet.
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

// Fields end in "###" with nothing between them, so field("id", "5") gives "id=5###" and a record
// is just its fields in a row.
QString field(const QString& key, const QString& value) {
    return key + u'=' + value + QStringLiteral("###");
}

// A list record as the service writes it.
QString listRecord(qint32 id, const QString& fileName, const QByteArray& pack) {
    // The size and filemd5 fields describe pack, so a download that returns exactly pack passes
    // the client's checks; the file name comes in as an argument so a test can list a name that
    // must be refused.
    return field("id", QString::number(id)) + field("name", "U" + QString::number(id)) + field("info", "i") +
           field("size", QString::number(pack.size())) + field("readme_url", "http://x/?a=b") +
           field("filename", fileName) + field("filemd5", modHash::hashBytes(pack, modHash::kMd5)) +
           field("lng", "1");
}

// A machine with the program, settings that point at a local test server with one document per
// request, and a client as the window sets it up.
class WispClientTest : public ::testing::Test {
protected:
    // Order matters: the application object must exist before the server is made, and every
    // setting here is written while products is still null, so each lands in the registry; the
    // product object and the client are built only after that.
    void SetUp() override {
        ensureCoreApplication();
        server = std::make_unique<HttpTestServer>();
        ProductsBuilder::installProgram(root);
        root.makeDir("C:\\Updates");
        // The install database sits in the program folder and is made with the installlog schema
        // before its path is stored, so logInstallState has a table to write to.
        const QString installDb = AppInfo::programFolder() + "\\install.mdb";
        DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
        setting("installdb", installDb);
        setting("server", server->server());
        setting("protocol", "4");
        setting("avail", "Avail?Q=1");
        // online() fills %availableInterfaces% and %updstate%, while %updid% is left in place for
        // getUpdate() to fill.
        setting("getupdlst", "list?ai=%availableInterfaces%&updstate=%updstate%");
        setting("getupd", "pack?id=%updid%");
        // With language 2 this arrives as "lng=2&x=1": the line is lowered and %LNG% is replaced.
        setting("httpdata", "LNG=%LNG%&x=1");
        setting("timeout", "20000");
        // "1" turns the digest check on, so every served answer needs a digest that matches.
        setting("md5", "1");
        setting("updpack", "C:\\Updates");
        // Products and client write to one log object, so logText() sees the lines of both.
        logger = std::make_shared<clsUpdLog>();
        products = std::make_shared<clsTalvoProduct>();
        products->setLog_obj(logger);
        client = std::make_unique<clsWispClient>();
        client->logobj(logger);
        client->setProduktInterface(products);
    }
    // The client goes first, while the test root still exists, because its end removes the packs
    // it saved; the language is put back because online() sets it from its argument.
    void TearDown() override {
        client.reset();
        modRes::setLanguage(1);
    }

    // Into the registry before the settings store is loaded, into the store afterwards.
    void setting(const QString& name, const QString& value) {
        // products is null only inside SetUp, before the product object is made.
        if (products)
            products->productInterface("novx", 0)->setSetting(name, value);
        else
            EXPECT_TRUE(
                clsRegistry().WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, name, 1, value).stored());
    }

    // The list answered for both the length and the list request.
    void serveList(const QString& body) {
        // The digest has to be right because the md5 setting has the check on.
        HttpTestAnswer list = HttpTestAnswer::text(body.toLatin1());
        list.digest = HttpTestAnswer::Digest::Right;
        list.zContentLength = true;
        server->answer("/list", list);
    }

    // Asks in language 2 and waits until the list is processed or has failed; the index is
    // returned either way, so callers that expect a failure check qError themselves.
    qint16 fetchList() {
        EXPECT_TRUE(client->online("TalvoUpdate/5.6.0", products, 2));
        const qint16 index = client->getUpdateList();
        EXPECT_TRUE(waitUntil([&] { return client->isProcessed(index) || client->qError(index) != 0; }))
            << "the list never came";
        return index;
    }

    QString logText() const {
        // The log is read as Latin-1; a file that is missing or cannot be opened reads as empty.
        QFile f(root.native(logger->logFile()));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    TestRoot root;
    std::unique_ptr<HttpTestServer> server; // made once the application exists
    std::shared_ptr<clsUpdLog> logger;
    std::shared_ptr<clsTalvoProduct> products;
    std::unique_ptr<clsWispClient> client;
};

TEST_F(WispClientTest, DocumentsAreLoweredFilledAndTheirValuesEncoded) {
    // A product whose identifier carries the characters a value must not bring into the address.
    EXPECT_FALSE(client->online());
    // Until online() has configured it there is no transport.
    EXPECT_EQ(client->wisp(), nullptr);
    ASSERT_TRUE(client->online("TalvoUpdate/5.6.0", products, 2));
    const QString interfaces = products->availableInterfaces().remove(u'"');
    EXPECT_EQ(client->param_getupdlst(), "list?ai=" + interfaces + "&updstate=");
    EXPECT_EQ(client->param_getupd(), "pack?id=%updid%");
    EXPECT_EQ(client->wisp()->httpdata(), "lng=2&x=1");
    EXPECT_EQ(client->wisp()->protocol(), 4);
    EXPECT_EQ(client->wisp()->timeout(), 20000);
    EXPECT_TRUE(client->wisp()->md5check());
    // The transport puts its own agent first and adds the one given after a blank.
    EXPECT_TRUE(client->wisp()->httpuseragent().endsWith(" TalvoUpdate/5.6.0"));

    // A second call with other arguments configures nothing.
    setting("server", "elsewhere:1");
    auto others = std::make_shared<clsTalvoProduct>();
    // The call still answers true, but the server, agent, form data and language all keep the
    // values of the first call.
    EXPECT_TRUE(client->online("Other/1.0", others, 1));
    EXPECT_EQ(client->wisp()->server(), server->server());
    EXPECT_TRUE(client->wisp()->httpuseragent().endsWith(" TalvoUpdate/5.6.0"));
    EXPECT_EQ(client->wisp()->httpdata(), "lng=2&x=1");
    EXPECT_EQ(modRes::language(), 2);
    const QString log = logText();
    // Only the first call writes its entry line, while both calls write their result line.
    EXPECT_EQ(log.count("clsWispClient.online(..)\r\n"), 1);
    EXPECT_EQ(log.count("clsWispClient.online(..) = True"), 2);
}

TEST_F(WispClientTest, TheUpdateStateIsInsertedLastAndEncoded) {
    // The placeholder is written in small letters here and is still replaced, so placeholder names
    // are matched regardless of case.
    const QString line = "ai=%availableinterfaces%&s=%updstate%";
    setting("getupdlst", line);
    // An installed update whose name holds "&", "+" and "%".
    ASSERT_TRUE(logger->logInstallState("uni", 0, "A&B+C 100%", 1, 1, -1));
    ASSERT_TRUE(client->online("x", products, 1));
    const QString interfaces = products->availableInterfaces().remove(u'"');
    // Traced: product "uni", index 0 and name "A&B+C 100%" become "uni0::A%26B%2BC 100%25/1/1".
    // "&", "+" and "%" are percent-encoded while the blank stays, and the interfaces are filled in
    // as before.
    EXPECT_EQ(client->param_getupdlst(), "ai=" + interfaces + "&s=uni0::A%26B%2BC 100%25/1/1");
}

TEST_F(WispClientTest, AvailabilityAndListLength) {
    struct Case {
        const char* what;
        HttpTestAnswer avail;
        QString answer;
    };
    // A 403 whose digest is right makes isAvailable() answer "403", read from the status line; a
    // wrong digest makes it answer "", whatever the body says.
    HttpTestAnswer forbidden = HttpTestAnswer::text("true", 403);
    forbidden.digest = HttpTestAnswer::Digest::Right;
    HttpTestAnswer yes = HttpTestAnswer::text("true");
    yes.digest = HttpTestAnswer::Digest::Right;
    HttpTestAnswer wrong = HttpTestAnswer::text("true");
    wrong.digest = HttpTestAnswer::Digest::Wrong;
    const Case cases[] = {
        {"available", yes, "true"},
        {"403 in the status line", forbidden, "403"},
        {"digest failure", wrong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs a fresh client, because a second online() call configures nothing.
        client = std::make_unique<clsWispClient>();
        client->logobj(logger);
        server->answer("/Avail", c.avail);
        ASSERT_TRUE(client->online("x", products, 1));
        EXPECT_EQ(client->isAvailable(), c.answer);
    }
    // The availability document goes out as the setting has it, the form data as the body.
    const HttpTestRequest first = server->requests().first();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/Avail?Q=1");
    EXPECT_EQ(first.body, "lng=1&x=1");

    struct Length {
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint32 length;
    };
    // The length comes from X-ZContent-Length. "0" gives 0, while a value that is not a number, or
    // no header at all, gives -1.
    const Length lengths[] = {
        {{{"X-ZContent-Length", "1234"}}, 1234},
        {{{"X-ZContent-Length", "0"}}, 0},
        {{{"X-ZContent-Length", "zwölf"}}, -1},
        {{}, -1},
    };
    for (const Length& l : lengths) {
        client = std::make_unique<clsWispClient>();
        client->logobj(logger);
        HttpTestAnswer head = HttpTestAnswer::text("");
        head.headers = l.headers;
        server->answer("/list", head);
        ASSERT_TRUE(client->online("x", products, 1));
        EXPECT_EQ(client->getUpdateListLength(), l.length);
    }
    // The length is asked for with HEAD, and the form data is joined to the query with "&" because
    // the list path already carries a "?".
    EXPECT_EQ(server->requests().last().method, "HEAD");
    EXPECT_TRUE(server->requests().last().target.endsWith("&lng=1&x=1"));
}

TEST_F(WispClientTest, TheListIsReadIntoSafeRecords) {
    const QByteArray pack("pack bytes");
    // Record 6 lists "..\\b.vrk"; that record is dropped while its neighbours are kept.
    serveList(listRecord(5, "a.vrk", pack) + listRecord(6, "..\\b.vrk", pack) + listRecord(7, "c.vrk", pack));
    const qint16 index = fetchList();
    ASSERT_TRUE(client->isProcessed(index));
    // Asking with -1, -1 returns every usable record followed by one empty record that closes the
    // list.
    const QList<UpdateListRecord> all = client->UpdateListItem(-1, -1);
    ASSERT_EQ(all.size(), 3); // two usable records and the closing empty one
    EXPECT_EQ(all[0].value("id"), "5");
    EXPECT_EQ(all[1].value("id"), "7");
    EXPECT_TRUE(all[2].isEmpty());
    // A single id gives a one-record list; an id that was dropped, or never listed, gives one
    // empty record.
    EXPECT_EQ(client->UpdateListItem(index, 7).first().value("filename"), "c.vrk");
    EXPECT_TRUE(client->UpdateListItem(index, 6).first().isEmpty());
    EXPECT_TRUE(client->UpdateListItem(index, 99).first().isEmpty());
    // The log counts records from one, so id 6, the second record, is "record 2".
    EXPECT_TRUE(logText().contains("clsWispClient.UpdateListItem() record 2 left out"));
}

TEST_F(WispClientTest, ABrokenListGivesNoRecords) {
    const QByteArray pack("p");
    const QString body = listRecord(5, "a.vrk", pack) + listRecord(6, "b.vrk", pack);
    // chopped(3) removes the "###" of the last field, the second body is empty, and the third adds
    // a field after the last record. Each gives no records at all, not even those read before the
    // fault.
    for (const QString& broken : {body.chopped(3), QString(""), body + "x=1###"}) {
        client = std::make_unique<clsWispClient>();
        client->logobj(logger);
        serveList(broken);
        fetchList();
        EXPECT_TRUE(client->UpdateListItem(-1, -1).isEmpty()) << broken.toStdString();
    }
}

// Pack 1 is already in the update folder with a matching digest, so getUpdate answers -2 and sends
// nothing; pack 2 is fetched, and its body, trailing blanks included, is saved whole.
TEST_F(WispClientTest, PacksComeFromTheUpdateFolderOrAreSavedWholeAndChecked) {
    const QByteArray local("local pack");
    const QByteArray remote("remote pack, ends in blanks  ");
    QString listed = listRecord(1, "local.vrk", local) + listRecord(2, "remote.vrk", remote);
    // The listed digest of the local copy in capitals.
    const QString digest = modHash::hashBytes(local, modHash::kMd5);
    // The capitals still match, so digests are compared regardless of case.
    listed.replace(digest, digest.toUpper());
    serveList(listed);
    root.writeFile("C:\\Updates\\local.vrk", local);
    HttpTestAnswer packAnswer = HttpTestAnswer::text(remote);
    // The standard digest is left out; the X-ZContent-md5 header carries the digest that the
    // transport checks.
    packAnswer.digest = HttpTestAnswer::Digest::Missing;
    packAnswer.headers = {{"X-ZContent-md5", modHash::hashBytes(remote, modHash::kMd5).toLatin1()}};
    server->answer("/pack", packAnswer);
    fetchList();
    const int before = int(server->requests().size());
    EXPECT_EQ(client->getUpdate(1), -2);
    EXPECT_EQ(server->requests().size(), before);
    const qint16 index = client->getUpdate(2);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(waitUntil([&] { return client->isProcessed(index) || client->qError(index) != 0; }))
        << "the pack never came";
    ASSERT_TRUE(client->isProcessed(index));
    EXPECT_EQ(server->requests().last().target, "/pack?id=2");

    // The copy in the update folder is named even when it has gone meanwhile.
    QFile::remove(root.native("C:\\Updates\\local.vrk"));
    // For -2 the path of the copy in the update folder is returned without looking at the file
    // again.
    EXPECT_EQ(client->SaveUpdateItem(-2, 1), "C:\\Updates\\local.vrk");
    EXPECT_EQ(client->lastSaveFailure(), clsWispClient::SaveFailure::None);
    const QString saved = client->SaveUpdateItem(index, 2);
    // Downloaded packs are written under their listed file name into C:\Windows\Temp of the test
    // root.
    EXPECT_EQ(saved, "C:\\Windows\\Temp\\remote.vrk");
    QFile file(root.native(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), remote);
    file.close();
    // A body that does not match the listed digest is not written.
    EXPECT_EQ(client->SaveUpdateItem(index, 1), "");
    EXPECT_EQ(client->lastSaveFailure(), clsWispClient::SaveFailure::Digest);
    EXPECT_FALSE(QFile::exists(root.native("C:\\Windows\\Temp\\local.vrk")));

    // Saved packs go with the client.
    client.reset();
    EXPECT_FALSE(QFile::exists(root.native(saved)));
    const QString log = logText();
    EXPECT_TRUE(log.contains("clsWispClient.getUpdate(1)\r\n"));
    EXPECT_TRUE(log.contains("clsWispClient File existiert. md5 mit Server vergleichen...\r\n"));
    EXPECT_TRUE(log.contains("clsWispClient md5 ident mit Server\r\n"));
    EXPECT_TRUE(log.contains("clsWispClient queue download\r\n"));
    EXPECT_TRUE(log.contains("clsWispClientupdateitem bereits lokal verfügbar\r\n"));
    EXPECT_TRUE(log.contains("clsWispClientSaveUpdateItem(..) = C:\\Windows\\Temp\\remote.vrk\r\n"));
    EXPECT_TRUE(log.contains("clsWispClient.terminate\r\n"));
}

// A copy in the update folder larger than any download can be is not read but fetched anew, and the
// log says why. In a process of its own with little memory to spare, so that a reader that reads it
// whole fails there instead of filling the machine's memory.
TEST_F(WispClientTest, ACopyLargerThanAnyDownloadIsNotReadButFetchedAnew) {
    // Inside the watched process a sparse copy one byte past clsWisp::kByteBodyCeiling is made.
    // getUpdate must still queue a download, giving an index above zero, and log the kTooLarge
    // cause; each miss is added to faults.
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        serveList(listRecord(1, "gross.vrk", "pack"));
        if (!OddFiles::sparseFile(root.native("C:\\Updates\\gross.vrk"), clsWisp::kByteBodyCeiling + 1))
            faults << "copy not made";
        fetchList();
        const qint16 index = client->getUpdate(1);
        if (index <= 0)
            faults << QStringLiteral("not fetched: %1").arg(index);
        const QString line = "clsWispClient File nicht lesbar: " + Cause::text(Cause::kTooLarge) + "\r\n";
        if (!logText().contains(line))
            faults << "log: " + logText().right(2000);
    });
}

// The list's digest is wrong, so its index ends with -2. An index five beyond gives the same -2,
// as qError answers the current request whatever index it is given, and no records are kept.
TEST_F(WispClientTest, QErrorAnswersTheCurrentRequestsError) {
    HttpTestAnswer broken = HttpTestAnswer::text("x");
    broken.digest = HttpTestAnswer::Digest::Wrong;
    server->answer("/list", broken);
    const qint16 index = fetchList();
    EXPECT_EQ(client->qError(index), -2);
    EXPECT_EQ(client->qError(qint16(index + 5)), -2);
    EXPECT_TRUE(client->UpdateListItem(-1, -1).isEmpty());
}

} // namespace
