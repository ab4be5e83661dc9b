/*
 * Reads a whole WAV file into memory and writes a buffer back as a 32-bit WAV. Failures to open or
 * recognise a file come back as a message in error. In both directions the stream passes to a JUCE
 * reader or writer, which then deletes it.
 */
#include "host/WavIO.h"

namespace tarvolen::host
{
std::optional<Audio> readWav (const juce::File& file, juce::String& error)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return std::nullopt;
    }
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    // The buffer counts samples in int, so longer files are refused before the casts below.
    if (reader == nullptr || reader->lengthInSamples > (juce::int64)std::numeric_limits<int>::max())
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return std::nullopt;
    }
    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.buffer.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio.buffer, 0, (int)reader->lengthInSamples, 0, true, true);
    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               juce::String& error)
{
    // An output stream on an existing file would append to it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }
    // The writer owns the stream only once it has been created; releasing earlier would leak it on
    // failure.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace tarvolen::host
