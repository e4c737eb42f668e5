#pragma once

#include "online/UpdateList.h"
#include "online/clsWisp.h"
#include "platform/FileFailure.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

class clsProductInterface;
class clsTalvoProduct;
class clsUpdLog;

// The client of the maker's update service: configures one HTTP transport from the program
// settings, asks whether the service is available and how long the update list is, queues the
// list and pack requests, reads the list into records, takes a pack from the update-pack folder
// when a copy with the listed digest lies there, writes downloaded packs to the temporary folder
// and deletes them again when it ends. The transport's events are raised again unchanged.
class clsWispClient : public QObject {
    Q_OBJECT
public:
    // Why SaveUpdateItem answered no path: the body does not match the listed digest, the list names
    // no file, or this computer could not write the file.
    enum class SaveFailure { None, Digest, NoFileName, Write };

    explicit clsWispClient(QObject* parent = nullptr);
    ~clsWispClient() override;

    // The text log: this client's lines go there, and it answers the update state. Held weakly.
    void logobj(const std::shared_ptr<clsUpdLog>& l) { m_log = l; }
    // The product registry of the requests. Held weakly.
    void setProduktInterface(const std::shared_ptr<clsTalvoProduct>& products) { m_products = products; }
    // Shows the transport's debug window; handed to the transport when it is created.
    void setWindowHook(clsWisp::WindowHook hook) { m_windowHook = std::move(hook); }

    const QString& param_getupdlst() const { return m_paramGetupdlst; }
    const QString& param_getupd() const { return m_paramGetupd; }

    // Whether the computer can reach the internet. The first call given a product registry
    // configures the client; later calls only ask.
    bool online(const QString& useragent = {}, const std::shared_ptr<clsTalvoProduct>& qproduct = {},
                qint16 language = 0);
    // The body of the availability answer ("true" when available), "403" when its status line
    // holds 403, "" when the request failed.
    QString isAvailable();
    bool isProcessed(qint16 index);
    // The error of the transport's current request, whatever index is given.
    qint32 qError(qint16 index);
    // The list length the service announces; -1 when it announces no number.
    qint32 getUpdateListLength();
    // Queues the list request and answers its index.
    qint16 getUpdateList();
    // id -1: the usable records of the text body of request `index` (-1: the current one), then one
    // empty record. Another id: one record, that update's or an empty one.
    QList<UpdateListRecord> UpdateListItem(qint16 index = -1, qint32 id = -1);
    // -2 when the update-pack folder holds the pack with the listed digest; else the index of the
    // queued pack request, below -2 when none could be queued.
    qint16 getUpdate(qint32 id);
    // The path of update `id`'s pack: for index -2 the copy in the update-pack folder, else the
    // downloaded body written whole to the temporary folder, once it matches the listed digest;
    // "" when it does not match or cannot be written (see lastSaveFailure).
    QString SaveUpdateItem(qint16 index = -1, qint32 id = 0);
    SaveFailure lastSaveFailure() const { return m_lastSaveFailure; }
    // After a Write failure: the file that could not be written, and the system's error number with
    // the file or folder that refused it (FileFailure::ofWholeWrite: the temporary folder, or the file
    // where that is to blame).
    const QString& lastSaveTarget() const { return m_lastSaveTarget; }
    const FileFailure& lastSaveError() const { return m_lastSaveError; }

    // Ends the list or pack request under way as cancelled (error 2) without waiting for its next
    // progress event, which a stalled transfer never raises; a list or pack read whole is kept.
    void cancelRunning();
    // No time-out ends the request under way while the user answers a question about it; see
    // clsWisp::holdTimeout.
    void holdTimeout();
    void resumeTimeout();

    // Stops the request under way for good: the transport's waits end at once and no further
    // event of this client reaches its receivers.
    void cancelRequest();

    // The transport, once configured (tests).
    clsWisp* wisp() const { return m_wisp.get(); }

signals:
    void StateChanged(qint32 State, qint16 currentIndex);
    void DownloadProgess(qint32 progress, double currentbandwidth, double AverageBandwidth, qint32 timeleft,
                         qint16 currentIndex, bool& Cancel);

private:
    void log(const QString& text) const;
    QString setting(const QString& name) const;
    // The update-pack folder of the setting "updpack", where packs are looked for; the program folder
    // stands in for one that cannot be used (logged once per value).
    QString updpackFolder();
    // The parsed list of request `index`, read once per request.
    const UpdateList& listOf(qint16 index);
    UpdateListRecord recordOf(qint32 id);

    // Released, not deleted: the transport may be reading a body further down the stack.
    std::unique_ptr<clsWisp, clsWisp::Release> m_wisp;
    std::weak_ptr<clsUpdLog> m_log;
    std::weak_ptr<clsTalvoProduct> m_products;
    clsWisp::WindowHook m_windowHook;
    QString m_paramGetupdlst;
    QString m_paramGetupd;
    qint16 m_listIndex = 0;
    QHash<qint16, UpdateList> m_lists;
    QStringList m_savedFiles;
    SaveFailure m_lastSaveFailure = SaveFailure::None;
    QString m_lastSaveTarget;
    FileFailure m_lastSaveError;
    bool m_cancelled = false;
    QString m_packFolderSetting; // the value m_packFolder was found for
    QString m_packFolder;
};
