#pragma once

// moc cannot read the coroutine library; it needs none of this.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

// A command that waits for its jobs without a nested event loop: it runs until its first co_await,
// returns to the caller (the window goes on turning its one loop), and goes on from the job's
// Finished slot. A Task dropped by its caller is detached: its frame ends itself when the work is done.
// One awaiter at most. Coroutines take their arguments by value (a caller's temporaries are gone when
// they go on). GCC 12 corrupts the heap when the arguments of an awaited call hold a conditional
// expression of class type, and runs the awaits of a && or || chain out of order: build such arguments
// in a variable first, and await once per statement.
template<typename T = void> class Task;

namespace task_detail {

struct Promise_Base
{
    std::coroutine_handle<> continuation;
    bool detached = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }

    template<typename Promise> struct Final
    {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            Promise &promise = self.promise();
            if (promise.continuation)
                return promise.continuation;
            if (promise.detached)
                self.destroy();
            return std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };
};

template<typename T> struct Promise : Promise_Base
{
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    Final<Promise> final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
};

template<> struct Promise<void> : Promise_Base
{
    Task<void> get_return_object() noexcept;
    Final<Promise> final_suspend() noexcept { return {}; }
    void return_void() noexcept { }
};

} // namespace task_detail

template<typename T> class Task
{
public:
    using promise_type = task_detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle)
        : m_handle(handle)
    { }
    Task(Task &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    { }
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            Release();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { Release(); }

    bool Is_Done() const { return !m_handle || m_handle.done(); }
    // The result once done (tests, and callers that know it ended without waiting).
    T Value() const requires(!std::is_void_v<T>) { return *m_handle.promise().value; }

    bool await_ready() const noexcept { return Is_Done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
    }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_handle.promise().value);
    }

private:
    void Release()
    {
        if (!m_handle)
            return;
        if (m_handle.done())
            m_handle.destroy();
        else
            m_handle.promise().detached = true;
        m_handle = {};
    }

    Handle m_handle;
};

namespace task_detail {
template<typename T> Task<T> Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace task_detail

#endif // Q_MOC_RUN
