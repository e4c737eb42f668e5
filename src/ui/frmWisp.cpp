/*
 * The constructor fills the text box with the lines the transport already holds, then follows new
 * ones through debugLineAdded, and unloads the window when the transport object is destroyed.
 * windowHook wraps this construction in a function that a transport's creator can keep and call
 * later.
 */
#include "ui/frmWisp.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

frmWisp::frmWisp(clsWisp& wisp, ProgramObjects objects, QWidget* parent)
    : FormBase(QStringLiteral("frmWisp"), std::move(objects), parent), txtDebug(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("frmInet"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // 3480 x 4500 twips at 15 twips a pixel.
    setFixedSize(232, 300);
    txtDebug->setObjectName(QStringLiteral("txtDebug"));
    txtDebug->setFrameShape(QFrame::NoFrame);
    txtDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtDebug);

    // The earlier lines come first because they are replayed here, before the signal for new lines
    // is connected.
    for (const QString& line : wisp.debugLines())
        iDebug(line);
    connect(&wisp, &clsWisp::debugLineAdded, this, &frmWisp::iDebug);
    connect(&wisp, &QObject::destroyed, this, &frmWisp::unload);
}

clsWisp::WindowHook frmWisp::windowHook(ProgramObjects objects) {
    // The objects are moved into the lambda, and each call hands a copy of them to a new window.
    return [objects = std::move(objects)](clsWisp& wisp) {
        auto* window = new frmWisp(wisp, objects);
        window->setModal(false);
        window->show();
    };
}

void frmWisp::iDebug(const QString& text) {
    txtDebug->appendPlainText(text);
}
