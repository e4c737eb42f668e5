#pragma once

#include "products/EditionBase.h"

#include <QList>

#include <limits>

class clsDBgeneric;

// What the Lumora Classic editions share: the folders from "K7.INI", a few registry values from
// 9.0 on, the product database opened through its facade, the language it stores, and a table of
// schema numbers and program-file versions that tells the editions apart. Each edition is a profile.
class LumoraEdition : public EditionBase {
public:
    void Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System);
    std::shared_ptr<clsDBgeneric> db() const override { return m_db; }

protected:
    enum class Hive { None, LocalMachine, CurrentUser };
    // One row of the detection table: the schema number and the program file's version number v,
    // tested as its version key (v / 10000, a half going to the even neighbour) or as v itself.
    static constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();
    struct Row {
        qint32 schema;
        bool byKey;
        qint64 low;
        qint64 high;
        qint16 version;
    };
    struct Profile {
        clsTalvoProduct::Slot slot;
        const char* className;
        Hive registry;      // None: no registry settings and no language
        bool logsIniValues; // the INI path, each value and each folder that is missing
        QList<Row> rows;
    };
    explicit LumoraEdition(Profile profile);

private:
    bool LoadINI(clsTalvoProduct& qproduct);
    void LoadRegSettings();
    void readLanguage();
    bool matches(qint32 schema, qint64 v);

    Profile m_profile;
    std::shared_ptr<clsDBgeneric> m_db;
};
