#pragma once

#include <QLabel>

class QMovie;

// Plays one of the program's clips ("ff.tmp", "fm.tmp" in the program folder) over and over, as
// the search and installation pages show them.
class AnimationControl : public QLabel {
    Q_OBJECT
public:
    AnimationControl(const QString& name, QWidget* parent);

    // Opens the clip at a Windows path and plays it; false when it cannot be read.
    bool open(const QString& file);
    void stop();
    bool isPlaying() const;

private:
    QMovie* m_movie = nullptr;
};
