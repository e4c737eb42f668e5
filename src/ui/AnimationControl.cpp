#include "ui/AnimationControl.h"

#include "platform/BoundedRead.h"
#include "platform/MachineRoot.h"

#include <QBuffer>
#include <QMovie>

namespace {

// Far beyond the program's own clips (a few dozen kilobytes).
constexpr qint64 kMaxClipBytes = qint64(16) << 20;

} // namespace

AnimationControl::AnimationControl(const QString& name, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
}

bool AnimationControl::open(const QString& file) {
    stop();
    // Read whole before it plays: a pipe or a device in the clip's place is neither waited for nor
    // read without end.
    const BoundedRead::Contents clip = BoundedRead::read(MachineRoot::toNative(file), kMaxClipBytes);
    if (!clip.bytes)
        return false;
    auto* movie = new QMovie(this);
    auto* source = new QBuffer(movie);
    source->setData(*clip.bytes);
    movie->setFormat(QByteArray("gif"));
    movie->setDevice(source);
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
