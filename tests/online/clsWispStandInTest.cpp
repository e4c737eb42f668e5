#include "InetControlStandIn.h"
#include "WispFixture.h"

#include "core/modHash.h"

#include <QTimer>

namespace {

class WispStandIn : public WispFixture {
protected:
    void SetUp() override {
        WispFixture::SetUp();
        // Clearing the shared script keeps recorded sends and cancels from leaking from one test
        // into the next.
        standIn() = StandInScript();
    }
    void TearDown() override {
        // The wisp is destroyed before the script is cleared and before the base fixture tears
        // down.
        wisp.reset();
        standIn() = StandInScript();
        WispFixture::TearDown();
    }
    void answer(const QString& header, const QByteArray& body, int state = 12) {
        standIn().header = header;
        standIn().body = body;
        if (state == 11)
            standIn().busy = false;
        emit wisp->inet().stateChanged(state);
    }
    std::unique_ptr<clsWisp> wisp = nullptr;
};

TEST_F(WispStandIn, SendsPostWithFormDataAndHeadWithQuery) {
    wisp = makeWisp();
    wisp->setHttpdata("lng=1");
    EXPECT_EQ(wisp->queueString("v1/?action=getupdlst"), 0);
    ASSERT_EQ(standIn().sent.size(), 1);
    EXPECT_EQ(standIn().sent[0],
              QStringList({"v1/?action=getupdlst", "POST", "lng=1",
                           "User-Agent: rnvnetclient/5.6.0 TalvoUpdate/5.6.0\r\nContent-Type: "
                           "application/x-www-form-urlencoded\r\n"}));
    EXPECT_TRUE(wisp->timerTimeout().isActive());
    EXPECT_TRUE(wisp->timerBandwidth().isActive());
    answer("HTTP/1.1 200 OK", "abc");
    EXPECT_TRUE(wisp->q().processed(0));
    // getHead waits for its answer, so the answer is queued on a zero-delay timer that fires while
    // it waits.
    QTimer::singleShot(0, [this] { answer("HTTP/1.1 200 OK\r\nX-Y: 1", ""); });
    EXPECT_EQ(wisp->getHead("v1/?action=getupd", "", "x-y"), "1");
    // A HEAD request appends the form data to the query with '&', sends an empty body and uses a
    // text/plain content type.
    EXPECT_EQ(standIn().sent[1],
              QStringList({"v1/?action=getupd&lng=1", "HEAD", "",
                           "User-Agent: rnvnetclient/5.6.0 TalvoUpdate/5.6.0\r\nContent-Type: "
                           "text/plain\r\n"}));
}

TEST_F(WispStandIn, ChunkBoundariesAndTransportBytes) {
    wisp = makeWisp();
    WispEvents events(*wisp);
    wisp->queueString("a");
    answer("HTTP/1.1 200 OK", QByteArray(2048, 'x'));
    // Progress is reported per 1024-byte chunk: the 2048-byte body gives 1024 and 2048, then a
    // final 2048.
    EXPECT_EQ(events.progress(),
              QStringList({"Progress 1024 1024 #0", "Progress 2048 2048 #0", "Progress 2048 2048 #0"}));
    EXPECT_EQ(wisp->q().strData(0).size(), 2048);
    EXPECT_EQ(wisp->q().transbyte(0), 2048);
    events.events.clear();
    wisp->queueString("b");
    answer("HTTP/1.1 200 OK", QByteArray(2148, 'x'));
    // The second figure is a running total across requests: 2048 + 2148 = 4196.
    EXPECT_EQ(events.progress().last(), "Progress 2148 4196 #1");
    events.events.clear();
    wisp->queueData("c");
    answer("HTTP/1.1 200 OK", QByteArray(2148, 'x'));
    // Here the total grows by 1024 per event (5220, 6244, 7268) while the per-request count stops
    // at 2148.
    EXPECT_EQ(events.progress(),
              QStringList({"Progress 1024 5220 #2", "Progress 2048 6244 #2", "Progress 2148 7268 #2"}));
    EXPECT_EQ(wisp->q().byteData(2).size(), 2148);
    EXPECT_EQ(events.states(), QStringList({"State 12 #2 error 0"}));
}

TEST_F(WispStandIn, CancelFromProgress) {
    wisp = makeWisp();
    WispEvents events(*wisp);
    // Cancelling at the first progress event leaves error 2, no data and the request not
    // processed.
    events.cancelAt = 1024;
    wisp->queueData("a");
    answer("HTTP/1.1 200 OK", QByteArray(4000, 'x'));
    EXPECT_EQ(events.events, QStringList({"Progress 1024 1024 #0", "State 12 #0 error 2"}));
    EXPECT_EQ(wisp->q().error(0), 2);
    EXPECT_FALSE(wisp->q().processed(0));
    EXPECT_TRUE(wisp->q().byteData(0).isEmpty());
}

TEST_F(WispStandIn, DigestCheck) {
    wisp = makeWisp();
    wisp->setMd5check(true);
    wisp->queueString("a");
    wisp->queueString("b");
    // The digest comparison ignores case, so the upper-case hash is accepted.
    answer("HTTP/1.1 200 OK\r\nX-ZContent-md5: " + modHash::hashString("abc", 0).toUpper(), "abc");
    EXPECT_TRUE(wisp->q().processed(0));
    // A mismatched digest sets error -2 but keeps the received body.
    answer("HTTP/1.1 200 OK\r\nX-ZContent-md5: " + modHash::hashString("abc", 0), "abd");
    EXPECT_EQ(wisp->q().error(1), -2);
    EXPECT_EQ(wisp->q().strData(1), "abd");
    EXPECT_TRUE(log->lines.contains("TS - Talvo Update.inet_StateChanged() md5_check ok"));
    EXPECT_TRUE(log->lines.contains("TS - Talvo Update.inet_StateChanged() md5_check FAILED"));
    EXPECT_TRUE(wisp->debugLines().contains("dataIntegrity=false"));
}

TEST_F(WispStandIn, QueuedRequestAnsweredOutside2xxFails) {
    wisp = makeWisp();
    WispEvents events(*wisp);
    wisp->queueString("a");
    wisp->queueString("b");
    // A non-2xx reply fails the request with state 11, error -1 and empty data, and the second
    // queued request is not sent.
    answer("HTTP/1.1 404 Not Found", "error page");
    EXPECT_EQ(events.events, QStringList({"State 11 #0 error -1"}));
    EXPECT_EQ(wisp->q().State(0), 11);
    EXPECT_EQ(wisp->q().strData(0), "");
    EXPECT_EQ(standIn().sent.size(), 1);
}

TEST_F(WispStandIn, CeilingFailsTheRequest) {
    wisp = makeWisp();
    // The 2148-byte body is under 4096 but over 2000, so it fails with error -1 and no state
    // event.
    wisp->setBodyCeilings(4096, 2000);
    WispEvents events(*wisp);
    wisp->queueString("a");
    answer("HTTP/1.1 200 OK", QByteArray(2148, 'x'));
    EXPECT_EQ(wisp->q().error(0), -1);
    EXPECT_EQ(wisp->q().strData(0), "");
    EXPECT_TRUE(events.states().isEmpty());
}

TEST_F(WispStandIn, TimeOut) {
    wisp = makeWisp();
    WispEvents events(*wisp);
    wisp->queueString("a");
    wisp->queueString("b");
    // Invoking the timer's timeout directly reports state 10 with error 1, cancels the control
    // once and sends nothing further.
    QMetaObject::invokeMethod(&wisp->timerTimeout(), "timeout");
    EXPECT_EQ(events.events, QStringList({"State 10 #0 error 1"}));
    EXPECT_EQ(standIn().cancels, 1);
    EXPECT_TRUE(log->lines.contains("TS - Talvo Update.timerTimeout_Timer(): timeout erreicht"));
    EXPECT_EQ(standIn().sent.size(), 1);
}

TEST_F(WispStandIn, WaitingCallBehindAFailedRequestAndResend) {
    wisp = makeWisp();
    wisp->queueString("a");
    // getString("b") waits behind the failed request and returns empty without sending; the next
    // call resends "a" first.
    QTimer::singleShot(0, [this] { answer("", "", 11); });
    EXPECT_EQ(wisp->getString("b"), "");
    EXPECT_EQ(standIn().sent.size(), 1);
    EXPECT_EQ(wisp->q().error(0), -1);
    EXPECT_EQ(wisp->getString("c"), "");
    EXPECT_EQ(standIn().sent.size(), 2);
    EXPECT_EQ(standIn().sent[1][0], "a");
}

} // namespace
