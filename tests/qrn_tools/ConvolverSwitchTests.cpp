#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

// What a listener hears while the convolver changes from one impulse response to
// another. The responses are sparse (one tap on the head, one on the tail), so the
// output of every block can be fitted as a sum of delayed copies of the input, one
// per tap of the old and the new response: the fitted gains show each tap fading,
// and what the fit leaves over is anything else heard (a stand-in response, a
// response playing twice, a click within a block). A new response's engine starts
// with an empty history, so a copy of the new response may come in at one moment.

namespace
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr double rate = 48000.0;
constexpr int headSize = 2048, tailBlockSize = 1024, blockSize = 256, numChannels = 2;
constexpr int waitMs = 20000;

// The input is white noise, uniform in ±0.5.
constexpr double noisePower = 0.25 / 3.0;

// A tap has begun to fade out below 98 % of its settled gain, and to fade in above
// 0.02; a fade may go back by 0.03 at most (the fit of a gain that changes within
// a block is the block's mean gain, within about 0.002). Silent is below 0.01, at
// full gain within 0.01 of it.
constexpr double fadeOutStart = 0.98, fadeInStart = 0.02, fadeTolerance = 0.03, gainTolerance = 0.01;

// The framework's fade is linear over 50 ms (2400 samples): within a block each
// fading tap's gain moves by about 0.11, which a constant gain per block leaves as
// a residual of 0.11 / sqrt (12) = 0.031 times the tap's gain. The framework's own
// reload of these responses leaves at most 0.052 (both old taps and the new head
// fading at once), as would all four taps fading together. Anything else heard
// adds to it: a stray copy of the input at a tenth of its level reaches the
// tolerance on its own, a tap cut off at once leaves half its gain.
constexpr double residualTolerance = 0.1;

constexpr float readyTolerance = 1.0e-4f, passThroughTolerance = 1.0e-3f;

struct Tap
{
    int delay;
    float gain;
};

/** A response of `length` samples, silent but for its taps. */
struct Response
{
    int length = 0; // 0: no response
    std::vector<Tap> taps;
};

juce::AudioBuffer<float> bufferOf (const Response& response)
{
    juce::AudioBuffer<float> buffer (1, response.length);
    buffer.clear();

    for (const auto& tap : response.taps)
        buffer.setSample (0, tap.delay, tap.gain);

    return buffer;
}

/** The input a host sent, one continuous signal of noise or silence, and the output
    it got back, block by block. */
struct Recording
{
    Signal input = Signal (numChannels), output = Signal (numChannels);
    std::mt19937 random { 11 };

    int numBlocks() const { return (int) input[0].size() / blockSize; }

    void run (const std::function<void (juce::dsp::AudioBlock<float>)>& process, bool noise)
    {
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        juce::AudioBuffer<float> block (numChannels, blockSize);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int n = 0; n < blockSize; ++n)
            {
                const auto x = noise ? distribution (random) : 0.0f;
                input[(size_t) ch].push_back (x);
                block.setSample (ch, n, x);
            }
        }

        process (juce::dsp::AudioBlock<float> (block));

        for (int ch = 0; ch < numChannels; ++ch)
            output[(size_t) ch].insert (output[(size_t) ch].end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }
};

/** The largest difference, from the start of a block on, between the output and the
    input convolved with the taps (y[n] = sum of g·x[n − d]). */
float deviationFrom (const Recording& recording, int fromBlock, const std::vector<Tap>& taps)
{
    float worst = 0.0f;

    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
    {
        for (auto n = (size_t) (fromBlock * blockSize); n < recording.output[ch].size(); ++n)
        {
            double expected = 0.0;

            for (const auto& tap : taps)
                if (n >= (size_t) tap.delay)
                    expected += (double) tap.gain * (double) recording.input[ch][n - (size_t) tap.delay];

            worst = juce::jmax (worst, (float) std::abs ((double) recording.output[ch][n] - expected));
        }
    }

    return worst;
}

