#pragma once

#include <QList>
#include <QString>

// Pairs of names as Windows' file system and registry compare them: each character upper-cased on its
// own. Names that only a wider rule (Unicode case folding) would take for one stay two; names that
// differ in case alone are one. `name` is the one that is there, `asked` the one a caller gives.
struct NamePair {
    const char* what;
    QString name;
    QString asked;
    bool same;
};

inline const QList<NamePair>& namePairs() {
    static const QList<NamePair> cases = {
        {"KELVIN SIGN against k", QStringLiteral("kx"), QStringLiteral("\u212Ax"), false},
        {"ANGSTROM SIGN against \u00E5", QStringLiteral("\u00E5x"), QStringLiteral("\u212Bx"), false},
        {"OHM SIGN against \u03C9", QStringLiteral("\u03C9x"), QStringLiteral("\u2126x"), false},
        {"CAPITAL SHARP S against \u00DF", QStringLiteral("\u00DFx"), QStringLiteral("\u1E9Ex"), false},
        {"\u00DF against SS", QStringLiteral("\u00DFx"), QStringLiteral("SSx"), false},
        {"capitals", QStringLiteral("kx"), QStringLiteral("KX"), true},
        {"a capital with a ring", QStringLiteral("\u00E5x"), QStringLiteral("\u00C5X"), true},
        {"a capital omega", QStringLiteral("\u03C9x"), QStringLiteral("\u03A9X"), true},
        {"a capital beyond the BMP", QStringLiteral("\U00010428x"), QStringLiteral("\U00010400X"), true},
    };
    return cases;
}
