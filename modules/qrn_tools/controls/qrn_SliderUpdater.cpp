namespace qrn
{
namespace
{
std::atomic<int> liveSliderUpdaters { 0 };

std::unique_ptr<juce::MouseEvent> makeBlankMouseEvent()
{
    const juce::Time zeroTime;
    return std::make_unique<juce::MouseEvent> (juce::Desktop::getInstance().getMainMouseSource(),
                                               juce::Point<float>(),
                                               juce::ModifierKeys(),
                                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               nullptr, nullptr,
                                               zeroTime,
                                               juce::Point<float>(),
                                               zeroTime,
                                               0, false);
}
} // namespace

SliderUpdater::SliderUpdater()
{
    ++liveSliderUpdaters;
    timerAction.action = [this] { tick(); };
    timerAction.start (periodMs);
}

SliderUpdater::~SliderUpdater()
{
    timerAction.stop();
    --liveSliderUpdaters;
}

int SliderUpdater::getNumSliders() const
{
    const juce::ScopedLock sl (lock);
    return (int) sliders.size();
}

int SliderUpdater::getNumLiveUpdaters() noexcept
{
    return liveSliderUpdaters.load();
}

void SliderUpdater::addSlider (RateLimitedSlider* slider)
{
    const juce::ScopedLock sl (lock);

    if (std::find (sliders.begin(), sliders.end(), slider) == sliders.end())
        sliders.push_back (slider);
}

void SliderUpdater::removeSlider (RateLimitedSlider* slider)
{
    const juce::ScopedLock sl (lock);
    const auto it = std::find (sliders.begin(), sliders.end(), slider);

    if (it != sliders.end())
        sliders.erase (it);
}

void SliderUpdater::tick()
{
    const juce::ScopedLock sl (lock);

    // By index: a slider must not be created or destroyed from its drag
    // handling, but if one is, the walk stays within the list.
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->handleMouseDrag();
}

//==============================================================================
SliderUpdater::RateLimitedSlider::RateLimitedSlider()
    : events (queueCapacity, [] (std::unique_ptr<juce::MouseEvent>& slot) { slot = makeBlankMouseEvent(); })
{
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::grey);
    sliderUpdater->addSlider (this);
}

SliderUpdater::RateLimitedSlider::~RateLimitedSlider()
{
    sliderUpdater->removeSlider (this);
}

void SliderUpdater::RateLimitedSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    // A full ring drops the new drag (the copy is freed here) and keeps the queued ones.
    auto copy = std::make_unique<juce::MouseEvent> (event);
    events.add (std::move (copy));
}

void SliderUpdater::RateLimitedSlider::valueChanged()
{
    // An empty function is skipped rather than thrown out of the framework's
    // slider code.
    for (size_t i = 0; i < valueChangedFns.size(); ++i)
        if (auto& fn = valueChangedFns[i]; fn != nullptr)
            fn();
}

void SliderUpdater::RateLimitedSlider::handleMouseDrag()
{
    if (events.getNumReady() == 0)
        return;

    std::unique_ptr<juce::MouseEvent> newest;

    if (! events.popLast (newest) || newest == nullptr)
        return;

    // isEnabled() also looks at every parent.
    if (isEnabled())
        juce::Slider::mouseDrag (*newest);
}
} // namespace qrn
