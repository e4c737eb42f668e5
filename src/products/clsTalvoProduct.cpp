/*
 * Holds one slot per known edition plus the system object, detects every edition in a fixed order,
 * and answers lookups by family and version. Init builds clsSystem first, then puts each edition
 * into its slot and runs its Init, which empties the slot on failure. A RuntimeError also empties
 * the slot, except for Novx, whose fault propagates. availableInterfaces and productInterface run
 * detection on demand and honour m_limitToInterface, which uni and novx lookups bypass.
 */
#include "products/clsTalvoProduct.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/modFileVersion.h"
#include "platform/RuntimeError.h"
#include "products/clsFontel11.h"
#include "products/clsFontel12.h"
#include "products/clsLumora100.h"
#include "products/clsLumora110.h"
#include "products/clsLumora111.h"
#include "products/clsLumora8.h"
#include "products/clsLumora9.h"
#include "products/clsLumora92a.h"
#include "products/clsLumora93.h"
#include "products/clsLumorapro21.h"
#include "products/clsNovx.h"
#include "products/clsOrbel3.h"
#include "products/clsSystem.h"

#include <utility>
#include <vector>

namespace {

using EditionSlot = clsTalvoProduct::Slot;

// A family key with its edition slots, in listing order.
struct Family {
    const char* key;
    std::vector<EditionSlot> editions;
};

// The families in the order availableInterfaces lists them.
const Family kFamilies[] = {
    {"lumora",
     {EditionSlot::Lumora8, EditionSlot::Lumora9, EditionSlot::Lumora92a, EditionSlot::Lumora93,
      EditionSlot::Lumora100, EditionSlot::Lumora110, EditionSlot::Lumora111}},
    {"fontel", {EditionSlot::Fontel11, EditionSlot::Fontel12}},
    {"orbel", {EditionSlot::Orbel3}},
    {"lumorapro", {EditionSlot::Lumorapro21}},
    {"novx", {EditionSlot::Novx}},
};

} // namespace

clsTalvoProduct::clsTalvoProduct() = default;

clsTalvoProduct::~clsTalvoProduct() = default;

// Divides by 10000 and rounds a remainder of exactly half to an even key: 100015000 gives 10001
// (odd) with rest 5000, so 10002; 100025000 stays 10002; 100025001 gives 10003.
qint64 clsTalvoProduct::versionKeyOf(qint64 versionNumber) {
    qint64 key = versionNumber / 10000;
    const qint64 rest = versionNumber % 10000;
    if (rest > 5000 || (rest == 5000 && (key % 2) != 0))
        ++key;
    return key;
}

qint64 clsTalvoProduct::versionKey(const QString& programFile) {
    return versionKeyOf(modFileVersion::fileVersionNumber(programFile));
}

// The slot index is the enum value; nullptr marks an edition as not installed.
void clsTalvoProduct::setProductSlot(Slot slot, std::shared_ptr<clsProductInterface> product) {
    m_slots[static_cast<int>(slot)] = std::move(product);
}

// The first failure whose asked name matches, ignoring case, family and the interface limit. The
// pointer goes into the list, so it lasts only until the list next changes.
const clsTalvoProduct::DetectionFailure* clsTalvoProduct::detectionFailure(const QString& asked) const {
    for (const DetectionFailure& failure : m_detectionFailures) {
        if (failure.asked.compare(asked, Qt::CaseInsensitive) == 0)
            return &failure;
    }
    return nullptr;
}

// A failure with the same family and asked name, ignoring case, is kept once.
void clsTalvoProduct::noteDetectionFailure(const DetectionFailure& failure) {
    for (const DetectionFailure& known : std::as_const(m_detectionFailures)) {
        if (known.family == failure.family && known.asked.compare(failure.asked, Qt::CaseInsensitive) == 0)
            return;
    }
    m_detectionFailures.append(failure);
}

// Only failures of families that the interface limit allows.
QList<clsTalvoProduct::DetectionFailure> clsTalvoProduct::detectionFailures() const {
    QList<DetectionFailure> failures;
    for (const DetectionFailure& failure : m_detectionFailures) {
        if (familyAllowed(failure.family))
            failures.append(failure);
    }
    return failures;
}

// Init sets m_detected only at its end, so a detection ended by a Novx fault runs again on the
// next call.
void clsTalvoProduct::ensureDetected() {
    if (!m_detected)
        Init();
}

// The edition is put into its slot before its detection runs; a failed detection empties the slot,
// and the object goes when the last reference to it does.
template <class Edition> void clsTalvoProduct::detectEdition(Slot slot) {
    // The slot holds the edition before Init, so the edition's own setProductSlot(slot, nullptr)
    // can empty it. The local reference keeps the object alive until Init returns.
    auto product = std::make_shared<Edition>();
    setProductSlot(slot, product);
    product->Init(*this, m_system);
}

