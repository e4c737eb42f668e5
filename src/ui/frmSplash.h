#pragma once

#include "ui/FormBase.h"

class QLabel;

// The splash window that stands on the screen while start-up detects the installed products:
// borderless, not in the task bar, an hourglass pointer, the program's picture as background.
class frmSplash : public FormBase {
    Q_OBJECT
public:
    explicit frmSplash(ProgramObjects objects, QWidget* parent = nullptr);

    QLabel* const lblSplash1;
    QLabel* const lblSplash2;
    QLabel* const lblVersion;
};
