#pragma once

#include <qrn_tools/qrn_tools.h>

#include "BandFFT.h"
#include "BandPassSoloFilter.h"
#include "NoteFilter.h"

#include <array>
#include <atomic>
#include <vector>

/**
    The spectrum and equaliser-curve display under the editor's toolbar.

    On a black field it draws the input and output spectra of its two analyses, a
    level grid from +6 to -48 dB, one line and label per octave C, the band of the
    selected octave, and in white the response of the equaliser: the product of the
    switched-on bands' responses, or while solo is on the solo band-pass scaled by
    the soloed band's dynamic gain. Hovering names the note under the pointer;
    clicking selects the octave under the pointer.

    The processor owns it for its whole life and feeds the two analyses; the editor
    only adds it to its window. It repaints itself every 55 ms.

    Threads: the timer, mouse handling and resizing run on the message thread; the
    image is painted on the message thread (software path) or the render thread
    (OpenGL path); parameterChanged may come from any thread, the audio thread
    included. What crosses is atomic: the two spectrum switches, the octave tables'
    entries, the hover note and position. The octave tables are rebuilt only on the
    message thread (a tuning change raises a flag, served before the next paint).
    The equaliser curve is computed here, from the coefficients the bands publish;
    the audio thread does nothing for the display beyond publishing them.
*/
class BufferAnalyzer : private juce::Timer,
                       public qrn::CachedImageComponent<juce::Component, false, int>,
                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    using BandFFT = ::BandFFT;

    /** Octaves drawn: C0 to C8. */
    static constexpr int numOctaves = 9;

    /** Points of the equaliser curve, the bands' grid. */
    static constexpr int numPlotPoints = NoteFilter::numPlotPoints;

    /** Builds the display on the processor's parameter tree, band array (which may
        still be empty: the bands are added later), solo filter and solo request.
        All of them must outlive the display. Message thread.
    */
    BufferAnalyzer (juce::AudioProcessorValueTreeState& parameterTree,
                    juce::OwnedArray<NoteFilter>& bands,
                    BandPassSoloFilter& solo,
                    std::atomic<bool>& soloRequested,
                    std::atomic<int>& soloIndex);

    /** Stops the timer and the parameter listeners, then the input analysis, then the
        output analysis.
    */
    ~BufferAnalyzer() override;

    //==============================================================================
    /** Draws the whole display into area, whose size is the component's. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** Recomputes the octave tables for the new width. */
    void cachedResized() override;

    void mouseDrag (const juce::MouseEvent&) override {}
    /** Names the note under the pointer (shown at the next paint). */
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent& event) override;
    /** Selects the octave under the pointer, inside a change gesture, on every click. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** "tuneFreq", "octave", "inputSpectrum", "bothSpectrum". Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Fills path with the curve of 400 linear magnitudes at the bands' plot
        frequencies, for a display of area's size (its x is the curve's first x).
    */
    void createFrequencyPlot (juce::Path& path, const std::vector<double>& magnitudes, juce::Rectangle<int> area) const;

    //==============================================================================
    /** x of a frequency on a display width wide: 10 Hz at 0, 20 kHz at width. */
    static float xForFrequency (float frequency, double width) noexcept;

    /** y of a linear gain on a display height high: +12 dB at 0, 0 dB at 0.369 of the
        height, silence at the bottom.
    */
    static float yForGain (float gain, float height) noexcept;

    /** x of the C of octave 0 .. 8 on the current width. */
    float getOctaveX (int octave) const noexcept;

    /** Frequency of the C of octave 0 .. 8 at the current tuning. */
    float getOctaveFrequency (int octave) const noexcept;

    /** The note name shown at the pointer; empty when no box is shown. */
    juce::String getHoverText() const;

    //==============================================================================
    BandFFT outputAnalysis;
    BandFFT inputAnalysis;

    juce::AudioProcessorValueTreeState& parameters;
    juce::OwnedArray<NoteFilter>& noteFilters;
    BandPassSoloFilter& soloFilter;

private:
    void timerCallback() override;

    /** A digest of everything a paint reads apart from the spectra's drawing state: equal
        digests and settled spectra draw the same picture. Message thread. */
    std::uint64_t drawnStateDigest() const noexcept;

    /** Message thread: rebuilds the octave tables when the tuning changed. */
    void updateOctaveTablesIfNeeded();
    void rebuildOctaveTables (int width);
    void rememberPointer (juce::Point<int> position) noexcept;

    void paintSpectra (juce::Graphics& g, int width, int height);
    void paintLevelGrid (juce::Graphics& g, int width, int height) const;
    void paintUpperMarks (juce::Graphics& g, int width, int height) const;
    void paintOctaveGrid (juce::Graphics& g, int width, int height) const;
    void paintResponse (juce::Graphics& g, int width, int height);
    void paintHoverBox (juce::Graphics& g) const;

    bool isOctaveSwitchedOn (int octave) const noexcept;

    const std::vector<double> plotFrequencies;
    std::vector<double> responseMagnitudes;
    juce::Path responsePath;
    juce::Path inputPath, outputPath;

    // Fixed at nine entries from construction on; written on the message thread only.
    std::array<std::atomic<float>, numOctaves> octaveX;
    std::array<std::atomic<float>, numOctaves> octaveFrequencies;
    std::atomic<bool> octaveTablesNeedUpdate { false };
    int tableWidth = 0;

    std::atomic<bool>& soloOn;
    std::atomic<int>& soloNote;

    const std::vector<juce::String> noteNames;
    std::vector<std::atomic<float>*> enableValues;
    std::atomic<float>* octaveValue = nullptr;
    std::atomic<float>* tuneFreqValue = nullptr;

    std::atomic<bool> showInputSpectrum { false };
    std::atomic<bool> showBothSpectra { true };

    // Note index (0 .. 11) named at the pointer, -1 for none; and where the pointer was
    // last seen, in this component's coordinates.
    std::atomic<int> hoverNote { -1 };
    std::atomic<int> hoverX { 0 }, hoverY { 0 };

    // The digest the last requested redraw showed.
    std::uint64_t lastDrawnDigest = 0;

    const juce::StringArray listenedParameters { "octave", "tuneFreq", "inputSpectrum", "bothSpectrum" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferAnalyzer)
};
