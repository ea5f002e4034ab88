/*
 * Both tap readers report into newestValue; checkForNewValue raises heldValue and the text only on
 * a higher level, a press drops the held value to -1, and a change message from the taps rebuilds
 * the readers.
 */
namespace qrn
{
LevelDisplay::LevelDisplay (MultiChannelTaps<float>& tapsToRead)
    : LabelCached ("LevelDisplay", juce::String()),
      taps (tapsToRead)
{
    addAsChangeListenerTo (taps);
    addTapReaders();
    setText ({}, juce::sendNotification);
    setFont (juce::Font (12.0f));
    setJustificationType (juce::Justification::centred);
}

LevelDisplay::~LevelDisplay()
{
    for (int i = readers.size(); --i >= 0;)
        readers.remove (i);
}

void LevelDisplay::addTapReaders()
{
    const auto count = juce::jmax (1, taps.numChannels.load());
    // The second index: with 2 channels, 1 % 2 = 1; with 1 channel, 1 % 1 = 0, so both readers
    // read tap 0. It is capped at the last tap.
    const int indices[] = { 0, juce::jmin (1 % count, taps.taps.size() - 1) };

    for (auto index : indices)
    {
        auto* newReader = readers.add (new GainTap<float>::Reader (*taps.taps[index]));
        newReader->callback = [this] (float reported)
        {
            newestValue.store (std::isfinite (reported) ? reported : 0.0f);
            checkForNewValue();
        };
    }
}

void LevelDisplay::checkForNewValue()
{
    const auto newest = newestValue.load();

    if (! (newest > heldValue.load()))
        return;

    heldValue.store (newest);
    setText (textFor (newest), juce::sendNotification);
}

juce::String LevelDisplay::textFor (float value)
{
    const auto decibels = juce::Decibels::gainToDecibels (value, -100.0f);
    return juce::Decibels::toString (decibels, 1, -100.0f, false, "-inf");
}

// Trace: the newest value 0 beats the held -1, so the held value becomes 0 and textFor(0) gives
// -100 dB, shown as "-inf".
void LevelDisplay::mouseDown (const juce::MouseEvent&)
{
    newestValue.store (0.0f);
    heldValue.store (-1.0f);
    checkForNewValue();
}

void LevelDisplay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    for (int i = readers.size(); --i >= 0;)
        readers.remove (i);

    readers.clearQuick (true);
    readers.minimiseStorageOverheads();
    addTapReaders();
}
} // namespace qrn
