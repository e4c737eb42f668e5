/*
 * Checks how UpdateList cuts a service body of "###"-ended fields into records of eight fields
 * each, which records it keeps or leaves out with one problem line each, where it stops reading,
 * and how find looks up a kept record by its numeric id. It also checks ServiceDocuments: a
 * setting is lowered as a whole before its placeholders are filled, quoted identifiers are
 * unquoted and joined with commas, and values are encoded so they cannot add parameters or
 * placeholders. The table tests run each case under SCOPED_TRACE, so a failure names its case.
 */
#include "online/UpdateList.h"
#include "online/ServiceDocuments.h"
#include "support/NamePairs.h"

#include <gtest/gtest.h>

namespace {

// One record as the service writes it, each field ended by "###".
QString record(const QString& id, const QString& fileName = QStringLiteral("a.vrk"),
               const QString& md5 = QStringLiteral("0123456789abcdef0123456789ABCDEF")) {
    // Always eight fields. readme_url holds a second "=", and extra is empty; the field-split test
    // relies on both. The default digest mixes lower- and upper-case hex, and plain records built
    // with it count as usable, so either case is accepted.
    return QStringLiteral("id=%1###name=N%1###info=I###size=10###readme_url=http://x/?a=b###filename=%2###"
                          "filemd5=%3###extra=###")
        .arg(id, fileName, md5);
}

TEST(UpdateList, SplitsWholeRecordsOnly) {
    const QString two = record("1") + record("2", "b.vrk");
    struct Case {
        const char* what;
        QString body;
        bool wellFormed;
        qsizetype records;
    };
    // Text after the last separator is dropped, so chopping the final "###" leaves 15 complete
    // fields: not a multiple of eight, hence not well formed. A body without any separator has
    // zero fields and is well formed, while an empty body is not.
    const Case cases[] = {
        {"two records", two, true, 2},
        {"text behind the last separator is not read", two + "trailing", true, 2},
        {"last field not ended", two.chopped(3), false, 0},
        {"fields not a multiple of eight", two + "x=y###", false, 0},
        {"empty body", "", false, 0},
        {"no separator at all", "nothing here", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateList list(c.body);
        EXPECT_EQ(list.wellFormed(), c.wellFormed);
        EXPECT_EQ(list.records().size(), c.records);
    }
}

TEST(UpdateList, FieldSplitsAtTheFirstEqualsAndKeysIgnoreCase) {
    const UpdateList list(record("7"));
    ASSERT_EQ(list.records().size(), 1);
    const UpdateListRecord& r = list.records().first();
    EXPECT_EQ(r.count(), 8);
    EXPECT_EQ(r.value("README_URL"), "http://x/?a=b");
    EXPECT_EQ(r.value("Name"), "N7");
    EXPECT_EQ(r.fields().last().first, "extra");
    EXPECT_EQ(r.fields().last().second, "");
    ASSERT_NE(list.find(7), nullptr);
    EXPECT_EQ(list.find(7)->value("name"), "N7");
    EXPECT_EQ(list.find(8), nullptr);
}

TEST(UpdateList, LeavesOutRecordsThatAreNotSafeToUse) {
    struct Case {
        const char* what;
        QString body;
        bool usable;
    };
    const QString okMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Each case is one otherwise valid record. A usable one is kept, and a rejected one leaves the
    // list well formed with exactly one problem line. Ids must be plain decimal from 0 to
    // 2147483647, and the digest must have 32 hex digits. File names need 1 to 200 characters with
    // no path part or control character, C1 included, and must be names Windows can create. Keys
    // are otherwise matched regardless of case, yet a capitalised first key rejects the record.
    const Case cases[] = {
        {"plain record", record("5"), true},
        {"largest 32-bit id", record("2147483647"), true},
        {"id beyond 32 bits", record("2147483648"), false},
        {"negative id", record("-3"), false},
        {"id not decimal", record("0x10"), false},
        {"empty id", record(""), false},
        {"first key in capitals", QString(record("5")).replace(0, 2, "ID"), false},
        {"digest too short", record("5", "a.vrk", okMd5.chopped(1)), false},
        {"digest not hex", record("5", "a.vrk", okMd5.chopped(1) + "g"), false},
        {"empty file name", record("5", ""), false},
        {"backslash", record("5", "..\\evil.vrk"), false},
        {"slash", record("5", "sub/a.vrk"), false},
        {"drive", record("5", "C:a.vrk"), false},
        {"dot", record("5", "."), false},
        {"dot dot", record("5", ".."), false},
        {"control character", record("5", QStringLiteral("a\u0001.vrk")), false},
        {"control character beyond ASCII", record("5", QStringLiteral("a\u0085.vrk")), false},
        // Names that Windows cannot give a new file.
        {"device name", record("5", "CON"), false},
        {"device name with an extension", record("5", "aux.vrk"), false},
        {"numbered device name", record("5", "LPT1.vrk"), false},
        {"question mark", record("5", "a?.vrk"), false},
        {"angle brackets", record("5", "<a>.vrk"), false},
        {"ends in a dot", record("5", "a.vrk."), false},
        {"ends in a blank", record("5", "a.vrk "), false},
        {"only looks like a device name", record("5", "CONSOLE.vrk"), true},
        {"200 characters", record("5", QString(200, u'a')), true},
        {"201 characters", record("5", QString(201, u'a')), false},
        {"blank and umlaut", record("5", QStringLiteral("Herbst Ä.vrk")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateList list(c.body);
        EXPECT_TRUE(list.wellFormed());
        EXPECT_EQ(list.records().size(), c.usable ? 1 : 0);
        EXPECT_EQ(list.problems().size(), c.usable ? 0 : 1);
    }
}

// Record two repeats id 1, and record three's "A.VRK" matches "a.vrk" regardless of case. Both are
// left out with a problem each, so find(2) is null although id 2 appeared, and only the first and
// fourth records remain.
TEST(UpdateList, FirstRecordOfAnIdOrFileNameWins) {
    const UpdateList list(record("1", "a.vrk") + record("1", "b.vrk") + record("2", "A.VRK") +
                          record("3", "c.vrk"));
    ASSERT_EQ(list.records().size(), 2);
    EXPECT_EQ(list.records()[0].value("filename"), "a.vrk");
    EXPECT_EQ(list.records()[1].value("id"), "3");
    EXPECT_EQ(list.find(1)->value("filename"), "a.vrk");
    EXPECT_EQ(list.find(2), nullptr);
    EXPECT_EQ(list.problems().size(), 2);
}

// Two file names are one where Windows takes them for one, each character upper-cased on its own: the
// second record of such a name is left out, while one whose name only a wider rule would fold into the
// first's is kept, as it is saved as a file of its own.
TEST(UpdateList, FileNamesAreOneWhereWindowsTakesThemForOne) {
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        const UpdateList list(record("1", c.name + ".vrk") + record("2", c.asked + ".vrk"));
        EXPECT_EQ(list.records().size(), c.same ? 1 : 2);
        EXPECT_EQ(list.find(2) != nullptr, !c.same);
        // The problem line names the dropped record by its id, here 2.
        EXPECT_EQ(list.problems(),
                  c.same ? QStringList{"record 2 left out: filename repeated"} : QStringList{});
    }
}

// A list is read up to its 1000th record: what follows is left out with one line, also when the
// records read were left out themselves; a body of broken records stays no list at all.
TEST(UpdateList, ReadsAtMostAThousandRecords) {
    // An unusable record gets an empty file name, so it is rejected but still counts toward the
    // record limit.
    const auto records = [](int first, int count, bool usable = true) {
        QString body;
        for (int id = first; id < first + count; ++id)
            body += record(QString::number(id), usable ? QStringLiteral("u%1.vrk").arg(id) : QString());
        return body;
    };
    struct Case {
        const char* what;
        QString body;
        qsizetype records;
        bool cutLine;
        bool wellFormed = true;
    };
    // Five good records after 1000 unusable ones are still cut, leaving none. Text after record
    // 1000 is not a record, so no cut line appears. One extra field far past the limit still makes
    // the field count not a multiple of eight, so the whole body is rejected.
    const Case cases[] = {
        {"999", records(1, 999), 999, false},
        {"exactly 1000", records(1, 1000), 1000, false},
        {"1001", records(1, 1001), 1000, true},
        {"100,000", records(1, 100000), 1000, true},
        {"1000 unusable, then good ones", records(1, 1000, false) + records(2000, 5), 0, true},
        {"text behind the 1000th record", records(1, 1000) + "trailing", 1000, false},
        {"a broken record far behind", records(1, 1500) + "x=y###", 0, false, false},
    };
    const QString cutLine =
        QStringLiteral("records from 1001 on left out: the list is read up to 1000 records");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateList list(c.body);
        EXPECT_EQ(list.wellFormed(), c.wellFormed);
        EXPECT_EQ(list.records().size(), c.records);
        EXPECT_EQ(list.problems().contains(cutLine), c.cutLine);
        // Ids start at 1 and are all kept, so the last kept id equals the record count.
        if (c.records > 0) {
            EXPECT_NE(list.find(c.records), nullptr);
            EXPECT_EQ(list.find(c.records + 1), nullptr);
        }
    }
    // Separators are counted as a split finds them: "######" holds two, not four.
    EXPECT_TRUE(UpdateList(QString(record("1")).replace("###extra=###", "######")).wellFormed());
}

TEST(ServiceDocuments, PlaceholdersAreFoundAfterLoweringAndValuesKeepTheirLetters) {
    const QString setting =
        QStringLiteral("TalvoUpdate/v1/?action=getupdlst&ai=%availableInterfaces%&updstate=%UpdState%");
    // Lowering happens before substitution, so "%UpdState%" still matches while the inserted
    // values keep their capitals. The quotes around each identifier are dropped.
    EXPECT_EQ(
        ServiceDocuments::listDocument(setting, "\"Lumora111\",\"uni0\"",
                                       "lumora111::A/1/1,B/2/1;uni0::C/1/2"),
        "talvoupdate/v1/?action=getupdlst&ai=Lumora111,uni0&updstate=lumora111::A/1/1,B/2/1;uni0::C/1/2");
    // Only the interface placeholder is filled here. %updid% is left in lower case for
    // packDocument to fill later.
    EXPECT_EQ(ServiceDocuments::packTemplate("A?id=%UPDID%&ai=%availableinterfaces%", "\"x\""),
              "a?id=%updid%&ai=x");
    // Every occurrence of a placeholder is replaced, not just the first.
    EXPECT_EQ(ServiceDocuments::packDocument("a?id=%updid%&again=%updid%", 42), "a?id=42&again=42");
    EXPECT_EQ(ServiceDocuments::formData("LNG=%LNG%", 2), "lng=2");
}

TEST(ServiceDocuments, ValuesCannotAddOrChangeParameters) {
    struct Case {
        QString value;
        QString encoded;
    };
    // In these cases only "&", "%" and "+" are escaped. Blanks, "#", "::", "/", ";", "," and
    // non-ASCII letters pass through unchanged.
    const Case cases[] = {
        {"a&id=7", "a%26id=7"},
        {"50% off+more", "50%25 off%2Bmore"},
        {"%updstate%", "%25updstate%25"},
        {"x::a/1/2,b/1/1;y::", "x::a/1/2,b/1/1;y::"},
        {QStringLiteral("Ä #é"), QStringLiteral("Ä #é")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(ServiceDocuments::encodeValue(c.value), c.encoded);
    }
    // An identifier holding the update-state placeholder is not filled in a second time.
    EXPECT_EQ(
        ServiceDocuments::listDocument("ai=%availableinterfaces%&s=%updstate%", "\"%updstate%\"", "u&v"),
        "ai=%25updstate%25&s=u%26v");
}

} // namespace