//==============================================================================
/** Solves the small system m·g = b (k unknowns, m row by row) by elimination with
    partial pivoting. */
std::vector<double> solve (std::vector<double> m, std::vector<double> b)
{
    const auto k = b.size();

    for (size_t col = 0; col < k; ++col)
    {
        auto pivot = col;
        for (auto row = col + 1; row < k; ++row)
            if (std::abs (m[row * k + col]) > std::abs (m[pivot * k + col]))
                pivot = row;

        for (size_t j = 0; j < k; ++j)
            std::swap (m[col * k + j], m[pivot * k + j]);
        std::swap (b[col], b[pivot]);

        for (auto row = col + 1; row < k; ++row)
        {
            const auto factor = m[row * k + col] / m[col * k + col];
            for (auto j = col; j < k; ++j)
                m[row * k + j] -= factor * m[col * k + j];
            b[row] -= factor * b[col];
        }
    }

    std::vector<double> g (k);
    for (auto row = k; row-- > 0;)
    {
        auto sum = b[row];
        for (auto j = row + 1; j < k; ++j)
            sum -= m[row * k + j] * g[j];
        g[row] = sum / m[row * k + row];
    }

    return g;
}

struct BlockFit
{
    std::vector<double> gains; // per delay; NaN where its copy of the input was too weak in the block to tell
    double residual = 0.0;     // RMS of what the fit leaves over, relative to the noise's RMS
};

constexpr int always = std::numeric_limits<int>::min();

/** The least-squares fit of a block's length of output from `start` (both channels
    together) as a sum of the input delayed by each of the delays, each copy heard
    from its onset (an output sample) on. A copy that is silent all through (silence
    before it, or its onset still to come) drops out of the fit; one with less than
    half a block's signal takes part, but its gain is not reported. */
BlockFit fitBlock (const Recording& recording, int start, const std::vector<int>& delays, const std::vector<int>& onsets)
{
    const auto k = delays.size();
    std::vector<double> m (k * k, 0.0), b (k, 0.0), r (k);

    auto delayed = [&] (size_t ch, int n, size_t i)
    {
        const auto at = n - delays[i];
        return at >= 0 && n >= onsets[i] ? (double) recording.input[ch][(size_t) at] : 0.0;
    };

    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
    {
        for (auto n = start; n < start + blockSize; ++n)
        {
            for (size_t i = 0; i < k; ++i)
                r[i] = delayed (ch, n, i);

            for (size_t i = 0; i < k; ++i)
            {
                b[i] += r[i] * (double) recording.output[ch][(size_t) n];
                for (size_t j = 0; j < k; ++j)
                    m[i * k + j] += r[i] * r[j];
            }
        }
    }

    std::vector<size_t> used;
    for (size_t i = 0; i < k; ++i)
        if (m[i * k + i] > 1.0e-12)
            used.push_back (i);

    std::vector<double> usedM (used.size() * used.size()), usedB (used.size());
    for (size_t i = 0; i < used.size(); ++i)
    {
        usedB[i] = b[used[i]];
        for (size_t j = 0; j < used.size(); ++j)
            usedM[i * used.size() + j] = m[used[i] * k + used[j]];
    }

    const auto solved = solve (usedM, usedB);
    std::vector<double> gains (k, 0.0);
    BlockFit fit { std::vector<double> (k, std::numeric_limits<double>::quiet_NaN()), 0.0 };
    const auto fullBlockEnergy = numChannels * blockSize * noisePower;

    for (size_t i = 0; i < used.size(); ++i)
    {
        gains[used[i]] = solved[i];
        if (m[used[i] * k + used[i]] >= 0.5 * fullBlockEnergy)
            fit.gains[used[i]] = solved[i];
    }

    double residualEnergy = 0.0;
    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
    {
        for (auto n = start; n < start + blockSize; ++n)
        {
            auto e = (double) recording.output[ch][(size_t) n];
            for (size_t i = 0; i < k; ++i)
                e -= gains[i] * delayed (ch, n, i);
            residualEnergy += e * e;
        }
    }

    fit.residual = std::sqrt (residualEnergy / (numChannels * blockSize) / noisePower);
    return fit;
}

