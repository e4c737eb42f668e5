#pragma once

#include "db/RowSet.h"
#include "platform/FileFailure.h"
#include "ui/WizardWindow.h"

#include <functional>

class ClickLabel;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class WrappingLabel;

// The start page: the installation of an update (through the update-source window), the settings
// dialog, the list of installed updates (page 1) and the program's version information. The
// internet entry opens the internet update but stays hidden: the internet update is reached from
// the command line.
class frmStartStandAlone : public WizardWindow {
    Q_OBJECT
public:
    // The installed updates as the install log answers them: fields anwendungname,
    // anwendungversion, datum, updname, updversion, updlng, ordered by install time; none when the
    // install log cannot be read. By default a log object of the page's own asks the install log.
    using UpdatesQuery = std::function<RowSetPtr()>;
    // Loads the window of the given name ("frmCD", "frmInet"); none when there is no such window.
    // Without a factory the window itself is loaded.
    using WindowFactory = std::function<FormBase*(const QString& name)>;

    explicit frmStartStandAlone(ProgramObjects objects, QWidget* parent = nullptr);

    void setUpdatesQuery(UpdatesQuery query) { m_updatesQuery = std::move(query); }
    void setWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

    // Fills the tree of page 1 afresh.
    void showInstalledUpdates();
    // The version information as the box shows it, lines ended by CR LF.
    QString versionText() const;

    QLabel* const lblWelcome;
    QLabel* const lblSelectionInfo;
    QFrame* const Shape1;
    PictureButton* const picInstall;
    QLabel* const Image1;
    ClickLabel* const lblInstall;
    QLabel* const Label6;
    QFrame* const Shape2;
    PictureButton* const picInternet;
    QLabel* const Image2;
    ClickLabel* const lblInternet;
    QLabel* const lblInfoInternet;
    ClickLabel* const lblShowUpdates;
    ClickLabel* const lblSettings;
    QLabel* const Label13;
    QTreeWidget* const tviInhalt;
    // Below the tree where the install log could not be read: the file or setting to fix and why,
    // shown whole within the window.
    WrappingLabel* const lblUpdatesCause;
    ClickLabel* const lblVersion;
    QPlainTextEdit* const txtVersions;
    PictureButton* const picBack;
    PictureButton* const picNext;
    PictureButton* const picAbbrechen;
    QPushButton* const cmdNext;
    QPushButton* const cmdBack;
    QPushButton* const cmdAbbrechen;

protected:
    void closeButtonClicked() override;

private:
    // Cancel: the program ends.
    void endProgram();
    void buildChoicePage();
    void buildUpdatesPage();
    void openSourceWindow();
    void openInternetUpdate();
    void openSettings();
    void back();
    void toggleVersions();

    UpdatesQuery m_updatesQuery;
    // Why the page's own query could not read the install log (no path of it in the settings, a file
    // that does not open or cannot be read), for its cause line.
    FileFailure m_updatesFailure;
    WindowFactory m_windowFactory;
    std::function<void()> m_endProgram;
};
