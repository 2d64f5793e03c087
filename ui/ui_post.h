// Background jobs run on detached threads over a snapshot taken at their start and
// hand every result back to the UI thread through the event loop.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <thread>
#include <utility>

namespace tessory {

// Runs fn on the UI thread of target at the next turn of its event loop; dropped when
// target is gone by then.
template <class F>
void post_to_ui(QObject* target, F&& fn) {
    QMetaObject::invokeMethod(target, std::forward<F>(fn), Qt::QueuedConnection);
}

// A thread that does not keep the process alive: main leaves with a fast exit once
// the event loop ends.
inline void run_in_background(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace tessory
