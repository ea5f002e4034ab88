#pragma once

#include "RenderingTestSupport.h"
#include "TestParameterProcessor.h"

namespace zentara::test::controls
{
/** A processor whose parameters format their values as a host shows them:
      - "gain": -100 … 18 dB, continuous, default 0, text "-12.0 dB"
      - "q": 0.1 … 10, continuous, default 1, text "1.00"
      - "steps": 0 … 10 in steps of 1, default 2
      - "enable", "dynamic": switches 0 … 1, default 0
      - "p0" … "p<count - 1>": -100 … 18 dB like "gain", for the stress test and benchmark */
class ControlsTestProcessor : public BareProcessor
{
public:
    explicit ControlsTestProcessor (int numberedParameters = 0)
        : BareProcessor (createLayout (numberedParameters), "CONTROLS") {}

    static juce::String decibelText (float value, int)        { return juce::String (value, 1) + " dB"; }
    static float decibelValue (const juce::String& text)      { return text.upToFirstOccurrenceOf (" ", false, false).getFloatValue(); }

    static std::unique_ptr<juce::AudioParameterFloat> decibels (const juce::String& id)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, juce::NormalisableRange<float> (-100.0f, 18.0f), 0.0f,
                                                            juce::AudioParameterFloatAttributes()
                                                                .withStringFromValueFunction (&decibelText)
                                                                .withValueFromStringFunction (&decibelValue));
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (int numberedParameters)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (decibels ("gain"));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "q", 1 }, "Q", juce::NormalisableRange<float> (0.1f, 10.0f), 1.0f,
                                                                 juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                                                     [] (float value, int) { return juce::String (value, 2); })));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "steps", 1 }, "Steps", juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 2.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "enable", 1 }, "Enable", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dynamic", 1 }, "Dynamic", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));

        for (int i = 0; i < numberedParameters; ++i)
            layout.add (decibels ("p" + juce::String (i)));

        return layout;
    }
};

/** One 60 Hz hand-over of every attachment, as the shared tick runs it. */
inline void runAttachmentTick()
{
    juce::SharedResourcePointer<qrn::GlobalTimedActionInstanceManager<qrn::APVTSAttachment, 60, 1>> manager;
    manager->forEachInstance ([] (qrn::GlobalTimedActionInstance<qrn::APVTSAttachment, 60, 1>& instance)
    {
        static_cast<qrn::APVTSAttachment&> (instance).handleGlobalTimedAction();
    });
}

/** The colour of frame i in makeStrip. */
inline juce::Colour frameColour (int i)
{
    return juce::Colour ((juce::uint8) (i & 0xff), (juce::uint8) (255 - (i & 0xff)), (juce::uint8) 128);
}

/** A film strip whose frame i is filled with the colour (i, 255 - i, 128); rows below
    frames x frameHeight (when extraRows > 0) are magenta. */
inline juce::Image makeStrip (int width, int frameHeight, int frames, int extraRows = 0)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * frames + extraRows, true, juce::SoftwareImageType());
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (0, i * frameHeight, width, frameHeight);
    }

    if (extraRows > 0)
    {
        g.setColour (juce::Colours::magenta);
        g.fillRect (0, frameHeight * frames, width, extraRows);
    }

    return strip;
}

/** The frame a pixel of a makeStrip strip shows, or -1 if it is no frame colour. */
inline int frameOf (juce::Colour c)
{
    const auto i = (int) c.getRed();
    return (c.getAlpha() == 255 && c.getGreen() == 255 - i && std::abs ((int) c.getBlue() - 128) <= 1) ? i : -1;
}

/** A solid, opaque bitmap. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

using rendering::FrameReader;

/** An editor whose content holds whatever a test adds; layout is left to the test. */
class ControlsEditor : public qrn::Editor
{
public:
    explicit ControlsEditor (juce::AudioProcessor& p, std::function<void (ControlsEditor&)> build = {})
        : qrn::Editor (p)
    {
        if (build != nullptr)
            build (*this);

        initialiseEditor (1400, 1000, 1.0f);
    }

    ~ControlsEditor() override { shutDownEditor(); }

    void editorResized() override
    {
        if (layout != nullptr)
            layout();
    }

    void openWindow (juce::Point<int> position = { 30, 30 })
    {
        setTopLeftPosition (position);
        addToDesktop (0);
        setVisible (true);
    }

    /** True once the context runs and the cover is gone. */
    bool isDrawing() const
    {
        return windowContext.openGLContext.isActive() || (! windowContext.blankFrame && ! blackPane->isVisible());
    }

    std::function<void()> layout;
};

/** Writes a picture of a test under build/test-pictures for a look by eye. */
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    auto folder = buildFolder().getChildFile ("test-pictures");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace zentara::test::controls