void clsTalvoProduct::Init() {
    log(AppInfo::title() + QStringLiteral(".Init()"));
    // Each detection opens the databases anew: a file held or damaged at an earlier one may open now.
    m_detectionFailures.clear();

    // Built first, since each edition's Init receives it.
    m_system = std::make_shared<clsSystem>();
    m_system->Init(*this);

    struct Edition {
        Slot slot;
        void (clsTalvoProduct::*detect)(Slot);
        bool faultEndsDetection;
    };
    // The detection order, which differs from the kFamilies listing order.
    const Edition editions[] = {
        {Slot::Lumora8, &clsTalvoProduct::detectEdition<clsLumora8>, false},
        {Slot::Lumora9, &clsTalvoProduct::detectEdition<clsLumora9>, false},
        {Slot::Lumora92a, &clsTalvoProduct::detectEdition<clsLumora92a>, false},
        {Slot::Lumora93, &clsTalvoProduct::detectEdition<clsLumora93>, false},
        {Slot::Lumora100, &clsTalvoProduct::detectEdition<clsLumora100>, false},
        {Slot::Lumora110, &clsTalvoProduct::detectEdition<clsLumora110>, false},
        {Slot::Lumora111, &clsTalvoProduct::detectEdition<clsLumora111>, false},
        {Slot::Lumorapro21, &clsTalvoProduct::detectEdition<clsLumorapro21>, false},
        {Slot::Fontel11, &clsTalvoProduct::detectEdition<clsFontel11>, false},
        // The settings store is the program itself: a fault there still ends start-up.
        {Slot::Novx, &clsTalvoProduct::detectEdition<clsNovx>, true},
        {Slot::Fontel12, &clsTalvoProduct::detectEdition<clsFontel12>, false},
        {Slot::Orbel3, &clsTalvoProduct::detectEdition<clsOrbel3>, false},
    };
    for (const Edition& e : editions) {
        try {
            (this->*e.detect)(e.slot);
        } catch (const RuntimeError& err) {
            // Rethrowing leaves m_detected false and ends detection of the editions after it.
            if (e.faultEndsDetection)
                throw;
            // One unreadable product must not end start-up: that edition counts as not installed.
            setProductSlot(e.slot, nullptr);
            log(QStringLiteral("clsTalvoProduct.Init() runtime error #%1: %2")
                    .arg(err.number())
                    .arg(err.description()));
        }
    }

    m_detected = true;
    log(QStringLiteral("availableInterfaces = ") + availableInterfaces());
}

void clsTalvoProduct::log(const QString& text) const {
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(text);
}

// An empty limit allows every family.
bool clsTalvoProduct::familyAllowed(const QString& family) const {
    return m_limitToInterface.isEmpty() || m_limitToInterface == family;
}

QString clsTalvoProduct::availableInterfaces() {
    ensureDetected();
    QString s = m_system ? QStringLiteral("uni0") : QString();
    for (const Family& family : kFamilies) {
        const QString key = QString::fromLatin1(family.key);
        if (!familyAllowed(key))
            continue;
        for (EditionSlot slot : family.editions) {
            const auto& product = m_slots[static_cast<int>(slot)];
            if (!product)
                continue;
            // Each edition, not each family, is preceded by its family key plus "0". The prefix is
            // left out only while s is still empty.
            if (!s.isEmpty())
                s += u',' + key + QStringLiteral("0,");
            s += product->name(true);
        }
    }
    // For example, "uni0,novx0,novx56" becomes "\"uni0\",\"novx0\",\"novx56\"".
    return u'"' + s.replace(u',', QStringLiteral("\",\"")) + u'"';
}

std::shared_ptr<clsProductInterface> clsTalvoProduct::productInterface(const QString& product,
                                                                       qint32 version) {
    ensureDetected();
    // Families compare lowercased; version 0 asks for the first installed edition.
    const QString family = product.toLower();
    const auto slot = [this](Slot s) { return m_slots[static_cast<int>(s)]; };
    // uni and novx are answered before the interface limit is checked.
    if (family == u"uni")
        return m_system;
    if (family == u"novx")
        return slot(Slot::Novx);
    if (!familyAllowed(family))
        return nullptr;
    if (family == u"lumora") {
        switch (version) {
        case 0:
            // Version 0 gives the earliest installed Lumora in this order.
            for (Slot s : {Slot::Lumora8, Slot::Lumora9, Slot::Lumora92a, Slot::Lumora93, Slot::Lumora100,
                           Slot::Lumora110, Slot::Lumora111}) {
                if (slot(s))
                    return slot(s);
            }
            return nullptr;
        case 80:
        case 81:
            return slot(Slot::Lumora8);
        case 90:
        case 91:
            return slot(Slot::Lumora9);
        case 92:
            // Version 92 prefers the Lumora9 slot and falls back to Lumora92a.
            return slot(Slot::Lumora9) ? slot(Slot::Lumora9) : slot(Slot::Lumora92a);
        case 93:
            return slot(Slot::Lumora93);
        case 100:
            return slot(Slot::Lumora100);
        case 110:
            return slot(Slot::Lumora110);
        case 111:
            return slot(Slot::Lumora111);
        default:
            return nullptr;
        }
    }
    if (family == u"lumorapro")
        return (version == 0 || version == 21) ? slot(Slot::Lumorapro21) : nullptr;
    if (family == u"fontel") {
        switch (version) {
        case 0:
            // Version 0 prefers Fontel11.
            return slot(Slot::Fontel11) ? slot(Slot::Fontel11) : slot(Slot::Fontel12);
        case 11:
            return slot(Slot::Fontel11);
        case 12:
            return slot(Slot::Fontel12);
        default:
            return nullptr;
        }
    }
    if (family == u"orbel") {
        // The edition reports 30, so "orbel30" items must find it; 10 is accepted as before.
        return (version == 0 || version == 10 || version == 30) ? slot(Slot::Orbel3) : nullptr;
    }
    // An unknown family yields null.
    return nullptr;
}
