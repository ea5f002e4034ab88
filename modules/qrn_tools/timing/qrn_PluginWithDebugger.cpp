/*
 * Counts live plug-in objects; each records the count it found before counting itself.
 */
namespace qrn
{
std::atomic<int> PluginWithDebugger::numberOfPlugs { 0 };

PluginWithDebugger::PluginWithDebugger()
    : instanceIndex (numberOfPlugs.load())
{
    ++numberOfPlugs;
}

PluginWithDebugger::~PluginWithDebugger()
{
    --numberOfPlugs;
}
} // namespace qrn
