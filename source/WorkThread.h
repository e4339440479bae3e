#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

// A thread for one piece of work, started and joined as a std::thread is. The threads are
// kept once their work has ended and woken for the next: a new thread starts on the processor
// of the thread that made it and, on some systems, waits there for milliseconds while that
// one stays busy (the GUI thread starting a generation, a generator starting its row
// writers), where a kept thread that is woken goes to an idle processor at once.
class WorkThread
{
public:
    WorkThread() noexcept = default;
    // Runs work(args...) on a kept thread, or on a new one; throws std::system_error, as
    // std::thread does, when no thread is free and none can be made.
    template <class Work, class... Args> explicit WorkThread(Work&& work, Args&&... args)
    {
        start([work = std::forward<Work>(work),
               arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            std::apply(work, arguments);
        });
    }
    WorkThread(WorkThread&& other) noexcept = default;
    WorkThread& operator=(WorkThread&& other) noexcept;
    // Like a std::thread, one must be joined before it goes.
    ~WorkThread();

    bool joinable() const noexcept { return m_thread != nullptr; }
    // Returns once the work has ended.
    void join();

    struct Kept;

private:
    void start(std::function<void()> work);

    std::shared_ptr<Kept> m_thread;
    std::uint64_t m_job = 0;
};
