#include "InternetRoadFixture.h"
#include "builders/UpdDbBuilder.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modBrowseFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// Every window of the program walked in English, on the internet road's machine.
class EnglishPagesTest : public InternetRoadFixture {};

// The phrases of the program's German texts, filled as the program fills them: each text, a filter
// text by its parts. A phrase that an English text holds too ("Talvo Update", the file patterns,
// "Talvo Update CD") is left out.
QStringList germanPhrases(const QString& server) {
    modRes::tableText(0); // registers the compiled-in tables
    const auto table = [](const char* path) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? modRes::parseTable(QString::fromUtf8(file.readAll())).texts
                                              : QHash<int, QString>();
    };
    const QList<QString> english = table(":/strings/en.txt").values();
    QStringList phrases;
    for (const QString& text : table(":/strings/de.txt")) {
        for (const QString& part : QString(text).replace("%server%", server).split(u'|')) {
            const QString phrase = part.trimmed();
            if (!phrase.isEmpty() && std::none_of(english.cbegin(), english.cend(),
                                                  [&phrase](const QString& e) { return e.contains(phrase); }))
                phrases << phrase;
        }
    }
    return phrases;
}

// Every text a window shows or holds ready to show: its title, and of each control its text, its tool
// tip, the entries of its list or tree and the contents of its text box.
QStringList textsOf(const QWidget* window) {
    QStringList texts{window->windowTitle(), window->toolTip()};
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        texts << w->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts << button->text();
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            texts << group->title();
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            texts << field->text() << field->placeholderText();
        } else if (const auto* box = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                for (int column = 0; column < tree->columnCount(); ++column)
                    texts << (*it)->text(column);
            }
        } else if (const auto* text = qobject_cast<const QTextEdit*>(w)) {
            texts << text->toPlainText();
        } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) {
            texts << plain->toPlainText();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// Looks for German phrases in every window there is whenever asked and whenever a window shows (the
// splash shows only while the program starts).
class GermanWatch : public QObject {
public:
    explicit GermanWatch(QStringList phrases) : m_phrases(std::move(phrases)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~GermanWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    GermanWatch(const GermanWatch&) = delete;
    GermanWatch& operator=(const GermanWatch&) = delete;

    // Every window there is, and the texts shown apart from them (messages, dialog titles).
    void check(const QString& step, const QStringList& more = {}) {
        for (const QWidget* window : QApplication::topLevelWidgets())
            checkTexts(step + " / " + window->objectName(), textsOf(window));
        checkTexts(step, more);
    }
    // Whether a text checked held `text`.
    bool seen(const QString& text) const {
        return std::any_of(m_seen.cbegin(), m_seen.cend(),
                           [&text](const QString& t) { return t.contains(text); });
    }

    QStringList found; // "step: text (phrase)"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (const auto* w = static_cast<QWidget*>(watched); w->isWindow())
                checkTexts("shown / " + w->objectName(), textsOf(w));
        }
        return false;
    }

private:
    void checkTexts(const QString& step, const QStringList& texts) {
        for (const QString& text : texts) {
            m_seen.insert(text);
            for (const QString& phrase : m_phrases) {
                if (text.contains(phrase)) {
                    const QString entry = step + ": " + text + " (" + phrase + ")";
                    if (!found.contains(entry))
                        found << entry;
                }
            }
        }
    }

    const QStringList m_phrases;
    QSet<QString> m_seen;
};

