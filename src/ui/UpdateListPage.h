#pragma once

#include <QList>
#include <QSet>
#include <QString>

class UpdateListRecord;

// The page that lists the offered updates, built from the program's templates "LIST.TMPL" (the
// frame) and "ITEM.TMPL" (two table rows per update). Every text of the service is escaped, and a
// `readme_url` becomes a link only for http and https. An update's line is a link "toggle:<id>"; its
// detail box is written only while the update is open, with the arrow pointing up.
namespace UpdateListPage {

// Where the page's pictures lie: the address the templates' "###exename_\###" becomes.
QString resourceAddress();
// A template of the program as text: its Windows-1252 bytes without NUL characters.
QString templateText(const QString& name);
// The page for `records` with the details of the ids in `open` shown.
QString build(const QList<UpdateListRecord>& records, const QSet<QString>& open = {});
// The id a link of the page toggles; empty for any other link.
QString toggledId(const QString& link);
// Whether an address may be offered as a link: http or https with a host.
bool isWebAddress(const QString& address);

} // namespace UpdateListPage
