#include "AppFixture.h"
#include "support/WaitUntil.h"
#include "support/XdgFixture.h"

#include <QPointer>

// The programs a pack's "exec" and "open" start, on the assembled program: real started programs
// (shell scripts that record what they got) and the user's XDG database in the test's own folders.

namespace {

// A script that records, one a line, its arguments, the variable GDK_BACKEND and whether its last
// argument is an executable file, into `record` (whole once it is there).
QByteArray recorder(const QString& record) {
    return ("#!/bin/sh\n"
            "for a in \"$@\"; do last=\"$a\"; printf '%s\\n' \"$a\"; done > '" +
            record +
            ".tmp'\n"
            "echo \"env=$GDK_BACKEND\" >> '" +
            record + ".tmp'\n" + "if [ -x \"$last\" ]; then echo x=yes; else echo x=no; fi >> '" + record +
            ".tmp'\n" + "mv '" + record + ".tmp' '" + record + "'\n")
        .toUtf8();
}

QStringList recorded(const QString& record) {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {"<not run>"};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
}

PackBuilder::Item startItem(const QString& file, const QByteArray& content, const QString& action,
                            const QList<QPair<QString, QString>>& parameters) {
    return {1, "Programm", file, content, 9, "", {"uni0"}, {{action, parameters}}};
}

QList<QPair<QString, QString>> execParameters(const QString& param, bool wait, bool closeupd) {
    return {{"param", param},
            {"wait", wait ? "True" : "False"},
            {"windowstyle", "1"},
            {"closeupd", closeupd ? "True" : "False"}};
}

QList<QPair<QString, QString>> openParameters(const QString& program, const QString& param, bool wait) {
    return {{"program", program},
            {"param", param},
            {"wait", wait ? "True" : "False"},
            {"windowstyle", "1"},
            {"closeupd", "False"}};
}

class StartedProgramsTest : public AppFixture {
protected:
    // Installs the pack of `item` from the command line in `language` and clicks Next: the installation
    // window afterwards, none where it has gone (the program ended).
    QPointer<frmInstall> install(const PackBuilder::Item& item, qint16 language = 1) {
        PackBuilder().info("Programm").item(item).writeVrk("C:\\u\\programm.vrk");
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        EXPECT_TRUE(modMain::Main({"C:\\u\\programm.vrk"}));
        pump();
        QPointer<frmInstall> window = Forms::find<frmInstall>();
        EXPECT_NE(window, nullptr);
        if (window) {
            emit window->picNext->clicked();
            pump();
        }
        return window;
    }
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    const XdgFixture xdg;
    const QString record = xdg.dir() + "/record";
};

} // namespace

// An "exec" starts the item's own program (a script named setup.exe) with its parameters, waited for or
// not; with "closeupd" the program then ends, the update recorded as installed.
TEST_F(StartedProgramsTest, ExecStartsTheItemsProgramWithItsParameters) {
    const struct {
        bool wait, closeupd;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("wait %1, closeupd %2").arg(c.wait).arg(c.closeupd).toStdString());
        QFile::remove(record);
        const qsizetype logBefore = logText().size();
        // The program end asks whether to end during an installation: Yes.
        answer = c.closeupd ? modMsgBox::vbYes : modMsgBox::vbOK;
        const QPointer<frmInstall> window = install(startItem(
            "setup.exe", recorder(record), "exec", execParameters("/s \"a b\"", c.wait, c.closeupd)));
        // Waited for: it has ended by now. Not waited for: it runs on its own.
        if (!c.wait) {
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(record); }));
        }
        EXPECT_EQ(recorded(record), QStringList({"/s", "a b", "env=", "x=no"}));
        if (c.closeupd) {
            EXPECT_TRUE(logText().mid(logBefore).contains("execute() CLOSEUPD"));
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty()) << "the program did not end";
            EXPECT_EQ(modMain::logger(), nullptr);
        } else {
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->currentFrame(), 3);
        }
        end();
        EXPECT_EQ(installed().last(), "uni0|Programm|-1");
    }
}

