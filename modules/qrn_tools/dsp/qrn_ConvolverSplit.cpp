namespace qrn
{
namespace
{
/** Cuts the response as the framework's trimming would: the leading and trailing
    samples below -80 dB on every channel the convolution uses go; an all-silent
    response keeps one silent sample. */
void trimResponse (ImpulseResponse& r)
{
    auto& buffer = r.buffer;
    const auto used = juce::jmin (buffer.getNumChannels(), r.stereo == juce::dsp::Convolution::Stereo::yes ? 2 : 1);
    const auto numSamples = buffer.getNumSamples();
    r.trim = juce::dsp::Convolution::Trim::no;

    if (used == 0 || numSamples == 0)
        return;

    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    auto first = numSamples, last = -1;

    for (int ch = 0; ch < used; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            if (std::abs (samples[i]) >= threshold)
            {
                first = juce::jmin (first, i);
                last = juce::jmax (last, i);
            }
        }
    }

    const auto silent = last < 0;
    juce::AudioBuffer<float> trimmed (buffer.getNumChannels(), silent ? 1 : last - first + 1);

    if (silent)
        trimmed.clear();
    else
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            trimmed.copyFrom (ch, 0, buffer, ch, first, trimmed.getNumSamples());

    buffer = std::move (trimmed);
}
} // namespace

ConvolutionStage::ConvolutionStage (juce::dsp::ConvolutionMessageQueue& queue)
    : convolution (juce::dsp::Convolution::Latency { 0 }, queue)
{
    auto& parameter = parameters[activeId];
    parameter.action = [this] (juce::dsp::AudioBlock<float>)
    {
        active = activeRequested.load();

        if (! active)
            requestReset();
    };
    activeParameter = &parameter;
}

ConvolutionStage::PendingResponse ConvolutionStage::makePending (ImpulseResponse&& response)
{
    PendingResponse pending;

    if (response.trim == juce::dsp::Convolution::Trim::yes)
        trimResponse (response);

    auto& buffer = response.buffer;
    pending.length = buffer.getNumSamples();

    if (pending.length == 0 || buffer.getNumChannels() == 0)
    {
        // No response: the unit impulse, handed over at the processing rate
        // (with room for a spare sample), so the audio fades to passing unchanged.
        pending.unit = true;
        pending.length = 1;
        pending.spare = 1;
        buffer.setSize (1, 2);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        response.stereo = juce::dsp::Convolution::Stereo::no;
        response.normalise = juce::dsp::Convolution::Normalise::no;
        pending.response = std::move (response);
        return pending;
    }

    pending.silent = buffer.getMagnitude (0, pending.length) == 0.0f;

    // Enough silent samples to change the engine's size by two or more even
    // where the framework resamples the response down (for processing rates
    // from 22.05 kHz up where the rate is not known yet).
    const auto rate = preparedRate.load();
    pending.spare = response.sampleRate == rate ? 1
                                                : (int) std::ceil (2.0 * response.sampleRate / juce::jmin (22050.0, rate > 0.0 ? rate : 22050.0));
    buffer.setSize (buffer.getNumChannels(), pending.length + pending.spare, true, true);

    pending.response = std::move (response);
    return pending;
}

bool ConvolutionStage::queueImpulseResponse (ImpulseResponse&& response)
{
    if (irQueue.isClosed())
        return false;

    auto pending = makePending (std::move (response));

    // Counted before it can be taken: the stage never seems to use the newest
    // response while it is still on its way.
    pending.generation = generationQueued.load() + 1;
    generationQueued.store (pending.generation);
    return irQueue.add (std::move (pending));
}

void ConvolutionStage::setActive (bool shouldBeActive) noexcept
{
    activeRequested.store (shouldBeActive);
    activeParameter->changed.store (true);

    // Counted once the switch is there to be seen: a block that starts with
    // this count takes it up.
    if (! shouldBeActive)
        offOrResetRequests.fetch_add (1);
}

int ConvolutionStage::engineSizeFor (int length, double responseRate) const noexcept
{
    // As the framework sizes a response it resamples to the processing rate.
    const auto rate = preparedRate.load();

    if (responseRate == rate || rate <= 0.0 || responseRate <= 0.0)
        return length;

    return juce::roundToInt (juce::jmax (1.0, length / (responseRate / rate)));
}

