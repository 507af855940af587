#pragma once

#include <functional>

class QObject;

/// A reference to one operation of one object, or empty. Assigning replaces the target:
/// these are single targets, not lists of listeners.
template <class... Args> class TEvent {
public:
    TEvent() = default;

    template <class T> TEvent(T* Object, void (T::*Method)(QObject*, Args...)) : FData(Object) {
        FCode = [Object, Method](QObject* Sender, Args... A) { (Object->*Method)(Sender, A...); };
    }

    explicit operator bool() const { return static_cast<bool>(FCode); }
    /// The object the operation belongs to; null when empty.
    void* Data() const { return FData; }

    void operator()(QObject* Sender, Args... A) const { FCode(Sender, A...); }

private:
    void* FData = nullptr;
    std::function<void(QObject*, Args...)> FCode;
};

using TNotifyEvent = TEvent<>;
