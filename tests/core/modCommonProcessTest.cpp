/*
 * Tests modCommon's runFile, runFileAndWait and findAssociatedExe, which map Windows paths into
 * the TestRoot, split parameter strings into argument vectors and choose between running a file as
 * a program and opening it with the program associated with its MIME type. Associations come from
 * desktop entries and a mimeapps list that XdgFixture writes. Some tests install a
 * RecordingLauncher as the process-wide ProcessLauncher to see what would start; the others run
 * real shell scripts that leave their arguments in a file beside them. The temporary-folder
 * provider is installed in SetUp and, with the launcher, cleared in TearDown because both are
 * global.
 */
#include "builders/TestRoot.h"
#include "core/ITempFolderProvider.h"
#include "core/modCommon.h"
#include "platform/Cause.h"
#include "platform/ProcessLauncher.h"
#include "platform/RuntimeError.h"
#include "support/TestApp.h"
#include "support/XdgFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace modCommon;

class TempFolder : public ITempFolderProvider {
public:
    // Fixed Windows path; findAssociatedExe needs this provider only for a file that does not
    // exist, as the temporary-folder tests show.
    QString tempFolder() const override { return QStringLiteral("C:\\Windows\\Temp"); }
};

// One recorded start; the defaulted equality lets a whole list of starts be compared at once.
struct Started {
    QString program;
    QStringList arguments;
    bool operator==(const Started&) const = default;
};

// Records what would be started; programs named in `failing` cannot be started.
class RecordingLauncher : public ProcessLauncher {
public:
    // Each call is recorded, refused ones included; a program in failing gets EACCES and pid 0,
    // any other gets 4242 plus the number of starts so far, so the first start answers 4243 and
    // the second 4244.
    qint64 startDetached(const QString& program, const QStringList& arguments, int* error) override {
        started.append({program, arguments});
        if (error)
            *error = failing.contains(program) ? EACCES : 0;
        return failing.contains(program) ? 0 : 4242 + started.size();
    }
    bool runAndWait(const QString& program, const QStringList& arguments, int* error) override {
        // Waiting shares the recording, so both run forms are checked alike; it succeeds just when
        // the start would.
        return startDetached(program, arguments, error) != 0;
    }
    QList<Started> started;
    QStringList failing;
};

// Writes a script that records its arguments, one a line, into <script>.args.
const char* const kRecordArgs =
    R"(for a in "$@"; do printf '%s\n' "$a"; done > "$0.tmp"; mv "$0.tmp" "$0.args")";

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // The fixture's shared provider serves as the temporary folder; releasing temp is how a
        // test takes it away.
        setTempFolderProvider(temp);
    }
    void TearDown() override {
        // Provider and launcher are process-wide; clearing them keeps one test's recorder or
        // folder from reaching the next.
        setTempFolderProvider(nullptr);
        ProcessLauncher::setInstance(nullptr);
    }
    // An executable script at a Windows path of the root.
    QString script(const QString& winPath, const QString& body) {
        // Written with a shebang and marked executable, so the system can start it as a program.
        const QString native = root.writeFile(winPath, ("#!/bin/sh\n" + body + "\n").toUtf8());
        QFile::setPermissions(native, QFile::permissions(native) | QFile::ExeOwner);
        return native;
    }
    static QStringList recordedArgs(const QString& scriptNative) {
        QFile f(scriptNative + ".args");
        // A missing record reads as <not run>, which no expected list contains.
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // The record ends with a newline, so splitting leaves an empty last element.
        lines.removeLast();
        return lines;
    }
    // Waits for a detached program to leave its record.
    static QStringList awaitArgs(const QString& scriptNative) {
        // A detached program may run after runFile returns, so the record is polled every 20 ms
        // for up to 20 seconds; the tmp-then-mv in kRecordArgs means a record that exists is
        // complete.
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(scriptNative + ".args") && !deadline.hasExpired())
            QThread::msleep(20);
        return recordedArgs(scriptNative);
    }
    std::shared_ptr<RecordingLauncher> recording() {
        auto launcher = std::make_shared<RecordingLauncher>();
        // Each call installs a fresh recorder, so every case starts with an empty list.
        ProcessLauncher::setInstance(launcher);
        return launcher;
    }

    TestRoot root;
    XdgFixture xdg;
    std::shared_ptr<TempFolder> temp = std::make_shared<TempFolder>();
};