void ConvolutionStage::handOverUnitImpulse (double sampleRate, juce::uint32 generation)
{
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    handOverState = { true, 1, 1, 1, sampleRate, generation, true, false };
    convolution.loadImpulseResponse (std::move (unit), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

void ConvolutionStage::prepareSetting (const juce::dsp::ProcessSpec& spec)
{
    preparedRate.store (spec.sampleRate);

    // The unit impulse standing for no response passes the audio unchanged
    // only at the rate the framework runs at.
    if (handOverState.pending ? handOverState.unit : inUse.unit)
        handOverUnitImpulse (spec.sampleRate, handOverState.pending ? handOverState.generation : inUse.generation);

    // The framework's prepare builds the engine from the last response it was
    // handed, at the new rate, without a crossfade, for blocks it transforms
    // without allocating.
    frameworkBlockSize = (int) juce::jlimit ((juce::uint32) 1, (juce::uint32) maxFrameworkBlockSize, spec.maximumBlockSize);
    convolution.prepare ({ spec.sampleRate, (juce::uint32) frameworkBlockSize, spec.numChannels });

    if (handOverState.pending)
        handOverState.engineSize = engineSizeFor (handOverState.handedLength, handOverState.rate);

    noteArrival (false);

    if (! handOverState.pending)
    {
        inUse.engineSize = juce::jmax (1, convolution.getCurrentIRSize());
        loadedSize.store (inUse.unit ? 0 : engineSizeFor (inUse.length, inUse.rate));
    }

    // Everything starts from silence: the response in use shapes the output alone.
    inUse.crossfadeSamples = 0;
    inUse.samplesRun = inUse.engineSize;
    countBlock (0, offOrResetRequests.load());
}

void ConvolutionStage::handOver (PendingResponse& pending, bool engineIsBuiltByPrepare)
{
    auto& buffer = pending.response.buffer;
    const auto rate = pending.unit ? preparedRate.load() : pending.response.sampleRate;

    // The engine playing and the new one must differ in size for the new one's
    // arrival to show; where they would not, the spare silence goes with it.
    const auto padded = ! engineIsBuiltByPrepare && engineSizeFor (pending.length, rate) == convolution.getCurrentIRSize();
    const auto handedLength = padded ? pending.length + pending.spare : pending.length;

    if (! padded)
        buffer.setSize (buffer.getNumChannels(), handedLength, true, false, true);   // shrinks in place

    handOverState = { true, engineSizeFor (handedLength, rate), pending.length, handedLength, rate,
                      pending.generation, pending.unit, pending.silent };

    // prepare() hands the unit impulse over itself, at its rate.
    if (pending.unit && engineIsBuiltByPrepare)
        return;

    // Moved, not copied: the buffer's memory goes on to the framework's loader
    // thread, and the slot keeps the empty shell for the supplier to free.
    convolution.loadImpulseResponse (std::move (buffer), rate, pending.response.stereo,
                                     pending.response.trim, pending.response.normalise);
}

void ConvolutionStage::noteArrival (bool withCrossfade, int samplesBeforeInBlock)
{
    if (! handOverState.pending || convolution.getCurrentIRSize() != handOverState.engineSize)
        return;

    const auto& h = handOverState;
    handOverState.pending = false;

    // The framework fades from the engine before over 50 ms, from the first
    // sample of the piece of the block it switched in (the block's samples
    // before that piece are not the new engine's: the block's count adds them);
    // the new engine starts from silence.
    inUse = { h.length, h.engineSize, h.rate, h.generation, h.unit, h.silent, -(juce::int64) samplesBeforeInBlock,
              withCrossfade ? (int) std::floor (0.05 * preparedRate.load()) : 0 };

    loadedSize.store (inUse.unit ? 0 : engineSizeFor (inUse.length, inUse.rate));
    silentInUse.store (inUse.silent);
    generationInUse.store (inUse.generation);
}

void ConvolutionStage::countBlock (int numSamples, juce::uint32 requestsSeen)
{
    inUse.samplesRun += numSamples;

    // Once the crossfade is over and the engine has run for its whole length,
    // every later output sample is the input's convolution with it alone.
    const auto whole = inUse.samplesRun >= juce::jmax ((juce::int64) inUse.crossfadeSamples, (juce::int64) inUse.engineSize);

    if (whole)
        generationSettled.store (inUse.generation);

    aloneFromRequest.store (whole && active ? (juce::int64) requestsSeen : -1);
}

bool ConvolutionStage::isSettled() const noexcept
{
    return ! handOverState.pending && inUse.samplesRun >= inUse.crossfadeSamples;
}

bool ConvolutionStage::mayTurnOn() const noexcept
{
    return isUsingNewestResponse() && isSettled();
}

void ConvolutionStage::loadPendingImpulseResponse()
{
    noteArrival (true);

    // One response at a time on its way into the convolution; newer ones wait
    // in the queue, the newest replacing the others.
    if (handOverState.pending)
        return;

    if (auto* pending = irQueue.take())
        handOver (*pending, false);
}

void ConvolutionStage::setImpulseResponseBeforePrepare (ImpulseResponse&& response)
{
    while (irQueue.take() != nullptr) {}

    auto pending = makePending (std::move (response));
    pending.generation = generationQueued.load() + 1;
    generationQueued.store (pending.generation);

    // The framework's prepare runs the queued load first and then builds the
    // engine for its new settings with it, so the response is in use at once.
    handOver (pending, true);
}

void ConvolutionStage::serveResetRequest()
{
    if (! resetRequested.load())
        return;

    // Not alone from here until the response has run its length again. A
    // request made before the flag is cleared is served by this reset too.
    // Counted before the flag is cleared: a reader that finds it cleared finds
    // the count moved on too.
    offOrResetRequests.fetch_add (1);
    aloneFromRequest.store (-1);
    resetRequested.store (false);

    // The framework's reset ends its crossfade: the engine in use alone, from silence.
    convolution.reset();
    inUse.samplesRun = 0;
    inUse.crossfadeSamples = 0;
}

void ConvolutionStage::runConvolution (juce::dsp::AudioBlock<float> block)
{
    // In pieces the framework processes without allocating; it may switch
    // engines at the start of any of them.
    const auto numSamples = block.getNumSamples();

    for (size_t start = 0; start < numSamples; start += (size_t) frameworkBlockSize)
    {
        auto piece = block.getSubBlock (start, juce::jmin ((size_t) frameworkBlockSize, numSamples - start));
        juce::dsp::ProcessContextReplacing<float> context (piece);
        convolution.process (context);
        noteArrival (true, (int) start);

        if (seamOfBlock != nullptr)
            seamOfBlock->afterPiece (start);
    }
}

void ConvolutionStage::convolve (juce::dsp::AudioBlock<float> block)
{
    loadPendingImpulseResponse();
    serveResetRequest();

    // Holding nothing but the unit impulse or silence, the framework has
    // nothing to add: the audio goes round it (unchanged, or silenced).
    if (isSettled() && (inUse.unit || inUse.silent))
    {
        if (inUse.silent)
            block.clear();

        return;
    }

    runConvolution (block);
}

void ConvolutionStage::processWithSetting (juce::dsp::AudioBlock<float> block)
{
    if (active)
    {
        convolve (block);
        return;
    }

    // Off: no output, but responses and resets are still taken up, and the
    // framework runs on silence until it has switched to the newest response
    // and its crossfade is over (it switches engines only while it runs).
    loadPendingImpulseResponse();
    serveResetRequest();
    block.clear();

    if (! isSettled())
    {
        runConvolution (block);
        block.clear();
    }
}

void ConvolutionStage::processBlock (juce::dsp::AudioBlock<float> block, ProcessingSeam* seam)
{
    seamOfBlock = seam;

    // The requests made so far are taken up in this block.
    const auto requestsSeen = offOrResetRequests.load();
    auto switched = false;

    for (auto& [id, parameter] : parameters)
    {
        if (! parameter.changed.load())
            continue;

        // Turning on waits for the newest response to be in use and the
        // framework's crossfade to it to be over: only it is heard once on.
        if (&parameter == activeParameter && ! active && activeRequested.load() && ! mayTurnOn())
            break;

        if (parameter.changed.exchange (false))
        {
            if (seam != nullptr)
                seam->afterSettingTaken();

            if (&parameter == activeParameter)
                crossfadeActive (block, parameter);
            else
                parameterCrossfade (block, parameter);

            switched = true;
            break;
        }
    }

    if (! switched)
        processWithSetting (block);

    countBlock ((int) block.getNumSamples(), requestsSeen);
    seamOfBlock = nullptr;
}

void ConvolutionStage::crossfadeActive (juce::dsp::AudioBlock<float> block, Parameter& parameter)
{
    const auto wasActive = active;
    const auto willBeActive = activeRequested.load();
    const auto generationBefore = inUse.generation;

    // One pass through the convolution serves both sides of the fade: the old
    // setting's output is the wet block or silence, and so is the new one's.
    if (wasActive || willBeActive)
        convolve (block);
    else
        processWithSetting (block);

    parameter.action (block);

    const auto numSamples = block.getNumSamples();

    // Switched on, the convolution starts from silence (it was reset when
    // switched off) and fades in over this block: as after a switch of engines,
    // and no shorter than the framework's own crossfade should it have
    // switched engines in this block. An engine that came in at a later piece
    // of this block has run only from there: it keeps the offset its arrival
    // noted.
    if (! wasActive && active)
    {
        if (inUse.generation == generationBefore)
            inUse.samplesRun = 0;

        inUse.crossfadeSamples = inUse.generation != generationBefore ? juce::jmax (inUse.crossfadeSamples, (int) numSamples)
                                                                       : (int) numSamples;
    }

    if (numSamples == 0 || (wasActive == active && wasActive))
        return;

    if (! wasActive && ! active)
    {
        block.clear();
        return;
    }

    const auto increment = 1.0f / (float) numSamples;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        auto t = 0.0f;

        for (size_t k = 0; k < numSamples; ++k)
        {
            samples[k] *= (wasActive ? 1.0f - t : 0.0f) + (active ? t : 0.0f);
            t += increment;
        }
    }
}

//==============================================================================
void BlockFifo::setSize (int numChannels, int capacityToUse)
{
    capacity = juce::jmax (2, capacityToUse);
    storage.setSize (juce::jmax (1, numChannels), capacity, false, true, false);
    storage.clear();
    readPosition.store (0);
    writePosition.store (0);
}

int BlockFifo::getNumReady() const noexcept
{
    const auto ready = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
    return ready < 0 ? ready + capacity : ready;
}

int BlockFifo::getFreeSpace() const noexcept
{
    const auto read = readPosition.load (std::memory_order_acquire);
    const auto write = writePosition.load (std::memory_order_acquire);
    return (write < read ? read - write : capacity - write + read) - 1;
}

BlockFifo::Range BlockFifo::prepare (int from, int limit, int n, int available) const noexcept
{
    Range range;
    range.requested = n;
    n = juce::jmin (n, available);

    if (n <= 0)
        return range;

    range.start1 = from;
    range.size1 = juce::jmin (n, capacity - from);
    range.size2 = juce::jmax (0, juce::jmin (limit, n - range.size1));
    return range;
}

BlockFifo::Range BlockFifo::prepareToRead (int n) const noexcept
{
    return prepare (readPosition.load (std::memory_order_acquire), writePosition.load (std::memory_order_acquire), n, getNumReady());
}

BlockFifo::Range BlockFifo::prepareToWrite (int n) const noexcept
{
    return prepare (writePosition.load (std::memory_order_acquire), readPosition.load (std::memory_order_acquire), n, getFreeSpace());
}

bool BlockFifo::finished (const Range& range, std::atomic<int>& position) const noexcept
{
    auto next = position.load() + range.size1 + range.size2;

    if (next >= capacity)
        next -= capacity;

    position.store (next, std::memory_order_release);
    return range.size1 + range.size2 == range.requested;
}

juce::dsp::AudioBlock<float> BlockFifo::read (juce::dsp::AudioBlock<float> block)
{
    const auto range = prepareToRead ((int) block.getNumSamples());
    const auto copied = range.size1 + range.size2;
    const auto channels = juce::jmin ((size_t) storage.getNumChannels(), block.getNumChannels());

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* destination = block.getChannelPointer (ch);
        const auto* source = storage.getReadPointer ((int) ch);
        std::copy (source + range.start1, source + range.start1 + range.size1, destination);
        std::copy (source + range.start2, source + range.start2 + range.size2, destination + range.size1);
    }

    for (auto ch = channels; ch < block.getNumChannels(); ++ch)
        std::fill (block.getChannelPointer (ch), block.getChannelPointer (ch) + copied, 0.0f);

    finished (range, readPosition);
    return block.getSubBlock (0, (size_t) copied);
}

