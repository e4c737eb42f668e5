#include "products/SettingsTable.h"
#include "support/NamePairs.h"

#include <gtest/gtest.h>

// Keys without regard to case are found as Windows finds a registry value's name: a key that only a wider
// rule would take for one there is a key of its own, added after it; one that differs in case alone
// replaces its value and keeps its spelling. Exact keys stay exact.
TEST(SettingsTable, KeysWithoutRegardToCaseAreFoundAsWindowsFindsThem) {
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        SettingsTable settings(Qt::CaseInsensitive);
        settings.set(c.name, "alt");
        settings.set(c.asked, "neu");
        const QList<QPair<QString, QString>> expected =
            c.same ? QList<QPair<QString, QString>>{{c.name, "neu"}}
                   : QList<QPair<QString, QString>>{{c.name, "alt"}, {c.asked, "neu"}};
        EXPECT_EQ(settings.entries(), expected);
        EXPECT_EQ(settings.replace(c.asked, "wieder"), true);
        EXPECT_EQ(settings.value(c.name), c.same ? "wieder" : "alt");

        SettingsTable exact;
        exact.set(c.name, "alt");
        EXPECT_FALSE(exact.contains(c.asked));
    }
}
