// The way back from a generation job to the application object. The job thread only
// copies a shared handle; the guarded pointer inside is read on the UI thread, so a
// job that outlives the window reports into nothing instead of a dead object.
#pragma once

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <utility>

#include "app/tessory.h"
#include "ui/ui_post.h"

namespace tessory {

using JobReplyTarget = std::shared_ptr<const QPointer<TessoryV2>>;

inline JobReplyTarget job_reply_target(TessoryV2* app) {
    return std::make_shared<const QPointer<TessoryV2>>(app);
}

// Runs fn(app) on the UI thread at the next turn of the event loop, if app still exists.
template <class Fn>
void reply_to_ui(const JobReplyTarget& target, Fn fn) {
    post_to_ui(QCoreApplication::instance(), [target, fn = std::move(fn)]() mutable {
        if (TessoryV2* app = target->data()) fn(*app);
    });
}

}  // namespace tessory
