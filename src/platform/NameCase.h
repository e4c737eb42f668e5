#pragma once

#include <QString>
#include <QStringView>

// How the program compares the names of files, folders, registry keys and values, INI sections and
// keys and settings: as Windows' file system and registry do, each character (a surrogate pair as
// one) upper-cased on its own by its simple mapping and then compared. Nothing wider: no case
// folding, no expansion, no normalisation, so the KELVIN SIGN and "k", the ANGSTROM SIGN and "å",
// the OHM SIGN and "ω" or "ẞ" and "ß" stay different names, while "KX.txt" and "kx.txt" are one.
// Upper-casing never changes a name's length in UTF-16 units.
namespace NameCase {

// The name as it is compared: two names are one exactly when their keys are equal, so a key also
// serves in a hash.
QString key(QStringView name);

bool same(QStringView a, QStringView b);
// An order of names that agrees with `same` (negative, zero or positive).
int compare(QStringView a, QStringView b);
bool startsWith(QStringView text, QStringView prefix);

} // namespace NameCase
