#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zentara::test
{
/** A table's cases: all of them, or, for a run by hand that looks at one input alone, those
    whose name contains ZENTARA_XML_CASE. */
template <typename Case>
std::vector<Case> casesChosenByHand (std::vector<Case> all)
{
    const auto only = juce::SystemStats::getEnvironmentVariable ("ZENTARA_XML_CASE", {});
    std::vector<Case> chosen;
    for (auto& c : all)
        if (only.isEmpty() || juce::String (c.name).contains (only))
            chosen.push_back (std::move (c));
    return chosen;
}
} // namespace zentara::test
