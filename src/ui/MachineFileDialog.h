#pragma once

#include <QFileDialog>

#include <optional>

class QLineEdit;
class QPushButton;

// Qt's own file dialog, kept on the machine:
// - its side bar offers the machine's drives, and its history starts empty: nothing that Qt keeps
//   from earlier dialogs (its settings file in the user's home, shared by every machine root and
//   every Qt program) is offered;
// - a machine path typed into its name field, with drive letter ("C:\Update\a.vrk", "c:/update")
//   or rooted on the current drive ("\Update"), names that file or folder of the machine, as the
//   user of a Windows machine expects; Linux paths keep working as in Qt's dialog;
// - sizes and dates show in the program's language (the default locale);
// - New Folder, Rename and Delete do nothing while it shows a folder that takes no files
//   (MachineRoot::takesFiles): one on a CD, which is read-only, also through a link, or one on no
//   drive of the machine.
// The caller sets the file mode; the accept button is always Qt's Open button.
class MachineFileDialog : public QFileDialog {
    Q_OBJECT
public:
    MachineFileDialog(QWidget* owner, const QString& title, const QString& startFolder);

    // Accepts with a typed machine path turned into its native path first.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The native path of the machine path in the name field; none for any other text.
    std::optional<QString> typedMachinePath() const;
    // Qt judges the typed text as a Linux path; a machine path is judged by its native path.
    void updateAcceptButton();

    QLineEdit* m_nameField = nullptr;
    QPushButton* m_acceptButton = nullptr;
    bool m_updating = false;
};