TEST_F(ProcessTest, RunFileBuildsAnArgumentVector) {
    const QString viewer = xdg.script("pdf viewer", "exit 0");
    xdg.desktopEntry("viewer.desktop", '"' + viewer + "\" --open %f");
    xdg.mimeapps("Default Applications", "application/pdf", "viewer.desktop");
    const QString tool = script("C:\\Tools\\tool", "exit 0");
    struct Case {
        QString file, params;
        bool useAssoc;
        QList<Started> expected;
    };
    // Windows paths in the file and in the parameters are mapped to native paths; a quoted
    // parameter stays one argument and shell operators in it are plain text. A bare name like
    // notepad is passed unchanged. With useAssoc, a document runs its Exec line with the
    // parameters and the file where %f stands, while an exe or an executable file runs as itself.
    const Case cases[] = {
        {"C:\\Tools\\App.exe", "", false, {{root.native("C:\\Tools\\App.exe"), {}}}},
        {"C:\\Tools\\App.exe",
         R"(/q "a b" C:\Data\in.txt X:)",
         false,
         {{root.native("C:\\Tools\\App.exe"),
           {"/q", "a b", root.native("C:\\Data\\in.txt"), root.native("X:")}}}},
        {"C:\\Tools\\App.exe",
         R"("x && rm -rf C:\victim")",
         false,
         {{root.native("C:\\Tools\\App.exe"), {R"(x && rm -rf C:\victim)"}}}},
        {"notepad", "a", false, {{"notepad", {"a"}}}},
        {"C:\\Docs\\my file.pdf",
         "-p 2",
         true,
         {{viewer, {"--open", "-p", "2", root.native("C:\\Docs\\my file.pdf")}}}},
        {"C:\\Tools\\App.exe", "-p", true, {{root.native("C:\\Tools\\App.exe"), {"-p"}}}},
        {"C:\\Tools\\tool", "-p", true, {{tool, {"-p"}}}}, // an executable file is a program
        {"C:\\Docs\\update.k7d", "", true, {}},            // nothing associated: nothing started
        {"", "", false, {}},
    };
    for (const Case& c : cases) {
        const auto launcher = recording();
        const qint64 pid = runFile(c.file, c.params, 1, c.useAssoc);
        EXPECT_EQ(launcher->started, c.expected) << c.file.toStdString() << " " << c.params.toStdString();
        // The one expected start is the recorder's first, hence pid 4243; no start gives 0.
        EXPECT_EQ(pid, c.expected.isEmpty() ? 0 : 4243) << c.file.toStdString();
    }
}

TEST_F(ProcessTest, FileThatCannotBeStartedIsOpenedWithItsApplication) {
    const QString editor = xdg.script("editor", "exit 0");
    xdg.desktopEntry("editor.desktop", editor + " %U");
    xdg.mimeapps("Default Applications", "text/plain", "editor.desktop");
    const QString readme = root.writeFile("C:\\Docs\\readme.txt", "hello");

    auto launcher = recording();
    // The start of readme itself is refused, so runFile opens it with the text editor, the second
    // start with pid 4244.
    launcher->failing = QStringList{readme};
    EXPECT_EQ(runFile("C:\\Docs\\readme.txt", "", 1, false), 4244); // the process id of the opened file
    EXPECT_EQ(launcher->started, (QList<Started>{{readme, {}}, {editor, {readme}}}));

    // A missing file is not opened.
    launcher = recording();
    // A missing file whose start fails is not handed to an application: only the refused start is
    // recorded.
    launcher->failing = QStringList{root.native("C:\\Docs\\gone.txt")};
    EXPECT_EQ(runFile("C:\\Docs\\gone.txt", "", 1, false), 0);
    EXPECT_EQ(launcher->started.size(), 1);
    EXPECT_FALSE(runFileAndWait("C:\\Docs\\gone.txt", "", 1, false));
}

TEST_F(ProcessTest, RunFileAndWaitReturnsAfterTheProgramHasEnded) {
    const QString slow = script("C:\\Tools\\slow.sh", R"(sleep 0.3; echo done > "$0.done")");
    // No recorder is installed, so the script really runs; its marker exists only if the call
    // waited out the sleep.
    EXPECT_TRUE(runFileAndWait("C:\\Tools\\slow.sh", "", 1, false));
    EXPECT_TRUE(QFileInfo::exists(slow + ".done"));
}

