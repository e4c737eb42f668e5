#pragma once

#include "ui/FormBase.h"

class ClickLabel;
class PictureButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

// A wizard window: a white heading band with the heading label `lblCaption`, the pages
// `frameMain` stacked in one place below it, and a bar of picture buttons at the bottom. Showing
// a page brings it to the front and records it as the current one.
class WizardWindow : public FormBase {
    Q_OBJECT
public:
    WizardWindow(const QString& name, int captionNumber, ProgramObjects objects, QWidget* parent = nullptr);

    // The index of the page in front; 0 after loading.
    qint16 currentFrame() const { return m_currentFrame; }
    // Brings page i to the front and records it; an index outside the pages changes nothing.
    void showFrame(qint16 i);
    // The index of the page in front, recorded or not.
    int visibleFrame() const;
    int frameCount() const;
    QWidget* frameMain(int i) const;

protected:
    // Work of the window that lets the event loop run (loading, searching, checking, downloading,
    // installing): while one runs, `working()` is true, so that Next and Back arriving from the event
    // loop start nothing again, and an unloading deletes the window only once the work has returned.
    // A window unloaded meanwhile is `closing()`: the work stops without touching it.
    class Work {
    public:
        explicit Work(WizardWindow& window);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;

    private:
        WizardWindow& m_window;
    };
    bool working() const { return m_working > 0; }
    bool closing() const { return m_closing; }

    bool event(QEvent* event) override;
    void unloaded() override;

    // A new page at the end of the pages ("frameMain(n)").
    QWidget* addPage();
    // Brings page i to the front without recording it.
    void bringToFront(qint16 i);
    // A picture button at the right end of the bottom bar, after those added before it. It stands in
    // its place on every page: hidden, it leaves the place empty.
    PictureButton* addPictureButton(const QString& name, const QPixmap& picture, int toolTipNumber);
    // A button that is never shown; it carries Enter or Esc when made the default or cancel button.
    QPushButton* addHiddenButton(const QString& name);
    // The heading band, the heading label first.
    QHBoxLayout* headerLayout() const { return m_headerLayout; }
    // The left part of the bottom bar.
    QHBoxLayout* footerLeft() const { return m_footerLeft; }
    // The area the pages fill, in window coordinates.
    QRect pageArea() const;

    QLabel* const lblCaption;

private:
    QHBoxLayout* m_headerLayout;
    QStackedWidget* m_pages;
    QHBoxLayout* m_footerLeft;
    QHBoxLayout* m_footerRight;
    qint16 m_currentFrame = 0;
    int m_working = 0;
    bool m_deletionHeld = false; // unloaded during work: deleted once the work has returned
    bool m_closing = false;      // unloaded during work
};
