/*
 * Draws the analyser: input and output spectra, a dB grid, marks above the octave range, the
 * octave grid with the selected octave highlighted, the combined response of the bands or of the
 * solo filter, and a box naming the note under the pointer. A timer on the message thread hashes
 * every value the picture depends on. It signals a paint only when that hash changes or a spectrum
 * is still falling. Octave frequencies and x positions sit in atomic tables, rebuilt on the
 * message thread when the width or tuning changes. The mouse handlers read the same tables to turn
 * a hover into a note name and a click into the "octave" parameter.
 */
#include "BufferAnalyzer.h"

#include <cstring>

#include "ParameterLayout.h"
#include "Typefaces.h"

namespace
{
// Period of the timer that refreshes the octave tables and pointer position and decides whether to
// repaint.
constexpr int repaintPeriodMs = 55;
// Octaves from 10 Hz to 20 kHz: xForFrequency divides by it, so 10 Hz lands at x 0 and 20 kHz at
// the full width.
constexpr double log2Of2000 = 10.9657842847;
// Linear gain that yForGain places at the top edge.
constexpr float plus12dB = 3.981072f;
constexpr float labelFontHeight = 10.0f;
// Levels of the horizontal grid lines in dB, each drawn with its number as label.
constexpr float levelsDb[] = { 6.0f, 0.0f, -12.0f, -24.0f, -48.0f };

const juce::String tuneFreqId { "tuneFreq" }, octaveId { "octave" },
    inputSpectrumId { "inputSpectrum" }, bothSpectrumId { "bothSpectrum" };

namespace colours
{
    const juce::Colour background { 0xff000000 };
    const juce::Colour backSpectrumFill { 0xff555555 };
    const juce::Colour backSpectrumOutline { 0xff808080 };
    const juce::Colour spectrumOutline { 0x66ffffff };
    const juce::Colour levelGrid { 0x99ffa500 };
    const juce::Colour upperMarks { 0x4c00ffff };
    const juce::Colour octaveGrid { 0x80ffffff };
    const juce::Colour selectedOctave { 0xccffa500 };
    const juce::Colour selectedOctaveFill { 0x3300ffff };
    const juce::Colour octaveWithBandsOn { 0xcc00ffff };
    const juce::Colour response { 0xffffffff };
    const juce::Colour hoverBox { 0xffffffff };
    const juce::Colour hoverText { 0xff000000 };
} // namespace colours

/** The front spectrum's fill: blue at the left edge to red at the right, at an opacity. */
juce::ColourGradient spectrumGradient (juce::uint8 alpha, int width)
{
    return juce::ColourGradient (juce::Colour (0x0064ff).withAlpha (alpha), 0.0f, 0.0f,
                                 juce::Colour (0xff6464).withAlpha (alpha), (float) width, 0.0f, false);
}

/** The bands' grid: 10 Hz to about 19.6 kHz in 400 logarithmic steps. */
std::vector<double> makePlotFrequencies()
{
    std::vector<double> frequencies ((size_t) BufferAnalyzer::numPlotPoints);

    for (size_t j = 0; j < frequencies.size(); ++j)
        frequencies[j] = 10.0 * std::pow (2.0, (double) j / 36.477099094325574);

    return frequencies;
}

void drawLabel (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
{
    g.drawText (text, juce::Rectangle<float> (x, y, w, h), juce::Justification::left, true);
}
} // namespace

//==============================================================================
BufferAnalyzer::BufferAnalyzer (juce::AudioProcessorValueTreeState& parameterTree,
                                juce::OwnedArray<NoteFilter>& bands,
                                BandPassSoloFilter& solo,
                                std::atomic<bool>& soloRequested,
                                std::atomic<int>& soloIndex)
    : parameters (parameterTree),
      noteFilters (bands),
      soloFilter (solo),
      plotFrequencies (makePlotFrequencies()),
      responseMagnitudes ((size_t) numPlotPoints, 1.0),
      soloOn (soloRequested),
      soloNote (soloIndex),
      noteNames (std::begin (::noteNames), std::end (::noteNames)),
      octaveValue (parameterTree.getRawParameterValue (octaveId)),
      tuneFreqValue (parameterTree.getRawParameterValue (tuneFreqId))
{
    // Both pointers are dereferenced later without checks, in the tables, the paint and mouseDown.
    jassert (octaveValue != nullptr && tuneFreqValue != nullptr);

    // Listeners report only later changes, so the spectrum switches start from the tree's current
    // values.
    showInputSpectrum = parameters.getRawParameterValue (inputSpectrumId)->load() != 0.0f;
    showBothSpectra = parameters.getRawParameterValue (bothSpectrumId)->load() != 0.0f;

    startTimer (repaintPeriodMs);

    // Nine entries from the start, so that nothing ever meets empty tables; the x
    // positions follow once the display has a width.
    rebuildOctaveTables (0);

    for (const auto& id : listenedParameters)
        parameters.addParameterListener (id, this);

    enableValues.reserve ((size_t) numNoteBands);

    for (int i = 0; i < numNoteBands; ++i)
    {
        // Band i's identifier is filterEnableID, then the note name of i modulo 12, then the
        // octave i / 12; band 13 takes noteNames[1] and octave 1.
        const auto id = filterEnableID + noteNames[(size_t) (i % 12)] + juce::String (i / 12);
        enableValues.push_back (parameters.getRawParameterValue (id));
        jassert (enableValues.back() != nullptr);
    }

    // Space for about three stored values per bin or plot point, so rebuilding the paths at paint
    // time does not have to grow them.
    inputPath.preallocateSpace (3 * BandFFT::numBins + 8);
    outputPath.preallocateSpace (3 * BandFFT::numBins + 8);
    responsePath.preallocateSpace (3 * numPlotPoints + 8);
}

BufferAnalyzer::~BufferAnalyzer()
{
    // The timer stops first, so no callback reads the tables or parameters while the listeners are
    // being removed.
    stopTimer();

    for (const auto& id : listenedParameters)
        parameters.removeParameterListener (id, this);

    // The members go in reverse order: the input analysis stops before the output analysis.
}

//==============================================================================
float BufferAnalyzer::xForFrequency (float frequency, double width) noexcept
{
    // Octaves above 10 Hz come from the natural log divided by ln 2. The 0.1 Hz floor keeps zero
    // or negative input finite, left of the plot. Example: 1000 Hz is 6.64 octaves, giving x =
    // 6.64 / 10.97, about 0.61 of the width.
    const auto octavesAbove10Hz = std::log (juce::jmax (frequency, 0.1f) / 10.0f) / 0.6931472f;
    return (float) (width * ((double) octavesAbove10Hz / log2Of2000));
}

float BufferAnalyzer::yForGain (float gain, float height) noexcept
{
    // Cube-root scale from gain 0 at the bottom to plus12dB at the top: gain 1 (0 dB) sits at
    // cbrt(1 / 3.98), about 0.63 of the height above the bottom.
    return height - std::cbrt (gain / plus12dB) * height;
}

float BufferAnalyzer::getOctaveX (int octave) const noexcept
{
    // Out-of-range octaves are clamped to the first or last entry instead of reading past the
    // table.
    return octaveX[(size_t) juce::jlimit (0, numOctaves - 1, octave)].load();
}

float BufferAnalyzer::getOctaveFrequency (int octave) const noexcept
{
    return octaveFrequencies[(size_t) juce::jlimit (0, numOctaves - 1, octave)].load();
}

juce::String BufferAnalyzer::getHoverText() const
{
    const auto note = hoverNote.load();
    // A hoverNote of -1, or any value outside the name table, yields an empty string, which
    // paintHoverBox takes as no box.
    return juce::isPositiveAndBelow (note, (int) noteNames.size()) ? noteNames[(size_t) note] : juce::String();
}

//==============================================================================
void BufferAnalyzer::rebuildOctaveTables (int width)
{
    tableWidth = width;
    const auto tuning = tuneFreqValue->load();

    for (int k = 0; k < numOctaves; ++k)
    {
        // Octave k starts 12k - 57 semitones from the tuning. With 440 Hz, k = 4 gives 440 *
        // 2^-0.75, about 261.6 Hz, and k = 0 about 16.35 Hz.
        const auto frequency = tuning * std::exp2 ((float) (12 * k - 57) / 12.0f);
        const auto x = xForFrequency (frequency, (double) width);

        octaveFrequencies[(size_t) k] = frequency;
        octaveX[(size_t) k] = std::isnan (x) ? 0.0f : x;
    }
}

void BufferAnalyzer::updateOctaveTablesIfNeeded()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // exchange clears the flag in the same step as reading it, so a tuning change arriving during
    // the rebuild raises it again for the next call.
    if (octaveTablesNeedUpdate.exchange (false))
        rebuildOctaveTables (tableWidth);
}

