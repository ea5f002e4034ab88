/*
 * Condenses each recorder track's sample history into min/max pairs, one per point, and turns them
 * into paths drawn by an OpenGL line drawer. Display makes one Waveform per track and registers it
 * as that track's listener; it also registers itself with a threaded manager. Its timer requests
 * updates, and threadedUpdate calls update and then createPath for every waveform before queuing
 * the whole set in pathFifo. Painting pops the newest set, maps each path into its lane and
 * commits the lines. Waveform state reached from several threads is atomic or held under
 * pointsLock, which trackPrepared also takes to resize the buffers.
 */
namespace qrn::WaveformDisplay
{
namespace
{
/** value modulo size, in 0 … size - 1 (size > 0). */
int wrap (juce::int64 value, int size) noexcept
{
    // Example: wrap (-3, 10) gives -3 % 10 = -3, then 7.
    const auto r = (int) (value % size);
    return r < 0 ? r + size : r;
}
} // namespace

// Reads column m from point (startIndex + 1 + m) mod numPoints, so the output begins just after
// startIndex. With 4 points and startIndex 1 the order is 2, 3, 0, 1. Each point becomes a
// vertical segment at x = m from its minimum (x) to its maximum (y), joined to the previous one.
void MinMaxPathBuilder::createPath (juce::Path& path, const std::vector<juce::Point<float>>& points, int numPoints, int startIndex)
{
    if (numPoints < 1)
        return;

    auto started = false;

    for (int m = 0; m < numPoints; ++m)
    {
        const auto index = wrap ((juce::int64) startIndex + 1 + m, numPoints);

        // points can be shorter than numPoints, which follows the width; missing points are
        // skipped, but m still advances, so the x positions stay in place.
        if (index >= (int) points.size())
            continue;

        const auto p = points[(size_t) index];

        if (! started)
            path.startNewSubPath ((float) m, p.x);
        else
            path.lineTo ((float) m, p.x);

        path.lineTo ((float) m, p.y);
        started = true;
    }
}

//==============================================================================
Display::Waveform::Waveform (Track& trackToShow, std::unique_ptr<PathBuilder> builder, juce::Colour colourToUse)
    : pathBuilder (std::move (builder)),
      track (&trackToShow),
      trackHistory (&trackToShow.history),
      colour (colourToUse)
{
    registerWithManager();
}

Display::Waveform::~Waveform()
{
    unregisterFromManager();
}

void Display::Waveform::samplesAdded (int numSamples, int writePosition)
{
    // Accumulates the count for update to subtract later; the write position is only the latest
    // one reported.
    pendingSamples.fetch_add (numSamples);
    trackWritePosition = writePosition;
}

void Display::Waveform::trackPrepared (const double& lengthToShow, int markerOffsetToUse)
{
    length = lengthToShow;
    markerOffset = markerOffsetToUse;

    {
        // The worker holds this lock for a whole update: the points never change size under it.
        const juce::ScopedLock sl (pointsLock);
        const auto cleared = resetValueIsOne ? juce::Point<float> (1.0f, 1.0f) : juce::Point<float>();
        const auto historySize = track->getHistorySize();
        // Points are 30 % of the history length, for example 300 points for 1000 samples, filled
        // with the cleared value.
        points.resize ((size_t) juce::jmax (0, (int) ((float) historySize * 0.3f)), cleared);
        historyCopy.resize ((size_t) historySize);
        // Keeps the index inside the resized points, or at 0 when there are none.
        pointIndex = juce::jlimit (0, juce::jmax (0, (int) points.size() - 1), pointIndex.load());
        // The next update counts only samples written after this preparation.
        consumedPosition = track->getWritePosition();
        pendingSamples = 0;
    }

    trackWritePosition = track->getWritePosition();
    lengthInSamples = computeLengthInSamples();
}

void Display::Waveform::handleGlobalTimedAction()
{
    // A requested zoom takes effect only here, so update sees it at this action's rate.
    zoom = requestedZoom.load();
}

bool Display::Waveform::setTempo (double beatsPerMinute)
{
    // The negated comparison also rejects NaN; on rejection the stored tempo and length are
    // unchanged.
    if (! (beatsPerMinute > 0.0) || ! std::isfinite (beatsPerMinute))
        return false;

    tempo = beatsPerMinute;
    lengthInSamples = computeLengthInSamples();
    return true;
}

bool Display::Waveform::setSampleRate (double samplesPerSecond)
{
    if (! (samplesPerSecond > 0.0) || ! std::isfinite (samplesPerSecond))
        return false;

    sampleRate = samplesPerSecond;
    lengthInSamples = computeLengthInSamples();
    return true;
}

void Display::Waveform::setLength (double newLength)
{
    length = newLength;
    lengthInSamples = computeLengthInSamples();
}

float Display::Waveform::computeLengthInSamples() const
{
    // Beats to seconds to samples, in double and without rounding on the way.
    if (requestedMode.load() == tempoSynced)
        return (float) (int) (60.0 / tempo.load() * length.load() * sampleRate.load());

    return (float) (int) length.load();
}

void Display::Waveform::clearPoints()
{
    const auto cleared = resetValueIsOne ? juce::Point<float> (1.0f, 1.0f) : juce::Point<float>();
    std::fill (points.begin(), points.end(), cleared);
    pointIndex = 0;
}

void Display::Waveform::consumePending (int consumed) noexcept
{
    // Samples reported meanwhile by the recorder's tick stay counted.
    auto pending = pendingSamples.load();

    // Retries until the subtraction lands on the current value: with 10 pending, 7 consumed and 5
    // added meanwhile, the retry stores 15 - 7 = 8, never below 0.
    while (! pendingSamples.compare_exchange_weak (pending, juce::jmax (0, pending - consumed)))
    {
    }
}

void Display::Waveform::addSample (float value, int pointCount, float samplesPerPoint)
{
    // The countdown reaches 0 or below once a point's worth of samples has been gathered;
    // samplesPerPoint is truncated when added, so 3.7 gives 3.
    const auto remaining = samplesUntilNextPoint.fetch_sub (1) - 1;

    if (remaining <= 0)
    {
        auto index = pointIndex.load() + 1;

        // The index wraps at pointCount, not at the size of points; in triggered mode it stops at
        // points.size(), where writes are dropped.
        if (index >= pointCount && mode != triggered)
            index = 0;

        // In triggered mode the index runs on past the end, but no further than one past it.
        index = juce::jlimit (0, (int) points.size(), index);
        pointIndex = index;

        if (index < (int) points.size())
            points[(size_t) index] = current;

        samplesUntilNextPoint.fetch_add ((int) samplesPerPoint);
        // The finished pair is stored first; the next pair starts from the current sample.
        current = { value, value };
    }
    else
    {
        current.x = juce::jmin (current.x, value);
        // Keeps the maximum no lower than the minimum.
        current.y = juce::jmax (juce::jmax (current.y, value), current.x);
    }
}

void Display::Waveform::update()
{
    const juce::ScopedLock sl (pointsLock);

    mode = requestedMode.load();
    zoomThisUpdate = zoom.load();
    const auto zoomChanged = ! (zoomThisUpdate == appliedZoom);
    const auto arrived = track->consumeTriggerArrived();

    if (mode != triggered)
        awaitingTrigger = false;

    const auto windowLength = lengthInSamples.load();
    offsetThisUpdate = offset.load();
    const auto offsetChanged = offsetThisUpdate != appliedOffset;
    // Only free-running mode shifts the read end by the user offset.
    const auto appliedShift = mode == freeRunning ? offsetThisUpdate : 0;

    // The track may be prepared anew on another thread: its size is handed over
    // as its samples are, and a read clamps to the size it finds then.
    const auto size = track->getHistorySize();
    const auto pointCount = (int) numPoints.load();

    // One snapshot of the write position: everything up to it is consumed now.
    auto end = trackWritePosition.load();
    const auto pendingBefore = pendingSamples.load();
    // Counts samples written since the last update. A pending count of a full history or more is
    // taken as size - 1. Example: size 1000, consumed 990 and end 20 give wrap (-970, 1000) = 30.
    const auto arrivedSamples = size > 0 ? (pendingBefore >= size ? size - 1 : wrap ((juce::int64) end - consumedPosition, size)) : 0;
    consumedPosition = end;
    consumePending (pendingBefore);

    const auto finish = [&]
    {
        appliedOffset = offsetThisUpdate;
        appliedZoom = zoomThisUpdate;
    };

    // No points or no history: nothing to condense into.
    if (pointCount < 1 || size < 1 || points.empty())
    {
        finish();
        return;
    }

    const auto changed = zoomChanged || offsetChanged;
    float window, count;

    if (mode == tempoSynced)
    {
        window = windowLength;
        count = (float) arrivedSamples;
    }
    else
    {
        const auto zoomed = windowLength * zoomThisUpdate;
        // At least 3 samples per point, otherwise the zoomed length capped at the history. For 200
        // points and a 1000-sample length, zoom 0.5 gives 500 < 600, so 600; zoom 2 with a
        // 1500-sample history gives 1500.
        window = 3.0f * (float) pointCount > zoomed ? 3.0f * (float) pointCount : juce::jmin ((float) size, zoomed);
        // A zoom or offset change re-reads the whole window; otherwise only the new samples are
        // read.
        count = changed ? window : (float) arrivedSamples;
    }

    const auto samplesPerPoint = window / (float) pointCount;

    // A countdown of 0 makes the first sample read start the point at index 0.
    if (changed && mode != tempoSynced)
    {
        pointIndex = 0;
        samplesUntilNextPoint = 0;
    }

    const auto syncPos = wrap ((juce::int64) track->getSyncMarkerPosition() + markerOffset.load(), size);

    if (mode == triggered && arrived)
    {
        clearPoints();
        awaitingTrigger = false;
    }

    if (awaitingTrigger)
        clearPoints();

    const auto trigPos = wrap ((juce::int64) track->getTriggerPosition() + markerOffset.load(), size);

    // Moves the read end to the trigger position plus count and keeps clearing on each update
    // until a trigger arrives.
    if (zoomChanged && mode == triggered)
    {
        end = (int) ((float) trigPos + count);
        clearPoints();
        awaitingTrigger = true;
    }

    const auto total = juce::jlimit (0, size, (int) count);
    const auto e = wrap ((juce::int64) end + appliedShift, size);
    // The window is the circular range [start, e): size 1000, e 100 and total 300 give start 800.
    const auto start = wrap ((juce::int64) e - total, size);

    // The window's samples are handed over by the track: the recorder's tick
    // neither writes them while they are copied nor is caught half-way.
    if ((int) historyCopy.size() < total)
        historyCopy.resize ((size_t) size);

    track->readHistory (start, total, historyCopy.data());

    for (int i = 0; i < total; ++i)
    {
        const auto p = start + i < size ? start + i : start + i - size;

        // Passing the sync or trigger position restarts at point 0 with a full countdown, so
        // columns line up with the marker.
        if ((mode == tempoSynced && p == syncPos) || (mode == triggered && p == trigPos))
        {
            samplesUntilNextPoint = (int) samplesPerPoint;
            pointIndex = 0;
        }

        addSample (historyCopy[(size_t) i], pointCount, samplesPerPoint);
    }

    // Recorded so the next update compares against what was applied now.
    finish();
}

juce::Path Display::Waveform::createPath()
{
    const juce::ScopedLock sl (pointsLock);

    const auto pointCount = (int) numPoints.load();
    juce::Path path;

    if (pointCount < 1)
        return path;

    path.preallocateSpace ((pointCount + 2) * 4);

    // Free-running points form a circular buffer: starting after the newest index puts the oldest
    // on the left.
    auto startIndex = mode == freeRunning ? pointIndex.load() : 0;

    if (startIndex < 0 || startIndex >= pointCount)
        startIndex = 0;

    pathBuilder->createPath (path, points, pointCount, startIndex);

    if (const auto shift = triggerOffset.load(); mode == triggered && shift < 0.0f)
        path.applyTransform (juce::AffineTransform::translation (-shift * (float) pointCount, 0.0f));

    return path;
}

//==============================================================================
Display::Layer::Layer()
{
    setInterceptsMouseClicks (false, false);
}

void Display::Layer::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (paintFunction != nullptr)
        paintFunction (g, area);
}

