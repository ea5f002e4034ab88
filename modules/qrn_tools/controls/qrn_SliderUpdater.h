#pragma once

namespace qrn
{
/**
    The process-wide 33 ms tick that applies queued slider drags.

    Every RateLimitedSlider holds a share of one SliderUpdater: the first slider
    of the process creates it (and starts its timer), the last one's destruction
    deletes it, and a later slider gets a fresh one. On each tick every
    registered slider applies only its newest queued drag. Message thread only.
*/
class SliderUpdater
{
public:
    class RateLimitedSlider;

    /** Constructed only through the sliders' shared pointer. */
    SliderUpdater();
    ~SliderUpdater();

    /** The tick period in milliseconds. */
    static constexpr int periodMs = 33;

    /** True while the tick runs (from construction to destruction). */
    bool isTicking() const noexcept { return timerAction.isRunning(); }

    /** The period the tick runs at. */
    int getPeriodMs() const noexcept { return timerAction.getPeriodMs(); }

    /** How many sliders are registered. */
    int getNumSliders() const;

    /** How many updaters exist in the process (0 or 1). */
    static int getNumLiveUpdaters() noexcept;

private:
    friend class RateLimitedSlider;

    void addSlider (RateLimitedSlider* slider);
    void removeSlider (RateLimitedSlider* slider);
    void tick();

    TimerAction timerAction;
    juce::CriticalSection lock;
    std::vector<RateLimitedSlider*> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderUpdater)
};

/**
    A juce::Slider whose mouse drags are applied at most once per 33 ms tick of
    the shared SliderUpdater: each drag is queued, and the tick hands the slider
    only the newest one. Mouse down, mouse up, double-click and the wheel act at
    once. Drags with the right button held are ignored.

    Instead of slider listeners, value changes call the functions of
    valueChangedFns in order. Message thread only.
*/
class SliderUpdater::RateLimitedSlider : public juce::Slider
{
public:
    RateLimitedSlider();
    ~RateLimitedSlider() override;

    /** Queues the drag for the next tick (the framework's handling runs then). */
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Calls every function of valueChangedFns, in order. */
    void valueChanged() override;

    /** Hook for subclasses to append their own value-changed functions; owners
        call it after clearing valueChangedFns. The base adds nothing. */
    virtual void initValueChangedFns() {}

    /** Applies the newest queued drag and discards the others; called by the updater tick. */
    void handleMouseDrag();

    /** How many drags are queued. */
    int getNumQueuedDrags() const noexcept { return events.getNumReady(); }

    /** The shared updater this slider is registered with. */
    SliderUpdater& getSliderUpdater() const noexcept { return *sliderUpdater; }

    /** Capacity of the drag queue (it holds one fewer). */
    static constexpr int queueCapacity = 400;

private:
    // Declared first so that it is released after the functions and the queue.
    juce::SharedResourcePointer<SliderUpdater> sliderUpdater;

public:
    /** Called, in order, whenever the slider's value changes with a notification.
        Owners append to it and clear it directly. */
    std::vector<std::function<void()>> valueChangedFns;

private:
    FIFOContainer<std::unique_ptr<juce::MouseEvent>, false> events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateLimitedSlider)
};
} // namespace qrn
