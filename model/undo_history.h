// Undo and redo: whole-composition snapshots on two stacks, with steps of one continuing
// gesture (wheel turns on one cell, drags of one slider) folded into one. No widgets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/records.h"

namespace tessory {

// What a continuing gesture works on, e.g. {"zoom", cell}.
using GestureId = std::pair<std::string, int>;

class UndoHistory {
public:
    static constexpr int LIMIT = 50;            // entries kept; the oldest goes first
    static constexpr double COALESCE_SEC = 0.8;  // longest pause inside one gesture

    // clock: wall-clock seconds (the system clock when empty).
    explicit UndoHistory(std::function<double()> clock = {});

    std::vector<CompositionSnapshot> undo_stack;
    std::vector<CompositionSnapshot> redo_stack;
    std::optional<GestureId> coalesce_last_id;
    double coalesce_last_time = 0.0;
    std::function<double()> clock;

    // Records the state before an edit: onto the undo stack (past LIMIT the oldest entry
    // goes), and the redo stack is emptied.
    void push(CompositionSnapshot before);
    // Notes a step of `gesture` now. True when it starts a new undo step (another gesture
    // was the last, or this one paused longer than COALESCE_SEC); false when the step
    // continues the last one and records nothing.
    bool starts_step(const GestureId& gesture);
    // The state to go back to, with `current` kept for redo; nothing when there is none.
    std::optional<CompositionSnapshot> undo(CompositionSnapshot current);
    // The state to go forward to, with `current` kept for undo; nothing when there is none.
    std::optional<CompositionSnapshot> redo(CompositionSnapshot current);
    // Forgets both stacks (the photos they name were replaced).
    void clear();

    bool can_undo() const { return !undo_stack.empty(); }
    bool can_redo() const { return !redo_stack.empty(); }
};

}  // namespace tessory
