/*
 * Keeps undo and redo as two stacks of full snapshots that states pass between: undo() puts the
 * current state on the redo stack and returns the newest undo entry, and redo() does the reverse.
 * starts_step() only decides whether a step is new; recording it is left to a separate push().
 */
#include "model/undo_history.h"

#include <chrono>

namespace tessory {

namespace {
double system_clock_seconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

UndoHistory::UndoHistory(std::function<double()> c) : clock(c ? std::move(c) : system_clock_seconds) {}

void UndoHistory::push(CompositionSnapshot before) {
    undo_stack.push_back(std::move(before));
    if (static_cast<int>(undo_stack.size()) > LIMIT) undo_stack.erase(undo_stack.begin());
    // The undone states followed from a line of edits that this one replaces.
    redo_stack.clear();
}

bool UndoHistory::starts_step(const GestureId& gesture) {
    const double now = clock();
    const bool fresh = !coalesce_last_id || *coalesce_last_id != gesture || now - coalesce_last_time > COALESCE_SEC;
    coalesce_last_id = gesture;
    // Refreshed on continuing steps too, so the pause is measured from the previous step: steps at
    // 0, 0.6 and 1.2 s are one gesture.
    coalesce_last_time = now;
    return fresh;
}

std::optional<CompositionSnapshot> UndoHistory::undo(CompositionSnapshot current) {
    if (undo_stack.empty()) return std::nullopt;
    redo_stack.push_back(std::move(current));
    CompositionSnapshot back = std::move(undo_stack.back());
    undo_stack.pop_back();
    return back;
}

std::optional<CompositionSnapshot> UndoHistory::redo(CompositionSnapshot current) {
    if (redo_stack.empty()) return std::nullopt;
    undo_stack.push_back(std::move(current));
    CompositionSnapshot forward = std::move(redo_stack.back());
    redo_stack.pop_back();
    return forward;
}

void UndoHistory::clear() {
    undo_stack.clear();
    redo_stack.clear();
}

}  // namespace tessory
