/*
 * Draws the program's pictures in code rather than loading them: each public function paints once
 * into a function-local static pixmap and hands back that pixmap on later calls. draw prepares a
 * transparent, antialiased pixmap of the given size and runs a painting function on it. disc
 * builds the round 32 × 32 buttons on top of draw, and treeNode draws 16 × 16 tree icons on
 * demand, caching each by its key.
 */
#include "ui/modPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <QHash>

#include <functional>

namespace modPictures {

namespace {

QPixmap draw(QSize size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size);
    // A new QPixmap's contents are undefined, so it is cleared first; this keeps everything
    // outside the drawn shapes see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

// A 32 × 32 disc with a soft highlight, and a white sign drawn by `sign` on it.
QPixmap disc(QColor colour, const std::function<void(QPainter&)>& sign) {
    // The disc is inset by 1.5 so that its 1-pixel outline lies on pixel centres and stays inside
    // the square: 1.5 + 29 = 30.5.
    return draw({32, 32}, [&](QPainter& p) {
        // The gradient centre sits up and to the left of the disc's centre at (16, 16), which puts
        // the lighter colour there as the highlight.
        QRadialGradient fill(QPointF(12, 10), 22);
        fill.setColorAt(0, colour.lighter(150));
        fill.setColorAt(1, colour);
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        // The pen and brush are set before the sign is called, so each sign only draws lines, in
        // thick round-capped white.
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        sign(p);
    });
}

} // namespace

QPixmap next() {
    // A shaft from x 9 to 22 on the middle line, with a chevron whose tip at 22.5 meets the end of
    // the shaft.
    static const QPixmap pixmap = disc(QColor(46, 150, 64), [](QPainter& p) {
        p.drawLine(QPointF(9, 16), QPointF(22, 16));
        p.drawPolyline(QPolygonF({QPointF(17, 10.5), QPointF(22.5, 16), QPointF(17, 21.5)}));
    });
    return pixmap;
}

QPixmap back() {
    // The mirror image of next about x = 16: 9 becomes 23, 22 becomes 10, and the chevron points
    // left.
    static const QPixmap pixmap = disc(QColor(52, 100, 176), [](QPainter& p) {
        p.drawLine(QPointF(23, 16), QPointF(10, 16));
        p.drawPolyline(QPolygonF({QPointF(15, 10.5), QPointF(9.5, 16), QPointF(15, 21.5)}));
    });
    return pixmap;
}

QPixmap cancel() {
    static const QPixmap pixmap = disc(QColor(196, 52, 46), [](QPainter& p) {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
    return pixmap;
}

QPixmap cd() {
    static const QPixmap pixmap = draw({48, 48}, [](QPainter& p) {
        // The conical gradient starts at angle 30 and returns to its first colour at 1.0, so the
        // sweep joins without a seam.
        QConicalGradient shine(QPointF(24, 24), 30);
        shine.setColorAt(0.0, QColor(210, 220, 235));
        shine.setColorAt(0.2, QColor(250, 235, 245));
        shine.setColorAt(0.4, QColor(200, 235, 225));
        shine.setColorAt(0.6, QColor(225, 225, 250));
        shine.setColorAt(0.8, QColor(250, 245, 215));
        shine.setColorAt(1.0, QColor(210, 220, 235));
        p.setPen(QPen(QColor(120, 130, 150), 1));
        p.setBrush(shine);
        p.drawEllipse(QRectF(2.5, 2.5, 43, 43));
        p.setBrush(QColor(245, 245, 245));
        p.drawEllipse(QRectF(17.5, 17.5, 13, 13));
        // A fully transparent brush, so the inner ring is drawn as an outline over the hub.
        p.setBrush(QColor(255, 255, 255, 0));
        p.setPen(QPen(QColor(160, 170, 185), 1));
        p.drawEllipse(QRectF(21.5, 21.5, 5, 5));
    });
    return pixmap;
}

QPixmap globe() {
    static const QPixmap pixmap = draw({48, 48}, [](QPainter& p) {
        QRadialGradient sea(QPointF(18, 16), 30);
        sea.setColorAt(0, QColor(120, 180, 240));
        sea.setColorAt(1, QColor(30, 90, 170));
        p.setPen(QPen(QColor(20, 60, 120), 1));
        p.setBrush(sea);
        p.drawEllipse(QRectF(3.5, 3.5, 41, 41));
        // Half-transparent white lines: an inner ellipse as a meridian, a central vertical line,
        // and three horizontal lines as latitudes.
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(14, 3.5, 20, 41));
        p.drawLine(QPointF(24, 3.5), QPointF(24, 44.5));
        p.drawLine(QPointF(3.5, 24), QPointF(44.5, 24));
        p.drawLine(QPointF(7, 14), QPointF(41, 14));
        p.drawLine(QPointF(7, 34), QPointF(41, 34));
    });
    return pixmap;
}

QPixmap file() {
    static const QPixmap pixmap = draw({48, 48}, [](QPainter& p) {
        // A sheet with a folded corner and a few lines of text.
        QPainterPath sheet;
        sheet.moveTo(10.5, 4.5);
        sheet.lineTo(30.5, 4.5);
        sheet.lineTo(39.5, 13.5);
        sheet.lineTo(39.5, 44.5);
        sheet.lineTo(10.5, 44.5);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(110, 120, 140), 1));
        p.setBrush(QColor(252, 252, 255));
        p.drawPath(sheet);
        p.setBrush(QColor(215, 222, 235));
        // The folded corner is a triangle laid over the sheet's cut edge, which runs from (30.5,
        // 4.5) to (39.5, 13.5).
        p.drawPolygon(QPolygonF({QPointF(30.5, 4.5), QPointF(30.5, 13.5), QPointF(39.5, 13.5)}));
        p.setPen(QPen(QColor(90, 140, 200), 2));
        // Lines are drawn at y 20, 26, 32 and 38; the last one is shorter, ending at x 27 instead
        // of 35.
        for (int y = 20; y <= 38; y += 6)
            p.drawLine(QPointF(15, y), QPointF(y == 38 ? 27 : 35, y));
    });
    return pixmap;
}

