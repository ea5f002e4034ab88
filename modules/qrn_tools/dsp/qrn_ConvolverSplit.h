#pragma once

namespace qrn
{
/** One impulse response on its way to a convolution stage. */
struct ImpulseResponse
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    juce::dsp::Convolution::Stereo stereo = juce::dsp::Convolution::Stereo::yes;
    juce::dsp::Convolution::Trim trim = juce::dsp::Convolution::Trim::no;
    juce::dsp::Convolution::Normalise normalise = juce::dsp::Convolution::Normalise::no;
};

//==============================================================================
/**
    One convolution stage: the framework's partitioned convolution, fed with new
    impulse responses through a lock-free queue and switched on and off with a
    one-block crossfade.

    Impulse responses are queued by one supplier thread (queueImpulseResponse)
    and taken up at the start of one of the stage's blocks on its processing
    thread. However many arrive between two blocks, the newest is the one taken
    up; older ones not taken yet are skipped. The buffer is moved, not copied,
    into the framework convolution, which builds its engine on its own
    background thread: the processing thread does not allocate, at any block
    size (the framework's convolution gets blocks of at most
    maxFrameworkBlockSize samples, whose transforms need no heap memory).

    A change of response is heard as the framework's crossfade: it fades from
    the engine playing to the new one over 50 ms, the old one still fed the
    input, the new one starting from silence. Nothing else is ever heard: the
    framework's own stand-in response (an impulse at its default rate) never
    plays, because a stage without a response hands the framework a unit
    impulse at the processing rate, and passes the audio round the
    convolution once that is all it holds. An empty response is such a unit
    impulse: the stage fades to passing the audio unchanged.

    In use: the framework switches to a new engine some blocks after it was
    handed the response, and shows nothing of it but the engine's response
    size. So the stage hands over one response at a time (newer ones wait in
    the queue) and makes the new engine's size differ from the one playing: a
    response as long as that one goes over with one silent sample more, which
    changes no output. The response is in use once the framework reports that
    size; isUsingNewestResponse() tells whether the last one queued is, and
    isNewestResponseAlone() whether it alone shapes the output.

    On/off: the stage's output is its wet signal while on and silence while off.
    The switch crossfades over one block from a single pass through the
    convolution (a second pass of the same block would add it to the
    convolution's state twice). Turning off requests a reset, served at the
    next block, so a stage turned on again starts from silence. While off the
    stage still takes up new responses (the framework switches engines on
    silent blocks), and it turns on only once the newest is in use and the
    framework's crossfade to it is over, so the response loaded while off is
    the only one heard.
*/
class ConvolutionStage : public ParameterCrossfadingProcessor<ConvolutionStage, true>
{
public:
    /** The identifier of the on/off setting in the crossfaded settings. */
    static inline const juce::Identifier activeId { "active" };

    /** The longest block the framework's convolution is given: it transforms
        blocks of up to 8,192 samples with scratch space on the stack, longer
        ones with scratch space from the heap. Longer blocks go in pieces. */
    static constexpr int maxFrameworkBlockSize = 8192;

    /** queue: the framework's background queue that builds convolution engines
        (fed from one thread only: the framework queue is single-producer). */
    explicit ConvolutionStage (juce::dsp::ConvolutionMessageQueue& queue);

    /** Supplier side: queues a response for the stage's next block, replacing
        one queued before that the stage has not taken up yet. False only while
        the queue is closed. */
    bool queueImpulseResponse (ImpulseResponse&& response);

    /** Any thread: switch the stage on or off at its next block, with a crossfade
        (turning on waits for a response on its way, see above). */
    void setActive (bool shouldBeActive) noexcept;

    /** Any thread: reset the convolution's state at the next block. */
    void requestReset() noexcept
    {
        resetRequested.store (true);
        offOrResetRequests.fetch_add (1);
    }

    /** Calls into the processing of a block, for tests that must act at a given
        point of it (on the processing thread). */
    struct ProcessingSeam
    {
        virtual ~ProcessingSeam() = default;
        /** The block has taken a change of a setting, before it acts on it. */
        virtual void afterSettingTaken() {}
        /** The framework's convolution has processed the piece of the block that
            starts at sample `start`. */
        virtual void afterPiece (size_t start) { juce::ignoreUnused (start); }
    };

    /** Processing thread: one block through the stage, crossfading a pending
        on/off switch. */
    void processBlock (juce::dsp::AudioBlock<float> block, ProcessingSeam* seam = nullptr);

