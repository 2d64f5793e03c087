// Background jobs run on detached threads over a snapshot taken at their start and
// hand every result back to the UI thread through the event loop.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tessory {

namespace ui_post_detail {

// One call on its way to the UI thread. Qt's event queue is locked inside Qt, where
// ThreadSanitizer cannot see it, so the event itself is published as a hand-over: what
// the posting thread wrote before the post happens before the call and the event's end.
class CallEvent : public QEvent {
public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // Called before an event is read at all, its type included.
    static void received([[maybe_unused]] QEvent* e) {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(e);
#endif
    }
    virtual void run() = 0;

protected:
    explicit CallEvent(QObject* target) : QEvent(kind()), target_(target) {}
    // Called once the event is complete, right before it is posted.
    void published() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(static_cast<QEvent*>(this));
#endif
    }
    bool target_alive() const { return !target_.isNull(); }

private:
    QPointer<QObject> target_;
};

template <class F>
class Call final : public CallEvent {
public:
    Call(QObject* target, F fn) : CallEvent(target), fn_(std::move(fn)) { published(); }
    ~Call() override { received(this); }
    void run() override {
        if (target_alive()) fn_();
    }

private:
    F fn_;
};

// Lives on the UI thread and runs the calls posted to it, in the order they were posted.
class Receiver final : public QObject {
public:
    bool event(QEvent* e) override {
        CallEvent::received(e);
        if (e->type() != CallEvent::kind()) return QObject::event(e);
        static_cast<CallEvent*>(e)->run();
        return true;
    }
};

// Null once the application has gone (a job finishing during the exit).
inline Receiver* receiver() {
    if (!QCoreApplication::instance()) return nullptr;
    static Receiver* const r = [] {
        auto* made = new Receiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return r;
}

}  // namespace ui_post_detail

// Runs fn on the UI thread at the next turn of its event loop; dropped when target is
// gone by then.
template <class F>
void post_to_ui(QObject* target, F&& fn) {
    using Fn = std::decay_t<F>;
    ui_post_detail::Receiver* const r = ui_post_detail::receiver();
    if (!r) return;
    QCoreApplication::postEvent(r, new ui_post_detail::Call<Fn>(target, Fn(std::forward<F>(fn))));
}

// A thread that does not keep the process alive: main leaves with a fast exit once
// the event loop ends.
inline void run_in_background(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace tessory
