/*
 * Runs one update session against the service through a single clsWisp transport. The first online
 * call that brings a product registry configures the transport from the "novx" settings and
 * forwards its two events. After that, getUpdateList queues the list and UpdateListItem reads
 * records from it; getUpdate finds or queues each pack, and its index goes to SaveUpdateItem.
 * Parsed lists are cached per request index in m_lists, and each pack written to the temporary
 * folder is kept in m_savedFiles so the destructor can delete it once the transport is released.
 * Once cancelRequest sets m_cancelled, the query and queue methods stop contacting the service and
 * forwarded events stop reaching receivers.
 */
#include "online/clsWispClient.h"

#include "core/clsUpdLog.h"
#include "core/modCommon.h"
#include "core/modHash.h"
#include "core/modRes.h"
#include "install/clsUnPackGeneric.h"
#include "online/ServiceDocuments.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/InetControl.h"
#include "platform/MachineRoot.h"
#include "platform/WinPath.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// getUpdate answers this index when the pack already lies in the update-pack folder, and
// SaveUpdateItem takes it to mean that no downloaded body is involved.
constexpr qint16 kLocalCopy = -2;
// The error cancelRequest stores on the current request, but only when that request has no error
// yet.
constexpr qint32 kErrorCancelled = 2;

QString truthText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A whole number as the service or a setting writes it; none for anything else.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    // Surrounding white space is dropped first, so " 42 " yields 42, while "4.2" or an empty text
    // fails toLongLong and yields none.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool sameDigest(const QByteArray& bytes, const QString& listed) {
    // Case is ignored on both sides, so a digest listed in upper-case hex still matches the
    // computed one.
    return modHash::hashBytes(bytes, modHash::kMd5).toLower() == listed.toLower();
}

} // namespace

clsWispClient::clsWispClient(QObject* parent) : QObject(parent) {}

clsWispClient::~clsWispClient() {
    log(QStringLiteral(".terminate"));
    // The transport ends (or, while it reads, is cancelled and ends once its read has returned)
    // before the files go.
    m_wisp.reset();
    // The saved packs are deleted only after the transport has been released; a path that is
    // already gone is skipped.
    for (const QString& path : std::as_const(m_savedFiles)) {
        if (modCommon::fileExists(path))
            modCommon::deleteFile(path);
    }
}

void clsWispClient::log(const QString& text) const {
    // Logging goes silent once the log object has expired, and the class name is prefixed with no
    // separator, so callers supply their own leading "." or space.
    if (const auto logger = m_log.lock())
        logger->log(QStringLiteral("clsWispClient") + text);
}

QString clsWispClient::setting(const QString& name) const {
    const auto products = m_products.lock();
    // Every setting comes from the "novx" product interface; with no registry or no such interface
    // each setting reads as empty, which later parses as none or zero.
    const auto novx = products ? products->productInterface(QStringLiteral("novx"), 0) : nullptr;
    return novx ? novx->setting(name) : QString();
}

QString clsWispClient::updpackFolder() {
    const QString stored = setting(QStringLiteral("updpack"));
    // The folder is resolved again only when nothing is cached or the setting has changed since
    // the last call, so packFolderFor's log lines appear once per value.
    if (m_packFolder.isEmpty() || stored != m_packFolderSetting) {
        m_packFolderSetting = stored;
        m_packFolder = clsUnPackGeneric::packFolderFor(
            stored, false, [this](const QString& line) { log(QStringLiteral(": ") + line); });
    }
    return m_packFolder;
}