    /** Processing thread: notes whether the response on its way into the
        convolution has arrived, and once none is on its way, hands over the
        newest queued one. Step one of convolve. */
    void loadPendingImpulseResponse();

    /** While the stage is not processing (before prepare): drops the queued
        responses and hands this one to the convolution, which builds its
        engine with it in the next prepare(); it is in use, alone, from there.
        An empty buffer leaves the stage without a response. Counts as queued
        by the supplier. */
    void setImpulseResponseBeforePrepare (ImpulseResponse&& response);

    /** Processing thread: the stage's own processing of one block (new response,
        reset, convolution). */
    void convolve (juce::dsp::AudioBlock<float> block);

    /** Size of the impulse response in use, at the processing rate, as last
        seen by the processing thread (any thread may read it); 0 before the
        first response and while the stage has an empty one. */
    int getLoadedImpulseResponseSize() const noexcept { return loadedSize.load(); }

    /** Any thread: true once the response queued last (or set before prepare) is
        the one the convolution uses (the framework may still fade from the one
        before). */
    bool isUsingNewestResponse() const noexcept { return generationInUse.load() == generationQueued.load(); }

    /** Any thread: true once the response queued last alone shapes the output:
        it is in use, the framework's crossfade from the one before is over, the
        stage is on (its own fade in over), and it has run the response for its
        whole length since the switch, since it was switched on or since its
        last reset, so from the next block on the output is the input's
        convolution with it alone. False from the moment the stage is asked to
        turn off or to reset.

        The atomics are read one after another, yet the answer is always one
        some moment between the first read and the last had. The processing
        thread notes the count of requests to turn off or reset that it saw at
        the start of the block after which it found the response alone; that
        note is read first and the count last. The count grows with every such
        request once made, and with every reset the processing thread serves
        (turning off serves one), so equal values mean that the stage was
        neither switched off nor reset from that block to the last read, however
        the flags read in between moved. A new response is not settled until it
        too is alone. */
    bool isNewestResponseAlone() const noexcept { return isNewestResponseAlone ([] {}); }

    /** As isNewestResponseAlone(), calling betweenReads() after each of its reads
        but the last: a test seam that lets other threads act between them. */
    template <typename BetweenReads>
    bool isNewestResponseAlone (BetweenReads&& betweenReads) const
    {
        const auto aloneFrom = aloneFromRequest.load();
        betweenReads();
        const auto on = activeRequested.load();
        betweenReads();
        const auto resetPending = resetRequested.load();
        betweenReads();
        const auto settled = generationSettled.load();
        betweenReads();
        const auto queued = generationQueued.load();
        betweenReads();
        return on && ! resetPending && settled == queued && aloneFrom == (juce::int64) offOrResetRequests.load();
    }

    /** Any thread: true once the response queued last is silent (all zeros) and
        the framework's crossfade to it is over: the stage's output is silence,
        on or off, and costs no convolution. */
    bool isSilentAlone() const noexcept { return silentInUse.load() && isNewestResponseSettled(); }

    /** The count of the responses queued (a response set before prepare counts). */
    juce::uint32 getNumQueued() const noexcept { return generationQueued.load(); }

    bool isActive() const noexcept { return active; }

    // Used by the crossfading base.
    void prepareSetting (const juce::dsp::ProcessSpec& spec);
    void processWithSetting (juce::dsp::AudioBlock<float> block);

    //==============================================================================
    /** A queued response, as the supplier prepared it for the hand-over. */
    struct PendingResponse
    {
        ImpulseResponse response;   // trimmed already; spare silent samples at its end
        int length = 0;             // samples without the spare ones
        int spare = 0;
        juce::uint32 generation = 0;
        bool unit = false;          // the unit impulse standing for no response
        bool silent = false;        // every sample zero
    };

    /** The setting in force (processing thread) and the one requested (any thread). */
    bool active = true;
    std::atomic<bool> activeRequested { true };

    juce::dsp::Convolution convolution;
    NewestOnlyQueue<PendingResponse> irQueue;
    std::atomic<bool> resetRequested { false };

private:
    void crossfadeActive (juce::dsp::AudioBlock<float> block, Parameter& parameter);
    void serveResetRequest();
    PendingResponse makePending (ImpulseResponse&& response);
    void handOver (PendingResponse& pending, bool engineIsBuiltByPrepare);
    void handOverUnitImpulse (double sampleRate, juce::uint32 generation);
    void noteArrival (bool withCrossfade, int samplesBeforeInBlock = 0);
    void countBlock (int numSamples, juce::uint32 requestsSeen);
    void runConvolution (juce::dsp::AudioBlock<float> block);
    bool isSettled() const noexcept;
    bool mayTurnOn() const noexcept;
    int engineSizeFor (int length, double responseRate) const noexcept;