int BlockFifo::writeSome (juce::dsp::AudioBlock<const float> block)
{
    if (closed.load())
        return 0;

    const auto range = prepareToWrite ((int) block.getNumSamples());
    const auto channels = juce::jmin ((size_t) storage.getNumChannels(), block.getNumChannels());

    for (int ch = 0; ch < storage.getNumChannels(); ++ch)
    {
        auto* destination = storage.getWritePointer (ch);

        if ((size_t) ch < channels)
        {
            const auto* source = block.getChannelPointer ((size_t) ch);
            std::copy (source, source + range.size1, destination + range.start1);
            std::copy (source + range.size1, source + range.size1 + range.size2, destination + range.start2);
        }
        else
        {
            std::fill (destination + range.start1, destination + range.start1 + range.size1, 0.0f);
            std::fill (destination + range.start2, destination + range.start2 + range.size2, 0.0f);
        }
    }

    finished (range, writePosition);
    return range.size1 + range.size2;
}

bool BlockFifo::write (juce::dsp::AudioBlock<const float> block)
{
    return writeSome (block) == (int) block.getNumSamples();
}

//==============================================================================
ConvolverSplit::ConvolverSplit (int headSizeInSamples, int tailBlockSizeInSamples)
    : juce::Thread ("Convolver tail"),   // Linux names threads of up to 15 characters
      headSize (juce::jmax (1, headSizeInSamples)),
      tailBlockSize (juce::jmax (64, tailBlockSizeInSamples))
{
}

