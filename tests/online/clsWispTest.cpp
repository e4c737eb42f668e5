/*
 * Tests clsWisp, built through WispFixture's makeWisp or directly on novx. The tests cover the
 * bounds of its timeout and chunk size setters and how it builds form data and header text. They
 * also check that protocol and server reach its inet control, and what its queue holds after
 * requests under an unknown protocol or past the largest index. The rest cover when the debug hook
 * runs and what online() asks the InternetAvailability instance. Results are read through q(),
 * inet(), the two timers, debugLines() and the fixture's log lines.
 */
#include "WispFixture.h"

#include "platform/InternetAvailability.h"

namespace {

class WispTest : public WispFixture {};

TEST_F(WispTest, TimeoutAndChunkSizeKeepTheirOldValueBelowTheirMinimum) {
    const auto wisp = makeWisp();
    EXPECT_EQ(wisp->timeout(), 10000);
    EXPECT_EQ(wisp->timerTimeout().interval(), 10000);
    // 500 lies below the minimum, so the timeout stays 10000 and no debug line is written; only
    // the accepted 20000 adds the second line checked below.
    wisp->setTimeout(500);
    EXPECT_EQ(wisp->timeout(), 10000);
    wisp->setTimeout(20000);
    EXPECT_EQ(wisp->timeout(), 20000);
    EXPECT_EQ(wisp->timerTimeout().interval(), 20000);
    EXPECT_EQ(wisp->debugLines(),
              QStringList({"timerTimeout.Interval = 10000", "timerTimeout.Interval = 20000"}));
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    EXPECT_FALSE(wisp->timerBandwidth().isActive());
    EXPECT_EQ(wisp->timerBandwidth().interval(), 50);

    clsWisp fresh(novx);
    EXPECT_EQ(fresh.chunksize(), 0);
    // A fresh object starts at chunk size 0; 63 is refused and 64 accepted, and a later 63 leaves
    // 64 in place.
    fresh.setChunksize(63);
    EXPECT_EQ(fresh.chunksize(), 0);
    fresh.setChunksize(64);
    EXPECT_EQ(fresh.chunksize(), 64);
    fresh.setChunksize(63);
    EXPECT_EQ(fresh.chunksize(), 64);
}

TEST_F(WispTest, FormDataReplacesOrAppends) {
    clsWisp wisp(novx);
    // With the flag the new pair is joined to what is there by an ampersand; the call without it
    // replaces the whole text.
    wisp.setHttpdata("a=1", true);
    EXPECT_EQ(wisp.httpdata(), "a=1");
    wisp.setHttpdata("b=2", true);
    EXPECT_EQ(wisp.httpdata(true), "a=1&b=2");
    wisp.setHttpdata("c=3");
    EXPECT_EQ(wisp.httpdata(), "c=3");
}

TEST_F(WispTest, HeaderTextEndsWithTheUserAgentLine) {
    clsWisp wisp(novx);
    wisp.setHttpuseragent("TalvoUpdate/5.6.0");
    // The given name follows the program's own prefix on one header line.
    const QString agentLine = "User-Agent: rnvnetclient/5.6.0 TalvoUpdate/5.6.0";
    EXPECT_EQ(wisp.httpuseragent(), agentLine);
    EXPECT_EQ(wisp.httpheader(), agentLine);
    EXPECT_EQ(wisp.httpheader(), agentLine); // taken over once

    wisp.setHttpheader("X-Extra: 1");
    // Header text set by the caller comes first, and the agent line follows after a CRLF.
    EXPECT_EQ(wisp.httpheader(), "X-Extra: 1\r\n" + agentLine);

    // A header text naming a user agent replaces the client's name after the program's.
    wisp.setHttpheader("X-Extra: 2\r\nuser-agent: Other/1.0");
    // The header's own user-agent line is taken out of the header text, its value follows the
    // prefix after two blanks, and the name is written as "User-Agent".
    EXPECT_EQ(wisp.httpuseragent(), "User-Agent: rnvnetclient/5.6.0  Other/1.0");
    EXPECT_EQ(wisp.httpheader(), "X-Extra: 2\r\nUser-Agent: rnvnetclient/5.6.0  Other/1.0");
}

TEST_F(WispTest, ProtocolAndServerAreTheControls) {
    clsWisp wisp(novx);
    wisp.setProtocol(5);
    wisp.setServer("127.0.0.1:8443");
    EXPECT_EQ(wisp.protocol(), 5);
    EXPECT_EQ(wisp.inet().protocol(), 5);
    EXPECT_EQ(wisp.server(), "127.0.0.1:8443");
    EXPECT_EQ(wisp.inet().remoteHost(), "127.0.0.1:8443");
}

// Neither HTTP nor HTTPS: nothing is sent, and a waiting call returns its empty result at once
// instead of waiting for ever.
TEST_F(WispTest, RequestUnderAnUnknownProtocolFailsAtOnce) {
    const auto wisp = makeWisp();
    wisp->setProtocol(0);
    WispEvents events(*wisp);
    // Under protocol 0 each of the three calls is queued and returns an empty result at once.
    EXPECT_EQ(wisp->getString("talvoupdate/v1/?action=isavailable"), "");
    EXPECT_EQ(wisp->getHead("doc"), "");
    EXPECT_TRUE(wisp->getData("doc").isEmpty());
    // The first entry keeps error -1, is not processed and has state 0; no event fired, and the
    // timeout timer never started.
    EXPECT_EQ(wisp->q().count(), 3);
    EXPECT_EQ(wisp->q().current(), 0);
    EXPECT_EQ(wisp->q().error(0), -1);
    EXPECT_FALSE(wisp->q().processed(0));
    EXPECT_EQ(wisp->q().State(0), 0);
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_FALSE(wisp->inet().stillExecuting());
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    EXPECT_EQ(log->lines.mid(0, 3),
              QStringList(
                  {"TS - clsWisp.addToQueue(..)",
                   "TS - clsWisp document=talvoupdate/v1/?action=isavailable, data=, datatype=0, method=POST",
                   "TS - Talvo Update.execute()"}));
    EXPECT_FALSE(log->lines.contains("TS - inet.execute"));
}

TEST_F(WispTest, AddPastTheLargestIndexAnswersQueueFull) {
    const auto wisp = makeWisp();
    wisp->setProtocol(0);
    wisp->logobj(nullptr);
    // The loop fills indexes 0 to 32766 with no log object set.
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ(wisp->queueString("d"), i);
    // One more add answers kQueueFull, a waiting call gets an empty string, and the count stays
    // 32767.
    EXPECT_EQ(wisp->queueData("past"), clsWispQueue::kQueueFull);
    EXPECT_EQ(wisp->getString("past"), "");
    EXPECT_EQ(wisp->q().count(), 32767);
}

TEST_F(WispTest, DebugWindowShownOnlyWhenTheSettingIsSet) {
    int shown = 0;
    const auto hook = [&shown](clsWisp&) { ++shown; };
    // An empty setting leaves the hook uncalled; "1" calls it once, and only the constructor's
    // interval line is in the debug lines.
    novx->setSetting("debugwindow", "");
    makeWisp(hook);
    EXPECT_EQ(shown, 0);
    novx->setSetting("debugwindow", "1");
    const auto wisp = makeWisp(hook);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(wisp->debugLines(), QStringList({"timerTimeout.Interval = 10000"}));
}

TEST_F(WispTest, OnlineAsksAboutTheServerWithTheUserAgentLineAndTheTimeOut) {
    // Records each question's agent line, server URL and bound, and always answers offline.
    class Recording : public InternetAvailability {
    public:
        bool available(const QString& agent, const QUrl& server, int boundMs) override {
            asked.append({agent, server.toString(), QString::number(boundMs)});
            return false;
        }
        QList<QStringList> asked;
    };
    const auto availability = std::make_shared<Recording>();
    InternetAvailability::setInstance(availability);
    const auto wisp = makeWisp();
    // A bare host becomes an http URL with a trailing slash and the default bound 10000; below,
    // https and setTimeout(2500) give the second entry.
    wisp->setServer("update.example.com");
    EXPECT_FALSE(wisp->online());
    wisp->setServer("[::1]:8443");
    wisp->setProtocol(InetControl::kProtocolHttps);
    wisp->setTimeout(2500);
    EXPECT_FALSE(wisp->online());
    InternetAvailability::setInstance(nullptr);
    EXPECT_EQ(
        availability->asked,
        QList<QStringList>(
            {{"User-Agent: rnvnetclient/5.6.0 TalvoUpdate/5.6.0", "http://update.example.com/", "10000"},
             {"User-Agent: rnvnetclient/5.6.0 TalvoUpdate/5.6.0", "https://[::1]:8443/", "2500"}}));
}

} // namespace
