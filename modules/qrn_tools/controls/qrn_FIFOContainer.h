#pragma once

namespace qrn
{
/**
    A fixed-capacity single-producer, single-consumer ring of items of one type.

    The producer adds items one by one; the consumer takes only the newest with
    popLast and discards the older ones. Indices are atomic and neither side
    takes a lock: the producer writes a slot before it publishes the write
    position, the consumer publishes the read position after it has taken its
    item. The ring holds at most capacity - 1 items (an empty ring has equal
    indices). Discarded items stay in their slots until the producer writes
    those slots again, so only the producer frees them.

    The second template argument is reserved; only false is provided.
*/
template <typename T, bool reserved = false>
class FIFOContainer
{
    static_assert (! reserved, "only the form with false is provided");

public:
    /** capacity slots, default-constructed, then initialiser (if any) applied to
        each slot once, in slot order. */
    explicit FIFOContainer (int capacityToUse, std::function<void (T&)> initialiserToUse = {})
        : capacity (juce::jmax (2, capacityToUse)),
          slots ((size_t) capacity),
          initialiser (std::move (initialiserToUse))
    {
        if (initialiser != nullptr)
            for (auto& slot : slots)
                initialiser (slot);
    }

    /** Producer: writes the item at the write position when at least two slots
        are free; a full ring drops it (and keeps the queued ones). Returns
        whether the item was queued; a dropped item is left in the argument. */
    bool add (T&& item)
    {
        if (closed.load())
            return false;

        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto read = readIndex.load (std::memory_order_acquire);

        auto freeSlots = read - write;

        if (freeSlots <= 0)
            freeSlots += capacity;

        if (freeSlots < 2)
            return false;

        slots[(size_t) write] = std::move (item);
        writeIndex.store (write + 1 == capacity ? 0 : write + 1, std::memory_order_release);
        return true;
    }

    /** Producer: queues a copy of the item (see the other overload). */
    bool add (const T& item)
    {
        T copy (item);
        return add (std::move (copy));
    }

    /** Consumer: when items are queued, swaps the newest with the content of
        `item`, discards the older ones and returns true; otherwise returns false
        and leaves `item` as it was. */
    bool popLast (T& item)
    {
        if (closed.load())
            return false;

        const auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);

        if (read == write)
            return false;

        const auto newest = (write == 0 ? capacity : write) - 1;
        std::swap (slots[(size_t) newest], item);
        readIndex.store (write, std::memory_order_release);
        return true;
    }

    /** How many items are queued (a snapshot). */
    int getNumReady() const noexcept
    {
        auto queued = writeIndex.load() - readIndex.load();
        return queued < 0 ? queued + capacity : queued;
    }

    /** The number of slots. */
    int getCapacity() const noexcept { return capacity; }

    /** While closed, adding and popLast do nothing. */
    void setClosed (bool shouldBeClosed) noexcept { closed.store (shouldBeClosed); }
    bool isClosed() const noexcept { return closed.load(); }

private:
    const int capacity;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<T> slots;
    std::function<void (T&)> initialiser;
    std::atomic<bool> closed { false };

    JUCE_DECLARE_NON_COPYABLE (FIFOContainer)
};
} // namespace qrn