void BufferAnalyzer::rememberPointer (juce::Point<int> position) noexcept
{
    hoverX = position.x;
    hoverY = position.y;
}

void BufferAnalyzer::timerCallback()
{
    updateOctaveTablesIfNeeded();

    // Asking the platform for the pointer is a message-thread call; the paint, which
    // may run on the render thread, uses what is sampled here and in mouseMove.
    if (hoverNote.load() >= 0 && isShowing())
        rememberPointer (getMouseXYRelative());

    // Redrawn only when the picture would change: a still display costs no frames.
    const auto digest = drawnStateDigest();

    // A spectrum that is still falling keeps repainting even when the digest is unchanged.
    if (digest != lastDrawnDigest || inputAnalysis.isStillFalling() || outputAnalysis.isStillFalling())
    {
        lastDrawnDigest = digest;
        signalPaint (true);
    }
}

std::uint64_t BufferAnalyzer::drawnStateDigest() const noexcept
{
    // FNV-1a style hash, one 64-bit word at a time, over the values the paint reads. Floats enter
    // by their bit patterns, so -0 and 0 differ.
    std::uint64_t digest = 14695981039346656037ull;
    auto mix = [&digest] (std::uint64_t value)
    {
        digest = (digest ^ value) * 1099511628211ull;
    };
    auto mixFloat = [&mix] (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        mix (bits);
    };

    // The analyses' change counters cover the spectra without hashing their bins.
    mix (inputAnalysis.getAverageChanges());
    mix (outputAnalysis.getAverageChanges());
    mix ((std::uint64_t) showInputSpectrum.load() | ((std::uint64_t) showBothSpectra.load() << 1));
    // Plus one, so the no-note value -1 hashes as 0.
    mix ((std::uint64_t) hoverNote.load() + 1);
    mix ((std::uint64_t) (std::uint32_t) hoverX.load());
    mix ((std::uint64_t) (std::uint32_t) hoverY.load());
    mixFloat (octaveValue != nullptr ? octaveValue->load() : 0.0f);

    for (const auto& x : octaveX)
        mixFloat (x.load());

    for (auto* enable : enableValues)
        mixFloat (enable->load());

    const auto solo = soloOn.load();
    mix ((std::uint64_t) solo);

    // Mirrors paintResponse. In solo, only the solo filter's curve and the soloed band's dynamic
    // gain matter; otherwise each band's bypass flag and published curve.
    if (solo)
    {
        const auto note = soloNote.load();
        mix ((std::uint64_t) (std::uint32_t) note);
        mix (soloFilter.magnitudes.getPublishedSequence());

        // noteFilters[] yields null for an index outside the array, so an out-of-range solo index
        // adds nothing.
        if (const auto* soloed = noteFilters[note])
            mixFloat (soloed->dynamicGain.load());
    }
    else
    {
        for (const auto* band : noteFilters)
        {
            mix ((std::uint64_t) band->bypassRequested.load());
            mix (band->magnitudes.getPublishedSequence());
        }
    }

    return digest;
}

