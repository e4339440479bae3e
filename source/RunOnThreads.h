#pragma once

#include "source/WorkThread.h"

#include <cstddef>
#include <exception>
#include <system_error>
#include <vector>

// Runs task(0) … task(count - 1), each once: task 0 on this thread, the others on threads of
// their own started first. A task whose thread cannot be started (no room for another thread)
// runs on this thread after task 0, so the work is always done, on fewer threads. Returns when
// every task has ended; then the exception of the first task (in task order) that raised one
// is raised here, so that a failure does not depend on which thread was quicker.
template <class Task> void RunOnThreads(size_t count, const Task& task)
{
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](size_t t) {
        try {
            task(t);
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    std::vector<WorkThread> helpers;
    helpers.reserve(count > 0 ? count - 1 : 0);
    size_t started = 1;
    for (; started < count; ++started) {
        try {
            helpers.emplace_back(guarded, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (count > 0)
        guarded(0);
    for (size_t t = started; t < count; ++t)
        guarded(t);
    for (WorkThread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