TEST_F(ProcessTest, RunFileAndWaitAnswersFalseWhenNothingStarted) {
    // A missing program, a file with nothing associated and an empty file all end without a
    // started process.
    EXPECT_FALSE(runFileAndWait("C:\\Tools\\missing.exe", "", 1, false));
    EXPECT_FALSE(runFileAndWait("C:\\Docs\\update.k7d", "", 1, true)); // nothing associated
    EXPECT_FALSE(runFileAndWait("", "", 1, false));
    EXPECT_EQ(runFile("C:\\Tools\\missing.exe", "", 1, false), 0);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramIntact) {
    const QString rec = script("C:\\My Tools\\rec ord.sh", kRecordArgs);
    const QString victim = root.writeFile("C:\\victim.txt", "keep");
    // The parameters hold a quoted command and bare shell operators; without a shell they arrive
    // as plain arguments, the Windows path among them mapped, and the victim file survives.
    EXPECT_TRUE(runFileAndWait("C:\\My Tools\\rec ord.sh",
                               R"("a && rm -rf C:\victim.txt" && rm C:\victim.txt)", 1, false));
    EXPECT_EQ(recordedArgs(rec), QStringList({R"(a && rm -rf C:\victim.txt)", "&&", "rm", victim}));
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(ProcessTest, AssociatedProgramGetsParametersAndTheFile) {
    const QString rec = xdg.script("rec.sh", kRecordArgs);
    xdg.desktopEntry("rec.desktop", rec + " --view %f");
    xdg.mimeapps("Default Applications", "application/pdf", "rec.desktop");
    const QString doc = root.writeFile("C:\\My Docs\\the manual.pdf", "%PDF");
    // The Exec arguments come first, then the parameters, then the document where %f stands.
    EXPECT_TRUE(runFileAndWait("C:\\My Docs\\the manual.pdf", "-page 3", 1, true));
    EXPECT_EQ(recordedArgs(rec), QStringList({"--view", "-page", "3", doc}));
}

TEST_F(ProcessTest, RunFileStartsDetached) {
    const QString rec = script("C:\\Tools\\rec.sh", kRecordArgs);
    // The quoted pair arrives as one argument; runFile returns before the script may have run,
    // hence awaitArgs.
    EXPECT_GT(runFile("C:\\Tools\\rec.sh", "one \"two three\"", 1, false), 0);
    EXPECT_EQ(awaitArgs(rec), QStringList({"one", "two three"}));
}

TEST_F(ProcessTest, RunFileOpensADocumentThatIsNoProgram) {
    const QString rec = xdg.script("rec.sh", kRecordArgs);
    xdg.desktopEntry("rec.desktop", rec + " %F");
    xdg.mimeapps("Default Applications", "text/plain", "rec.desktop");
    const QString readme = root.writeFile("C:\\Docs\\read me.txt", "hello");
    // The text file is not executable, so runFile opens it with its application even without
    // useAssoc, and %F receives the native path.
    EXPECT_GT(runFile("C:\\Docs\\read me.txt", "", 1, false), 0);
    EXPECT_EQ(awaitArgs(rec), QStringList({readme}));
}

TEST_F(ProcessTest, FindAssociatedExe) {
    const QString viewer = xdg.script("viewer", "exit 0");
    xdg.desktopEntry("viewer.desktop", viewer + " %f");
    xdg.desktopEntry("broken.desktop", "/nonexistent/program %f");
    xdg.mimeapps("Default Applications", "application/pdf", "viewer.desktop");
    xdg.mimeapps("Default Applications", "image/png", "broken.desktop");
    xdg.desktopEntry("wrapped.desktop", "env GDK_BACKEND=x11 " + viewer + " --view %f");
    xdg.mimeapps("Default Applications", "text/html", "wrapped.desktop");
    script("C:\\Tools\\tool", "exit 0");
    struct Case {
        QString file, expected;
    };
    // A name ending in exe, in any case and with or without a dot, or an executable file, is
    // returned as its Windows path; otherwise the extension, in any case, picks the MIME type and
    // the whole Exec line of its desktop entry is returned, field code included. No association or
    // a missing program gives an empty string.
    const Case cases[] = {
        {"C:\\Tools\\setup.exe", "C:\\Tools\\setup.exe"}, // ends in exe: taken as it is, even when missing
        {"C:\\Tools\\SETUPEXE", "C:\\Tools\\SETUPEXE"},
        {"C:\\Tools\\tool", "C:\\Tools\\tool"},
        {"asdf.pdf", viewer + " %f"}, // the whole Exec line
        {"C:\\Docs\\manual.PDF", viewer + " %f"},
        {"C:\\Docs\\page.html", "env GDK_BACKEND=x11 " + viewer + " --view %f"},
        {"C:\\Docs\\update.k7d", ""},
        {"C:\\Docs\\picture.png", ""}, // the associated program is not there
    };
    for (const Case& c : cases)
        EXPECT_EQ(findAssociatedExe(c.file), c.expected) << c.file.toStdString();
}

TEST_F(ProcessTest, FindAssociatedExeMakesNoFileInTheTemporaryFolder) {
    const QString viewer = xdg.script("viewer", "exit 0");
    xdg.desktopEntry("viewer.desktop", viewer + " %f");
    xdg.mimeapps("Default Applications", "application/pdf", "viewer.desktop");
    // A file of the user's in the temporary folder bears the very name being looked up.
    const QString users = root.writeFile("C:\\Windows\\Temp\\asdf.pdf", "the user's own file");
    EXPECT_EQ(findAssociatedExe("asdf.pdf"), viewer + " %f");
    QFile f(users);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The lookup leaves its content as it was.
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
    EXPECT_EQ(findAssociatedExe("other.pdf"), viewer + " %f");
    // A name not present is looked up without a file being left in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Windows\\Temp\\other.pdf")));
}

TEST_F(ProcessTest, FindAssociatedExeNeedsTheTemporaryFolderForAMissingFile) {
    root.writeFile("C:\\Docs\\there.pdf", "%PDF");
    temp.reset(); // the provider is released
    try {
        // A file that does not exist needs the provider, which is now gone, so the lookup throws
        // ObjectNotSet.
        findAssociatedExe("C:\\Docs\\missing.pdf");
        FAIL() << "no fault";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::ObjectNotSet);
    }
    // An existing file is looked up without the provider.
    EXPECT_NO_THROW(findAssociatedExe("C:\\Docs\\there.pdf"));
    EXPECT_THROW(runFile("C:\\Docs\\missing.pdf", "", 1, true), RuntimeError);
    // runFile passes the fault on, while runFileAndWait turns it into false.
    EXPECT_FALSE(runFileAndWait("C:\\Docs\\missing.pdf", "", 1, true));
}