//==============================================================================
Display::Display (Recorder& recorderToShow, const juce::Array<juce::Colour>& coloursToUse)
    : recorder (&recorderToShow),
      pathFifo (3, [count = recorderToShow.tracks.size()] (std::vector<juce::Path>& set) { set.resize ((size_t) count); })
{
    for (int i = 0; i < recorder->tracks.size(); ++i)
    {
        // Colours cycle when there are fewer than tracks; white when none are given.
        const auto colour = coloursToUse.isEmpty() ? juce::Colours::white : coloursToUse[i % coloursToUse.size()];
        auto* waveform = waveforms.add (new Waveform (*recorder->tracks[i], std::make_unique<MinMaxPathBuilder>(), colour));
        recorder->tracks[i]->addListener (waveform);
    }

    paths.resize ((size_t) waveforms.size());
    currentPaths.resize ((size_t) waveforms.size());

    addChildComponent (layerComponent);
    addChildOpenGLSubRenderer (&layerComponent);
    layerComponent.setVisible (true);

    addChildComponent (lineDrawer);
    addChildOpenGLSubRenderer (&lineDrawer);
    lineDrawer.setVisible (true);

    timerAction.action = [this] { requestUpdate(); };
    timerAction.start (updateIntervalMs);

    ThreadedInstance::registerWithManager();
}