ConvolverSplit::~ConvolverSplit()
{
    stopWorker();
}

void ConvolverSplit::stopWorker()
{
    signalThreadShouldExit();
    tailInputAvailable.signal();
    waitForThreadToExit (-1);
}

void ConvolverSplit::prepare (const juce::dsp::ProcessSpec& spec)
{
    stopWorker();

    maxBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    numChannels = (int) juce::jlimit ((juce::uint32) 1, (juce::uint32) 2, spec.numChannels);

    {
        // A response loaded meanwhile is split for this rate, here or by the load.
        const juce::ScopedLock sl (responseLock);
        sampleRate.store (spec.sampleRate);

        if (hasResponse)
        {
            headLengthQueued.store (-1);
            auto parts = splitResponse (spec.sampleRate);
            headStage.setImpulseResponseBeforePrepare (std::move (parts.head));
            tailStage.setImpulseResponseBeforePrepare (std::move (parts.tail));
            tailQueuedSilent = parts.lengths.tail == 0;
            headLengthQueued.store (parts.lengths.head);
        }
        else
        {
            // Until a response comes the head stage passes the audio unchanged
            // and the tail stage holds silence.
            tailStage.setImpulseResponseBeforePrepare (silentTail (1, spec.sampleRate));
            tailQueuedSilent = true;
        }

        const juce::dsp::ProcessSpec channelSpec { spec.sampleRate, spec.maximumBlockSize, (juce::uint32) numChannels };
        headStage.prepare (channelSpec);
        tailStage.prepare ({ spec.sampleRate, (juce::uint32) tailBlockSize, (juce::uint32) numChannels });
        tailEnabled.store (! tailStage.isSilentAlone());
        prepared = true;
    }

    // The input ring holds several passes of either side, and at least what a
    // worker keeping pace may leave in it: the tail's output for an input sample
    // is heard a head's length later, so the worker may lag by the head, while
    // the audio side writes a block ahead of what it waits for and the worker
    // takes up to a pass at a time. The output ring also holds the head's length
    // of leading silence, which delays the tail to where its response starts,
    // and everything in flight. The worker never writes more than the output
    // ring has room for.
    const auto inputCapacity = juce::jmax (8 * juce::jmax (maxBlockSize, tailBlockSize),
                                           headSize + maxBlockSize + tailBlockSize) + 1;
    tailInput.setSize (numChannels, inputCapacity);
    tailOutput.setSize (numChannels, headSize + inputCapacity + tailBlockSize + 1);
    tailBlock.setSize (numChannels, tailBlockSize, false, true, false);
    tailMix.setSize (numChannels, maxBlockSize, false, true, false);

    tailOutput.writePosition.store (headSize); // leading silence (the storage is clear)
    inputZerosOwed = 0;
    inputLostUntil.store (0);
    outputSkipOwed = 0;
    tailReady.reset();
    tailInputAvailable.reset();

    // Output and tail positions start again; a tail stage that is on has its
    // response alone from the first sample (the leading silence is its output
    // too).
    samplesPlayed.store (0);
    tailPosition = 0;
    tailAloneFrom = -1;
    noteTailAlone();

    startThread();
}

