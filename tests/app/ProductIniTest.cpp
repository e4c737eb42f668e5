#include "AppFixture.h"
#include "platform/Cause.h"
#include "platform/IniFile.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"

#include <QFile>

namespace {

// Lumora's "K7.INI", met by the assembled program at start: the Windows folder's file is the one, and
// only where none is there does the search go on to the system folder, which here holds a valid one.
class ProductIniTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8, {}, "C:\\Windows\\System32");
    }

    // Starts the program to its start page and ends it again; answers whether Lumora was detected.
    bool startDetectsLumora() {
        EXPECT_TRUE(modMain::Main({}));
        pump();
        const bool detected = modMain::products() && modMain::products()->productInterface("lumora", 111);
        modMain::endProgram();
        pump();
        modMain::shutdown();
        return detected;
    }

    const QString windowsIni = QStringLiteral("C:\\Windows\\K7.INI");
};

} // namespace

// A K7.INI in the Windows folder that is no file the program can read (a pipe with or without a
// writer, a link to a device of endless zeros, a folder, a file beyond the bound): nothing waits or
// reads without end, the first edition logs the file with its cause once for all, each gives up
// ("LoadINI failed"), and the valid file in the system folder is not taken in its place. Each row runs
// in a process of its own with little memory to spare and a watchdog that ends one that stops
// answering, which fails the row.
TEST_F(ProductIniTest, AnUnreadableFileInTheWindowsFolderIsNamedAndNotPassedOver) {
    expectNoFaultsWithEachOddFile(IniFile::kMaxBytes, [&](const OddFiles::Kind& kind, QStringList& faults) {
        if (!kind.make(root.native(windowsIni)))
            faults << "entry not made";
        if (startDetectsLumora())
            faults << "Lumora detected from the system folder's file";
        const QString text = logText();
        const QString line = "k7.ini nicht lesbar: " + windowsIni + ": " + Cause::text(kind.cause) + "\r\n";
        if (text.count(line) != 1 || text.count("LoadINI failed\r\n") != 7 ||
            text.contains("k7.ini nicht lesbar: C:\\Windows\\System32"))
            faults << "log lines around " + line + " in " + text.right(3000);
    });
}

// Where the Windows folder holds no file (nothing, or a link that leads nowhere), the system folder's
// file is read, and nothing is said about the Windows folder.
TEST_F(ProductIniTest, WhereTheWindowsFolderHoldsNoFileTheSystemFolderIsRead) {
    const struct Case {
        const char* what;
        std::function<bool(const QString& native)> lay;
    } cases[] = {
        {"nothing", [](const QString&) { return true; }},
        {"a link that leads nowhere",
         [this](const QString& native) {
             return QFile::link(root.native("C:\\Windows\\Nirgends.ini"), native);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString native = root.native(windowsIni);
        QFile::remove(native);
        ASSERT_TRUE(c.lay(native));
        EXPECT_TRUE(startDetectsLumora());
        EXPECT_FALSE(logText().contains("k7.ini nicht lesbar")) << logText().right(3000).toStdString();
    }
}
