/*
 * Turns a Windows command-line text into arguments, and one argument back into text. quote()
 * escapes the backslash runs and quotes that split() would otherwise shorten or take as grouping,
 * so split(quote(x)) gives back x.
 */
#include "platform/WinCommandLine.h"

QStringList WinCommandLine::split(const QString& text) {
    QStringList args;
    QString current;
    bool inArg = false;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A run of backslashes is read whole, because its meaning depends on the character after
        // it. For a, three backslashes, a quote and b, the run gives one backslash and, being odd,
        // a literal quote, so the argument is a\"b.
        if (c == u'\\') {
            qsizetype count = 0;
            while (i < n && text[i] == u'\\') {
                ++count;
                ++i;
            }
            inArg = true;
            if (i < n && text[i] == u'"') {
                current.append(QString(count / 2, u'\\'));
                if (count % 2 == 1) {
                    current.append(u'"');
                    continue; // the quote is taken
                }
                // Stepping back one makes the loop's ++i land on the character right after the
                // run.
                --i; // the quote is handled below as a quote
            } else {
                current.append(QString(count, u'\\'));
                --i;
            }
            continue;
        }
        if (c == u'"') {
            // inArg is set here so that two quotes with nothing between them still give an empty
            // argument.
            inArg = true;
            if (inQuotes && i + 1 < n && text[i + 1] == u'"') {
                current.append(u'"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
            continue;
        }
        current.append(c);
        inArg = true;
    }
    if (inArg)
        args.append(current);
    return args;
}

QString WinCommandLine::quote(const QString& arg) {
    // An empty argument is not returned bare: it becomes two quotes, the only form split() keeps.
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; others stay as they are.
        if (c == u'"')
            out += QString(backslashes * 2 + 1, u'\\') + u'"';
        else
            out += QString(backslashes, u'\\') + c;
        backslashes = 0;
    }
    out += QString(backslashes * 2, u'\\') + u'"';
    return out;
}