/** A new engine starts with an empty history: a tap of the new response is heard
    only for the input its engine was fed, so its copy of the input may come in
    abruptly (the framework's own reload does so with a tap later than its fade).
    The copy's onset: the sample, in the block where the tap is first heard or the
    one before, that leaves the least over in the blocks up to there; none (heard
    always) where that leaves less. */
int findOnset (const Recording& recording, int first, const std::vector<int>& delays, std::vector<int> onsets, size_t tap)
{
    auto residualPower = [&] (int block, int onset)
    {
        onsets[tap] = onset;
        const auto fit = fitBlock (recording, block * blockSize, delays, onsets);
        return fit.residual * fit.residual;
    };

    auto heard = -1;
    for (auto b = first; b < recording.numBlocks() && heard < 0; ++b)
    {
        onsets[tap] = always;
        if (fitBlock (recording, b * blockSize, delays, onsets).gains[tap] > fadeInStart)
            heard = b;
    }

    if (heard < 0)
        return always;

    auto best = always;
    auto bestCost = 0.0;
    for (auto b = first; b <= heard; ++b)
        bestCost += residualPower (b, always);

    for (auto block = juce::jmax (first, heard - 1); block <= heard; ++block)
    {
        // Before the onset's block the copy is silent, after it whole.
        auto others = block < heard ? residualPower (heard, always) : 0.0;
        for (auto b = first; b < block; ++b)
            others += residualPower (b, std::numeric_limits<int>::max());

        for (int p = 0; p < blockSize; ++p)
        {
            const auto onset = block * blockSize + p;
            const auto cost = others + residualPower (block, onset);

            if (cost < bestCost)
            {
                bestCost = cost;
                best = onset;
            }
        }
    }

    return best;
}

/** How one tap's gain went from a block on: when it began to fade (the first block
    past `threshold`: below it fading out, above it fading in), how far it went back
    since, its largest gain after it began, and its last measured gain. */
struct Fade
{
    int start = -1;
    double backtrack = 0.0;
    double peak = std::numeric_limits<double>::quiet_NaN();
    double last = std::numeric_limits<double>::quiet_NaN();
};

Fade follow (const std::vector<double>& gains, int from, bool fadingOut, double threshold)
{
    // Fading in is fading out of the negated gain.
    const auto sign = fadingOut ? 1.0 : -1.0;
    Fade fade;
    auto lowest = 0.0;

    for (auto b = (size_t) from; b < gains.size(); ++b)
    {
        const auto g = gains[b];
        if (std::isnan (g))
            continue;

        fade.last = g;
        const auto v = sign * g;

        if (fade.start < 0)
        {
            if (v < sign * threshold)
            {
                fade.start = (int) b;
                lowest = v;
            }
            continue;
        }

        fade.peak = std::isnan (fade.peak) ? g : juce::jmax (fade.peak, g);
        fade.backtrack = juce::jmax (fade.backtrack, v - lowest);
        lowest = juce::jmin (lowest, v);
    }

    return fade;
}

//==============================================================================
enum class Change
{
    reload,       // one response, then another
    firstLoad,    // no response (the input passes unchanged), then the identity
    loadWhileOff  // off, the new response loaded, on again
};

struct SwitchCase
{
    const char* name;
    Change change;
    Response before, after;
};

// The old and the new response have their taps at other delays, and other gains.
const Tap oldHead { 100, 1.0f }, oldTail { headSize + 700, 0.8f }, newHead { 300, 0.9f }, newTail { headSize + 1500, 0.6f };