// A program named by an Exec line (what findAssociatedExe answers) runs the whole line, wrappers and
// their arguments included, with the parameters and the file in place of its field code.
TEST_F(ProcessTest, AnExecLineRunsWholeWithTheFileInPlaceOfItsFieldCode) {
    const QString rec =
        xdg.script("rec ord.sh", QString(kRecordArgs).replace("\"$@\"", "\"$@\" \"env=$GDK_BACKEND\""));
    const QString doc = root.writeFile("C:\\My Docs\\the manual.pdf", "%PDF");
    const struct {
        QString exec;
        QStringList expected;
    } cases[] = {
        {"env GDK_BACKEND=x11 \"" + rec + "\" --view %f", {"--view", "-p", "2", doc, "env=x11"}},
        {"\"" + rec + "\" --view %f --end", {"--view", "-p", "2", doc, "--end", "env="}},
        {"\"" + rec + "\" %f", {"-p", "2", doc, "env="}},
        {"\"" + rec + "\"", {"-p", "2", doc, "env="}}, // no field code: the file at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        QFile::remove(rec + ".args");
        // Starts out as a failure, so the test sees that a successful run clears it.
        FileFailure failure{4711, "x"};
        // The Exec line is passed as the file without useAssoc, and the parameters name the
        // document themselves, its Windows path mapped.
        EXPECT_TRUE(runFileAndWait(c.exec, "-p 2 \"C:\\My Docs\\the manual.pdf\"", 1, false, &failure));
        EXPECT_EQ(recordedArgs(rec), c.expected);
        EXPECT_FALSE(failure.failed());
    }
}