void BufferAnalyzer::cachedResized()
{
    const auto width = getWidth();

    if (width <= 0)
        return;

    octaveTablesNeedUpdate = false;
    rebuildOctaveTables (width);
}

void BufferAnalyzer::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Listeners may run on any thread, so a tuning change only flags the tables. The rebuild
    // happens on the message thread, in the timer, the mouse handlers or the paint.
    if (parameterID == tuneFreqId)
        octaveTablesNeedUpdate = true;
    else if (parameterID == octaveId)
        signalPaint (true);
    else if (parameterID == inputSpectrumId)
        showInputSpectrum = newValue != 0.0f;
    else if (parameterID == bothSpectrumId)
        showBothSpectra = newValue != 0.0f;
}

//==============================================================================
void BufferAnalyzer::mouseMove (const juce::MouseEvent& event)
{
    updateOctaveTablesIfNeeded();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const auto local = event.getEventRelativeTo (this);
    rememberPointer (local.getPosition());

    const auto x = (float) local.x;
    const auto left = octaveX[0].load();
    // The hover range runs from the first octave's x to one octave width past the last. One width
    // serves every octave because each octave spans the same distance on the log axis.
    const auto octaveWidth = octaveX[1].load() - left;
    const auto right = octaveX[numOctaves - 1].load() + octaveWidth;

    if (x > right || x < left)
    {
        hoverNote = -1;
        return;
    }

    // Starts at the last octave and steps down once for each octave start right of x, ending at
    // the octave whose start is the last one at or left of x.
    auto octave = numOctaves - 1;

    for (int k = 1; k < numOctaves; ++k)
        if (octaveX[(size_t) k].load() > x)
            --octave;

    const auto octaveEnd = octaveX[(size_t) octave].load() + octaveWidth;
    const auto semitone = octaveWidth / 12.0f;

    // Slots are counted back from the octave's end. With a width of 120 starting at 100, the end
    // is 220 and a semitone is 10: x = 215 gives n = 11 and x = 105 gives n = 0. An x at or past
    // the end gives n = 12, reported as note 0.
    for (int n = 12; n >= 0; --n)
    {
        if (x >= octaveEnd - (float) (12 - n) * semitone)
        {
            hoverNote = n % 12;
            return;
        }
    }

    // Left of the octave's first slot only through rounding: keep what is shown.
}

