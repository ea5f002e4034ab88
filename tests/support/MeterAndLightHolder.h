#pragma once

#include <qrn_tools/qrn_tools.h>

namespace zentara::test
{
/**
    One level meter and one clip light in a cached holder, as a gain strip has them: the
    small scene of the meter tests and the meter benchmark. The owning editor attaches
    the holder to its content and places the three parts.
*/
struct MeterAndLightHolder
{
    MeterAndLightHolder (const juce::String& meterName, const juce::Image& lightStrip)
        : meter (meterName)
    {
        light.setImage (lightStrip, 3);
        holder.addChildComponent (meter);
        holder.addChildOpenGLSubRenderer (&meter);
        meter.setVisible (true);
        holder.addChildComponent (light);
        holder.addChildOpenGLSubRenderer (&light);
        light.setVisible (true);
    }

    /** Shows the holder in the editor's content, drawn by the editor's renderer tree. */
    void attachTo (juce::Component& content, qrn::OpenGLMasterRenderer& master)
    {
        holder.addCachedAndMakeVisible (&content, &master, true);
    }

    void place (juce::Rectangle<int> holderArea, juce::Rectangle<int> meterArea, juce::Rectangle<int> lightArea)
    {
        holder.setBounds (holderArea);
        meter.setBounds (meterArea);
        light.setBounds (lightArea);
    }

    qrn::CachedImageComponent<juce::Component> holder;
    qrn::VectorMeter meter;
    qrn::FilmStrip::PeakIndicator light;
};
} // namespace zentara::test
