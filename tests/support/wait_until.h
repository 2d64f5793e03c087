// Background jobs report through the event loop: pump it until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace tessory::test {

// True as soon as cond() holds; false when it still does not after timeout_ms.
inline bool wait_until(const std::function<bool()>& cond, int timeout_ms = 180000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(2);
    }
    return true;
}

}  // namespace tessory::test
