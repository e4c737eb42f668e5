#pragma once

#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "online/clsWisp.h"
#include "platform/InetControl.h"
#include "products/clsTalvoProduct.h"
#include "support/RecordingLog.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

// Records the transport's events in the order they arrive, as text; a progress handler can answer
// Cancel, or run a step of its own.
struct WispEvents {
    explicit WispEvents(clsWisp& wisp) {
        QObject::connect(&wisp, &clsWisp::StateChanged, [this, &wisp](qint32 state, qint16 index) {
            events.append(
                QStringLiteral("State %1 #%2 error %3").arg(state).arg(index).arg(wisp.q().error(index)));
        });
        QObject::connect(
            &wisp, &clsWisp::DownloadProgess,
            [this](qint32 progress, double, double, qint32 timeleft, qint16 index, bool& cancel) {
                events.append(QStringLiteral("Progress %1 %2 #%3").arg(progress).arg(timeleft).arg(index));
                if (onProgress)
                    onProgress();
                cancel = cancelAt > 0 && progress >= cancelAt;
            });
    }
    QStringList states() const { return events.filter(QStringLiteral("State ")); }
    QStringList progress() const { return events.filter(QStringLiteral("Progress ")); }

    QStringList events;
    qint32 cancelAt = 0; // answer Cancel once this many characters or bytes have come
    std::function<void()> onProgress;
};

// A machine with the program installed, its settings store, a recording log and the program title
// set as start-up sets it.
class WispFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        ProductsBuilder::installProgram(root);
        AppInfo::setTitle("Talvo Update");
        products = std::make_shared<clsTalvoProduct>();
        novx = products->productInterface("novx", 0);
    }
    void TearDown() override { AppInfo::setTitle(QString()); }

    // A transport as the update-service client configures one.
    std::unique_ptr<clsWisp> makeWisp(clsWisp::WindowHook hook = {}) {
        auto wisp = std::make_unique<clsWisp>(novx, std::move(hook));
        wisp->logobj(log);
        wisp->setProtocol(4);
        wisp->setChunksize(1024);
        wisp->setHttpuseragent("TalvoUpdate/5.6.0");
        return wisp;
    }

    TestRoot root;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<clsTalvoProduct> products;
    std::shared_ptr<clsProductInterface> novx;
};
