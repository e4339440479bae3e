#include "source/WorkThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// One kept thread: it runs the work handed to it, then waits for the next.
struct WorkThread::Kept
{
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> work;
    std::uint64_t handed = 0; // the number of the last work handed over
    std::uint64_t ended = 0;  // the number of the last work that has ended
};

namespace {

// At most this many threads wait for work; one that ends its work beyond them goes.
constexpr size_t MostIdle = 32;

// The idle threads. Made once and never destroyed: a thread still waiting when the process
// exits must not find the list gone.
struct Idle
{
    std::mutex mutex;
    std::vector<std::shared_ptr<WorkThread::Kept>> threads;
};

Idle& idle()
{
    static Idle* const list = new Idle;
    return *list;
}

void serve(const std::shared_ptr<WorkThread::Kept>& thread)
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(thread->mutex);
            thread->changed.wait(lock, [&] { return thread->ended < thread->handed; });
            work = std::move(thread->work);
            thread->work = nullptr;
        }
        work();
        // What the work holds goes before its join returns, as with a thread of its own.
        work = nullptr;
        bool kept = false;
        {
            Idle& list = idle();
            const std::lock_guard lock(list.mutex);
            if (list.threads.size() < MostIdle) {
                list.threads.push_back(thread);
                kept = true;
            }
        }
        {
            const std::lock_guard lock(thread->mutex);
            ++thread->ended;
        }
        thread->changed.notify_all();
        if (!kept)
            return;
    }
}

} // namespace

void WorkThread::start(std::function<void()> work)
{
    {
        Idle& list = idle();
        const std::lock_guard lock(list.mutex);
        if (!list.threads.empty()) {
            m_thread = std::move(list.threads.back());
            list.threads.pop_back();
        }
    }
    if (!m_thread) {
        auto made = std::make_shared<Kept>();
        // Throws std::system_error when there is no room for another thread.
        std::thread(serve, made).detach();
        m_thread = std::move(made);
    }
    {
        const std::lock_guard lock(m_thread->mutex);
        m_thread->work = std::move(work);
        m_job = ++m_thread->handed;
    }
    m_thread->changed.notify_all();
}

WorkThread& WorkThread::operator=(WorkThread&& other) noexcept
{
    if (joinable())
        std::terminate();
    m_thread = std::move(other.m_thread);
    m_job = other.m_job;
    return *this;
}

WorkThread::~WorkThread()
{
    if (joinable())
        std::terminate();
}

void WorkThread::join()
{
    if (!m_thread)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    {
        std::unique_lock lock(m_thread->mutex);
        m_thread->changed.wait(lock, [&] { return m_thread->ended >= m_job; });
    }
    m_thread.reset();
}