bool clsWispClient::online(const QString& useragent, const std::shared_ptr<clsTalvoProduct>& qproduct,
                           qint16 language) {
    // Configuration happens only on the first call that brings a registry while no transport
    // exists; every other call only asks the transport, and without a transport the answer is
    // false.
    if (!m_wisp && qproduct) {
        m_products = qproduct;
        m_wisp.reset(new clsWisp(qproduct->productInterface(QStringLiteral("novx"), 0), m_windowHook));
        log(QStringLiteral(".online(..)"));
        m_wisp->logobj(m_log.lock());
        m_wisp->setServer(setting(QStringLiteral("server")));
        // Only 5 asks for HTTPS; anything else is HTTP, so that a request is always sent.
        const bool https = wholeNumber(setting(QStringLiteral("protocol"))) == InetControl::kProtocolHttps;
        m_wisp->setProtocol(https ? InetControl::kProtocolHttps : InetControl::kProtocolHttp);
        m_wisp->setHttpuseragent(useragent);
        // Missing or malformed chunk and timeout settings become 0, and values are clamped to the
        // transport's field widths, so a timeout of 100000 becomes 32767 and a chunk of -5 becomes
        // 0.
        const qint64 chunk = wholeNumber(setting(QStringLiteral("chunk"))).value_or(0);
        m_wisp->setChunksize(qint32(std::clamp<qint64>(chunk, 0, std::numeric_limits<qint32>::max())));
        const qint64 timeout = wholeNumber(setting(QStringLiteral("timeout"))).value_or(0);
        m_wisp->setTimeout(qint16(std::clamp<qint64>(timeout, 0, std::numeric_limits<qint16>::max())));
        // Digest checking is on only for the exact text "1"; " 1" or "true" leave it off.
        m_wisp->setMd5check(setting(QStringLiteral("md5")) == u"1");
        const QString interfaces = qproduct->availableInterfaces();
        // Both request documents are built once here and reused for every later list or pack
        // request; the list document also carries the update state the log reports for this
        // product, or an empty one without a log.
        m_paramGetupd = ServiceDocuments::packTemplate(setting(QStringLiteral("getupd")), interfaces);
        const auto logger = m_log.lock();
        m_paramGetupdlst =
            ServiceDocuments::listDocument(setting(QStringLiteral("getupdlst")), interfaces,
                                           logger ? logger->getUpdState(*qproduct) : QString());
        modRes::setLanguage(language);
        m_wisp->setHttpdata(ServiceDocuments::formData(setting(QStringLiteral("httpdata")), language), true);

        // After cancelRequest, state changes are dropped, and every progress event answers Cancel
        // = true without being re-emitted.
        connect(m_wisp.get(), &clsWisp::StateChanged, this, [this](qint32 State, qint16 currentIndex) {
            if (!m_cancelled)
                emit StateChanged(State, currentIndex);
        });
        connect(m_wisp.get(), &clsWisp::DownloadProgess, this,
                [this](qint32 progress, double currentbandwidth, double AverageBandwidth, qint32 timeleft,
                       qint16 currentIndex, bool& Cancel) {
                    if (m_cancelled) {
                        Cancel = true;
                        return;
                    }
                    emit DownloadProgess(progress, currentbandwidth, AverageBandwidth, timeleft, currentIndex,
                                         Cancel);
                });
    }
    const bool result = m_wisp && m_wisp->online();
    log(QStringLiteral(".online(..) = ") + truthText(result));
    return result;
}

QString clsWispClient::isAvailable() {
    QString answer;
    if (m_wisp && !m_cancelled) {
        // The status line is read from the queue's current request, and any "403" in it replaces
        // the body with "403".
        answer = m_wisp->getString(setting(QStringLiteral("avail")));
        if (m_wisp->q().header(QStringLiteral("HTTP")).contains(QStringLiteral("403")))
            answer = QStringLiteral("403");
    }
    log(QStringLiteral(".isAvailable = ") + answer);
    return answer;
}

bool clsWispClient::isProcessed(qint16 index) {
    return m_wisp && m_wisp->q().processed(index);
}

qint32 clsWispClient::qError(qint16 /*index*/) {
    return m_wisp ? m_wisp->q().error() : 0;
}

