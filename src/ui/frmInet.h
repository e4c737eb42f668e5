#pragma once

#include "online/UpdateList.h"
#include "ui/RemainingTime.h"
#include "ui/WizardWindow.h"

#include <QSet>

#include <memory>
#include <vector>

class ClickLabel;
class PictureButton;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QUrl;
class clsWispClient;

// The internet-update window: asks the update service whether it is reachable and how long the
// update list is, downloads and shows the list, downloads every listed pack and hands the packs to
// the installation window. Opened in mode "updcheck" by start-up or "standalone" by the start page.
class frmInet : public WizardWindow {
    Q_OBJECT
public:
    // One listed update, as the hidden update list keeps it.
    struct UpdateEntry {
        qint32 id = 0;
        QString name;
        qint64 size = 0;  // bytes as listed; 0 when the service gave no number
        qint16 index = 0; // the pack request's index; -2 when a copy lies in the update-pack folder
    };

    explicit frmInet(ProgramObjects objects, QWidget* parent = nullptr);
    ~frmInet() override;

    // Next, Back and Cancel, as the buttons, Enter and Esc run them.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdAbbrechen_Click();
    // Flips the privacy choice and stores it.
    void lblNoNote_Click();

    void wisp_StateChanged(qint32 State, qint16 currentIndex);
    void wisp_DownloadProgess(qint32 progress, double currentbandwidth, double AverageBandwidth,
                              qint32 timeleft, qint16 currentIndex, bool& Cancel);

    const std::vector<UpdateEntry>& updates() const { return m_updates; }
    const QString& userAgent() const { return m_userAgent; }
    qint64 totalBytes() const { return m_totalBytes; }
    bool busy() const { return m_busy; }
    bool cancelRequested() const { return m_cancelRequested; }
    // The list page as last written.
    const QString& listPage() const { return m_listPage; }
    // The client of the running or last check (tests).
    std::shared_ptr<clsWispClient> wisp() const { return m_wisp; }
    // Opens or closes an update's detail box, as a click on its line does.
    void toggleDetail(const QString& id);

    // Page 0: privacy note.
    QCheckBox* const chkNoNote;
    ClickLabel* const lblNoNote;
    // Page 1: status.
    QFrame* const shpStatus;
    QLabel* const lblStatus[3];
    QProgressBar* const pgbStatus;
    // Page 2: update list.
    QTextBrowser* const browseUpdates;
    // Page 3: no updates.
    QLabel* const lblNoUpdatesMsg;
    // Page 4: error.
    QLabel* const lblErrNr;
    QLabel* const lblErrTxt;
    // Page 5: download.
    QLabel* const lblDLaktuell;
    QProgressBar* const pgbDLaktuell;
    QLabel* const lblRestdauer;
    QProgressBar* const pgbDLgesamt;

    PictureButton* const picBack;
    PictureButton* const picNext;
    PictureButton* const picAbbrechen;
    QPushButton* const cmdNext;
    QPushButton* const cmdBack;
    QPushButton* const cmdAbbrechen;

protected:
    void activate() override;
    void unloaded() override;

private:
    void buildPages();
    void showFrame(qint16 i);
    // The step Next takes on the current page.
    void nextStep();
    void showError(const QString& number, const QString& message);
    void showError(const QString& number, int textNumber);
    void checkUpdates();
    void downloadUpdates();
    // Fills the update list and writes the list page; false when the list holds no usable update.
    bool displayList(clsWispClient& client);
    // Waits for request `index`; true once it has finished without error. A cancellation (shown with
    // `cancelledText`) or a digest failure shows its error page.
    bool waitFor(clsWispClient& client, qint16 index, int cancelledText);
    void moveStatusStep(int step);
    // The current pack's bar at `progress` bytes.
    void setPackBar(qint32 progress);
    void openLink(const QUrl& link);
    void writeListPage();

    std::shared_ptr<clsWispClient> m_wisp;
    std::vector<UpdateEntry> m_updates;
    QList<UpdateListRecord> m_records;
    QSet<QString> m_openDetails;
    QString m_listPage;
    QString m_userAgent;
    qint64 m_totalBytes = 0;
    bool m_busy = false;
    bool m_cancelRequested = false;
    // Progress of the pack downloads, carried from event to event.
    qint32 m_lastProgress = 0;
    qint16 m_lastIndex = 0;
    RemainingTime m_remaining;
};
