// The one way a background job runs. Rule: jobs are started from the UI thread; the work
// runs on a thread of its own over what it captured and touches no widget; everything it
// hands back arrives on the UI thread at the next turn of the event loop, and only while
// the job's owner still exists (a job that outlives its window reports into nothing).
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/prompter.h"
#include "ui/ui_post.h"

namespace tessory {

// The job's way back to its owner, for progress along the way. Copied freely between
// threads; the guarded pointer inside is only read on the UI thread.
class JobLink {
public:
    explicit JobLink(QObject* owner) : owner_(std::make_shared<const QPointer<QObject>>(owner)) {}

    // Runs fn on the UI thread at the next turn of the event loop, if the owner still exists.
    template <class Fn>
    void to_ui(Fn fn) const {
        post_to_ui(QCoreApplication::instance(), [owner = owner_, fn = std::move(fn)]() mutable {
            if (owner->data()) fn();
        });
    }

private:
    std::shared_ptr<const QPointer<QObject>> owner_;
};

// How a job that throws is reported: an error box titled `title` with the exception's own
// text ("Unknown error" for anything that is not a std::exception), then `then` with that
// text (it ends the busy state). Without a prompter there is no box.
struct JobFailure {
    Prompter* prompter = nullptr;
    QWidget* parent = nullptr;
    QString title;
    std::function<void(const QString& message)> then;

    void report(const QString& message) const {
        if (prompter) prompter->error(parent, title, message);
        if (then) then(message);
    }
};

// work(const JobLink&) runs on the job's thread and returns the result (or nothing);
// done(result) then runs on the UI thread.
template <class Work, class Done>
void run_job(QObject* owner, JobFailure failure, Work work, Done done) {
    const JobLink link(owner);
    run_in_background([link, failure = std::move(failure), work = std::move(work), done = std::move(done)]() mutable {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, const JobLink&>>) {
                work(link);
                link.to_ui([done = std::move(done)]() mutable { done(); });
            } else {
                auto result = work(link);
                link.to_ui([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
            }
        } catch (const std::exception& e) {
            link.to_ui([failure, message = QString::fromUtf8(e.what())] { failure.report(message); });
        } catch (...) {
            link.to_ui([failure] { failure.report(QStringLiteral("Unknown error")); });
        }
    });
}

}  // namespace tessory
