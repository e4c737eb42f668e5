#pragma once
#include "platform/InetControl.h"
#include <QList>
#include <QStringList>

struct StandInScript {
    QList<QStringList> sent;
    bool busy = false;
    int cancels = 0;
    QString header;
    QByteArray body;
};
StandInScript& standIn();
