#pragma once

#include "install/IInstallWindow.h"
#include "ui/WizardWindow.h"

#include <QPointer>

#include <memory>
#include <vector>

class AnimationControl;
class PictureButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class clsUnPackGeneric;

// The installation wizard: opens the packs handed to it, drops those that cannot be used with a
// message, shows the contents of the rest, installs them one after another with the install engine
// and ends on a success page or an error page with the result code and its text.
class frmInstall : public WizardWindow, public IInstallWindow {
    Q_OBJECT
public:
    explicit frmInstall(ProgramObjects objects, QWidget* parent = nullptr);
    ~frmInstall() override;

    // The pack slots: setting an index at or beyond the count grows the slots (those between stay
    // empty); reading an index outside them is fault 9.
    std::shared_ptr<clsUnPackGeneric> UpdatePack(qint16 index) const;
    void setUpdatePack(qint16 index, std::shared_ptr<clsUnPackGeneric> pack);
    qint16 UpdatePackCount() const { return static_cast<qint16>(m_packs.size()); }

    // The window that Back shows; none when the packs came from the command line.
    void setFrmBack(FormBase* window);
    // The window that Back shows, by name, for a window that is not loaded yet ("frmStartStandAlone").
    void setFrmBackName(const QString& name);
    QString frmBackName() const { return m_backName; }

    void ende() override;
    void showWaitForApp() override;
    void hideWaitForApp() override;
    void percentDone(qint16 percent, bool& Cancel) override;

    // Opens and checks the packs; answers the number kept.
    qint16 loadUpdpacks();

    AnimationControl* const aniPrepare;
    QTreeWidget* const tviInhalt;
    AnimationControl* const aniInstallation;
    QProgressBar* const pgbInstall;
    QLabel* const lblErrNr;
    QLabel* const lblErrTxt;
    QFrame* const frameWait;
    QLabel* const lblVersion;
    PictureButton* const picBack;
    PictureButton* const picNext;
    PictureButton* const picAbbrechen;
    QPushButton* const cmdBack;
    QPushButton* const cmdNext;
    QPushButton* const cmdAbbrechen;

    // The tree node's key (as the program names its nodes), for a node of tviInhalt.
    static QString nodeKey(const QTreeWidgetItem* node);

protected:
    void activate() override;
    void closeButtonClicked() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    void fillTree();
    void addPackToTree(int slot, clsUnPackGeneric& pack);
    void next();
    void back();
    void cancel();
    // Asks 5901 unless it is being asked already; answers whether it was answered Yes.
    bool askCancel();
    // Whether a confirmed cancel or close is stopping the running installation.
    bool stopping() const;

    std::vector<std::shared_ptr<clsUnPackGeneric>> m_packs;
    qint16 m_usable = 0;
    bool m_installing = false;
    bool m_cancel = false;
    bool m_asking = false;         // 5901 is open
    bool m_endWhenStopped = false; // closed during the installation: the program ends once it returns
    bool m_unloaded = false;       // unloaded during the installation: no further pack starts
    QPointer<FormBase> m_back;
    QString m_backName;
};
