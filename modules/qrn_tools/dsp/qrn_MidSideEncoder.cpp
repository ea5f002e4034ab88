/*
 * Implements the mid/side matrix as a crossfading setting. The constructor registers one entry
 * whose action copies the requested state into isEncoding, and requestEncoding raises that entry's
 * flag. The base class's process then calls the action in the middle of a one-block fade, while
 * processWithSetting either encodes the block or passes it through.
 */
namespace qrn
{
template <bool crossfades>
MidSideEncoder<crossfades>::MidSideEncoder()
{
    initXFadeParams();
}

template <bool crossfades>
void MidSideEncoder<crossfades>::initXFadeParams()
{
    // operator[] creates the map entry here; requestEncoding later looks it up with find.
    auto& parameter = this->parameters[stateChangeId];
    parameter.changed.store (false);
    parameter.action = [this] (juce::dsp::AudioBlock<float>) { isEncoding = encodeRequested.load(); };
}

template <bool crossfades>
void MidSideEncoder<crossfades>::requestEncoding (bool shouldEncode) noexcept
{
    encodeRequested.store (shouldEncode);
    this->parameters.find (stateChangeId)->second.changed.store (true);
}

template <bool crossfades>
void MidSideEncoder<crossfades>::prepareSetting (const juce::dsp::ProcessSpec& spec)
{
    sideBuffer.setSize (1, (int) spec.maximumBlockSize, false, true, true);
    sideBuffer.clear();
}

template <bool crossfades>
void MidSideEncoder<crossfades>::processWithSetting (juce::dsp::AudioBlock<float> block) noexcept
{
    if (isEncoding && block.getNumChannels() >= 2)
        encode (block);
}

template <bool crossfades>
void MidSideEncoder<crossfades>::encode (juce::dsp::AudioBlock<float> block) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    // The side buffer holds one prepared block; a longer block (outside the host's
    // contract) is encoded in pieces of that length.
    const auto pieceLength = (size_t) sideBuffer.getNumSamples();

    // An unprepared encoder has a side buffer of zero samples and leaves the block unchanged.
    if (pieceLength == 0)
        return;

    for (size_t start = 0; start < block.getNumSamples(); start += pieceLength)
        encodePart (block.getSubBlock (start, juce::jmin (pieceLength, block.getNumSamples() - start)));
}

template <bool crossfades>
void MidSideEncoder<crossfades>::encodePart (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    auto* savedRight = sideBuffer.getWritePointer (0);

    // With L = 1 and R = 0.5: the right channel is saved, right becomes 1, left becomes 1.5 and
    // right becomes 0.5; scaling by gain then gives mid and side.
    juce::FloatVectorOperations::copy (savedRight, right, (int) numSamples);
    juce::FloatVectorOperations::copy (right, left, (int) numSamples);
    juce::FloatVectorOperations::add (left, savedRight, (int) numSamples);
    juce::FloatVectorOperations::subtract (right, savedRight, (int) numSamples);

    block.multiplyBy (gain);
}

template class MidSideEncoder<true>;
} // namespace qrn