qint32 clsWispClient::getUpdateListLength() {
    // The result stays -1 unless the header holds a whole number within qint32, so "abc" and
    // 5000000000 both yield -1.
    qint32 result = -1;
    if (m_wisp && !m_cancelled) {
        const std::optional<qint64> n =
            wholeNumber(m_wisp->getHead(m_paramGetupdlst, {}, QStringLiteral("X-ZContent-Length")));
        if (n && *n >= std::numeric_limits<qint32>::min() && *n <= std::numeric_limits<qint32>::max())
            result = qint32(*n);
    }
    log(QStringLiteral(".getUpdateListLength() = ") + QString::number(result));
    return result;
}

qint16 clsWispClient::getUpdateList() {
    if (!m_wisp || m_cancelled)
        return -1;
    // The index is remembered so that recordOf and getUpdate look records up in this list.
    m_listIndex = m_wisp->queueString(m_paramGetupdlst);
    return m_listIndex;
}

const UpdateList& clsWispClient::listOf(qint16 index) {
    // This shared empty list is answered when there is no transport, or when the request failed or
    // has not finished; callers get a reference to it.
    static const UpdateList none;
    if (!m_wisp)
        return none;
    // kCurrent is resolved to the queue's current index first, so the cache is keyed by the
    // request actually meant.
    const qint16 request = index == clsWispQueue::kCurrent ? m_wisp->q().current() : index;
    if (m_wisp->q().error(request) != 0 || !m_wisp->q().processed(request))
        return none;
    // Each request's body is parsed once, and later calls reuse the cached list, so its parse
    // problems are logged only at that first parse.
    auto at = m_lists.find(request);
    if (at == m_lists.end()) {
        at = m_lists.insert(request, UpdateList(m_wisp->q().strData(request)));
        for (const QString& problem : at->problems())
            log(QStringLiteral(".UpdateListItem() ") + problem);
    }
    return *at;
}

QList<UpdateListRecord> clsWispClient::UpdateListItem(qint16 index, qint32 id) {
    const UpdateList& list = listOf(index);
    if (id == -1)
        return list.listed();
    // For a specific id the answer is a one-element list, holding an empty record when the id is
    // not listed, so recordOf can take first().
    const UpdateListRecord* found = list.find(id);
    return {found ? *found : UpdateListRecord()};
}

UpdateListRecord clsWispClient::recordOf(qint32 id) {
    // Looks the id up in the list last queued by getUpdateList; before any list was queued,
    // m_listIndex is 0.
    return UpdateListItem(m_listIndex, id).first();
}

qint16 clsWispClient::getUpdate(qint32 id) {
    log(QStringLiteral(".getUpdate(") + QString::number(id) + u')');
    const UpdateListRecord record = recordOf(id);
    const QString fileName = record.value(QStringLiteral("filename"));
    const QString path = WinPath::join(updpackFolder(), fileName);
    // A local copy counts only when the list names a file that exists in the update-pack folder;
    // it is then read up to clsWisp::kByteBodyCeiling and its MD5 is compared with the listed
    // filemd5.
    if (!fileName.isEmpty() && modCommon::fileExists(path)) {
        log(QStringLiteral(" File existiert. md5 mit Server vergleichen..."));
        // A copy larger than any download can be is none; it is fetched anew, as is one that cannot be
        // read or is empty.
        const BoundedRead::Contents copy =
            BoundedRead::read(MachineRoot::toNative(path), clsWisp::kByteBodyCeiling);
        if (!copy.bytes)
            log(QStringLiteral(" File nicht lesbar: ") + Cause::text(copy.error));
        const QByteArray bytes = copy.bytes.value_or(QByteArray());
        // An empty or unreadable copy falls through to a download, and so does one whose digest
        // differs.
        if (!bytes.isEmpty() && sameDigest(bytes, record.value(QStringLiteral("filemd5")))) {
            log(QStringLiteral(" md5 ident mit Server"));
            return kLocalCopy;
        }
    }
    log(QStringLiteral(" queue download"));
    if (!m_wisp || m_cancelled)
        return clsWispQueue::kQueueFull; // nothing was queued
    return m_wisp->queueData(ServiceDocuments::packDocument(m_paramGetupd, id));
}

