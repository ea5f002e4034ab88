#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "AtomicSmoother.h"
#include "BandPassDetector.h"

/**
    One band of the 108-band bank: a bell filter per channel at the band's centre, with a
    gain, a Q and an on/off switch, and a band-pass detector that moves the band's gain
    while its dynamic switch is on.

    Frequency, Q and gain never jump: changes are posted to per-channel smoothers of
    `smoothingSteps` steps (3), one step per processing call, and the coefficients are
    recomputed at each step until all have arrived. Switching the band off ramps its gain
    to unity and then bypasses it; switching on ends the bypass and ramps from unity. Both
    ramps are started by the audio thread when it sees the switch, so a dynamic change it
    posts in the same block can never turn a switch-off ramp away from unity.

    Threads: listeners (any thread, including the audio thread under host automation) only
    store atomics, post to smoothers and raise `needsUpdate`. process(), updateFilter(),
    processForDynamics() and reset() run on the audio thread; prepare() while the host does
    not process. The smoothers and filters exist for `maxChannels` channels from
    construction on and are only re-initialised by prepare(), so listeners never meet freed
    objects. Nothing here locks, and nothing allocates after construction except set-up.

    The display reads `magnitudes`, `bypassRequested` and `dynamicGain` on its own thread:
    the audio thread only publishes its coefficients, and the 400-point curve is computed
    by the reader.
*/
class NoteFilter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Channels a band can serve; a preparation with more processes only these. */
    static constexpr int maxChannels = BandpassDetector::maxChannels;

    /** Points of the magnitude curve. */
    static constexpr int numPlotPoints = 400;

    //==============================================================================
    /**
        The band's linear magnitude response at `plotFrequencies`, computed off the audio
        thread from the coefficients the audio thread last published.

        The audio thread publishes the five coefficients of its most recent recomputation
        under a sequence counter (no lock, no waiting on its side). A reader that asks for
        the curve recomputes it only when a newer publication exists. Read it from one
        thread at a time (the display's); the curve holds 1.0 everywhere until the band is
        first prepared.
    */
    class MagnitudeCurve
    {
    public:
        explicit MagnitudeCurve (const std::vector<double>& frequencies);

        /** The curve, refreshed first when newer coefficients were published. */
        const std::vector<double>& get() const;

        /** Counts publications: a reader that saw the same count has the same curve. */
        std::uint32_t getPublishedSequence() const noexcept { return publishedSequence.load (std::memory_order_acquire); }

        /** Same as get(). */
        operator const std::vector<double>&() const { return get(); }

        /** Publishes new coefficients: b0, b1, b2, a1, a2 (a0 = 1) at a sample rate.
            The band's processing or preparing thread only.
        */
        void publish (const float* coefficients, double sampleRate) noexcept;

        /** The magnitude of the published coefficients at one frequency, evaluated as
            juce::dsp::IIR::Coefficients::getMagnitudeForFrequency() does.
        */
        static double magnitudeAt (const std::array<float, 5>& coefficients, double frequency, double sampleRate) noexcept;

    private:
        bool readPublished (std::array<float, 5>& coefficients, double& rate, std::uint32_t& sequence) const noexcept;

        const std::vector<double>& frequencies;
        std::atomic<std::uint32_t> publishedSequence { 0 };
        std::array<std::atomic<float>, 5> publishedCoefficients {};
        std::atomic<double> publishedRate { 44100.0 };

        mutable std::vector<double> values;
        mutable std::uint32_t valuesSequence = 0;

        JUCE_DECLARE_NON_COPYABLE (MagnitudeCurve)
    };

    //==============================================================================
    /** Creates a band; it starts bypassed when the flag says so (its "filterEnable" is 0).
        The parameter tree must outlive the band.
    */
    NoteFilter (bool startBypassed, juce::AudioProcessorValueTreeState& parameterTree);

    /** Stops listening to the parameter tree. */
    ~NoteFilter() override;

    /** The owner's set-up, once, after construction: takes the note suffix (such as "C#3"),
        listens to the band's "filterFreq", "filterQ", "filterGain", "filterEnable" and to
        "tuneFreq", loads their current values into the band and its smoothers, sets the
        detector up and raises `needsUpdate`. The owner then places the band on its note
        (setCentreFrequency()) and prepares it. Message thread, before processing.
    */
    void setupForNote (const juce::String& suffix);

    /** Moves the band's centre: stores it, posts it to every frequency smoother and raises
        `needsUpdate`; the band glides there over its steps. Any thread (the owner's tuning).
    */
    void setCentreFrequency (float newFrequency) noexcept;

    /** Stores a change of one of the band's parameters. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Prepares the detector, then sets the rate and channel count, re-initialises every
        smoother at the band's stored values and installs the coefficients; filter states
        start at zero. Never while processing.
    */
    virtual void prepare (const juce::dsp::ProcessSpec& spec);

    /** Filters the block in place: bypass handling, detection, one smoothing step. */
    virtual void process (const juce::dsp::ProcessContextReplacing<float>& context);

    /** One smoothing step and coefficient recomputation, while `needsUpdate` is set. */
    virtual void updateFilter();

    /** Detection only, for the solo path: sets `dynamicGain`; the band's filters, smoothers
        and bypass flags are not touched.
    */
    virtual void processForDynamics (const juce::dsp::ProcessContextReplacing<float>& context);

    /** Clears the state of every channel filter. Audio thread. */
    void reset();

    /** The gain a block's folded dynamic change gives: the static gain moved by the change
        in dB, limited to [5e-5, 9999] as a linear factor.
    */
    static float dynamicGainFor (float staticGain, float changeInDb) noexcept;

    //==============================================================================
    /** 10 Hz to about 19.6 kHz in 400 logarithmic steps: f(j) = 10 * 2000^(j / 400). */
    const std::vector<double> plotFrequencies;

    /** The band's magnitude response at `plotFrequencies` (linear). */
    MagnitudeCurve magnitudes;

    /** Rate and channel count of the last preparation. */
    double sampleRate = 44100.0;
    int numChannels = 2;

    /** The values the band heads for: centre in Hz, Q and static gain (linear). */
    std::atomic<float> frequency { 200.0f };
    std::atomic<float> qFactor { 0.67f };
    std::atomic<float> gain { 0.0f };

    /** Raised by every change; the audio thread steps and recomputes while it is set. */
    std::atomic<bool> needsUpdate { false };

    /** The band's switch is off; and the band is not processed at all. */
    std::atomic<bool> bypassRequested;
    std::atomic<bool> bypassed;

    /** Note name and octave, such as "C#3"; set by setupForNote(). */
    juce::String noteSuffix;

    /** Per channel (maxChannels of each): smoothed linear gain, centre and Q. */
    juce::OwnedArray<AtomicSmoother> gainSmoothers;
    juce::OwnedArray<AtomicSmoother> frequencySmoothers;
    juce::OwnedArray<AtomicSmoother> qSmoothers;

    /** Ramp length of the smoothers in processing calls (the solo band-pass uses 10). */
    int smoothingSteps = 3;

    /** Set by the display when it draws this band. The band always publishes its
        coefficients (a few atomic stores), so the curve is current whether or not this
        is set; it is kept for the display's use.
    */
    std::atomic<bool> computeMagnitudes { false };

    /** Linear gain including the dynamic change, written by processForDynamics(). */
    std::atomic<float> dynamicGain { 1.0f };

    /** One mono filter per channel (maxChannels, second order from construction on). */
    juce::OwnedArray<juce::dsp::IIR::Filter<float>> filters;

    /** The side-chain detector. */
    BandpassDetector detector;

    /** Points of process() between which a change made on another thread can land. */
    enum class ProcessStep { start, afterSwitch, afterDetection, afterGainPost, afterUpdate, end };

    /** Called at each step of process() when set, on the audio thread: lets tests land a
        change at every point of a block. Set only while the band does not process.
    */
    std::function<void (ProcessStep)> processStepHook;

