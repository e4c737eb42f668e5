/*
 * Parses a comma-joined list of quoted identifiers and turns it into bound placeholders for an SQL
 * IN list.
 */
#include "core/IProductList.h"

#include <QStringList>

QStringList IProductList::identifiers(const QString& list) {
    QStringList out;
    for (QStringView part : QStringView(list).tokenize(u',', Qt::SkipEmptyParts)) {
        QStringView id = part.trimmed();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        // For example, '"uni0", ,""' gives only uni0, because the empty pair is skipped.
        if (id.size() >= 2 && id.startsWith(u'"') && id.endsWith(u'"'))
            id = id.mid(1, id.size() - 2);
        if (!id.isEmpty())
            out.append(id.toString());
    }
    return out;
}

QString IProductList::sqlInList(const QString& list, Params& params) {
    QStringList marks;
    for (const QString& id : identifiers(list)) {
        marks << QStringLiteral("?");
        params << id;
    }
    return marks.join(QStringLiteral(", "));
}
