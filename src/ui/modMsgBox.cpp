#include "ui/modMsgBox.h"

#include "core/AppInfo.h"
#include "core/modRes.h"
#include "platform/Cp1252.h"
#include "ui/WrappingLabel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>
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

// The text with a line break inside each word wider than `width` pixels in `font` (a long path, a
// value without blanks), between two characters, so that wrapping at the blanks shows every line whole.
// A text whose words all fit is answered as it is.
QString brokenInsideWideWords(const QString& text, const QFont& font, int width) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList paragraphs = text.split(lineEnd);
    QStringList shown;
    bool broken = false;
    QTextOption atBlanks;
    atBlanks.setWrapMode(QTextOption::WordWrap);
    for (const QString& paragraph : paragraphs) {
        QString line;
        QTextLayout layout(paragraph, font);
        layout.setTextOption(atBlanks);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            part.setLineWidth(width);
            const QString words = paragraph.mid(part.textStart(), part.textLength());
            if (part.naturalTextWidth() > width) {
                line += WrappingLabel::wrapped(words, font, width).join(QStringLiteral("\r\n"));
                broken = true;
            } else {
                line += words;
            }
        }
        layout.endLayout();
        shown << line;
    }
    return broken ? shown.join(QStringLiteral("\r\n")) : text;
}

// A box that shows each line of its text whole: once sized for the screen, a word wider than its
// text's room is broken where Qt's box would cut it off at its edge.
class WholeLinesBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The box's text label, as Qt names it.
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        layout()->activate();
        const QString shown = brokenInsideWideWords(text(), label->font(), label->contentsRect().width());
        if (shown != text())
            setText(shown);
    }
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
