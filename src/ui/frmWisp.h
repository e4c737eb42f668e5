#pragma once

#include "online/clsWisp.h"
#include "ui/FormBase.h"

class QPlainTextEdit;

// The transport's debug window: a borderless text box filling the window shows every debug line
// the transport writes, the earlier ones first. It unloads itself when its transport ends.
class frmWisp : public FormBase {
    Q_OBJECT
public:
    frmWisp(clsWisp& wisp, ProgramObjects objects, QWidget* parent = nullptr);

    // The hook a transport's creator hands in: loads the window over the transport and shows it
    // without making it modal.
    static clsWisp::WindowHook windowHook(ProgramObjects objects);

    QPlainTextEdit* const txtDebug;

    // Appends a line to the text box.
    void iDebug(const QString& text);
};
