#pragma once

namespace quendrix
{
/** How long the effect goes on sounding after its input stops, until everything it still plays has fallen
    60 dB below the sound that went in: what hosts are told as the plug-in's tail.

    Three parts, added up:
    - the short tails that every setting has (shortTailsSeconds): the thicken smear's half-second burst, the
      ringing of the control cuts and the thicken tone filter at their lowest corners and of the flavour
      shelves and high-pass, the spreader's and the vibrato's few milliseconds. Measured with all of them at
      their slowest, they are over within 0.15 s; the burst alone could ring 0.5 s, and the rest is room;
    - the selected reverb response's length: the convolution ends exactly one response after its input;
    - the delay's echoes at their repeats, pattern and tempo (SyncedDelay::echoTailSeconds), while the delay
      is on, falling by 60 dB plus the tilt's lift of the wet sum (the shelf that boosts) plus a margin.

    The power switches, the mix and the reverb's level shorten nothing: a section or effect that is switched
    off, or mixed fully dry, stops running its reverb and delay and plays the rest of their ring when it comes
    back, and a reverb at level 0 keeps ringing inside for when its level comes up again. Only the delay level
    at 0 switches the delay off, which then clears its lines.

    Feedback that never lets the echoes fall that far (full repeats), or would take longer than capSeconds,
    gives capSeconds: hosts that honour a tail end a render or stop processing there. */
struct EffectTail
{
    /** What the tail depends on: the flavour section's settings as their parameters hold them, and the synced
        delay's tempo. */
    struct Settings
    {
        int reverbTail = 4;         // response index: (index + 1) x 0.5 s
        float delayRepeats = 25.0f; // percent
        int delayPattern = 1;       // 0 Mode1, 1 Mode2, 2 Mode3
        float delayBlend = 35.0f;   // percent; 0 switches the delay off
        float tilt = 0.0f;          // percent, -100 to 100
        float bpm = 120.0f;         // the synced delay's tempo (120 until a host gives one)
    };

    /** The tail in seconds for the settings: finite, at most capSeconds. */
    static double seconds (const Settings& settings) noexcept;

    static constexpr double shortTailsSeconds = 1.0;
    static constexpr double fallDb = 60.0;
    /** What the echoes must fall beyond fallDb: the interpolating lines keep every frequency's level, but may
        lift a pass's peaks a little above the last pass's times the feedback. */
    static constexpr double echoMarginDb = 3.0;
    /** The longest tail reported: a minute, longer than a mix asks of an echo train. At 120 BPM it takes in
        every pattern up to 93 % repeats with the longest response; beyond that the echoes would ring for
        minutes, and at full repeats for good. */
    static constexpr double capSeconds = 60.0;
};
} // namespace quendrix
