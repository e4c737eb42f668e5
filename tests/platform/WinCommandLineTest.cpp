/*
 * Checks that WinCommandLine::split breaks a command line into arguments by the rules its cases
 * spell out, and that quote gives, for any argument, text that split turns back into that one
 * argument.
 */
#include "platform/WinCommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(WinCommandLine, SplitsLikeTheWindowsRuntime) {
    struct Case {
        QString text;
        QStringList args;
    };
    // Backslashes count only before a quote: two become one and the quote still opens or closes,
    // as in "a\\" b, while one makes the quote literal, so "C:\My Files\" x stays one argument to
    // the end.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(x"a b"y)", {"xa by"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
        {R"(\"a\")", {R"("a")"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("a\\" b)", {R"(a\)", "b"}},
        {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},
        {R"("C:\My Files\" x)", {R"(C:\My Files" x)"}},
        {R"("C:\My Files\\" x)", {R"(C:\My Files\)", "x"}},
        {R"(/q "x && rm -rf y")", {"/q", "x && rm -rf y"}},
        {"&& rm -rf y", {"&&", "rm", "-rf", "y"}},
        {R"("unterminated arg)", {"unterminated arg"}},
        {R"(tail\)", {R"(tail\)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinCommandLine::split(c.text), c.args) << c.text.toStdString();
}

TEST(WinCommandLine, QuotedArgumentsSplitBackWhole) {
    const QString args[] = {
        "plain",
        "",
        "C:\\Windows\\Temp\\mein item.txt",
        "tab\there",
        R"(say "hi")",
        R"(C:\My Files\)",
        R"(ends\\)",
        R"(a\"b)",
        "x && rm -rf y",
    };
    for (const QString& arg : args) {
        // The quoted argument sits between two others, so a closing quote that went astray would
        // swallow "last" and fail the check.
        const QString line = "-p " + WinCommandLine::quote(arg) + " last";
        EXPECT_EQ(WinCommandLine::split(line), (QStringList{"-p", arg, "last"})) << line.toStdString();
    }
    EXPECT_EQ(WinCommandLine::quote("plain"), "plain");
}

} // namespace