void BufferAnalyzer::mouseUp (const juce::MouseEvent&)
{
    signalPaint (true);
}

void BufferAnalyzer::mouseDown (const juce::MouseEvent& event)
{
    updateOctaveTablesIfNeeded();

    const auto x = (float) event.getEventRelativeTo (this).x;
    // Starts at the current value, so an x exactly on an inner boundary, inside no strict
    // interval, leaves the octave as it was.
    auto octave = (int) octaveValue->load();

    if (x < octaveX[1].load())
    {
        octave = 0;
    }
    else if (x > octaveX[numOctaves - 1].load())
    {
        octave = numOctaves - 1;
    }
    else
    {
        for (int k = 1; k < numOctaves - 1; ++k)
            if (octaveX[(size_t) k].load() < x && x < octaveX[(size_t) k + 1].load())
                octave = k;
    }

    // Every click is a gesture, also one on a boundary that changes nothing.
    if (auto* parameter = parameters.getParameter (octaveId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) octave));
        parameter->endChangeGesture();
    }
}

//==============================================================================
void BufferAnalyzer::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Tables are only rebuilt on the message thread; a paint elsewhere uses them as they stand.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateOctaveTablesIfNeeded();

    // The painter's area is the whole component (the image is made at its size).
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    g.fillAll (colours::background);

    paintSpectra (g, width, height);
    paintLevelGrid (g, width, height);
    paintUpperMarks (g, width, height);
    paintOctaveGrid (g, width, height);
    paintResponse (g, width, height);
    paintHoverBox (g);
}

