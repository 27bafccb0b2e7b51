/*
 * Runs the processor's block loop on a second thread while this thread cycles through eleven kinds
 * of user and host actions, then checks that no block came out non-finite and that at least 200
 * blocks ran. The two threads share the harness's processor and three atomics: stop ends the audio
 * loop, bad latches any non-finite block, and blocks reports progress. Because of that count, the
 * action loop keeps going past its three-second deadline until the audio thread has run 200
 * blocks.
 */
#include "macros_presets/FactoryPresets.h"
#include "macros_presets/PresetManager.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread runs blocks without pause while the message thread does everything a user and
// a host can do at the same time. Run under ThreadSanitizer (tools/tsan) this proves the hand-over
// between the threads; in the normal build it proves nothing breaks or turns non-finite.
TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadChangesEverything)
{
    ProcessorHarness h (48000.0, 256);
    h.set ("dly.mix", 0.3f);
    h.set ("rev.mix", 0.3f);
    std::atomic<bool> stop { false }, bad { false };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        long n = 0;
        while (! stop.load())
        {
            // n * 256 is the number of samples already produced, for example 768 before the fourth
            // block.
            Signals::fillSine (buffer, 220.0, 48000.0, 0.4f, n * 256);
            h.processor.processBlock (buffer, midi);
            if (! Signals::allFinite (buffer))
                bad = true;
            ++n;
            blocks = n;
        }
    });

    juce::Random rng (77);
    auto& params = h.processor.getParameters();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kelvane-concurrency-" + juce::String (juce::Time::currentTimeMillis()));
    PresetManager store (h.processor, folder);
    // The user preset must exist before any round of case 8 tries to load it.
    ASSERT_TRUE (store.saveUser ("Mine"));
    const auto& presets = KelvoPresets::all();
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    int round = 0;
    while (juce::Time::getMillisecondCounter() < deadline || blocks.load() < 200)
    {
        // The counter cycles through cases 0 to 10; only 4 and 5 reach the default, so parameter
        // jumps come in two rounds out of eleven.
        switch (round++ % 11)
        {
            case 6: h.processor.abSelect (rng.nextInt (2)); break;
            case 7: KelvoPresets::apply (h.processor, h.processor.apvts, presets[(size_t) rng.nextInt ((int) presets.size())]); break;
            case 8: store.loadUser ("Mine"); break;
            case 9:
                // When the add is refused, the first mapping of macro 0 is removed instead; the
                // amount call below runs either way, with a value in [-1, 1).
                if (! h.processor.addMacroMapping (rng.nextInt (4), "sat.drive"))
                    h.processor.removeMacroMapping (0, 0);
                h.processor.setMacroMappingAmount (0, 0, rng.nextFloat() * 2.0f - 1.0f);
                break;
            case 10: h.processor.copyToOtherSlot(); break;
            case 0:
            {
                juce::MemoryBlock state;
                h.processor.getStateInformation (state);
                h.processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 1:
            {
                int route[6] = { 0, 1, 2, 3, 4, 5 };
                // Seeding with the round number gives each round its own order of the six stages.
                std::shuffle (route, route + 6, std::mt19937 ((unsigned) round));
                h.processor.setRoute (route);
                break;
            }
            // nextInt (7) - 1 gives every solo index from -1 to 5.
            case 2: h.processor.clickSolo (rng.nextInt (7) - 1); break;
            case 3: h.processor.setDelta (rng.nextBool()); break;
            default:
                for (int k = 0; k < 8; ++k)
                    params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat());
                break;
        }
        // Called by hand after every round so the processor's pending async work runs on this
        // thread while audio keeps running.
        h.processor.handleAsyncUpdate();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    // The audio thread is stopped and joined before the folder is removed and the atomics are
    // read.
    stop = true;
    audio.join();
    folder.deleteRecursively();
    EXPECT_FALSE (bad.load());
    EXPECT_GE (blocks.load(), 200);
}
