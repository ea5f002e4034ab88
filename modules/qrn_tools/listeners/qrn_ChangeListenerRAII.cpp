/*
 * Registers with each broadcaster and keeps a list of them, so the destructor can unregister from
 * every one.
 */
namespace qrn
{
ChangeListenerRAII::~ChangeListenerRAII()
{
    for (auto* broadcaster : broadcasters)
        broadcaster->removeChangeListener (this);
}

void ChangeListenerRAII::addAsChangeListenerTo (juce::ChangeBroadcaster& broadcaster) &
{
    broadcaster.addChangeListener (this);
    broadcasters.push_back (&broadcaster);
}
} // namespace qrn