Display::~Display()
{
    // First out of the worker's list (waiting for a pass that is updating this display).
    ThreadedInstance::unregisterFromManager();
    timerAction.stop();
    delayedActions.reset();

    // No frame reaches the display or its children after this.
    removeFromRenderTree();

    for (int i = 0; i < waveforms.size(); ++i)
        if (i < recorder->tracks.size())
            recorder->tracks[i]->removeListener (waveforms[i]);
}

void Display::prepareTrack (int index, int historySize, int inputSize, double lengthToShow, int markerOffsetToUse)
{
    if (! juce::isPositiveAndBelow (index, recorder->tracks.size()))
        return;

    // The worker must not update this display while the track is being prepared; registration is
    // restored only if it was there before.
    const auto wasRegistered = ThreadedInstance::getManager().contains (this);
    ThreadedInstance::unregisterFromManager();
    recorder->tracks[index]->prepare (historySize, inputSize, lengthToShow, markerOffsetToUse);

    if (wasRegistered)
        ThreadedInstance::registerWithManager();
}

void Display::threadedUpdate()
{
    if (waveforms.isEmpty())
        return;

    // Painting has not taken the sets queued so far: the request is dropped.
    if (pathFifo.getCapacity() - 1 - pathFifo.getNumReady() <= 0)
        return;

    for (int i = 0; i < waveforms.size(); ++i)
    {
        waveforms[i]->update();
        paths[(size_t) i] = waveforms[i]->createPath();
    }

    pathFifo.add (paths);
    signalPaint (true);
}

