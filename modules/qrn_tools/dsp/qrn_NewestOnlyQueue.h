#pragma once

namespace qrn
{
/**
    Hands items from one producer thread to one consumer thread and keeps only the
    newest: an item added before the consumer took the one before replaces it.
    Adding never fails (unless closed), and neither side waits, allocates or takes
    a lock: three slots, one the producer fills, one the consumer holds and one
    between them, exchanged atomically.

    Memory: the consumer never destroys an item. The slot it gives back is the one
    the producer fills next, so whatever the consumer left there (typically a
    moved-from shell) is released on the producer's thread, as is an item replaced
    before it was taken.
*/
template <typename T>
class NewestOnlyQueue
{
public:
    NewestOnlyQueue() = default;

    /** Producer: queues the item, replacing one the consumer has not taken yet.
        False (the item left in the argument) only while closed. */
    bool add (T&& item)
    {
        if (closed.load())
            return false;

        slots[(size_t) producerSlot] = std::move (item);
        const auto previous = middle.exchange (producerSlot | fresh, std::memory_order_acq_rel);
        producerSlot = previous & slotMask;

        // Replaced before the consumer saw it: released now, not at the next add.
        if ((previous & fresh) != 0)
            slots[(size_t) producerSlot] = T();

        return true;
    }

    /** Consumer: the newest item not taken yet, or nullptr when there is none (or
        the queue is closed). The item is the consumer's until its next call of
        take, which gives the slot back. */
    T* take() noexcept
    {
        if (closed.load() || (middle.load (std::memory_order_acquire) & fresh) == 0)
            return nullptr;

        // Only the producer changes the middle slot meanwhile, and only to a fresh one.
        consumerSlot = middle.exchange (consumerSlot, std::memory_order_acq_rel) & slotMask;
        return &slots[(size_t) consumerSlot];
    }

    /** Any thread: whether an item waits for the consumer (a snapshot). */
    bool hasNewItem() const noexcept { return (middle.load() & fresh) != 0; }

    /** While closed, add and take do nothing. */
    void setClosed (bool shouldBeClosed) noexcept { closed.store (shouldBeClosed); }
    bool isClosed() const noexcept { return closed.load(); }

private:
    static constexpr int slotMask = 3, fresh = 4;

    std::array<T, 3> slots;
    int producerSlot = 0, consumerSlot = 1;
    std::atomic<int> middle { 2 };
    std::atomic<bool> closed { false };

    JUCE_DECLARE_NON_COPYABLE (NewestOnlyQueue)
};
} // namespace qrn
