#pragma once

namespace qrn
{
/**
    Base of the plug-in processor that counts the live plug-in instances of the
    process (all instances loaded from this module).
*/
class PluginWithDebugger
{
public:
    PluginWithDebugger();
    virtual ~PluginWithDebugger();

    /** Live objects of this class in the process. */
    static std::atomic<int> numberOfPlugs;

    /** numberOfPlugs as this object found it just before counting itself (0 for
        the first plug-in of the process). Two instances built at the same moment
        may record the same index. */
    const int instanceIndex;

private:
    JUCE_DECLARE_NON_COPYABLE (PluginWithDebugger)
};
} // namespace qrn