void BufferAnalyzer::paintSpectra (juce::Graphics& g, int width, int height)
{
    // Both paths are built at every paint, so both drawing states advance together.
    const juce::Rectangle<int> bounds (width, height);
    inputAnalysis.createPath (inputPath, bounds);
    outputAnalysis.createPath (outputPath, bounds);

    const auto inputInFront = showInputSpectrum.load();
    const auto& front = inputInFront ? inputPath : outputPath;
    const juce::PathStrokeType outline (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    if (showBothSpectra.load())
    {
        const auto& back = inputInFront ? outputPath : inputPath;

        if (! back.isEmpty())
        {
            g.setColour (colours::backSpectrumFill);
            g.fillPath (back);
        }

        g.setColour (colours::backSpectrumOutline);
        g.strokePath (back, outline);

        if (! front.isEmpty())
        {
            // The front fill is more transparent (0xb2) when the back spectrum shows through than
            // when it is alone (0xe6).
            g.setGradientFill (spectrumGradient (0xb2, width));
            g.fillPath (front);
        }
    }
    else if (! front.isEmpty())
    {
        g.setGradientFill (spectrumGradient (0xe6, width));
        g.fillPath (front);
    }

    g.setColour (colours::spectrumOutline);
    g.strokePath (front, outline);
}

void BufferAnalyzer::paintLevelGrid (juce::Graphics& g, int width, int height) const
{
    g.setColour (colours::levelGrid);
    g.setFont (myriadRegularFont.withHeight (labelFontHeight));

    for (const auto level : levelsDb)
    {
        // Same mapping as yForGain with 12 dB of headroom. 0 dB gives a ratio of 0.251 and a cube
        // root of 0.63, so its line sits at 37% of the height from the top.
        const auto ratio = std::pow (10.0f, (level - 12.0f) / 20.0f);
        const auto y = (int) ((float) height - std::cbrt (ratio) * (float) height);

        if (width > 0)
            g.drawHorizontalLine (y, 0.0f, (float) width);

        drawLabel (g, juce::String (level), 2.0f, (float) y, 30.0f, 15.0f);
    }
}

void BufferAnalyzer::paintUpperMarks (juce::Graphics& g, int width, int height) const
{
    // The Cs of octaves 9 and 10.
    g.setColour (colours::upperMarks);

    // Rounded doublings of the last octave's start: from 4186 Hz, f1 = 8372 and f2 = 16744.
    const auto f1 = std::round (2.0f * octaveFrequencies[numOctaves - 1].load());
    const auto f2 = std::round (2.0f * f1);

    for (const auto frequency : { f1, f2 })
    {
        const auto x = xForFrequency (frequency, (double) width);

        if (height > 0)
            g.drawVerticalLine ((int) x, 0.0f, (float) height);

        drawLabel (g, juce::String (frequency) + " Hz", (float) (int) (x + 2.0f), (float) (height - 15), 45.0f, 15.0f);
    }
}

bool BufferAnalyzer::isOctaveSwitchedOn (int octave) const noexcept
{
    for (int i = octave * 12; i < octave * 12 + 12; ++i)
        if (enableValues[(size_t) i]->load() != 0.0f)
            return true;

    return false;
}

void BufferAnalyzer::paintOctaveGrid (juce::Graphics& g, int width, int height) const
{
    const auto h = (float) height;

    for (int k = 0; k < numOctaves; ++k)
    {
        const auto selected = octaveValue->load();
        const auto x = octaveX[(size_t) k].load();
        const auto labelX = (float) (int) (x + 3.0f);
        const auto nameLabel = "C" + juce::String (k);
        const auto frequencyLabel = juce::String ((int) octaveFrequencies[(size_t) k].load()) + " Hz";

        auto drawNameLabel = [&]
        {
            g.setColour (isOctaveSwitchedOn (k) ? colours::octaveWithBandsOn : colours::octaveGrid);
            drawLabel (g, nameLabel, labelX, 1.0f, 20.0f, 10.0f);
        };

        g.setColour (colours::octaveGrid);

        // The octave parameter is held as a float, so the selected octave is found by exact
        // comparison with k.
        if ((float) k == selected)
        {
            const auto x0 = (int) x;
            // The highlight ends at the next octave's start or, for the last octave, at the x of
            // twice its frequency.
            const auto x1 = selected < (float) (numOctaves - 1)
                                ? (int) octaveX[(size_t) k + 1].load()
                                : (int) xForFrequency (2.0f * octaveFrequencies[numOctaves - 1].load(), (double) width);

            g.setColour (colours::selectedOctaveFill);
            g.fillRect (x0, 0, x1 - x0, height);

            g.setColour (colours::selectedOctave);
            g.drawVerticalLine (x0, 0.0f, h);
            drawLabel (g, nameLabel, labelX, 1.0f, 20.0f, 10.0f);
            drawLabel (g, frequencyLabel, labelX, h - 10.0f, 40.0f, 10.0f);
        }
        else if ((float) k == selected + 1.0f)
        {
            g.setColour (colours::selectedOctave);
            g.drawVerticalLine ((int) x, 0.0f, h);
            g.setColour (colours::octaveGrid);
            drawLabel (g, frequencyLabel, labelX, h - 10.0f, 40.0f, 10.0f);
            drawNameLabel();
        }
        else
        {
            g.drawVerticalLine ((int) x, 0.0f, h);
            drawLabel (g, frequencyLabel, labelX, h - 10.0f, 40.0f, 10.0f);
            drawNameLabel();
        }
    }
}

void BufferAnalyzer::paintResponse (juce::Graphics& g, int width, int height)
{
    // Starts flat at 1 (0 dB) and multiplies in each contributing curve point by point.
    std::fill (responseMagnitudes.begin(), responseMagnitudes.end(), 1.0);

    auto multiplyBy = [this] (NoteFilter& band)
    {
        // Raises the band's request to compute its magnitude curve before reading the curve it
        // holds.
        band.computeMagnitudes.exchange (true);
        const auto& curve = band.magnitudes.get();

        for (size_t j = 0; j < responseMagnitudes.size(); ++j)
            responseMagnitudes[j] *= curve[j];
    };

    if (soloOn.load())
    {
        multiplyBy (soloFilter);

        if (const auto* soloed = noteFilters[soloNote.load()])
        {
            // In solo, the curve is the solo band-pass scaled by the soloed band's current dynamic
            // gain.
            const auto gain = (double) soloed->dynamicGain.load();

            for (auto& m : responseMagnitudes)
                m *= gain;
        }
    }
    else
    {
        // Bands requested to be bypassed add nothing; with none left, the response stays flat at
        // 1.
        for (auto* band : noteFilters)
            if (! band->bypassRequested.load())
                multiplyBy (*band);
    }

    responsePath.clear();
    createFrequencyPlot (responsePath, responseMagnitudes, { 0, 0, width, height });

    g.setColour (colours::response);
    g.strokePath (responsePath, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void BufferAnalyzer::paintHoverBox (juce::Graphics& g) const
{
    const auto text = getHoverText();

    if (text.isEmpty())
        return;

    // The box sits at the pointer position last sampled by mouseMove or the timer, 30 by 15
    // pixels.
    const juce::Rectangle<int> box (hoverX.load(), hoverY.load(), 30, 15);

    g.setColour (colours::hoverBox);
    g.fillRect (box);
    g.setColour (colours::hoverText);
    g.drawRect (box, 1);
    g.drawFittedText (text, box, juce::Justification::centred, 1);
}

//==============================================================================
void BufferAnalyzer::createFrequencyPlot (juce::Path& path, const std::vector<double>& magnitudes, juce::Rectangle<int> area) const
{
    jassert (magnitudes.size() >= (size_t) numPlotPoints);

    const auto width = (double) area.getWidth();
    const auto height = (float) area.getHeight();

    auto yOf = [height] (double m)
    {
        // Zero or negative magnitudes, and those at or below -100 dB, keep gain 0 and so land on
        // the bottom edge.
        auto gain = 0.0f;

        if (m > 0.0)
        {
            const auto db = juce::jmax (20.0 * std::log10 (m), -100.0);

            if (db > -100.0)
                gain = std::pow (10.0f, (float) (db / 20.0));
        }

        return yForGain (gain, height);
    };

    path.startNewSubPath ((float) area.getX(), yOf (magnitudes[0]));

    for (size_t j = 1; j < (size_t) numPlotPoints; ++j)
        path.lineTo (xForFrequency ((float) plotFrequencies[j], width), yOf (magnitudes[j]));
}
