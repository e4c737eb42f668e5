#pragma once

#include "UiTestApp.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "core/modRes.h"
#include "db/RowSet.h"
#include "products/clsTalvoProduct.h"
#include "support/RecordingLog.h"
#include "ui/ProgramObjects.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

// A machine with the program and Fontel 1.2 installed, the product registry over it, a recording
// log and the program title set as start-up sets it; windows run offscreen.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProductsBuilder::installProgram(root);
        ProductsBuilder::installFontel(root, 1, 2);
        products = std::make_shared<clsTalvoProduct>();
        novx = products->productInterface("novx", 0);
        AppInfo::setTitle("Talvo Update");
    }
    void TearDown() override {
        pump();
        AppInfo::setTitle(QString());
        modRes::setLanguage(1);
    }

    ProgramObjects objects() const { return {log, products, novx, {}}; }

    // Lets posted events run, deferred deletions included.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void press(QWidget* window, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }

    TestRoot root;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<clsTalvoProduct> products;
    std::shared_ptr<clsProductInterface> novx;
};
