#pragma once

#include "core/IProductList.h"
#include "platform/FileFailure.h"
#include "products/clsProductInterface.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>

class ILogObject;
class clsSystem;

// The product registry: which of the maker's products are installed. The first query detects every
// supported edition once; afterwards the slots never change.
class clsTalvoProduct : public IProductList {
public:
    // The edition slots, in slot order.
    enum class Slot {
        Lumora8,
        Lumora9,
        Lumora92a,
        Lumora93,
        Lumora100,
        Lumora110,
        Lumora111,
        Lumorapro21,
        Novx,
        Fontel11,
        Fontel12,
        Orbel3,
    };
    static constexpr int slotCount = 12;

    clsTalvoProduct();
    ~clsTalvoProduct() override;
    clsTalvoProduct(const clsTalvoProduct&) = delete;
    clsTalvoProduct& operator=(const clsTalvoProduct&) = delete;

    // The interface identifiers of the detected products, each in double quotes, joined by commas.
    QString availableInterfaces() override;
    // The product object of a family (any case) and version, or nothing.
    std::shared_ptr<clsProductInterface> productInterface(const QString& product, qint32 version = 0);
    std::shared_ptr<clsProductInterface> produktInterface(const QString& produkt, qint32 version = 0) {
        return productInterface(produkt, version);
    }
    bool isInstalled(const QString& product, qint32 version) {
        return productInterface(product, version) != nullptr;
    }

    // The system object; nothing before the first query.
    std::shared_ptr<clsSystem> System() const { return m_system; }

    // Family filter ("" for none), read at every query.
    void setLimitToInterface(const QString& i) { m_limitToInterface = i; }
    const QString& limitToInterface() const { return m_limitToInterface; }

    // The log object, held weakly (as by every product object): its owner keeps it alive, and once
    // the owner has released it nothing here logs any more.
    void setLog_obj(const std::shared_ptr<ILogObject>& obj) { m_log = obj; }
    std::shared_ptr<ILogObject> log_obj() const { return m_log.lock(); }

    // An edition whose detection fails empties its own slot through this.
    void setProductSlot(Slot slot, std::shared_ptr<clsProductInterface> product);
    std::shared_ptr<clsProductInterface> productSlot(Slot slot) const {
        return m_slots[static_cast<int>(slot)];
    }

    // A file or folder of a product that the detection could not use, so that its family was left out:
    // what the edition asked for (its product database, its settings file K7.INI, a folder its settings
    // name), and the cause with the file it failed at (the database or its workgroup file, the settings
    // file, the folder on the path that refused).
    struct DetectionFailure {
        QString family;
        QString asked;
        FileFailure failure;
    };
    // What the editions met: the editions of a family open one database, and a file that failed once
    // (another program holding it past the one wait, a damaged file) fails at once for the next
    // edition with the same cause instead of being waited for, and logged, again.
    const DetectionFailure* detectionFailure(const QString& asked) const;
    void noteDetectionFailure(const DetectionFailure& failure);
    // The failures of the families this registry answers for (the family filter), each family and
    // file once; none before the detection.
    QList<DetectionFailure> detectionFailures() const;

    // A program file's version number divided by 10000, a half going to the even neighbour
    // (1.1.0.0 gives 10001, 5.6.0.0 gives 50006).
    static qint64 versionKey(const QString& programFile);
    static qint64 versionKeyOf(qint64 versionNumber);

private:
    void ensureDetected();
    void Init();
    template <class Edition> void detectEdition(Slot slot);
    bool familyAllowed(const QString& family) const;
    void log(const QString& text) const;

    bool m_detected = false;
    std::array<std::shared_ptr<clsProductInterface>, slotCount> m_slots;
    QString m_limitToInterface;
    std::shared_ptr<clsSystem> m_system;
    std::weak_ptr<ILogObject> m_log;
    QList<DetectionFailure> m_detectionFailures;
};