void ConvolverSplit::loadImpulseResponse (juce::AudioBuffer<float> newResponse, double responseSampleRate,
                                          juce::dsp::Convolution::Stereo stereo)
{
    const juce::ScopedLock sl (responseLock);

    response = std::move (newResponse);
    responseRate = responseSampleRate > 0.0 ? responseSampleRate : sampleRate.load();
    responseStereo = stereo;
    hasResponse = true;

    if (! prepared)
    {
        // Split by the first prepare, for its rate; not ready until then.
        headLengthQueued.store (-1);
        return;
    }

    // Not ready from here until the new parts alone are heard; the head's
    // length is noted once both are queued.
    headLengthQueued.store (-1);
    auto parts = splitResponse (sampleRate.load());

    headStage.queueImpulseResponse (std::move (parts.head));

    // A tail, or silence where a tail may still play: the tail stage fades to
    // it, and the worker convolves until the stage holds silence alone.
    // Silence after silence changes nothing.
    if (parts.lengths.tail > 0 || ! tailQueuedSilent)
    {
        tailStage.queueImpulseResponse (std::move (parts.tail));
        tailEnabled.store (true);
    }

    tailQueuedSilent = parts.lengths.tail == 0;
    headLengthQueued.store (parts.lengths.head);
}

ImpulseResponse ConvolverSplit::silentTail (int channels, double sampleRate)
{
    ImpulseResponse silent;
    silent.buffer.setSize (juce::jmax (1, channels), 1);
    silent.buffer.clear();
    silent.sampleRate = sampleRate;
    return silent;
}

