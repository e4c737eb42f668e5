#pragma once

#include "ui/WizardWindow.h"

#include <QStringList>

#include <optional>

class AnimationControl;
class ClickLabel;
class PictureButton;
class QFrame;
class QLabel;
class QPushButton;

// The update-source window: searches the CD drives for an update CD as soon as it shows, or lets
// the user pick a pack file, and hands the packs to the installation window with its own mode.
class frmCD : public WizardWindow {
    Q_OBJECT
public:
    explicit frmCD(ProgramObjects objects, QWidget* parent = nullptr);

    // The pack folder of the first ready CD drive whose "update.inf" names an existing folder; a file
    // or folder that a link leads off its CD does not count.
    static std::optional<QString> findUpdateCD();
    // The CD search: page 1 while it runs; the packs go to the installation window, or page 0 again.
    // The page is drawn before the drives are searched, and the drives are searched off the window's
    // thread while the window goes on answering the user, also while a drive keeps it waiting. An
    // unloading meanwhile ends the search at once; the drive's answer is then dropped.
    void searchCD();
    // The file pick through the open-file dialog.
    void pickFile();

    QLabel* const Label8;
    QFrame* const Shape1;
    PictureButton* const picCD;
    QLabel* const Image1;
    ClickLabel* const lblCD;
    QLabel* const Label9;
    QFrame* const Shape2;
    PictureButton* const picManuel;
    QLabel* const Image2;
    ClickLabel* const lblManual;
    QLabel* const Label1;
    AnimationControl* const aniPrepare;
    QLabel* const lblInstall;
    QLabel* const Label7;
    PictureButton* const picBack;
    PictureButton* const picNext;
    PictureButton* const picAbbrechen;
    QPushButton* const cmdNext;
    QPushButton* const cmdBack;
    QPushButton* const cmdAbbrechen;

protected:
    void activate() override { searchCD(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An update CD the search found: its pack folder (a path of the machine) and the names of the
    // non-empty files in it, in the folder's order.
    struct UpdateCd {
        QString folder;
        QStringList packs;
    };
    // Searches the drives off the window's thread and lets the event loop run until the search is
    // over; none when there is no update CD or the window was unloaded meanwhile.
    std::optional<UpdateCd> searchDrives();

    void back();
    // Loads the installation window with this window's mode and this window to go back to.
    class frmInstall* installWindow();

    bool m_searchPageDrawn = false; // the search page has been drawn since it came to the front
};
