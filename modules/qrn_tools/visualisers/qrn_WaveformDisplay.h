#pragma once

namespace qrn::WaveformDisplay
{
/** Turns a waveform's points into the outline the display draws as one triangle strip. */
class PathBuilder
{
public:
    virtual ~PathBuilder() = default;

    /** Appends to path the outline of numPoints points of points (x = minimum,
        y = maximum), from startIndex on; x runs over the point numbers 0 …
        numPoints, y over sample values -1 … +1. */
    virtual void createPath (juce::Path& path, const std::vector<juce::Point<float>>& points, int numPoints, int startIndex) = 0;
};

/**
    The band between each point's minimum and maximum: for point number m, the
    vertices (m, minimum) and (m, maximum), so that a triangle strip fills the
    band. The points are taken as a ring of numPoints, oldest first: the one after
    startIndex comes first and startIndex (the newest) last. Points beyond the end
    of the array are left out.
*/
class MinMaxPathBuilder : public PathBuilder
{
public:
    void createPath (juce::Path& path, const std::vector<juce::Point<float>>& points, int numPoints, int startIndex) override;
};

//==============================================================================
/**
    Shows the tracks of a waveform recorder as scrolling (free-running),
    tempo-synced or triggered min/max waveforms, one per track, each with its
    own colour and lane.

    Each waveform listens to its track and condenses the track's history into
    one minimum/maximum point per two pixels of width. The condensing and the
    building of the paths run on the shared worker thread of the threaded
    action manager, only when requestUpdate() asked for it (the display's timer
    asks 30 times a second); finished sets of paths travel to painting through
    a lock-free ring, and painting hands them to the OpenGL line drawer. The
    worker thread is started when the display's OpenGL context comes up (a
    display drawn without OpenGL shows no waveforms). The worker takes the
    samples it condenses from the track through Track::readHistory, during
    which the recorder's tick does not write them.

    Threads and sharing: the message thread (samplesAdded from the recorder's
    tick, the 8 Hz zoom tick, resizes, the owner's settings), the worker
    (update, createPath), and the painting thread. Everything they share is an
    atomic, except each waveform's points, which the worker reads and writes
    under that waveform's pointsLock and which are resized only under it. A
    track's history is resized only through prepareTrack(), which takes the
    display out of the threaded manager (waiting for a running pass) while it
    does so.
*/
class Display : public CachedImageComponent<juce::Component>,
                public GlobalThreadedActionInstance<Display, 1, 0>
{
public:
    /** One track's waveform. */
    class Waveform : public TrackListener,
                     public GlobalTimedActionInstance<Waveform, 8, 1>
    {
    public:
        enum Mode
        {
            freeRunning = 0,
            tempoSynced = 1,
            triggered = 2
        };

        Waveform (Track& trackToShow, std::unique_ptr<PathBuilder> builder, juce::Colour colourToUse);
        ~Waveform() override;

        // TrackListener (message thread)
        void samplesAdded (int numSamples, int writePosition) override;
        void trackPrepared (const double& lengthToShow, int markerOffsetToUse) override;

        /** The 8 Hz tick: the requested zoom becomes the zoom the next update uses. */
        void handleGlobalTimedAction();

        /** Worker: condenses the samples that arrived since the last update (or the
            whole window after a zoom or offset change). */
        void update();

        /** Worker: the waveform's outline in point numbers and sample values. */
        juce::Path createPath();

        /** Every point to the cleared value; drawing restarts at point 0. pointsLock held. */
        void clearPoints();

        //==========================================================================
        // Settings (any thread; taken up by the next update or paint)

        void setMode (Mode newMode) noexcept               { requestedMode = (int) newMode; }
        /** Tempo in beats per minute; 0 or less is rejected (returns false). */
        bool setTempo (double beatsPerMinute);
        /** Sample rate; 0 or less is rejected (returns false). */
        bool setSampleRate (double samplesPerSecond);
        /** Samples in free-running and triggered mode, beats in tempo mode. */
        void setLength (double newLength);
        void setZoom (float newZoom) noexcept              { requestedZoom = newZoom; }
        void setOffset (int samples) noexcept              { offset = samples; }
        void setTriggerOffset (float proportion) noexcept  { triggerOffset = proportion; }

        /** The window length in samples for the current length, mode, tempo and rate. */
        float computeLengthInSamples() const;

        //==========================================================================
        std::unique_ptr<PathBuilder> pathBuilder;
        Track* const track;
        /** The track's history; the worker reads it (and its size) only through
            the track's hand-over, as the track may be prepared anew meanwhile. */
        juce::AudioBuffer<float>* const trackHistory;

        /** Guards points and current; held by the worker for a whole update and path. */
        juce::CriticalSection pointsLock;
        std::vector<juce::Point<float>> points;
        juce::Point<float> current;
        /** The samples of the window an update reads, copied from the track; worker. */
        std::vector<float> historyCopy;

        std::atomic<int> pointIndex { 0 };
        std::atomic<int> samplesUntilNextPoint { 0 };
        std::atomic<bool> resetValueIsOne { false };
        std::atomic<bool> visible { true };
        std::atomic<int> pendingSamples { 0 };
        std::atomic<int> trackWritePosition { 0 };
        /** The history position up to which this waveform has condensed; worker. */
        int consumedPosition = 0;
        std::atomic<double> tempo { 120.0 };
        std::atomic<bool> showZeroLine { false };
        std::atomic<double> sampleRate { 48000.0 };
        std::atomic<float> verticalScale { 1.0f };
        std::atomic<float> verticalCentre { 0.5f };
        float appliedZoom = std::numeric_limits<float>::quiet_NaN(), zoomThisUpdate = 1.0f;
        std::atomic<float> zoom { 1.0f };
        std::atomic<float> triggerOffset { 0.0f };
        std::atomic<float> requestedZoom { 1.0f };
        bool awaitingTrigger = false;
        int appliedOffset = 0, offsetThisUpdate = 0;
        std::atomic<int> offset { 0 };
        std::atomic<double> length { 0.0 };
        std::atomic<float> lengthInSamples { 0.0f };
        std::atomic<float> numPoints { 0.0f };
        std::atomic<int> markerOffset { 0 };
        juce::Colour colour;
        /** The mode of the current update (worker) and the one the next update takes. */
        int mode = freeRunning;
        std::atomic<int> requestedMode { freeRunning };

    private:
        void addSample (float value, int pointCount, float samplesPerPoint);
        void consumePending (int consumed) noexcept;

        JUCE_DECLARE_NON_COPYABLE (Waveform)
    };

    /** A layer over the whole display that draws with a function the owner sets. */
    class Layer : public CachedImageComponent<juce::Component>
    {
    public:
        Layer();
        void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

        /** Set on the message thread before the layer is shown; may be empty. */
        std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintFunction;
    };

    /** One waveform per track of recorderToShow, listening to it, in these colours
        (repeated when there are more tracks). */
    /** The base through which the worker thread reaches the display. */
    using ThreadedInstance = GlobalThreadedActionInstance<Display, 1, 0>;

    explicit Display (Recorder& recorderToShow,
                      const juce::Array<juce::Colour>& coloursToUse = { juce::Colours::white });
    ~Display() override;

    /** Any thread: asks for a worker pass. */
    void requestUpdate() noexcept { needsUpdate = true; }

    /** Worker: updates every waveform and queues a new set of paths. */
    void threadedUpdate();

    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;
    void cachedResized() override;
    void cachedNewOpenGLContextCreated() override;

    /** Message thread: sets track index up again (Track::prepare) while the display
        is out of the threaded manager, so that no update reads its history meanwhile. */
    void prepareTrack (int index, int historySize, int inputSize, double lengthToShow, int markerOffsetToUse);

    /** The colour of the zero line. */
    static constexpr juce::uint32 zeroLineColour = 0x80ffffff;

    /** Period of the timer that requests updates. */
    static constexpr int updateIntervalMs = 33;

    //==============================================================================
    Recorder* const recorder;
    juce::OwnedArray<Waveform> waveforms;
    /** One per waveform; worker only. */
    std::vector<juce::Path> paths;
    FIFOContainer<std::vector<juce::Path>> pathFifo;
    /** The set painting took last; painting only. */
    std::vector<juce::Path> currentPaths;
    Layer layerComponent;
    OpenGLLineDrawer lineDrawer;
    TimerAction timerAction;
    std::atomic<bool> needsUpdate { false };
    DelayedActions delayedActions;

private:
    JUCE_DECLARE_NON_COPYABLE (Display)
};
} // namespace qrn::WaveformDisplay