ConvolverSplit::Parts ConvolverSplit::splitResponse (double processingRate) const
{
    const auto channels = response.getNumChannels();
    juce::AudioBuffer<float> whole;

    if (responseRate == processingRate || response.getNumSamples() == 0 || channels == 0)
    {
        whole.makeCopyOf (response);
    }
    else
    {
        // As the framework's convolution resamples a response: the same
        // interpolator, length and gain, but once for the whole response.
        const auto factor = responseRate / processingRate;
        const auto length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / factor));

        juce::AudioBuffer<float> source;
        source.makeCopyOf (response);
        juce::MemoryAudioSource memory (source, false);
        juce::ResamplingAudioSource resampler (&memory, false, channels);
        resampler.setResamplingRatio (factor);
        resampler.prepareToPlay (length, responseRate);

        whole.setSize (channels, length);
        resampler.getNextAudioBlock ({ &whole, 0, length });
        whole.applyGain ((float) factor);
    }

    // A buffer without channels is no response, however long: nothing of it
    // can be heard.
    const auto length = channels == 0 ? 0 : whole.getNumSamples();
    const auto split = juce::jmin (length, headSize);

    Parts parts;
    parts.head.sampleRate = parts.tail.sampleRate = processingRate;
    parts.head.stereo = parts.tail.stereo = responseStereo;

    // A response of no samples, whatever its channels, is no response: the
    // head stage's empty part passes the audio unchanged (and the tail gets
    // silence). Otherwise the head keeps at least one sample.
    parts.head.buffer.setSize (channels, length == 0 ? 0 : juce::jmax (1, split));
    parts.head.buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        parts.head.buffer.copyFrom (ch, 0, whole, ch, 0, split);

    parts.lengths = { parts.head.buffer.getNumSamples(), juce::jmax (0, length - split) };

    if (length > split)
    {
        parts.tail.buffer.setSize (channels, length - split);
        for (int ch = 0; ch < channels; ++ch)
            parts.tail.buffer.copyFrom (ch, 0, whole, ch, split, length - split);
    }
    else
    {
        parts.tail = silentTail (channels, processingRate);
    }

    parts.tail.stereo = responseStereo;
    return parts;
}

bool ConvolverSplit::isReady() const noexcept
{
    // The head's length is -1 while a load is under way: its parts may not be
    // queued yet. The tail's part alone is heard a head's length after the
    // worker found it alone.
    return headLengthQueued.load() >= 0
        && headStage.isNewestResponseAlone()
        && tailStage.isNewestResponseAlone()
        && tailAloneGeneration.load() == tailStage.getNumQueued()
        && samplesPlayed.load() >= tailHeardAloneFrom.load()
        && isPastLostInput();
}