    Parameter* activeParameter = nullptr;
    ProcessingSeam* seamOfBlock = nullptr;
    int frameworkBlockSize = maxFrameworkBlockSize;   // as prepared
    std::atomic<int> loadedSize { 0 };
    std::atomic<double> preparedRate { 0.0 };

    bool isNewestResponseSettled() const noexcept { return generationSettled.load() == generationQueued.load(); }

    // Counts of responses queued (supplier), of the one in use and of the one
    // the framework has finished crossfading to and run for its whole length
    // (processing thread).
    std::atomic<juce::uint32> generationQueued { 0 }, generationInUse { 0 }, generationSettled { 0 };
    std::atomic<bool> silentInUse { false };

    // Requests to turn off or reset, counted after they are made (any
    // thread), and resets served (processing thread); the count seen at the
    // start of the last block after which the stage's output was its response
    // alone, on, or -1 (processing thread).
    std::atomic<juce::uint32> offOrResetRequests { 0 };
    std::atomic<juce::int64> aloneFromRequest { 0 };

    // Processing thread: the response handed to the convolution and not yet in use.
    struct HandOver
    {
        bool pending = false;
        int engineSize = 0, length = 0, handedLength = 0;
        double rate = 0.0;
        juce::uint32 generation = 0;
        bool unit = false, silent = false;
    };
    HandOver handOverState;

    // Processing thread: the response in use. `samplesRun` counts the samples of
    // the stage's blocks since the framework switched to it (or the stage was
    // switched on, starting from silence); the crossfade from what played before
    // lasts `crossfadeSamples` of them (none when prepare built it), and
    // `engineSize` of them give it its whole history.
    struct InUse
    {
        int length = 0, engineSize = 1;
        double rate = 0.0;
        juce::uint32 generation = 0;
        bool unit = true, silent = false;
        juce::int64 samplesRun = 0;
        int crossfadeSamples = 0;
    };
    InUse inUse;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionStage)
};

//==============================================================================
/**
    A single-producer, single-consumer ring of multichannel audio. Each position
    has one writer and is exchanged atomically; no side takes a lock. One slot
    always stays empty, so a ring of capacity 8 holds at most 7 samples.
*/
class BlockFifo
{
public:
    struct Range
    {
        int start1 = 0, start2 = 0, size1 = 0, size2 = 0, requested = 0;
    };

    BlockFifo() = default;

    /** Sizes and empties the ring (neither side may use it meanwhile). */
    void setSize (int numChannels, int capacityToUse);

    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept;

    Range prepareToRead (int n) const noexcept;
    Range prepareToWrite (int n) const noexcept;

    /** Advances position by the range's sizes; true when it covered what was requested. */
    bool finished (const Range& range, std::atomic<int>& position) const noexcept;

    /** Copies up to the block's length into its start (two pieces across the
        wrap), advances the read position and returns the block cut to the
        samples copied. Block channels the ring does not have are zeroed over
        that length, so stale samples are never passed on. */
    juce::dsp::AudioBlock<float> read (juce::dsp::AudioBlock<float> block);

    /** Copies what fits of the block (nothing when closed) and returns the
        number of samples taken; ring channels the block does not have are
        written as silence. */
    int writeSome (juce::dsp::AudioBlock<const float> block);

    /** As writeSome; true when the whole block fitted. What does not fit is dropped. */
    bool write (juce::dsp::AudioBlock<const float> block);

    void setClosed (bool shouldBeClosed) noexcept { closed.store (shouldBeClosed); }

    juce::AudioBuffer<float> storage;
    int capacity = 1;
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
    std::atomic<bool> closed { false };

private:
    Range prepare (int from, int limit, int n, int available) const noexcept;
};

