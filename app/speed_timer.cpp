/*
 * A precise timer with interval 0, fired whenever the event queue empties.
 */
#include "speed_timer.h"

SpeedTimer::SpeedTimer(QObject* parent) : QTimer(parent)
{
    setTimerType(Qt::PreciseTimer);
    setInterval(0);
}
