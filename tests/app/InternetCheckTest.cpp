#include "InternetRoadFixture.h"

#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

// The internet road's check of the connection on the assembled program, where the system's network
// information says there is none (a closed network, one reached only through a proxy): the configured
// update server is tried before the user is told to connect.

namespace {

// The network information says disconnected; the try of the server is real.
class ReportsDisconnected : public InternetAvailability {
public:
    Reachability reachability() override { return Reachability::Disconnected; }
};

// A loopback port that takes no further connection: its one place in the queue of connections not yet
// taken is filled, so a new connection is neither taken nor refused while the port lives.
class FullPort {
public:
    FullPort() {
        m_listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listening, 0), 0);
        EXPECT_EQ(::getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        EXPECT_TRUE(m_filler.waitForConnected(60000));
    }
    ~FullPort() { ::close(m_listening); }
    quint16 port() const { return m_port; }

private:
    int m_listening = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};

class InternetCheckTest : public InternetRoadFixture {
protected:
    void SetUp() override {
        InternetRoadFixture::SetUp();
        InternetAvailability::setInstance(std::make_shared<ReportsDisconnected>());
    }
    void setting(const QString& name, const QString& value) {
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name, 1, value).stored());
    }
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
};

} // namespace

// A server that takes a connection is reached although the system says there is no connection: the
// check asks it and lists its updates. Where nothing listens, or the server takes no connection within
// the request time-out, the user is told to connect, in German and English, and nothing is asked.
TEST_F(InternetCheckTest, TheConfiguredServerIsTriedBeforeTheUserIsToldToConnect) {
    serve(twoPacks());
    const FullPort full;
    const struct {
        const char* what;
        QString server;
        bool reached;
    } cases[] = {
        {"a listening server", server->server(), true},
        {"nothing listening", "127.0.0.1:" + QString::number(HttpTestServer::closedPort()), false},
        {"a server that takes no connection", "127.0.0.1:" + QString::number(full.port()), false},
    };
    // The shortest time-out there is: the last case waits for it.
    setting("timeout", "1000");
    for (const qint16 language : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1, language %2").arg(c.what).arg(language).toStdString());
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            setting("server", c.server);
            const qsizetype asked = server->requests().size();
            frmInet* inet = start();
            ASSERT_NE(inet, nullptr);
            if (c.reached) {
                EXPECT_EQ(inet->currentFrame(), 2);
                EXPECT_EQ(inet->updates().size(), 2u);
                EXPECT_GT(server->requests().size(), asked);
            } else {
                EXPECT_EQ(inet->currentFrame(), 4);
                EXPECT_EQ(inet->lblErrNr->text(), "400");
                EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2909));
                EXPECT_EQ(server->requests().size(), asked);
            }
            end();
        }
    }
}

// The download asks again: a server that has gone since the list came is not reached, and the user is
// told to connect before any pack is asked for.
TEST_F(InternetCheckTest, TheDownloadTriesTheServerAgain) {
    serve(twoPacks());
    frmInet* inet = start();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2);
    server.reset();
    download(inet);
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "400");
    EXPECT_EQ(inet->lblErrTxt->text(), modRes::langText(2909));
    EXPECT_EQ(handedCount(), 0);
}