//==============================================================================
/**
    Convolution with a long impulse response split in two: the head (its first
    headSize samples at the processing rate) is convolved on the audio thread,
    the tail (the rest) on the convolver's own worker thread, which is fed and
    drained through two block FIFOs and announces each processed block on
    `tailReady`.

    Responses: the convolver keeps the response last loaded; of several loaded
    between two blocks, the last is the one heard (the others may be skipped).
    A change of response is heard as one crossfade (the framework's, 50 ms, in
    each stage): every part of the old response fades out once and every part
    of the new one fades in, the new tail possibly later than its head; before
    the first response the audio passes unchanged. A response at
    another rate than the processing rate is resampled as a whole, the way the
    framework's convolution resamples one, and only then split, so head and
    tail meet exactly. prepare() splits the kept response again for its rate
    (so a response may be loaded before the first prepare, and a later prepare
    at another rate splits anew); the parts are in use when prepare returns.

    Audio side (process): the dry block goes to the worker, the head is
    convolved in place, and the tail's output for the same samples is added.
    The tail's output is delayed by the head's length (the tail response starts
    there), so the worker has the time of the head, minus a block, to deliver.
    Should it be late, the audio thread waits for it on `tailReady` at most a
    quarter of the block's duration (and never while the tail is disabled);
    a tail still missing then is left out of this block and counted
    (getNumLateTailBlocks), and its samples are dropped when they come, keeping
    the stream aligned. Input that finds the worker's input ring full (room
    for the head's length, a block and a pass: a worker keeping pace never
    fills it) is dropped, silence goes in its place, and the block is counted
    too while a tail is in use. Whatever tail convolves that silence, the one
    in use or one loaded later, is not ready until it has run past it. While
    rendering offline (setNonRealtime) it waits for the tail instead, and for
    room in the input ring, up to maxTailWaitMs per block each, disabled or
    not. The audio side allocates nothing, at any prepared block size, and
    takes no lock of its own; it wakes the worker through the framework's
    waitable event.

    Worker: waits on an event for input (it never spins), runs the tail stage
    over what it finds (holding nothing but silence, alone, the stage writes
    silence without convolving, and the tail is disabled), and signals
    `tailReady`. It takes no more input than the output ring has room for, so
    every sample the audio side counts on arrives; while that ring is full it
    sleeps until the audio side takes from it.

    Stopping: the destructor raises the exit flag, wakes the worker and waits
    for it to finish its pass; the worker is never killed.
*/
class ConvolverSplit : private juce::Thread
{
public:
    /** headSizeInSamples: the part of every impulse response convolved on the
        audio thread; tailBlockSizeInSamples: the most the worker takes per pass. */
    explicit ConvolverSplit (int headSizeInSamples = 4096, int tailBlockSizeInSamples = 2048);
    ~ConvolverSplit() override;

    /** Message thread, before processing (stops the worker if it runs, sizes
        everything, splits the loaded response for this rate and starts the
        worker again). Mono and stereo. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Supplier thread (one at a time; may be called before prepare): keeps the
        response, and once prepared resamples it to the processing rate, splits
        it at the head size and queues both parts. A response of no samples,
        whatever its channels, is none, and so is one of no channels, whatever
        its length: the audio fades back to passing unchanged. */
    void loadImpulseResponse (juce::AudioBuffer<float> response, double sampleRate,
                              juce::dsp::Convolution::Stereo stereo = juce::dsp::Convolution::Stereo::yes);

    /** Audio thread: convolves the block in place. */
    void process (juce::dsp::AudioBlock<float> block);

    /** Any thread: both stages on or off at their next block, crossfaded. */
    void setActive (bool shouldBeActive) noexcept;

    /** True once the last loaded response (split for the rate last prepared)
        alone is heard: both stages use its parts, the crossfades from the
        response before are over and every sample that response shaped has been
        played, so from the next block on the output equals the direct
        convolution of the input with it, without any settling wait. False
        while the convolver is off; switched on, it starts from silence and is
        ready once it has run the response's length. False too, after input was
        dropped from the worker's full input ring, until the tail's length has
        passed beyond the silence that took its place. */
    bool isReady() const noexcept;

    int getHeadSize() const noexcept { return headSize; }

    /** Blocks whose tail was not all heard: the audio side found the tail late
        and went on without all of it, or found the worker's input ring full and
        dropped input, so the tail convolves silence in its place. Counted while
        a tail is in use. A worker keeping pace causes neither, and offline the
        audio side waits for the tail and for room in the ring, up to
        maxTailWaitMs each, so only a longer stall is counted there. */
    int getNumLateTailBlocks() const noexcept { return lateTailBlocks.load(); }