QString clsWispClient::SaveUpdateItem(qint16 index, qint32 id) {
    log(QStringLiteral(".SaveUpdateItem(..)"));
    const UpdateListRecord record = recordOf(id);
    const QString fileName = record.value(QStringLiteral("filename"));
    // The failure fields are reset on every call, so lastSaveFailure and its details describe this
    // call only.
    m_lastSaveFailure = SaveFailure::None;
    m_lastSaveTarget.clear();
    m_lastSaveError = {};
    QString result;
    if (index == kLocalCopy) {
        log(QStringLiteral("updateitem bereits lokal verfügbar"));
        // For a local copy nothing is checked or written; the path in the update-pack folder is
        // answered directly.
        result = WinPath::join(updpackFolder(), fileName);
    } else {
        log(QStringLiteral("updateitem speichern"));
        const auto products = m_products.lock();
        // The temporary folder is the "uni" interface's tmpdir setting; without that interface the
        // file name is joined to an empty folder.
        const auto system = products ? products->productInterface(QStringLiteral("uni"), 0) : nullptr;
        const QString path =
            WinPath::join(system ? system->setting(QStringLiteral("tmpdir")) : QString(), fileName);
        const QByteArray body = m_wisp ? m_wisp->q().byteData(index) : QByteArray();
        // The checks run in this order: a missing file name first, then the digest of the
        // downloaded body, and only a body that passes both is written.
        if (fileName.isEmpty()) {
            m_lastSaveFailure = SaveFailure::NoFileName;
        } else if (!sameDigest(body, record.value(QStringLiteral("filemd5")))) {
            m_lastSaveFailure = SaveFailure::Digest;
        } else {
            // The path is recorded before writing, so the destructor deletes whatever ends up
            // there, whether the write succeeds or not.
            m_savedFiles << path;
            modCommon::deleteFile(path);
            // Written under a temporary name and renamed when whole, so a pack is never half there.
            const QString native = MachineRoot::toNative(path);
            int error = DiskWrite::writeWhole(native, body);
            // A write that reports success but leaves a file of a different size from the body is
            // treated as EIO.
            if (error == 0 && QFileInfo(native).size() != body.size())
                error = EIO;
            if (error == 0) {
                result = path;
            } else {
                // The failure is a local one: the log says which file and why.
                m_lastSaveFailure = SaveFailure::Write;
                m_lastSaveTarget = path;
                m_lastSaveError = FileFailure::ofWholeWrite(error, path);
                log(QStringLiteral(".SaveUpdateItem() ") + path +
                    QStringLiteral(" konnte nicht geschrieben werden: ") + Cause::text(error));
            }
        }
    }
    log(QStringLiteral("SaveUpdateItem(..) = ") + result);
    return result;
}

void clsWispClient::cancelRunning() {
    if (m_wisp)
        m_wisp->cancelRunning();
}

void clsWispClient::holdTimeout() {
    if (m_wisp)
        m_wisp->holdTimeout();
}

void clsWispClient::resumeTimeout() {
    if (m_wisp)
        m_wisp->resumeTimeout();
}

void clsWispClient::cancelRequest() {
    // A second call does nothing, because m_cancelled stays set for the life of this client.
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (!m_wisp)
        return;
    // Both timers stop and the connection is cancelled, so that no time-out or bandwidth tick
    // fires afterwards and the transport's waits end.
    m_wisp->timerTimeout().stop();
    m_wisp->timerBandwidth().stop();
    m_wisp->inet().cancel();
    // Error 2 is set only when a request exists and has no error yet, so an earlier failure is
    // kept.
    if (m_wisp->q().count() > 0 && m_wisp->q().error() == 0)
        m_wisp->q().setError(kErrorCancelled);
}
