#pragma once

namespace qrn
{
/**
    A repaint request served on the process-wide 30 Hz painter tick.

    Every cached-image component is one: all of them, in all editors of the
    process, repaint from one 33 ms timer instead of owning one each. The class
    that completes the object registers it with registerWithManager() as the last
    step of its construction and leaves with unregisterFromManager() as the first
    step of its destruction.
*/
class TimedPainterBase : public GlobalTimedActionInstance<TimedPainterBase, 30, 1>
{
public:
    ~TimedPainterBase() override = default;

    /** Called by the 30 Hz tick on the message thread, with the manager's lock held. */
    virtual void handlePaint() = 0;

    /** The tick's entry point. */
    void handleGlobalTimedAction() { handlePaint(); }
};

//==============================================================================
/**
    A framework component type T whose whole-component repaints are coalesced:
    any number of requests between two ticks yield one repaint.
*/
template <typename T>
class TimedPainter : public TimedPainterBase,
                     public T
{
public:
    /** Any arguments go on to T's constructor. */
    template <typename... Args>
    explicit TimedPainter (Args&&... args)
        : T (std::forward<Args> (args)...)
    {
    }

    /** Repaints the whole component when a repaint is pending and timed painting is on. */
    void handlePaint() override
    {
        if (timedPaintingEnabled.load() && repaintPending.exchange (false))
            T::repaint();
    }

    /** A whole-component repaint is wanted; set from any thread. */
    std::atomic<bool> repaintPending { false };

    /** The tick may repaint this component; off while the OpenGL path draws it. */
    std::atomic<bool> timedPaintingEnabled { true };
};
} // namespace qrn
