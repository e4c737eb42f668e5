/*
 * Checks how XdgAssociations splits a desktop entry's Exec line into arguments, puts files in
 * place of its field codes and finds its executable, and how it picks the default application for
 * a file name. The lookups read the lists and entries an XdgFixture writes into its own folders,
 * and the last test makes odd files with OddFiles and runs in a watched process.
 */
#include "platform/XdgAssociations.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"
#include "support/XdgFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using App = XdgAssociations::Application;

TEST(XdgExec, ParsesQuotesAndEscapes) {
    struct Case {
        QString exec;
        std::optional<QStringList> args;
    };
    // A line that does not split, with an open quote or with nothing at all, answers nullopt
    // rather than an empty list. \s is a space that stays inside quotes but splits a word outside
    // them, so c\sd gives c and d.
    const Case cases[] = {
        {"viewer %f", QStringList{"viewer", "%f"}},
        {R"("/opt/My Viewer/bin" --open %U)", QStringList{"/opt/My Viewer/bin", "--open", "%U"}},
        {R"(sh -c "echo \"\$x\" \\\\ \`")", QStringList{"sh", "-c", R"(echo "$x" \ `)"}},
        {R"("a\sb" c\sd)", QStringList{"a b", "c", "d"}},
        {"  spaced   out  ", QStringList{"spaced", "out"}},
        {R"("unterminated)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgAssociations::execArguments(c.exec), c.args) << c.exec.toStdString();
}

TEST(XdgExec, PutsTheFilesInPlaceOfTheFieldCode) {
    struct Case {
        QString exec;
        QStringList expected;
    };
    const QStringList files{"-x", "/r/my file.pdf"};
    // The first file looks like an option and goes in as it stands. %f and %U standing alone take
    // every file, a line with no field code gets the files appended, %i, %c and %k vanish, %%
    // leaves one %, and a code inside a word takes only the first file.
    const Case cases[] = {
        {"viewer %f", {"viewer", "-x", "/r/my file.pdf"}},
        {"viewer --new %U --", {"viewer", "--new", "-x", "/r/my file.pdf", "--"}},
        {"viewer", {"viewer", "-x", "/r/my file.pdf"}},
        {"viewer %i %c %k 100%% %f", {"viewer", "100%", "-x", "/r/my file.pdf"}},
        {"viewer --file=%f", {"viewer", "--file=-x"}},
        {R"("unterminated)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgAssociations::command(App{QString(), c.exec}, files), c.expected)
            << c.exec.toStdString();
}

TEST(XdgExec, FindsTheExecutable) {
    XdgFixture xdg;
    const QString script = xdg.script("my viewer", "exit 0");
    // The quoted path with a space comes back whole, while a missing absolute path and a name
    // found nowhere both answer an empty string.
    EXPECT_EQ(XdgAssociations::executable(App{QString(), '"' + script + "\" %f"}), script);
    const QFileInfo sh(XdgAssociations::executable(App{QString(), "sh %f"})); // found through PATH
    EXPECT_TRUE(sh.isAbsolute());
    EXPECT_EQ(sh.fileName(), QStringLiteral("sh"));
    EXPECT_EQ(XdgAssociations::executable(App{QString(), "/nonexistent/viewer %f"}), QString());
    EXPECT_EQ(XdgAssociations::executable(App{QString(), "no-such-program-anywhere %f"}), QString());
}

class XdgDefaultTest : public ::testing::Test {
protected:
    // Answers the Exec line of the chosen application, or nullopt when there is none, because the
    // tests tell the entries apart by their Exec lines.
    std::optional<QString> execFor(const QString& name) {
        const auto app = XdgAssociations::defaultForName(name);
        return app ? std::optional(app->exec) : std::nullopt;
    }
    XdgFixture xdg;
};

TEST_F(XdgDefaultTest, DefaultApplicationsComeFirst) {
    xdg.desktopEntry("added.desktop", "added %f");
    xdg.desktopEntry("viewer.desktop", "viewer %f");
    xdg.mimeapps("Added Associations", "application/pdf", "added.desktop;");
    // A default that is not installed is passed over for the next one, and Default Applications
    // win over Added Associations. The second name shows that a Windows path and an upper-case
    // extension give the same type.
    xdg.mimeapps("Default Applications", "application/pdf", "notinstalled.desktop;viewer.desktop;");
    EXPECT_EQ(execFor("asdf.pdf"), QStringLiteral("viewer %f"));
    EXPECT_EQ(execFor("C:\\docs\\ASDF.PDF"), QStringLiteral("viewer %f"));
}

TEST_F(XdgDefaultTest, FallsBackToAddedAndInstalledAssociations) {
    xdg.desktopEntry("added.desktop", "added %f");
    xdg.desktopEntry("cached.desktop", "cached %f");
    xdg.mimeapps("Added Associations", "application/pdf", "added.desktop");
    EXPECT_EQ(execFor("a.pdf"), QStringLiteral("added %f"));

    // Once removed, the added entry no longer counts, and the mimeinfo.cache in the data home
    // answers instead.
    xdg.mimeapps("Removed Associations", "application/pdf", "added.desktop");
    QFile cache(xdg.dataHome() + "/applications/mimeinfo.cache");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\napplication/pdf=cached.desktop;\n");
    cache.close();
    EXPECT_EQ(execFor("a.pdf"), QStringLiteral("cached %f"));
}

TEST_F(XdgDefaultTest, HiddenEntriesAndUnknownTypesGiveNone) {
    // An entry marked Hidden=true gives no application, even as the only default.
    xdg.desktopEntry("gone.desktop", "gone %f", "Hidden=true\n");
    xdg.mimeapps("Default Applications", "application/pdf", "gone.desktop");
    EXPECT_EQ(execFor("a.pdf"), std::nullopt);
    // A name with no known type has no association.
    xdg.mimeapps("Default Applications", "application/octet-stream", "gone.desktop");
    EXPECT_EQ(execFor("update.k7d"), std::nullopt);
}

TEST_F(XdgDefaultTest, ParentTypesAreAskedLast) {
    xdg.desktopEntry("editor.desktop", "editor %f");
    xdg.mimeapps("Default Applications", "text/plain", "editor.desktop");
    EXPECT_EQ(execFor("main.c"), QStringLiteral("editor %f")); // text/x-csrc is a kind of text/plain
}

// A list of associations that is no regular file of bounded size (a pipe with or without a writer, a
// link to a device of endless zeros, a folder, a file beyond the bound) counts as missing: nothing
// waits or reads without end, and the next list answers. In a process of its own with a watchdog and
// little memory to spare.
TEST_F(XdgDefaultTest, AListThatIsNoFileToReadCountsAsMissing) {
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        xdg.desktopEntry("viewer.desktop", "viewer %f");
        QDir().mkpath(xdg.dir() + "/etc");
        QFile system(xdg.dir() + "/etc/mimeapps.list");
        if (!system.open(QIODevice::WriteOnly) ||
            system.write("[Default Applications]\napplication/pdf=viewer.desktop\n") <= 0)
            faults << "the system's list not written";
        system.close();
        const QString user = xdg.configHome() + "/mimeapps.list";
        OddFiles odd;
        // Each odd kind, with a bound of 16 MiB, takes the place of the user's list in turn. The
        // last one, file or folder, is removed first so that the next can be made at that path,
        // and the system's list must still answer.
        for (const OddFiles::Kind& kind : odd.kinds(qint64(16) << 20)) {
            QFile::remove(user);
            QDir(user).removeRecursively();
            if (!kind.make(user))
                faults << QStringLiteral("%1: not made").arg(kind.what);
            else if (execFor("a.pdf") != QStringLiteral("viewer %f"))
                faults << QStringLiteral("%1: %2").arg(kind.what, execFor("a.pdf").value_or("none"));
        }
    });
}

} // namespace
