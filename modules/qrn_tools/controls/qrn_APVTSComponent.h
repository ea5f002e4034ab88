#pragma once

namespace qrn
{
namespace APVTSHelp
{
/** The default knob style of a bound slider: editable 60 x 24 text box below,
    rotary with vertical drag, a plain range with the same ends, up-down cursor.
    Binding afterwards gives the slider its parameter's range. */
void initDefaultStyle (juce::Slider* slider);
} // namespace APVTSHelp

/** Turns a slider into a bare editable value box: a vertical bar with a 50 x 50
    text box below, bar, track and thumb transparent. The bool has no effect. */
void setSliderToParamTextBox (juce::Slider& slider, bool unused = false);

/** The attachment type that binds a control type T. */
template <typename T>
struct APVTSAttachmentFor
{
    static_assert (std::is_base_of_v<SliderUpdater::RateLimitedSlider, T>,
                   "APVTSComponent binds toggle buttons and rate-limited sliders");
    using Type = APVTSSliderAttachment;
};

template <>
struct APVTSAttachmentFor<ToggleImageButtonCached>
{
    using Type = APVTSButtonAttachment;
};

//==============================================================================
/**
    A control type T bound to one parameter of a parameter tree by its ID.

    T is qrn::ToggleImageButtonCached (a button attachment) or a type derived
    from qrn::SliderUpdater::RateLimitedSlider (a slider attachment). Slider types
    that are cached components (the film-strip knob, the floating-image fader)
    also keep their hover pop-up text equal to the parameter's value text; the
    bool flag applies initDefaultStyle to a plain rate-limited slider only and is
    stored as false for the cached slider types.

    setParameter() rebinds: the old attachment is destroyed before the new one is
    created, and a slider's value-changed list is rebuilt as the slider's own
    functions, the new attachment's, then the pop-up text function.

    An ID the tree does not hold asserts in debug builds; the control then stays
    unbound and inert (no attachment) until it is bound to an existing ID.

    Bound components are neither copied nor moved: hold them through unique
    ownership. Message thread only.
*/
template <typename T>
class APVTSComponent : public T
{
public:
    using Attachment = typename APVTSAttachmentFor<T>::Type;

    static constexpr bool isButton = std::is_same_v<Attachment, APVTSButtonAttachment>;
    static constexpr bool keepsPopUpText = ! isButton && std::is_base_of_v<PopUpDisplayHolder, T>;

    APVTSComponent (juce::AudioProcessorValueTreeState* tree, const juce::String& id, bool useDefaultStyleFlag = false)
        : useDefaultStyle (keepsPopUpText ? false : useDefaultStyleFlag),
          valueTreeState (tree)
    {
        if constexpr (isButton)
        {
            if (useDefaultStyle)
                this->setMouseCursor (juce::MouseCursor::PointingHandCursor);

            setParameter (id);
            this->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        }
        else
        {
            if constexpr (! keepsPopUpText)
                if (useDefaultStyle)
                    APVTSHelp::initDefaultStyle (this);

            setParameter (id);
        }
    }

    ~APVTSComponent() override
    {
        parameterID = {};

        // The attachment's function in the list refers to the attachment.
        if constexpr (! isButton)
            this->valueChangedFns.clear();

        attachment.reset();
    }

    /** Rebinds the control to the parameter with that ID. */
    void setParameter (const juce::String& id)
    {
        attachment.reset();

        parameterID = id;
        parameter = valueTreeState != nullptr ? valueTreeState->getParameter (id) : nullptr;

        // Binding to an ID the tree does not hold is a programming error.
        jassert (parameter != nullptr);

        this->setName (id);

        if constexpr (isButton)
        {
            if (parameter != nullptr)
                attachment = std::make_unique<Attachment> (*parameter, *this, nullptr);
        }
        else
        {
            if constexpr (std::is_base_of_v<FilmStrip::Slider, T>)
                this->painter.setName (id + " Film Strip");

            this->valueChangedFns.clear();
            this->initValueChangedFns();

            if (parameter != nullptr)
                attachment = std::make_unique<Attachment> (*parameter, *this, nullptr);

            if constexpr (keepsPopUpText)
            {
                if (parameter != nullptr)
                    updatePopUpText();

                this->valueChangedFns.push_back ([this]
                {
                    // Without a parameter the last text stays.
                    if (this->showPopUp && parameter != nullptr)
                        updatePopUpText();
                });
            }
        }
    }

    /** True while the control has an attachment. */
    bool isBound() const noexcept { return attachment != nullptr; }

    bool useDefaultStyle = false;
    std::unique_ptr<Attachment> attachment;
    juce::String parameterID;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;

private:
    void updatePopUpText()
    {
        // The holder also refreshes the shared display when it is showing this control.
        this->setPopUpText (parameter->getText (parameter->getValue(), 999));
    }

    JUCE_DECLARE_NON_COPYABLE (APVTSComponent)
    JUCE_DECLARE_NON_MOVEABLE (APVTSComponent)
};
} // namespace qrn