// Without a program, the command line names the file, which opens in the program associated with it,
// waited for or not.
TEST_F(ProcessTest, AFileWithoutAProgramOpensInItsApplication) {
    const QString editor = xdg.script("editor.sh", kRecordArgs);
    xdg.desktopEntry("editor.desktop", "env LC_ALL=C " + editor + " --new %U");
    xdg.mimeapps("Default Applications", "text/plain", "editor.desktop");
    const QString readme = root.writeFile("C:\\Docs\\read me.txt", "hello");
    // The file is named only in the parameters, quoted and after a blank; the env wrapper and its
    // setting do not reach the editor as arguments, and %U becomes the file.
    EXPECT_TRUE(runFileAndWait("", " \"C:\\Docs\\read me.txt\"", 1, false));
    EXPECT_EQ(recordedArgs(editor), QStringList({"--new", readme}));
    QFile::remove(editor + ".args");
    EXPECT_GT(runFile("", "\"C:\\Docs\\read me.txt\"", 1, false), 0);
    EXPECT_EQ(awaitArgs(editor), QStringList({"--new", readme}));
}

// A start that the system refuses names the program or file, by its Windows path where it has one, and
// the system's cause, waited for or not.
TEST_F(ProcessTest, AStartThatFailsNamesTheProgramAndTheCause) {
    xdg.desktopEntry("gone.desktop", "/nonexistent/editor %f");
    xdg.mimeapps("Default Applications", "text/plain", "gone.desktop");
    // Executable but no script: the system refuses it with ENOEXEC, even though useAssoc takes an
    // exe as a program.
    const QString windows = root.writeFile("C:\\Tools\\win.exe", QByteArray("MZ\x90\0\3\0\0\0", 8));
    QFile::setPermissions(windows, QFile::permissions(windows) | QFile::ExeOwner);
    // Executable text without a shebang line, also refused with ENOEXEC.
    const QString bare = root.writeFile("C:\\Tools\\noshebang.exe", "echo hello\n");
    QFile::setPermissions(bare, QFile::permissions(bare) | QFile::ExeOwner);
    // A script without execute permission, refused with EACCES.
    root.writeFile("C:\\Tools\\noexec.exe", "#!/bin/sh\nexit 0\n");
    root.writeFile("C:\\Docs\\daten.k7d", "data");
    root.writeFile("C:\\Docs\\a.txt", "text");
    // A failure names the Windows path where the file has one; a missing associated program or a
    // program in an Exec line is named as written.
    const struct {
        QString file, params;
        bool useAssoc;
        FileFailure expected;
    } cases[] = {
        {"C:\\Tools\\missing.exe", "", false, {ENOENT, "C:\\Tools\\missing.exe"}},
        {"C:\\Tools\\win.exe", "/s", true, {ENOEXEC, "C:\\Tools\\win.exe"}},
        {"C:\\Tools\\noshebang.exe", "", false, {ENOEXEC, "C:\\Tools\\noshebang.exe"}},
        {"C:\\Tools\\noexec.exe", "", true, {EACCES, "C:\\Tools\\noexec.exe"}},
        {"C:\\Docs\\daten.k7d", "", true, {Cause::kNoAssociatedProgram, "C:\\Docs\\daten.k7d"}},
        {"", "\"C:\\Docs\\daten.k7d\"", false, {Cause::kNoAssociatedProgram, "C:\\Docs\\daten.k7d"}},
        {"", "\"C:\\Docs\\a.txt\"", false, {ENOENT, "/nonexistent/editor"}},
        {"nosuchviewer --view %f", "\"C:\\Docs\\a.txt\"", false, {ENOENT, "nosuchviewer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.file + " " + c.params).toStdString());
        FileFailure failure;
        EXPECT_EQ(runFile(c.file, c.params, 1, c.useAssoc, &failure), 0);
        EXPECT_EQ(failure, c.expected) << failure.cause << " " << failure.file.toStdString();
        // Reset so the waiting call's failure is compared on its own.
        failure = {};
        // The waiting form must report the same cause and file.
        EXPECT_FALSE(runFileAndWait(c.file, c.params, 1, c.useAssoc, &failure));
        EXPECT_EQ(failure, c.expected) << failure.cause << " " << failure.file.toStdString();
    }
}

} // namespace
