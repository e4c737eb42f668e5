#pragma once

#include "ui/WizardWindow.h"

#include <optional>

class ClickLabel;
class QComboBox;
class QLabel;
class QLineEdit;

// The settings dialog: the update-pack folder ("updpack") and the language ("lng") of the
// settings store; the update server ("server") is carried through unchanged. It changes the store
// only; the store reaches the registry at the program end. No default or cancel button: Enter
// and Esc do nothing. Next stores the folder field as it was loaded when this opening did not change
// it; a changed field, without blanks at either end, only when it names a folder that may take the
// update packs (usableFolder); otherwise the dialog stays and stores nothing.
class frmSettings : public WizardWindow {
    Q_OBJECT
public:
    explicit frmSettings(ProgramObjects objects, QWidget* parent = nullptr);

    // Fills the controls from the settings store; nothing while there is none.
    void loadSettings();
    // Stores the controls into the settings store; nothing while there is none.
    void saveSettings();

    QLabel* const Label4;
    QLineEdit* const txtUpdPack;
    ClickLabel* const lblSettings;
    QLabel* const Label1;
    QComboBox* const cmbLng;
    QLabel* const lblServer;
    QLineEdit* const txtServer;
    PictureButton* const picNext;
    PictureButton* const picAbbrechen;

private:
    void browseUpdPack();
    // The update-pack folder that a path names, judged as a folder chosen in the picker is: a Linux
    // path in its Windows form; none, after a message, for a folder that takes no files
    // (MachineRoot::takesFiles): 7902 for one on no drive of the machine, 7903 for one on a CD; 7904,
    // with a line in the text log, for one whose name the settings cannot keep (characters outside the
    // ANSI code page). Any other path is kept as it is written.
    std::optional<QString> usableFolder(const QString& path);

    QString m_loadedUpdPack; // the folder as loadSettings found it
};
