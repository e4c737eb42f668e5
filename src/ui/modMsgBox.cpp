#include "ui/modMsgBox.h"

#include "core/AppInfo.h"
#include "core/modRes.h"
#include "platform/Cp1252.h"
#include "ui/WrappingLabel.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <utility>
#include <vector>

namespace modMsgBox {

namespace {

Handler& handler() {
    static Handler h;
    return h;
}

constexpr qint16 kGerman = 1;
constexpr qint16 kEnglish = 2;

// The language Qt's own texts are in: English unless its German catalogue is installed.
struct QtTexts {
    QPointer<QTranslator> translator;
    qint16 language = kEnglish;
};

QtTexts& qtTexts() {
    static QtTexts texts;
    return texts;
}

// The buttons' texts as Qt's catalogues give them, for a language Qt has no catalogue of here.
struct ButtonText {
    QMessageBox::StandardButton button;
    const char* german;
    const char* english;
};
constexpr ButtonText kButtonTexts[] = {
    {QMessageBox::Ok, "OK", "OK"},
    {QMessageBox::Cancel, "Abbrechen", "Cancel"},
    {QMessageBox::Yes, "&Ja", "&Yes"},
    {QMessageBox::No, "&Nein", "&No"},
    {QMessageBox::Abort, "Abbrechen", "Abort"},
    {QMessageBox::Retry, "Wiederholen", "Retry"},
    {QMessageBox::Ignore, "Ignorieren", "Ignore"},
};

// Names the box's buttons in the program's language where Qt does not speak it.
void nameButtons(QMessageBox& box) {
    const qint16 language = modRes::language();
    if (language == qtTexts().language || (language != kGerman && language != kEnglish))
        return;
    for (const ButtonText& t : kButtonTexts) {
        if (QAbstractButton* button = box.button(t.button))
            button->setText(QString::fromUtf8(language == kGerman ? t.german : t.english));
    }
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    Answer answer;
};

std::vector<ButtonAnswer> buttonsOf(int style) {
    using B = QMessageBox;
    switch (style & 0xF) {
    case vbOKCancel:
        return {{B::Ok, vbOK}, {B::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{B::Abort, vbAbort}, {B::Retry, vbRetry}, {B::Ignore, vbIgnore}};
    case vbYesNoCancel:
        return {{B::Yes, vbYes}, {B::No, vbNo}, {B::Cancel, vbCancel}};
    case vbYesNo:
        return {{B::Yes, vbYes}, {B::No, vbNo}};
    case vbRetryCancel:
        return {{B::Retry, vbRetry}, {B::Cancel, vbCancel}};
    default:
        return {{B::Ok, vbOK}};
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A box that shows each line of its text whole on the screen: a WrappingLabel draws the text in the
// place of Qt's own label, which would break a line inside a path or cut a word wider than the box
// off at its edge. Qt's label keeps the text as written, not shown, so that what the user copies from
// the box (Ctrl+C) is the message itself.
class WholeLinesBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        showTextWrapped();
        QMessageBox::showEvent(event);
    }

    // Ctrl+C copies the box as Windows copies a message box: its title, its message as written and its
    // buttons, between lines of dashes.
    void keyPressEvent(QKeyEvent* event) override {
        if (event != QKeySequence::Copy) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        const QString separator = QStringLiteral("---------------------------\n");
        QString buttons;
        for (const QAbstractButton* button : this->buttons())
            buttons += button->text().remove(u'&') + QStringLiteral("   ");
        QGuiApplication::clipboard()->setText(separator + windowTitle() + u'\n' + separator + text() + u'\n' +
                                              separator + buttons + u'\n' + separator);
    }

private:
    // Puts the wrapping label where the box's layout holds Qt's label (the box lays itself out anew
    // when its icon or texts change).
    void showTextWrapped() {
        // The box's text label, as Qt names it.
        auto* qtLabel = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
        if (!qtLabel || !layout())
            return;
        if (!m_shown) {
            m_shown = new WrappingLabel(this);
            m_shown->setObjectName(QStringLiteral("wholeLinesLabel"));
        }
        m_shown->setText(qtLabel->text());
        m_shown->setAlignment(qtLabel->alignment());
        m_shown->setContentsMargins(qtLabel->contentsMargins());
        // As wide as Qt's box makes its text where the screen has room: the width of the text's widest
        // line, up to a letter's line.
        m_shown->setMinimumWidth(0);
        m_shown->setMinimumWidth(m_shown->sizeHint().width());
        if (layout()->indexOf(qtLabel) >= 0)
            delete layout()->replaceWidget(qtLabel, m_shown);
        qtLabel->hide();
        m_shown->show();
    }

    WrappingLabel* m_shown = nullptr;
};

int showReal(const Request& request) {
    const std::vector<ButtonAnswer> buttons = buttonsOf(request.style);
    WholeLinesBox box(iconOf(request.style), request.title, request.text, QMessageBox::NoButton,
                      request.owner);
    for (const ButtonAnswer& b : buttons)
        box.addButton(b.button);
    nameButtons(box);
    const std::size_t defaultIndex = static_cast<std::size_t>((request.style & 0x300) >> 8);
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);
    const int chosen = box.exec();
    for (const ButtonAnswer& b : buttons) {
        if (b.button == chosen)
            return b.answer;
    }
    // Closed without a button: as the cancel button, else the only one.
    return buttons.size() == 1 ? buttons.front().answer : int(vbCancel);
}

} // namespace

int msgBox(QWidget* owner, const QString& text, int style) {
    // A path named on the command line keeps its bytes, as the language restart hands it on; in a
    // message a byte of it that was no UTF-8 shows as Windows showed it.
    const Request request{owner, Cp1252::ansiText(text), style, AppInfo::title()};
    return handler() ? handler()(request) : showReal(request);
}

bool loadQtTexts(qint16 language, const QString& folder) {
    QtTexts& texts = qtTexts();
    if (texts.translator) {
        QCoreApplication::removeTranslator(texts.translator);
        delete texts.translator;
    }
    texts.language = kEnglish;
    if (language != kGerman)
        return language == kEnglish;
    const QString file = QDir(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder)
                             .filePath(QStringLiteral("qtbase_de.qm"));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!QFileInfo::exists(file) || !translator->load(file) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    texts.translator = translator;
    texts.language = kGerman;
    return true;
}

void setHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace modMsgBox
