#pragma once

#include <QString>

#include <optional>
#include <vector>

class clsTalvoProduct;
class clsUnPackGeneric;

// What the installation wizard shows of one pack: the pack, its items for the installed products
// and, below an item that is an update database, its substances, recipes and therapy sequences.
// Each node carries its key, its text and the key of its picture, so the window only turns nodes
// into tree items.
class PackContents {
public:
    struct Node {
        QString key;
        QString text;
        QString image;
        std::vector<Node> children;
    };

    // The pack's node, keyed by its slot as well so that two packs of the same update name both
    // show; none when the pack has no info row or answers no items for the products. An update
    // database is written to the system object's temporary folder to be read; one that does not
    // open gives its item no children, and one that fails part way keeps the nodes read before.
    static std::optional<Node> read(clsUnPackGeneric& pack, int slot, clsTalvoProduct* products);
};