// In English ("/lng2") no window of the program shows a German text of its own string table: not a
// heading, a text, a tool tip, a title, a list entry or a message, on any page the roads lead to. The
// walk: the splash, the start page with its installed updates, its version information and the
// settings dialog (with the folder picker's refusals); the update-source window (a file on no drive,
// packs that do not open or fit no installed product); the installation window on its preparation,
// contents (with an update database's groups), Cancel's question, success and failure pages; the
// internet-update window's privacy note, list, download with Cancel's question and its error and
// no-updates pages.
TEST_F(EnglishPagesTest, NoWindowShowsAGermanTextOfTheProgram) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const auto end = [this] {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    };
    // "/lng2" stores the language and starts the program anew; the instance that restarts is German.
    ASSERT_FALSE(modMain::Main({"/lng2"}));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].endsWith(" /ignoreprevinstance /lng2"));
    end();

    const QStringList phrases = germanPhrases(server->server());
    ASSERT_TRUE(phrases.contains("Fehler"));
    ASSERT_TRUE(phrases.contains("Abbrechen"));
    ASSERT_FALSE(phrases.contains("Talvo Update"));
    GermanWatch watch(phrases);
    QStringList dialogs; // titles and filters of the file and folder dialogs
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        messages << r.text;
        watch.check("message " + r.text.left(30), {r.text, r.title});
        return answer;
    });
    const std::shared_ptr<void> noDialogs(nullptr, [](void*) {
        modBrowseFolders::setFolderDialog({});
        modFileDialog::setFileDialog({});
    });
    const auto check = [&](const QString& step) { watch.check(step, messages + dialogs); };
    answer = modMsgBox::vbNo; // Cancel's questions change nothing

    {
        SCOPED_TRACE("start page, settings, update-source window");
        ASSERT_TRUE(modMain::Main({"/lng2"}));
        pump();
        ASSERT_EQ(modRes::language(), 2);
        QPointer<frmStartStandAlone> startPage = Forms::find<frmStartStandAlone>();
        ASSERT_FALSE(startPage.isNull());
        check("start page");
        emit startPage->lblShowUpdates->clicked();
        pump();
        ASSERT_EQ(startPage->currentFrame(), 1);
        check("installed updates");
        emit startPage->picBack->clicked();
        emit startPage->lblVersion->doubleClicked();
        ASSERT_TRUE(startPage->txtVersions->isVisible());
        check("version information");
        emit startPage->lblVersion->doubleClicked();

        // The folder picker: the root itself lies on no drive, the CD takes nothing.
        ASSERT_TRUE(QDir(root.dir()).mkpath("cd"));
        cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
        QStringList folders{root.dir(), root.dir() + "/cd"};
        modBrowseFolders::setFolderDialog([&](QWidget*, const QString& title, const QString&) {
            dialogs << title;
            return folders.isEmpty() ? std::nullopt : std::optional<QString>(folders.takeFirst());
        });
        bool settingsShown = false;
        QTimer::singleShot(0, [&] {
            frmSettings* settings = Forms::find<frmSettings>();
            if (!settings)
                return;
            settingsShown = true;
            check("settings");
            emit settings->lblSettings->clicked();
            emit settings->lblSettings->clicked();
            emit settings->picAbbrechen->clicked();
        });
        emit startPage->lblSettings->clicked();
        pump();
        EXPECT_TRUE(settingsShown);
        EXPECT_TRUE(folders.isEmpty());
        cdDrives.unset();

        // The update-source window searches the CD drives (none holds an update CD); then a file on
        // no drive, and a pack that does not open, whose window goes back to the start page.
        ASSERT_FALSE(startPage.isNull());
        emit startPage->picInstall->clicked();
        pump();
        QPointer<frmCD> cd = Forms::find<frmCD>();
        ASSERT_FALSE(cd.isNull());
        ASSERT_TRUE(waitUntil([&] { return cd->currentFrame() == 0; }));
        check("update-source window");
        root.writeFile("C:\\u\\kaputt.vrk", "kein Pack");
        QStringList files{root.dir() + "/registry.reg", root.native("C:\\u\\kaputt.vrk")};
        modFileDialog::setFileDialog(
            [&](QWidget*, const QString& title, const QString& filter, const QString&) {
                dialogs << title << filter;
                return files.isEmpty() ? std::nullopt : std::optional<QString>(files.takeFirst());
            });
        emit cd->picManuel->clicked();
        pump();
        ASSERT_FALSE(cd.isNull());
        emit cd->picManuel->clicked();
        pump();
        EXPECT_TRUE(files.isEmpty());
        EXPECT_EQ(messages.size(), 5); // 7902, 7903, 4902, 5902, 5904
        EXPECT_NE(Forms::find<frmStartStandAlone>(), nullptr);
        check("back on the start page");
        end();
    }

    {
        SCOPED_TRACE("installation window");
        // An update database's groups in the contents, a pack for no installed product, one that
        // does not open; Esc asks on the contents page; the packs install.
        const QString k7d = "C:\\u\\daten.k7d";
        UpdDbBuilder(k7d, 235).sample();
        QFile updFile(root.native(k7d));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        PackBuilder()
            .info("Data")
            .item({1,
                   "Data",
                   "data.k7d",
                   updFile.readAll(),
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk("C:\\u\\daten.vrk");
        PackBuilder()
            .info("Other")
            .item({1, "Other", "o.txt", "x", 9, "", {"zzz0"}, {{"copy", {{"destination", "C:\\Ziel"}}}}})
            .writeVrk("C:\\u\\fremd.vrk");
        // The rightmost pack on the command line comes first.
        ASSERT_TRUE(modMain::Main({"/lng2", "C:\\u\\daten.vrk", "C:\\u\\fremd.vrk", "C:\\u\\kaputt.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 1);
        EXPECT_EQ(install->tviInhalt->topLevelItemCount(), 1);
        check("contents");
        WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1000);
        emit install->picNext->clicked();
        pump();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 3) << install->lblErrTxt->text().toStdString();
        check("success page");
        end();

        // A pack whose copy fails.
        PackBuilder()
            .info("Failing")
            .item({1,
                   "File",
                   "datei.txt",
                   "x",
                   9,
                   "",
                   {"uni0"},
                   {{"copy",
                     {{"destination", "C:\\Neu\\Tief"},
                      {"overwrite", "True"},
                      {"createfolder", "True"},
                      {"createfile", "True"}}}}})
            .writeVrk("C:\\u\\fehler.vrk");
        ASSERT_TRUE(modMain::Main({"/lng2", "C:\\u\\fehler.vrk"}));
        pump();
        install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        emit install->picNext->clicked();
        pump();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 4);
        EXPECT_TRUE(textsOf(install->frameMain(4)).contains("Error"));
        check("failure page");
        end();
    }

    {
        SCOPED_TRACE("internet-update window from the start page");
        QList<Offer> offers = twoPacks(true);
        serve(offers);
        ASSERT_TRUE(modMain::Main({"/lng2"}));
        pump();
        frmStartStandAlone* startPage = Forms::find<frmStartStandAlone>();
        ASSERT_NE(startPage, nullptr);
        emit startPage->lblInternet->clicked();
        pump();
        QPointer<frmInet> inet = Forms::find<frmInet>();
        ASSERT_FALSE(inet.isNull());
        ASSERT_EQ(inet->currentFrame(), 0);
        EXPECT_EQ(inet->picAbbrechen->toolTip(), "cancel");
        check("privacy note");
        inet->cmdNext_Click();
        pump();
        ASSERT_EQ(inet->currentFrame(), 2);
        check("update list");
        // Cancel at the first progress of the first pack, answered Yes.
        bool asked = false;
        QObject::connect(inet->pgbDLaktuell, &QProgressBar::valueChanged, inet, [&] {
            if (asked || !inet->busy())
                return;
            asked = true;
            check("download");
            answer = modMsgBox::vbYes;
            inet->cmdAbbrechen_Click();
            answer = modMsgBox::vbNo;
        });
        download(inet);
        EXPECT_TRUE(asked);
        ASSERT_EQ(inet->currentFrame(), 4);
        EXPECT_EQ(inet->lblErrNr->text(), "402");
        check("download cancelled");
        end();
    }

    {
        SCOPED_TRACE("internet-update window's result pages");
        struct Road {
            const char* what;
            std::function<void(EnglishPagesTest&, QList<Offer>&)> script;
            qint16 page;
        };
        const Road roads[] = {
            {"packs handed over", [](EnglishPagesTest&, QList<Offer>&) {}, -1},
            {"no updates",
             [](EnglishPagesTest& t, QList<Offer>&) {
                 HttpTestAnswer none = withDigest(HttpTestAnswer::text(""));
                 none.zContentLength = true;
                 t.server->answer("/list", none);
             },
             3},
            {"offline", [](EnglishPagesTest& t, QList<Offer>&) { t.availability->online = false; }, 4},
            {"no answer",
             [](EnglishPagesTest& t, QList<Offer>&) {
                 t.server->answer("/avail", withDigest(HttpTestAnswer::text(" ")));
             },
             4},
            {"403",
             [](EnglishPagesTest& t, QList<Offer>&) {
                 t.server->answer("/avail", withDigest(HttpTestAnswer::text("true", 403)));
             },
             4},
            {"no usable record",
             [](EnglishPagesTest& t, QList<Offer>& offers) {
                 offers[0].fileName = "..\\eins.vrk";
                 offers[1].fileName = "C:zwei.vrk";
                 t.serve(offers);
             },
             4},
            {"a cut pack",
             [](EnglishPagesTest& t, QList<Offer>& offers) {
                 HttpTestAnswer cut = withDigest(HttpTestAnswer::text(offers[0].pack));
                 cut.cutAfter = 100;
                 t.server->answer("/pack1", cut);
             },
             4},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.what);
            QDir(root.native("C:\\Updates")).removeRecursively();
            root.makeDir("C:\\Updates");
            server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
            availability->online = true;
            QList<Offer> offers = twoPacks();
            serve(offers);
            road.script(*this, offers);
            frmInet* inet = start({"/lng2", "/updatecheck"});
            ASSERT_NE(inet, nullptr);
            if (inet->currentFrame() == 2)
                download(inet);
            if (road.page < 0) {
                const frmInstall* install = Forms::find<frmInstall>();
                ASSERT_NE(install, nullptr);
                EXPECT_EQ(install->currentFrame(), 1);
            } else {
                EXPECT_EQ(inet->currentFrame(), road.page);
            }
            check(road.what);
            end();
        }
    }

    EXPECT_TRUE(watch.found.isEmpty()) << watch.found.join("\n").toStdString();
    // The walk saw the pages it meant to see, in English.
    for (const int n : {902,  1009, 2001, 2300, 2303, 2501, 2904, 2906, 2907, 2909, 2910, 2917, 4001,
                        4901, 4902, 5003, 5101, 5203, 5401, 5501, 5901, 5902, 5911, 7001, 7902, 7903})
        EXPECT_TRUE(watch.seen(modRes::langText(n))) << n;
}

} // namespace