void Display::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::ignoreUnused (g);

    // Takes the newest queued set; with none, nothing is drawn or committed.
    if (! pathFifo.popLast (currentPaths))
        return;

    const auto h = (float) area.getHeight();

    for (int i = 0; i < waveforms.size() && i < (int) currentPaths.size(); ++i)
    {
        auto& waveform = *waveforms[i];
        // One point per two pixels: an 800-pixel area gives 400 points, used by the next update.
        const auto pointCount = (float) area.getWidth() * 0.5f;
        waveform.numPoints = pointCount;

        if (! waveform.visible.load())
            continue;

        const auto s = waveform.verticalScale.load();
        // The lane scales y by s and centres it: h 200, s 0.5 and centre 0.5 give ty = 50 + 0 =
        // 50.
        const auto ty = (h - s * h) / 2.0f + (2.0f * waveform.verticalCentre.load() - 1.0f) * h / 2.0f;
        const juce::AffineTransform lane (1.0f, 0.0f, 0.0f, 0.0f, s, ty);

        if (waveform.showZeroLine.load())
        {
            const auto laneArea = area.toFloat().transformedBy (lane).getSmallestIntegerContainer();
            const auto yc = (float) (laneArea.getY() + laneArea.getHeight() / 2);
            const auto x0 = area.getX(), x1 = area.getX() + area.getWidth();
            // Draws a zigzag of five teeth, each 3 pixels deep, across the area at the lane's
            // middle.
            const auto step = std::abs (x1 - x0) / 5;

            juce::Path zeroLine;
            zeroLine.startNewSubPath ((float) x0, yc);
            auto x = x0;

            for (int k = 0; k < 5; ++k)
            {
                zeroLine.lineTo ((float) x, yc + 3.0f);
                x += step;
                zeroLine.lineTo ((float) x, yc);
            }

            zeroLine.lineTo ((float) x1, yc + 3.0f);
            lineDrawer.addLine (OpenGLLineDrawer::Line ({ { 5, juce::Colour (zeroLineColour), 0.0f } }, std::move (zeroLine)));
        }

        // Point numbers across the area, sample values -1 … +1 from the lane's top to its bottom.
        if (pointCount < 1.0f || area.getHeight() <= 0)
            continue;

        auto path = currentPaths[(size_t) i];
        const auto x = (float) area.getX(), y = (float) area.getY();
        // Maps point 0 … pointCount to x … width and value -1 … +1 to y … h, then applies the
        // lane's scale and offset.
        path.applyTransform (juce::AffineTransform::fromTargetPoints (0.0f, -1.0f, x, y,
                                                                      0.0f, 1.0f, x, h,
                                                                      pointCount, -1.0f, (float) area.getWidth(), y)
                                 .followedBy (lane));
        lineDrawer.addLine (OpenGLLineDrawer::Line ({ { 5, waveform.colour, 0.0f } }, std::move (path)));
    }

    lineDrawer.commitLines();
}

void Display::cachedResized()
{
    for (auto* waveform : waveforms)
        waveform->numPoints = (float) getWidth() * 0.5f;

    layerComponent.setBounds (0, 0, getWidth(), getHeight());
    layerComponent.resized();
    lineDrawer.setBounds (0, 0, getWidth(), getHeight());
}

void Display::cachedNewOpenGLContextCreated()
{
    // Render thread: the thread is started from the message thread.
    delayedActions.addAction (0.001, [this] { ThreadedInstance::getManager().startThread(); }, 10);
}
} // namespace qrn::WaveformDisplay