bool ConvolverSplit::isPastLostInput() const noexcept
{
    // Zeros took the place of input dropped up to inputLostUntil, in the
    // worker's stream; the tail's output for a sample comes from the input
    // a head's length before it and the tail's length - 1 before that. So
    // from the next block on every tail sample comes from real input once
    // the tail's length has passed that point, a head's length later. A tail
    // of silence alone convolves nothing. Whichever tail convolves the zeros,
    // the one in use when the input was lost or one loaded later, is the one
    // in use now.
    const auto played = samplesPlayed.load();
    const auto lostUntil = inputLostUntil.load();

    return lostUntil == 0 || tailStage.isSilentAlone()
        || played >= lostUntil + headSize + tailStage.getLoadedImpulseResponseSize() - 1;
}

void ConvolverSplit::setActive (bool shouldBeActive) noexcept
{
    headStage.setActive (shouldBeActive);
    tailStage.setActive (shouldBeActive);
}

void ConvolverSplit::process (juce::dsp::AudioBlock<float> block)
{
    if (maxBlockSize == 0)
        return;

    for (size_t start = 0; start < block.getNumSamples(); start += (size_t) maxBlockSize)
        processChunk (block.getSubBlock (start, juce::jmin ((size_t) maxBlockSize, block.getNumSamples() - start)));
}

void ConvolverSplit::processChunk (juce::dsp::AudioBlock<float> block)
{
    const auto channels = juce::jmin (block.getNumChannels(), (size_t) numChannels);
    auto audio = block.getSubsetChannelBlock (0, channels);

    const auto inputLost = ! feedWorker (audio);
    headStage.processBlock (audio);
    addTail (audio, inputLost);
    samplesPlayed.store (samplesPlayed.load() + (juce::int64) audio.getNumSamples());
}

template <typename Condition>
void ConvolverSplit::waitForWorker (double waitMs, Condition&& isMet)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;

    while (! isMet())
    {
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0.0)
            break;

        // The event waits whole milliseconds; what is left below one is waited
        // out by yielding, looking again after each turn.
        if (left >= 1.0)
            tailReady.wait ((int) left);
        else
            juce::Thread::yield();
    }
}

bool ConvolverSplit::feedWorker (juce::dsp::AudioBlock<const float> block)
{
    const auto length = (int) block.getNumSamples();

    // Offline no input is lost: the audio side waits for room in the ring as it
    // waits for the tail (the worker signals tailReady after every pass, having
    // taken its input). A worker keeping pace leaves room enough; this waits
    // only after the tail was late. While the output ring is full the worker
    // takes nothing until this block's tail is taken from it, so there is
    // nothing to wait for.
    if (nonRealtime.load())
    {
        const auto wanted = juce::jmin (inputZerosOwed + length, tailInput.capacity - 1);
        waitForWorker ((double) maxTailWaitMs.load(), [&]
        {
            return tailInput.getFreeSpace() >= wanted || tailOutput.getFreeSpace() <= 0;
        });
    }

    // Zeros in place of input that found the ring full keep the tail aligned.
    if (inputZerosOwed > 0)
    {
        juce::dsp::AudioBlock<float> zeros (tailMix);
        zeros.clear();

        while (inputZerosOwed > 0)
        {
            const auto n = juce::jmin (inputZerosOwed, (int) zeros.getNumSamples());
            const auto taken = tailInput.writeSome (zeros.getSubBlock (0, (size_t) n));
            inputZerosOwed -= taken;

            if (taken < n)
                break;
        }
    }

    const auto taken = inputZerosOwed > 0 ? 0 : tailInput.writeSome (block);
    inputZerosOwed += length - taken;

    // The zeros owed stand for the input up to the end of this block.
    if (inputZerosOwed > 0)
        inputLostUntil.store (samplesPlayed.load() + length);

    tailInputAvailable.signal();
    return taken == length;
}