    /** Any thread: true while the host renders offline (its non-real-time mode);
        the audio side then waits for a late tail, up to maxTailWaitMs per block. */
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }

    /** The longest the audio thread waits for a late tail. In real time the wait
        is also never longer than a quarter of the block's duration (to the
        microsecond: a block of a millisecond waits a quarter of one). */
    std::atomic<int> maxTailWaitMs { 200 };

    /** Test seam: called by the worker at the start of every pass that finds
        input. Set it only while the worker is stopped (before prepare). */
    std::function<void()> onWorkerPass;

    //==============================================================================
    /** While clear the tail stage holds nothing but silence, alone: the worker's
        output is silence, made without convolving, and the audio side does not
        wait for it in real time. Set by a load that queues a tail part, cleared
        by the worker once the tail stage holds nothing but silence, alone. */
    std::atomic<bool> tailEnabled { false };

    /** One engine queue per stage: the framework's queue takes commands from a
        single thread, and the head is fed on the audio thread, the tail on the
        worker. */
    juce::dsp::ConvolutionMessageQueue headQueue, tailQueue;
    ConvolutionStage headStage { headQueue }, tailStage { tailQueue };
    BlockFifo tailInput, tailOutput;

    /** The worker's block; its length is the most the worker takes per pass. */
    juce::AudioBuffer<float> tailBlock;

    /** Signalled after each block the worker writes. */
    juce::WaitableEvent tailReady;

    /** Signalled by the audio side after it fed the worker, and by the destructor. */
    juce::WaitableEvent tailInputAvailable;

private:
    void run() override;
    void stopWorker();
    /** Writes the block to the worker's input ring; false when some of it did
        not fit (zeros go in its place once there is room). */
    bool feedWorker (juce::dsp::AudioBlock<const float> block);
    void addTail (juce::dsp::AudioBlock<float> block, bool inputLost);

    /** True when no tail sample from the next block on comes from input that
        was dropped. */
    bool isPastLostInput() const noexcept;

    /** Audio thread: waits on tailReady until the condition holds, at most waitMs. */
    template <typename Condition>
    void waitForWorker (double waitMs, Condition&& isMet);
    void processChunk (juce::dsp::AudioBlock<float> block);

    const int headSize;
    const int tailBlockSize;
    int maxBlockSize = 0;
    int numChannels = 0;
    std::atomic<double> sampleRate { 44100.0 };

    juce::AudioBuffer<float> tailMix;
    int inputZerosOwed = 0;   // input samples dropped: zeros sent in their place later

    // The input sample up to which input was dropped (zeros took its place in
    // the worker's stream), counted as samplesPlayed counts; 0 while none was.
    std::atomic<juce::int64> inputLostUntil { 0 };
    int outputSkipOwed = 0;   // tail samples that came too late: dropped when they come

    struct Lengths
    {
        int head = 0, tail = 0;
    };

    /** The head's part and the tail's (one silent sample when the response
        has no tail), with the lengths the response gives them. */
    struct Parts
    {
        ImpulseResponse head, tail;
        Lengths lengths;
    };

    /** The kept response resampled to the rate and split; responseLock held. */
    Parts splitResponse (double processingRate) const;
    static ImpulseResponse silentTail (int channels, double sampleRate);

    // The response last loaded, as it came; the supplier and the message
    // thread take the lock, the audio thread never does.
    juce::CriticalSection responseLock;
    juce::AudioBuffer<float> response;
    double responseRate = 44100.0;
    juce::dsp::Convolution::Stereo responseStereo = juce::dsp::Convolution::Stereo::yes;
    bool hasResponse = false;
    bool prepared = false;
    bool tailQueuedSilent = true;   // the tail stage's newest part is silence

    // The head's part of the last split, in samples at the processing rate;
    // -1 while a load is under way or waits for the first prepare.
    std::atomic<int> headLengthQueued { 0 };

    // Samples played since prepare (audio thread); samples the worker has
    // passed on, and from which of them on the tail stage's newest part alone
    // shaped them (-1: it does not), with the tail stage's queued count then
    // (worker); the output sample from which that part alone is heard, and
    // that count (worker, written in this order).
    std::atomic<juce::int64> samplesPlayed { 0 };
    juce::int64 tailPosition = 0, tailAloneFrom = -1;
    juce::uint32 tailAloneGenerationSeen = 0;
    std::atomic<juce::int64> tailHeardAloneFrom { 0 };
    std::atomic<juce::uint32> tailAloneGeneration { 0 };

    /** Worker (and prepare, while it is stopped): notes, after a pass, from
        when on the tail stage's newest part alone is heard. */
    void noteTailAlone();
    std::atomic<int> lateTailBlocks { 0 };
    std::atomic<bool> nonRealtime { false };

    JUCE_DECLARE_NON_COPYABLE (ConvolverSplit)
};
} // namespace qrn