// An "open" starts the program the user's XDG database associates, running its desktop entry's whole
// Exec line (a wrapper and its arguments too) with the item's file in place of its field code: for an
// empty program the file's own (text/plain), for %prgnotepad% the user's text editor where the root holds
// no notepad.exe, for %prgacrobat% the PDF program. The item's file gets no execute bit.
TEST_F(StartedProgramsTest, OpenRunsTheAssociatedProgramsWholeExecLine) {
    const QString program = xdg.script("program", QString::fromUtf8(recorder(record)).mid(10));
    const QString item = root.native("C:\\Windows\\Temp\\handbuch.txt0.tmp.txt");
    const struct {
        const char* what;
        QString program, param;
        QString editorExec, pdfExec;
        bool rootsNotepad;
        bool wait;
        QStringList expected;
    } cases[] = {
        {"an empty program",
         "",
         "",
         "env GDK_BACKEND=x11 " + program + " --new %U",
         "",
         false,
         true,
         {"--new", item, "env=x11", "x=no"}},
        {"an empty program, not waited for",
         "",
         "",
         program + " %f",
         "",
         false,
         false,
         {item, "env=", "x=no"}},
        {"the user's text editor",
         "%prgnotepad%",
         "-p 2",
         "env GDK_BACKEND=x11 " + program + " --new %U",
         "",
         false,
         true,
         {"--new", "-p", "2", item, "env=x11", "x=no"}},
        {"the root's notepad",
         "%prgnotepad%",
         "",
         "/nonexistent/editor %f",
         "",
         true,
         true,
         {item, "env=", "x=no"}},
        {"the PDF program behind a wrapper",
         "%prgacrobat%",
         "-p 2",
         "",
         "env GDK_BACKEND=x11 " + program + " --view %f",
         false,
         true,
         {"--view", "-p", "2", item, "env=x11", "x=no"}},
        {"the PDF program of one word and its field code",
         "%prgacrobat%",
         "",
         "",
         program + " %f",
         false,
         false,
         {item, "env=", "x=no"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(record);
        QFile::remove(xdg.configHome() + "/mimeapps.list");
        xdg.desktopEntry("editor.desktop", c.editorExec.isEmpty() ? "/nonexistent/editor %f" : c.editorExec);
        xdg.desktopEntry("pdf.desktop", c.pdfExec.isEmpty() ? "/nonexistent/viewer %f" : c.pdfExec);
        xdg.mimeapps("Default Applications", "text/plain", "editor.desktop");
        xdg.mimeapps("Default Applications", "application/pdf", "pdf.desktop");
        QFile::remove(root.native("C:\\Windows\\notepad.exe"));
        if (c.rootsNotepad) {
            const QString notepad = root.writeFile("C:\\Windows\\notepad.exe", recorder(record));
            QFile::setPermissions(notepad, QFile::permissions(notepad) | QFile::ExeOwner);
        }
        const QPointer<frmInstall> window =
            install(startItem("handbuch.txt", "Inhalt", "open", openParameters(c.program, c.param, c.wait)));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 3) << window->lblErrTxt->text().toStdString();
        if (!c.wait) {
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(record); }));
        }
        EXPECT_EQ(recorded(record), c.expected);
        end();
    }
}

// A start that fails keeps its code (500 for "exec", 400 for "open", with "wait" too); the page's cause
// line and the text log name the program or file, by its Windows path, and the system's cause, in
// German and English.
TEST_F(StartedProgramsTest, AStartThatFailsNamesTheProgramOrFileAndTheCause) {
    root.writeFile("C:\\Tools\\tool.exe", "#!/bin/sh\nexit 0\n"); // no execute bit
    const QByteArray windowsProgram("MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0", 16);
    const struct {
        const char* what;
        PackBuilder::Item item;
        const char* errorNumber;
        FileFailure cause;
    } cases[] = {
        {"a Windows program",
         startItem("setup.exe", windowsProgram, "exec", execParameters("/s", false, false)),
         "500:",
         {ENOEXEC, "C:\\Windows\\Temp\\setup.exe0.tmp.exe"}},
        {"a Windows program waited for",
         startItem("setup.exe", windowsProgram, "exec", execParameters("", true, false)),
         "500:",
         {ENOEXEC, "C:\\Windows\\Temp\\setup.exe0.tmp.exe"}},
        {"an item without a file",
         startItem("setup.exe", "", "exec", execParameters("", true, false)),
         "500:",
         {ENOENT, "C:\\Windows\\Temp\\setup.exe0.tmp.exe"}},
        {"a missing program",
         startItem("a.txt", "x", "open", openParameters("C:\\Tools\\fehlt.exe", "", false)),
         "400:",
         {ENOENT, "C:\\Tools\\fehlt.exe"}},
        {"a program without its execute bit waited for",
         startItem("a.txt", "x", "open", openParameters("C:\\Tools\\tool.exe", "", true)),
         "400:",
         {EACCES, "C:\\Tools\\tool.exe"}},
        {"a file no program opens",
         startItem("daten.k7d", "x", "open", openParameters("", "", true)),
         "400:",
         {Cause::kNoAssociatedProgram, "C:\\Windows\\Temp\\daten.k7d0.tmp.k7d"}},
    };
    for (const qint16 language : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1, language %2").arg(c.what).arg(language).toStdString());
            const qsizetype logBefore = logText().size();
            const QPointer<frmInstall> window = install(c.item, language);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->currentFrame(), 4);
            EXPECT_EQ(window->lblErrNr->text(), c.errorNumber);
            EXPECT_TRUE(window->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::causeLine(c.cause)))
                << window->lblErrTxt->text().toStdString();
            const QString action = c.item.actions.first().aktion;
            const QString log = logText().mid(logBefore);
            EXPECT_TRUE(log.contains(
                QString("%1() \"%2\": %3").arg(action, c.cause.file, Cause::text(c.cause.cause))))
                << log.toStdString();
            end();
        }
    }
}
