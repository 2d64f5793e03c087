// A value bound to a widget: set() updates the widget without running its change
// handler; the widget writes user choices back with assign().
#pragma once

#include <functional>
#include <utility>

namespace tessory {

template <class T>
class Var {
public:
    explicit Var(T initial = T{}) : value_(std::move(initial)) {}
    const T& get() const { return value_; }
    void set(const T& v) {
        value_ = v;
        if (show_) show_(value_);
    }
    void assign(const T& v) { value_ = v; }
    void bind(std::function<void(const T&)> show) {
        show_ = std::move(show);
        if (show_) show_(value_);
    }

private:
    T value_;
    std::function<void(const T&)> show_;
};

}  // namespace tessory