protected:
    /** Listens to one parameter; removed again by stopListening(). */
    void listenTo (const juce::String& parameterID);

    /** Removes every listener listenTo() added. */
    void stopListening();

    /** Publishes a channel's current coefficients for the magnitude curve. */
    void publishCoefficients (int channel) noexcept;

    /** Re-initialises every smoother at the stored values with `smoothingSteps` steps. */
    void initialiseSmoothers() noexcept;

    /** Stores and posts a new centre (`centreId`) or Q (`qId`); false for any other
        parameter. Any thread.
    */
    bool storeCentreOrQ (const juce::String& parameterID, const juce::String& centreId, const juce::String& qId, float newValue) noexcept;

    /** Takes the rate and channel count of a preparation and re-initialises the smoothers. */
    void setRateAndChannels (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Installs one set of coefficients on every prepared channel, clears the filter
        states and publishes them for the curve.
    */
    void installOnEveryChannel (const std::array<float, 6>& coefficients) noexcept;

    /** Runs every prepared channel's filter over its channel of the block, in place. */
    void filterEveryChannel (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Starts a smoothing step: false when none is due (or nothing is prepared, which
        keeps the step due). Audio thread.
    */
    bool beginUpdate() noexcept;

    /** Ends a smoothing step: publishes the last channel's coefficients and keeps the
        step due while any smoother still glides. Audio thread.
    */
    void finishUpdate() noexcept;

    juce::AudioProcessorValueTreeState& parameterTree;

private:
    static std::vector<double> makePlotFrequencies();
    void forwardCentreToDetector() noexcept;
    void postGain (float newGain) noexcept;
    void reachStep (ProcessStep step) { if (processStepHook) processStepHook (step); }

    // Audio thread only: a switch-off ramp runs (the band heads for unity), and the gain in
    // force is unity with no ramp running, so the bypass can start without a step.
    bool switchingOff = false;
    bool gainAtUnity = true;

    // Whether the next switch-on ramps from unity: not when the band was already switched on
    // at its last preparation, which started it at its gain.
    bool switchOnFromUnity = true;

    // Identifiers compared by parameterChanged, built once at set-up.
    juce::String filterFreqId, filterQId, filterGainId, filterEnableId, tuneFreqId;
    juce::StringArray listenedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteFilter)
};
