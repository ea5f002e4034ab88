#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** Number of note bands, C0 to B8 (nine octaves of twelve notes). */
inline constexpr int numNoteBands = 108;

/** Number of host-visible parameters: 6 global, 7 per note band, 3 for the solo band-pass. */
inline constexpr int numParameters = 765;

/** Note names by note number 0 to 11. */
inline constexpr const char* noteNames[12] = { "C", "C#", "D", "D#", "E", "F",
                                               "F#", "G", "G#", "A", "A#", "B" };

/** Base IDs of the seven parameters every note band has, in host order. A band's
    parameter ID is the base followed directly by the band's note suffix
    ("filterGain" + "C#3" for band 37).
*/
inline constexpr const char* filterGainID = "filterGain";
inline constexpr const char* filterFreqID = "filterFreq";
inline constexpr const char* filterQID = "filterQ";
inline constexpr const char* filterEnableID = "filterEnable";
inline constexpr const char* filterDynamicID = "filterDynamic";
inline constexpr const char* thresholdID = "threshold";
inline constexpr const char* ratioID = "ratio";

/** The note suffix of band noteIndex (0 to 107): the note name followed by the octave
    digit, e.g. "C0" for 0, "C#3" for 37, "B8" for 107. An index outside the bands
    gives an empty string.

    This builds a string: call it while setting up (constructors, prepareToPlay),
    never on the audio thread.
*/
juce::String getNoteSuffix (int noteIndex);

//==============================================================================
/** Builds the plug-in's 765 host parameters in their fixed host order. Called once
    by each processor, before its parameter tree exists.
*/
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

//==============================================================================
/*  Value texts. Each value-to-text function gets the parameter's plain value and a
    maximum length, which it ignores; each reader gets typed text and returns a plain
    value, which the parameter then clamps to its range and snaps to its interval.
    All of them are free of state and may be called on any thread.
*/

/** "+3.0 dB", "-12.0 dB"; at or below -100 dB "-INF dB". */
juce::String decibelText (float value, int maximumLength);

/** "440 Hz", "440.1 Hz". */
juce::String hertzText (float value, int maximumLength);

/** The bare number: "2", "0.7". */
juce::String plainText (float value, int maximumLength);

/** "2:1", "10:1"; above 10 "INF". */
juce::String ratioText (float value, int maximumLength);

/** "C4" for octave 4. */
juce::String octaveText (int value, int maximumLength);

/** Reads the leading number of a text ("440 Hz" gives 440, "+3" gives 3, "1,5" gives 1).
    Leading blanks and one "+" are skipped; the number ends at the first character that
    is not one of "0123456789.,-" or does not fit a decimal number. No digits give 0.
*/
float readNumber (const juce::String& text);

/** Reads a decibel text: "-INF dB" gives -100 (the lowest level any range holds), anything
    else as readNumber does.
*/
float readDecibels (const juce::String& text);

/** Reads a ratio text: "INF" gives 10.1 (the top of the ratio range), "2:1" gives 2,
    anything else as readNumber does.
*/
float readRatio (const juce::String& text);

/** Reads an octave text: an optional leading "C" ("C4" gives 4), then a number as
    readNumber reads it, truncated toward zero ("7.9" gives 7).
*/
int readOctave (const juce::String& text);
