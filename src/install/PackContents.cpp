#include "install/PackContents.h"

#include "core/DbAccount.h"
#include "core/clsDatabase.h"
#include "core/modRes.h"
#include "install/clsUnPackGeneric.h"
#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "products/clsSystem.h"
#include "products/clsTalvoProduct.h"
#include "updatedb/clsUpdDBgeneric.h"

namespace {

using Node = PackContents::Node;

QString imageOfItem(const QString& typ) {
    if (typ == u"0")
        return QStringLiteral("dbadd");
    if (typ == u"1")
        return QStringLiteral("folderadd");
    if (typ == u"3")
        return QStringLiteral("exe");
    return QStringLiteral("packadd");
}

// Whether an item has a category other than 1 among its assignments.
bool otherThanOne(const RowSetPtr& assigned) {
    if (!assigned)
        return false;
    assigned->setFilter(QStringLiteral("katnr <> 1"));
    return !assigned->eof();
}

// One group below an update database's item: its node when the query answers rows, and a child
// for each row that `shown` lets through. The group joins the item before its children are read,
// so a fault part way keeps what was read.
template <typename Shown>
void addGroup(Node& item, const RowSetPtr& rows, const char* suffix, int textNumber, const QString& image,
              const char16_t* numberField, const char16_t* nameField, Shown&& shown) {
    if (!rows || rows->eof())
        return;
    const QString groupKey = item.key + QString::fromLatin1(suffix);
    item.children.push_back({groupKey, modRes::langText(textNumber), image, {}});
    Node& group = item.children.back();
    for (; !rows->eof(); rows->moveNext()) {
        const qint32 number = rows->value(numberField).toInt32();
        if (!shown(number))
            continue;
        // The update database's texts keep their bytes, as its import copies them; shown, a byte that
        // is no UTF-8 is its Windows-1252 character, as Windows shows it.
        group.children.push_back({groupKey + u'_' + QString::number(number),
                                  Cp1252::ansiText(clsDatabase::notNull(rows->value(nameField))),
                                  image,
                                  {}});
    }
}

// Substances and recipes with a category other than 1; every sequence.
void addUpdateDatabase(Node& item, clsUnPackGeneric& pack, qint32 id, const QString& tmpdir) {
    try {
        QString folder = tmpdir;
        const QString file = pack.inhaltFile(id, folder);
        clsUpdDBgeneric upddb;
        if (file.isEmpty() ||
            !upddb.open_db(file, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath()))
            return;
        addGroup(item, upddb.Substanzen(0), "_sub", 5203, QStringLiteral("sub"), u"SubNr", u"SubBezeichnung",
                 [&](qint32 n) { return otherThanOne(upddb.exportSubstanzKategorieZuordnung(n, -1)); });
        addGroup(item, upddb.Rezepte(0), "_rez", 5204, QStringLiteral("rez"), u"Nr", u"Bezeichnung",
                 [&](qint32 n) { return otherThanOne(upddb.exportRezeptKategorieZuordnung(n, -1)); });
        addGroup(item, upddb.Sequenzen(), "_sqz", 5205, QStringLiteral("sqz"), u"SqzNr", u"Bezeichnung",
                 [](qint32) { return true; });
    } catch (const RuntimeError&) {
        // An update database that cannot be read shows no further children.
    }
}

} // namespace

std::optional<Node> PackContents::read(clsUnPackGeneric& pack, int slot, clsTalvoProduct* products) {
    const RowSetPtr info = pack.info(0);
    if (!info || info->eof())
        return std::nullopt;
    const RowSetPtr items = pack.inhalt(0, products ? products->availableInterfaces() : QString(), false);
    if (!items)
        return std::nullopt;
    const QString updateName = clsDatabase::notNull(info->value(u"name"));
    Node packNode{
        QStringLiteral("rnv_%1_").arg(slot) + updateName, updateName, QStringLiteral("packadd"), {}};

    const QString tmpdir = [&] {
        const auto uni = products ? products->productInterface(QStringLiteral("uni"), 0) : nullptr;
        return uni ? uni->System()->setting(QStringLiteral("tmpdir")) : QString();
    }();
    int k = 0;
    for (; !items->eof(); items->moveNext(), ++k) {
        const qint32 id = items->value(u"updatedaten_id").toInt32();
        const QString typ = clsDatabase::notNull(items->value(u"typ"));
        packNode.children.push_back({packNode.key + QStringLiteral("_%1_%2").arg(id).arg(k),
                                     clsDatabase::notNull(items->value(u"name")),
                                     imageOfItem(typ),
                                     {}});
        if (typ == u"0")
            addUpdateDatabase(packNode.children.back(), pack, id, tmpdir);
    }
    return packNode;
}