void ConvolverSplit::addTail (juce::dsp::AudioBlock<float> block, bool inputLost)
{
    const auto needed = (int) block.getNumSamples();
    juce::dsp::AudioBlock<float> mix (tailMix);
    mix = mix.getSubsetChannelBlock (0, block.getNumChannels());

    // In real time, waiting only makes sense for a tail that exists, and the
    // wait is a small share of the block, so a stalled worker costs the block
    // its tail, never the callback its deadline. Offline the audio side waits
    // for the worker's silence too: a worker left behind while the tail was
    // disabled could not catch up in time for a tail loaded later.
    const auto tailInUse = tailEnabled.load();

    if (tailInUse || nonRealtime.load())
    {
        auto waitMs = (double) maxTailWaitMs.load();

        if (! nonRealtime.load())
            waitMs = juce::jmin (waitMs, 0.25 * 1000.0 * needed / sampleRate.load());

        // A full output ring is all the worker can hand over until some of it
        // is taken, so there is nothing more to wait for. Nor is there output
        // for input the worker has not been given: the zeros still owed in
        // place of dropped input come last in its stream, after what this
        // block wants (the head's length of leading silence aside).
        const auto canCome = needed + outputSkipOwed + headSize - inputZerosOwed;
        const auto wanted = juce::jmin (needed + outputSkipOwed, tailOutput.capacity - 1, canCome);
        waitForWorker (waitMs, [&] { return tailOutput.getNumReady() >= wanted; });
    }

    // A worker that found the output ring full sleeps until it is woken; once
    // this block has taken from the ring it has room again.
    const auto outputWasFull = tailOutput.getFreeSpace() <= 0;

    // Samples owed from a late block belong to times already played: dropped.
    while (outputSkipOwed > 0)
    {
        const auto skipped = (int) tailOutput.read (mix.getSubBlock (0, (size_t) juce::jmin (outputSkipOwed, needed))).getNumSamples();

        if (skipped == 0)
            break;

        outputSkipOwed -= skipped;
    }

    const auto got = outputSkipOwed > 0 ? juce::dsp::AudioBlock<float>()
                                        : tailOutput.read (mix.getSubBlock (0, (size_t) needed));
    const auto numGot = (int) got.getNumSamples();

    if (numGot > 0)
        block.getSubBlock (0, (size_t) numGot).add (got);

    if (outputWasFull)
        tailInputAvailable.signal();

    if (numGot < needed)
        outputSkipOwed += needed - numGot;

    // Input that found the ring full costs the tail as much as a late tail:
    // the worker convolves silence in its place.
    if ((numGot < needed || inputLost) && tailInUse)
        lateTailBlocks.fetch_add (1);
}

void ConvolverSplit::noteTailAlone()
{
    // The queued count is read first: should a tail be queued meanwhile, the
    // tag is older than the newest and isReady() waits for the next pass.
    const auto queued = tailStage.getNumQueued();

    if (! tailStage.isNewestResponseAlone())
        tailAloneFrom = -1;
    else if (tailAloneFrom < 0 || queued != tailAloneGenerationSeen)
        tailAloneFrom = tailPosition;

    tailAloneGenerationSeen = queued;
    tailHeardAloneFrom.store (tailAloneFrom < 0 ? std::numeric_limits<juce::int64>::max() : tailAloneFrom + headSize);
    tailAloneGeneration.store (queued);
}

void ConvolverSplit::run()
{
    while (! threadShouldExit())
    {
        if (tailInput.getNumReady() == 0)
        {
            // Sleeps until the audio side feeds it (or the destructor wakes it).
            tailInputAvailable.wait (-1);
            continue;
        }

        // The worker takes no more input than the output ring has room for, so
        // no processed sample is ever dropped: the audio side counts on every
        // one of them, to play it or to skip it. While the ring is full the
        // audio side has all it can use; the worker sleeps until the audio side
        // takes from it.
        const auto room = juce::jmin (tailOutput.getFreeSpace(), tailBlock.getNumSamples());

        if (room <= 0)
        {
            tailInputAvailable.wait (-1);
            continue;
        }

        if (onWorkerPass != nullptr)
            onWorkerPass();

        auto got = tailInput.read (juce::dsp::AudioBlock<float> (tailBlock).getSubBlock (0, (size_t) room));

        if (got.getNumSamples() == 0)
            continue;

        // The tail stage plays the tail in use until the framework has faded to
        // the newest one. Holding silence alone it writes silence without
        // convolving, but it still runs: it takes up switches on and off and
        // new parts. Once it holds silence alone the tail is disabled; a tail
        // queued meanwhile sets the flag again, so it is looked at once more
        // after clearing the flag.
        const auto enabled = tailEnabled.load();
        tailStage.processBlock (got);

        if (enabled && tailStage.isSilentAlone())
        {
            tailEnabled.store (false);

            if (! tailStage.isSilentAlone())
                tailEnabled.store (true);
        }

        tailOutput.write (got);

        // The tail's output for input sample k is heard at output sample k plus
        // the head's length.
        tailPosition += (juce::int64) got.getNumSamples();
        noteTailAlone();

        tailReady.signal();
    }
}
} // namespace qrn