const SwitchCase switchCases[] = {
    { "reload, same lengths", Change::reload, { 6000, { oldHead, oldTail } }, { 6000, { newHead, newTail } } },
    { "reload, longer", Change::reload, { 6000, { oldHead, oldTail } }, { 9000, { newHead, newTail } } },
    { "reload, shorter", Change::reload, { 9000, { oldHead, oldTail } }, { 4000, { newHead, newTail } } },
    { "a tail where there was none", Change::reload, { 1500, { oldHead } }, { 6000, { newHead, newTail } } },
    { "no tail where there was one", Change::reload, { 6000, { oldHead, oldTail } }, { 1500, { newHead } } },
    { "the identity loaded first", Change::firstLoad, {}, { 1, { { 0, 1.0f } } } },
    { "a load while off", Change::loadWhileOff, { 6000, { oldHead, oldTail } }, { 6000, { newHead, newTail } } },
    { "no tail, loaded while off", Change::loadWhileOff, { 6000, { oldHead, oldTail } }, { 1500, { newHead } } },
};

/** What a case drives: the split convolver, or the framework's convolution of the
    whole response. */
struct Convolver
{
    std::function<void (const Response&)> begin; // prepared, with this response (length 0: none)
    std::function<void (const Response&)> load;
    std::function<void (juce::dsp::AudioBlock<float>)> process;
    std::function<bool (const Recording&)> isReady;
    std::function<void (bool)> setActive;
};

/** One case's run, and the blocks (indices into the recording) at which things happened. */
struct Run
{
    Recording recording;
    int changeBlock = 0;  // the first block after the load (loaded while off: after switching off)
    int loadBlock = 0;    // the first block after the load
    int onBlock = -1;     // loaded while off: the first block after switching on again
    int readyBlock = -1;  // the first block after the one after which isReady() first held
};

constexpr int settledBlocks = 100, offBlocks = 20, blocksAfterReady = 60, settledWindow = 10;

/** Prepared with the old response and settled on noise, the change, then noise until
    the convolver is ready and for a while after. Loaded while off, the input is
    silent while the convolver is off, longer than the responses' taps reach: the
    convolver starts again from silence when switched on, and with silence before
    that moment whatever it heard while off does not change what it should play. */
Run runCase (const SwitchCase& c, Convolver& convolver)
{
    Run run;
    auto loaded = false;
    auto& recording = run.recording;

    auto noteReady = [&]
    {
        if (loaded && run.readyBlock < 0 && convolver.isReady (recording))
            run.readyBlock = recording.numBlocks();
    };

    auto block = [&] (bool noise)
    {
        recording.run (convolver.process, noise);
        noteReady();
    };

    auto load = [&]
    {
        run.loadBlock = recording.numBlocks();
        convolver.load (c.after);
        loaded = true;
        noteReady();
    };

    convolver.begin (c.before);
    EXPECT_TRUE (zentara::test::waitUntil ([&] { block (false); return convolver.isReady (recording); }, waitMs));

    for (int i = 0; i < settledBlocks; ++i)
        block (true);

    run.changeBlock = recording.numBlocks();

    if (c.change == Change::loadWhileOff)
    {
        convolver.setActive (false);
        for (int i = 0; i < offBlocks; ++i)
            block (false);

        load();
        block (false);
        convolver.setActive (true);
        run.onBlock = recording.numBlocks();
    }
    else
    {
        load();
    }

    EXPECT_TRUE (zentara::test::waitUntil ([&]
    {
        if (run.readyBlock < 0)
            block (true);
        return run.readyBlock >= 0;
    }, waitMs));

    for (int i = 0; i < blocksAfterReady; ++i)
        block (true);

    return run;
}

struct Figures
{
    double oldHeadPeak = std::numeric_limits<double>::quiet_NaN(), oldTailPeak = oldHeadPeak;
    double largestResidual = 0.0;
    int oldHeardAfterReady = 0;
    float deviationAfterReady = 0.0f;
    std::string failed;
};

