// The speed timer: never on screen. Qt merges expiries that come while
// the thread is busy, so ticks never pile up.
#pragma once

#include <QTimer>

class SpeedTimer : public QTimer {
    Q_OBJECT
public:
    explicit SpeedTimer(QObject* parent = nullptr);
};
