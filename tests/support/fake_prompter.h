// A scripted Prompter: records every call and answers from queues.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

#include "ui/prompter.h"

namespace tessory::test {

// One recorded question or message. The fake fills it by position in braces, so the order of the
// fields matters: a new field goes at the end, where shorter initialisers leave it empty.
struct PromptCall {
    QString kind;  // "info", "warning", "error", "yes_no", "open_files", "open_file", "save_file",
                   // "color", "text", "open_folder", "save_changes"
    QString title;
    // For "save_file" this holds the suffix and for "color" the initial colour; the two open-file
    // kinds leave it empty.
    QString text;  // message, prompt, or the folder for open_folder
    QStringList filters;
    // The folder passed to the two open-file questions, empty for the other kinds.
    QString dir;
};

// Each override first records its call and then, if it returns something, takes the next answer
// from the queue of its own kind. An empty queue gives a fixed fallback, so an unexpected question
// never blocks a test but can still be found in calls.
class FakePrompter : public Prompter {
public:
    std::vector<PromptCall> calls;
    std::deque<bool> yes_no_answers;           // default: false (No)
    // default: Don't Save, so that a test about something else goes on as it did
    std::deque<SaveChoice> save_changes_answers;
    std::deque<QStringList> open_files_answers;  // default: nothing chosen
    std::deque<QString> open_file_answers;
    std::deque<QString> save_file_answers;
    // A queued nullopt and an empty queue give the caller the same result.
    std::deque<std::optional<QString>> color_answers;
    std::deque<std::optional<QString>> text_answers;

    void info(QWidget*, const QString& t, const QString& x) override { calls.push_back({"info", t, x}); }
    void warning(QWidget*, const QString& t, const QString& x) override {
        calls.push_back({"warning", t, x});
    }
    void error(QWidget*, const QString& t, const QString& x) override { calls.push_back({"error", t, x}); }
    bool ask_yes_no(QWidget*, const QString& t, const QString& x) override {
        calls.push_back({"yes_no", t, x});
        return pop(yes_no_answers, false);
    }
    SaveChoice ask_save_changes(QWidget*, const QString& t, const QString& x) override {
        calls.push_back({"save_changes", t, x});
        return pop(save_changes_answers, SaveChoice::DontSave);
    }
    QStringList open_file_names(QWidget*, const QString& t, const QStringList& f, const QString& d) override {
        calls.push_back({"open_files", t, {}, f, d});
        return pop(open_files_answers, QStringList());
    }
    QString open_file_name(QWidget*, const QString& t, const QStringList& f, const QString& d) override {
        calls.push_back({"open_file", t, {}, f, d});
        return pop(open_file_answers, QString());
    }
    QString save_file_name(QWidget*, const QString& t, const QString& suffix, const QStringList& f) override {
        calls.push_back({"save_file", t, suffix, f, {}});
        return pop(save_file_answers, QString());
    }
    std::optional<QString> choose_color(QWidget*, const QString& t, const QString& initial) override {
        calls.push_back({"color", t, initial});
        return pop(color_answers, std::optional<QString>());
    }
    std::optional<QString> get_text(QWidget*, const QString& t, const QString& prompt) override {
        calls.push_back({"text", t, prompt});
        return pop(text_answers, std::optional<QString>());
    }
    void open_folder(const QString& path) override { calls.push_back({"open_folder", {}, path}); }

    // Calls of one kind, in order.
    std::vector<PromptCall> of(const QString& kind) const {
        // Returns copies, so the result stays valid when later calls make the vector grow.
        std::vector<PromptCall> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

private:
    // T is deduced from both arguments, so the fallback needs exactly the element type of the
    // queue; a bare std::nullopt would not compile.
    template <class T>
    static T pop(std::deque<T>& q, T fallback) {
        if (!q.empty()) {
            // Swapping moves the answer out before its slot is removed. With true queued once and
            // false as fallback, the first call returns true and the second false.
            std::swap(fallback, q.front());
            q.pop_front();
        }
        return fallback;
    }
};

}  // namespace tessory::test