/** The checks of one case's run; checkReady: the convolver's isReady() is its own
    (the framework's convolution has none). */
Figures check (const SwitchCase& c, const Run& run, bool checkReady)
{
    Figures figures;
    const auto& recording = run.recording;

    auto expect = [&] (bool ok, const std::string& what)
    {
        EXPECT_TRUE (ok) << what;
        if (! ok)
            figures.failed += (figures.failed.empty() ? "" : ", ") + what;
    };

    std::vector<Tap> taps;
    std::vector<int> delays;
    for (const auto* response : { &c.before, &c.after })
        for (const auto& tap : response->taps)
        {
            taps.push_back (tap);
            delays.push_back (tap.delay);
        }

    const auto numOld = c.before.taps.size();
    const auto first = run.changeBlock - settledWindow;
    std::vector<std::vector<double>> gains (taps.size(), std::vector<double> ((size_t) recording.numBlocks(), std::numeric_limits<double>::quiet_NaN()));

    std::vector<int> onsets (taps.size(), always);
    for (auto i = numOld; i < taps.size(); ++i)
        onsets[i] = findOnset (recording, first, delays, onsets, i);

    for (auto b = first; b < recording.numBlocks(); ++b)
    {
        const auto fit = fitBlock (recording, b * blockSize, delays, onsets);
        for (size_t i = 0; i < taps.size(); ++i)
            gains[i][(size_t) b] = fit.gains[i];
    }

    for (size_t i = 0; i < taps.size(); ++i)
    {
        const auto isOld = i < numOld;
        const auto name = std::string (isOld ? "old " : "new ") + (taps[i].delay < headSize ? "head" : "tail");

        if (isOld)
        {
            // Settled at full gain before the change; once fading, it never comes back.
            double settled = 0.0;
            for (auto b = first; b < run.changeBlock; ++b)
                settled += gains[i][(size_t) b] / settledWindow;

            expect (std::abs (settled - taps[i].gain) < gainTolerance, name + " settled at full gain");

            const auto fade = follow (gains[i], run.changeBlock, true, fadeOutStart * settled);
            (taps[i].delay < headSize ? figures.oldHeadPeak : figures.oldTailPeak) = fade.peak;
            expect (fade.start >= 0 && fade.backtrack <= fadeTolerance, name + " fades out once");
            expect (std::abs (fade.last) < gainTolerance, name + " ends silent");

            // Loaded while off: once on, the old response is never heard.
            if (run.onBlock >= 0)
            {
                auto heard = 0;
                for (auto b = run.onBlock; b < recording.numBlocks(); ++b)
                    heard += std::abs (gains[i][(size_t) b]) > gainTolerance ? 1 : 0; // NaN compares false
                expect (heard == 0, name + " silent once on");
            }
        }
        else
        {
            const auto fade = follow (gains[i], first, false, fadeInStart);
            expect (fade.start >= 0 && fade.backtrack <= fadeTolerance, name + " fades in once");
            expect (std::abs (fade.last - taps[i].gain) < gainTolerance, name + " ends at full gain");
        }
    }

    // Nothing else is heard: the fit of the taps leaves little over, in the blocks
    // and in stretches across their edges too, where a tap cut off between two
    // blocks would click. Loaded while off, the switch's own one-block fade is no
    // tap's: from switching on.
    const auto lastStart = (recording.numBlocks() - 1) * blockSize;
    for (auto start = (run.onBlock >= 0 ? run.onBlock : first) * blockSize; start <= lastStart; start += blockSize / 2)
        figures.largestResidual = juce::jmax (figures.largestResidual, fitBlock (recording, start, delays, onsets).residual);

    expect (figures.largestResidual < residualTolerance, "nothing else heard");

    if (checkReady)
    {
        expect (run.readyBlock >= 0, "becomes ready");

        if (run.readyBlock >= 0)
        {
            for (auto b = run.readyBlock; b < recording.numBlocks(); ++b)
            {
                auto heard = false;
                for (size_t i = 0; i < numOld; ++i)
                    heard = heard || std::abs (gains[i][(size_t) b]) > gainTolerance;
                figures.oldHeardAfterReady += heard ? 1 : 0;
            }

            // Ready means the new response alone at full gain, from the next block on.
            figures.deviationAfterReady = deviationFrom (recording, run.readyBlock, c.after.taps);
            expect (figures.deviationAfterReady < readyTolerance, "only the new response once ready");
        }
    }

    // No response passes the input unchanged, and so does the identity: no sample
    // may tell the one from the other.
    if (c.change == Change::firstLoad)
        expect (deviationFrom (recording, 0, { { 0, 1.0f } }) < passThroughTolerance, "input unchanged throughout");

    return figures;
}

