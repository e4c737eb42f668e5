#include "ui/AnimationControl.h"

#include "platform/MachineRoot.h"

#include <QMovie>

AnimationControl::AnimationControl(const QString& name, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
}

bool AnimationControl::open(const QString& file) {
    stop();
    auto* movie = new QMovie(MachineRoot::toNative(file), QByteArray("gif"), this);
    if (!movie->isValid()) {
        delete movie;
        return false;
    }
    QMovie* old = m_movie;
    m_movie = movie;
    setMovie(m_movie);
    delete old;
    m_movie->start();
    return true;
}

void AnimationControl::stop() {
    if (m_movie)
        m_movie->stop();
}

bool AnimationControl::isPlaying() const {
    return m_movie && m_movie->state() == QMovie::Running;
}
