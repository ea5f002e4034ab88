#pragma once

#include "../timing/qrn_TimerAction.h"

namespace qrn
{
/**
    One channel's level tap: the audio thread publishes block peaks into it, and
    every 55 ms a message-thread timer turns them into a display value (an
    instantaneous rise, then a release of about two seconds, independent of the
    host's sample rate) and hands it to every registered Reader.

    Values are linear amplitudes (1.0 = full scale). The audio thread touches
    only the atomics and the running peak; the ballistics and the readers live on
    the message thread.
*/
template <typename FloatType>
class GainTap
{
public:
    /**
        Receives a tap's display value on every tick of the tap (message thread).
        Holds the tap by weak reference: a reader whose tap is gone is inert.
        Created, assigned and destroyed on the message thread.
    */
    class Reader
    {
    public:
        explicit Reader (GainTap& tapToRead);
        ~Reader();

        /** The tap read; null once the tap is destroyed. */
        juce::WeakReference<GainTap> tap;

        /** The last value delivered; 0 until the first tick. */
        FloatType value = 0;

        /** Called with each delivered value when set. */
        std::function<void (FloatType)> callback;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reader)
    };

    /** Starts the tap's 55 ms timer. */
    GainTap();

    /** Stops the timer first, so no tick runs afterwards; readers that outlive
        the tap see an empty reference. */
    ~GainTap();

    /** Audio thread: takes in the peak of one processed block. */
    void pushPeak (FloatType blockPeak) noexcept;

    /** The highest block peak since the tick last asked for a restart. */
    FloatType getLatestPeak() const noexcept { return latestPeak.load(); }

    /** The value the ballistics currently show (message thread). */
    FloatType getDisplayValue() const noexcept { return displayValue; }

    /** How many readers are registered (message thread). */
    int getNumReaders() const noexcept { return readers.size(); }

    /** Two values are taken as equal when both are finite and differ by at most
        the smallest normal value or by the type's epsilon relative to the larger
        magnitude, or when both are the same infinity; a NaN equals nothing. */
    static bool approximatelyEqual (FloatType a, FloatType b) noexcept;

    /** The tick rate (18 Hz, a period of 55 ms) and the release constants. */
    static constexpr FloatType rateHz = (FloatType) 18.0;
    static constexpr int periodMs = (int) (1000.0 / 18.0);
    static constexpr int samplesPerTick = (int) (44100.0 / 18.0);

private:
    friend class juce::WeakReference<GainTap>;
    typename juce::WeakReference<GainTap>::Master masterReference;

    void tick();
    void startRelease (FloatType target);

    std::atomic<FloatType> latestPeak { 0 };
    FloatType runningPeak = 0;
    std::atomic<bool> resetRequested { false };
    FloatType displayValue = 0;
    FloatType releaseTarget = 0;
    int releaseSamplesLeft = 0;
    FloatType releaseShape = (FloatType) 0.125893;
    int releaseLength = 88200;
    FloatType releaseProgress = 0;
    FloatType releaseStart = 0;
    FloatType curveBase = (FloatType) 0.9999561;
    FloatType curveStep = (FloatType) 4.486005e-5;
    juce::ListenerList<Reader> readers;
    std::unique_ptr<TimerAction> timerAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainTap)
};

//==============================================================================
/**
    The level taps of one gain stage, one GainTap per channel (two at
    construction; the array only grows). `prepare` announces a new channel
    count through the change broadcast, so readers can rebind on the message
    thread.
*/
template <typename FloatType>
class MultiChannelTaps : public juce::ChangeBroadcaster
{
public:
    MultiChannelTaps();
    ~MultiChannelTaps() override;

    /** Stores the channel count, adds taps until there are at least that many and
        sends a change message (also when nothing grew). Not called while blocks
        are processed. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** One tap per channel, owned; tap i is channel i. */
    juce::OwnedArray<GainTap<FloatType>> taps;

    /** The channel count of the last prepare (2 at construction). */
    std::atomic<int> numChannels { 2 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiChannelTaps)
};
} // namespace qrn
