#pragma once

// The files to remove when the program is ended from outside, kept where a signal handler (or
// Windows' console handler, on a thread of its own) may read them: fixed storage, no
// allocation, no lock. Each system keeps names in its own characters.
#include <atomic>
#include <cstddef>
#include <string_view>

namespace platform {

template <typename Char, std::size_t Capacity> class TerminationSlots
{
public:
    // Keeps `name` until dropped; a name too long, or past the few slots there are, is simply
    // not removed on termination.
    void add(std::basic_string_view<Char> name) noexcept
    {
        if (name.empty() || name.size() > Capacity)
            return;
        for (int i = 0; i < Count; ++i) {
            if (m_slots[i].used.load() || m_claimed[i].test_and_set())
                continue;
            name.copy(m_slots[i].path, name.size());
            m_slots[i].path[name.size()] = Char();
            m_slots[i].used.store(true);
            return;
        }
    }

    void drop(std::basic_string_view<Char> name) noexcept
    {
        for (int i = 0; i < Count; ++i) {
            if (m_slots[i].used.load() && name == m_slots[i].path) {
                m_slots[i].used.store(false);
                m_claimed[i].clear();
                return;
            }
        }
    }

    // `remove` with each kept name, terminated by a null character.
    template <typename Remove> void removeAll(Remove remove) noexcept
    {
        for (Slot& slot : m_slots)
            if (slot.used.load())
                remove(slot.path);
    }

private:
    static constexpr int Count = 16;
    struct Slot
    {
        std::atomic<bool> used{false};
        Char path[Capacity + 1] = {};
    };
    Slot m_slots[Count];
    std::atomic_flag m_claimed[Count] = {};
};

} // namespace platform