void print (const char* who, const SwitchCase& c, const Run& run, const Figures& f)
{
    std::printf ("%s, %-28s old head/tail peak after fading %6.3f/%6.3f, largest residual %.3f, "
                 "ready after %d blocks, old heard in %d blocks after ready, deviation after ready %.2g: %s%s\n",
                 who, c.name, f.oldHeadPeak, f.oldTailPeak, f.largestResidual,
                 run.readyBlock - run.loadBlock, f.oldHeardAfterReady, (double) f.deviationAfterReady,
                 f.failed.empty() ? "passed" : "failed: ", f.failed.c_str());
}

//==============================================================================
TEST (ConvolverSplit, AChangeOfResponseIsHeardAsOneCrossfade)
{
    for (const auto& c : switchCases)
    {
        SCOPED_TRACE (c.name);
        qrn::ConvolverSplit split (headSize, tailBlockSize);
        split.setNonRealtime (true); // waits for the worker: no tail is ever late
        split.maxTailWaitMs = 10000;

        Convolver convolver;
        convolver.begin = [&] (const Response& response)
        {
            split.prepare ({ rate, blockSize, numChannels });
            if (response.length > 0)
                split.loadImpulseResponse (bufferOf (response), rate);
        };
        convolver.load = [&] (const Response& response) { split.loadImpulseResponse (bufferOf (response), rate); };
        convolver.process = [&] (juce::dsp::AudioBlock<float> block) { split.process (block); };
        convolver.isReady = [&] (const Recording&) { return split.isReady(); };
        convolver.setActive = [&] (bool on) { split.setActive (on); };

        const auto run = runCase (c, convolver);
        print ("split", c, run, check (c, run, true));
        EXPECT_EQ (split.getNumLateTailBlocks(), 0);
    }
}

// The checks accept the framework's own switch of a whole response: one linear
// crossfade, the old engine fading out while the new one fades in.
TEST (ConvolverSwitchChecks, AcceptTheFrameworkConvolutionsOwnCrossfade)
{
    for (const auto& c : { switchCases[0], switchCases[1] })
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.change, Change::reload);
        juce::dsp::Convolution plain;

        auto load = [&] (const Response& response)
        {
            plain.loadImpulseResponse (bufferOf (response), rate, juce::dsp::Convolution::Stereo::yes,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        };

        Convolver convolver;
        convolver.begin = [&] (const Response& response)
        {
            load (response);
            plain.prepare ({ rate, blockSize, numChannels });
        };
        convolver.load = load;
        convolver.process = [&] (juce::dsp::AudioBlock<float> block) { plain.process (juce::dsp::ProcessContextReplacing<float> (block)); };

        // Without a readiness of its own: ready once a block is the new response's alone.
        convolver.isReady = [&] (const Recording& recording)
        {
            return recording.numBlocks() > 0 && deviationFrom (recording, recording.numBlocks() - 1, c.after.taps) < readyTolerance;
        };
        convolver.setActive = [] (bool) {};

        const auto run = runCase (c, convolver);
        print ("framework", c, run, check (c, run, false));
    }
}
} // namespace