QPixmap splash() {
    static const QPixmap pixmap = draw({420, 240}, [](QPainter& p) {
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(28, 64, 122));
        sky.setColorAt(1, QColor(12, 30, 64));
        p.fillRect(QRect(0, 0, 420, 240), sky);
        // Gentle arcs behind the title.
        for (int i = 0; i < 5; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 18 + 6 * i), 2));
            p.drawEllipse(QPointF(360, 40), 60.0 + 26 * i, 60.0 + 26 * i);
        }
        // The program's mark: two arrows chasing each other round a disc.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(QPointF(58, 66), 30, 30);
        p.setPen(QPen(QColor(28, 64, 122), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(42, 50, 32, 32);
        // Qt measures arc angles in sixteenths of a degree. These two 130-degree arcs start at 30
        // and 210 degrees and leave two 50-degree gaps, at the left and right of the ring, where
        // the arrowheads below are drawn.
        p.drawArc(ring, 30 * 16, 130 * 16);
        p.drawArc(ring, 210 * 16, 130 * 16);
        p.setBrush(QColor(28, 64, 122));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(36, 60), QPointF(48, 64), QPointF(39, 71)}));
        p.drawPolygon(QPolygonF({QPointF(80, 72), QPointF(68, 68), QPointF(77, 61)}));
        // The title.
        QFont title(QStringLiteral("Sans Serif"), 24, QFont::Bold);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRectF(104, 40, 300, 40), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Talvo Update"));
        QFont sub(QStringLiteral("Sans Serif"), 10);
        p.setFont(sub);
        p.setPen(QColor(190, 210, 240));
        p.drawText(QRectF(106, 78, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("TalvoSysteme Software"));
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawLine(QPointF(24, 130), QPointF(396, 130));
    });
    return pixmap;
}

namespace {

// A small green plus in the lower right corner: something is added.
void plus(QPainter& p) {
    // The green dot has no pen, so its edge is the fill alone; a white pen then draws the cross at
    // its centre (12, 12).
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(QPointF(12, 10), QPointF(12, 14));
    p.drawLine(QPointF(10, 12), QPointF(14, 12));
}

void drawNode(QPainter& p, const QString& key) {
    // The dark outline is set once for every shape; a key outside the list paints nothing and
    // leaves the pixmap transparent.
    const QPen outline(QColor(60, 60, 60), 1);
    p.setPen(outline);
    if (key == u"packadd") {
        p.setBrush(QColor(205, 160, 100));
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.drawLine(QPointF(1.5, 7.5), QPointF(12.5, 7.5));
        p.drawLine(QPointF(7, 4.5), QPointF(7, 7.5));
        plus(p);
    } else if (key == u"dbadd") {
        p.setBrush(QColor(120, 160, 215));
        p.drawRect(QRectF(2.5, 3.5, 9, 10));
        p.drawEllipse(QRectF(2.5, 1.5, 9, 4));
        // The lower half of an ellipse, from 180 to 360 degrees, gives the cylinder its rounded
        // base.
        p.drawArc(QRectF(2.5, 11.5, 9, 4), 180 * 16, 180 * 16);
        plus(p);
    } else if (key == u"folderadd") {
        p.setBrush(QColor(232, 190, 72));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        plus(p);
    } else if (key == u"exe") {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.fillRect(QRectF(2, 3, 12, 3), QColor(52, 100, 176));
    } else if (key == u"sub") {
        p.setBrush(QColor(120, 200, 140));
        QPainterPath flask;
        flask.moveTo(6, 1.5);
        flask.lineTo(10, 1.5);
        flask.lineTo(10, 6);
        flask.lineTo(14, 14.5);
        flask.lineTo(2, 14.5);
        flask.lineTo(6, 6);
        flask.closeSubpath();
        p.drawPath(flask);
    } else if (key == u"rez") {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setPen(QPen(QColor(190, 60, 50), 1.2));
        p.drawLine(QPointF(4.5, 5), QPointF(11.5, 5));
        p.setPen(QPen(QColor(130, 130, 130), 1));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        p.drawLine(QPointF(4.5, 11), QPointF(9.5, 11));
    } else if (key == u"sqz") {
        p.setBrush(QColor(170, 120, 200));
        // Three boxes, each stepping 4 pixels up and to the right: at (1.5, 10.5), (5.5, 6.5) and
        // (9.5, 2.5).
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(1.5 + 4 * i, 10.5 - 4 * i, 5, 4));
    }
}

} // namespace

QPixmap treeNode(const QString& key) {
    static const QStringList keys{"packadd", "dbadd", "folderadd", "exe", "sub", "rez", "sqz"};
    static QHash<QString, QPixmap> drawn;
    // An unknown key answers a null QPixmap without touching the cache, so the cache holds at most
    // these seven entries.
    if (!keys.contains(key))
        return QPixmap();
    auto it = drawn.find(key);
    if (it == drawn.end())
        it = drawn.insert(key, draw({16, 16}, [&key](QPainter& p) { drawNode(p, key); }));
    return *it;
}

} // namespace modPictures
