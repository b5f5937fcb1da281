// Sound decoding from memory: libsndfile through its virtual I/O, libopenmpt for module music.
#include "platform/audio_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <streambuf>

namespace {

// Turns sound held in memory into 16-bit PCM, mono or interleaved stereo, behind the CAudioDecoder
// interface. One decoder feeds libsndfile from its own byte array through callbacks, the other
// renders module music with libopenmpt at a rate the caller picks. The two Open functions at the
// end create a decoder and hand it out only if its Open succeeded, so Read and Rewind can count on
// a valid handle. DecodeWhole pulls any decoder dry into one buffer. Failures come back as a null
// pointer or false with a text in error.
class CSoundFileDecoder : public CAudioDecoder {
public:
    explicit CSoundFileDecoder(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // Also closes a file that Open accepted from libsndfile and then refused for its channels or
    // rate. The handle goes before m_bytes does, since its callbacks read from there.
    ~CSoundFileDecoder() override {
        if (m_file) sf_close(m_file);
    }

    // Hands libsndfile this object's address for the callbacks, so the decoder must stay where it
    // is while the file is open.
    bool Open(std::string& error) {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(Self(user)->m_bytes.size()); };
        io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            auto* self = Self(user);
            sf_count_t size = static_cast<sf_count_t>(self->m_bytes.size());
            sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->m_position : size;
            sf_count_t target = base + offset;
            // A target equal to the size is allowed, as that is the end of the data; a refused
            // seek leaves the position unchanged.
            if (target < 0 || target > size) return -1;
            self->m_position = target;
            return target;
        };
        io.read = [](void* buffer, sf_count_t count, void* user) -> sf_count_t {
            auto* self = Self(user);
            sf_count_t size = static_cast<sf_count_t>(self->m_bytes.size());
            if (count <= 0 || self->m_position >= size) return 0;
            // Near the end the read is cut short: with 10 bytes left, a request for 4096 returns
            // 10, and the next one returns 0.
            sf_count_t n = std::min(count, size - self->m_position);
            std::memcpy(buffer, self->m_bytes.data() + self->m_position, static_cast<size_t>(n));
            self->m_position += n;
            return n;
        };
        // The file is opened for reading only, so writing takes nothing.
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* user) -> sf_count_t { return Self(user)->m_position; };
        m_io = io;
        SF_INFO info{};
        m_file = sf_open_virtual(&m_io, SFM_READ, &info, this);
        if (!m_file) {
            // There is no handle to ask after a failed open; a null one yields the error of that
            // last attempt.
            error = sf_strerror(nullptr);
            return false;
        }
        // The upper channel limit also bounds the scratch buffers, at 64 * 1024 samples.
        if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 384000) {
            error = "unsupported channel count or rate";
            return false;
        }
        m_fileChannels = info.channels;
        // Mono stays mono and everything wider comes out as stereo, so this can differ from
        // m_fileChannels, which describes the data as libsndfile delivers it.
        m_channels = info.channels == 1 ? 1 : 2;
        m_rate = static_cast<uint32_t>(info.samplerate);
        m_seekable = info.seekable != 0;
        // Integer reads of float data give -1 .. 1 unscaled (silence); scaling them is left to us, since
        // libsndfile's own scaling would bring every file up to full level.
        int subtype = info.format & SF_FORMAT_SUBMASK;
        m_floatData = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        return true;
    }

    // Counts in frames, not samples, so out needs room for frames times the output channels. It
    // returns fewer at the end of the data or on a read error, and 0 once nothing more comes.
    size_t Read(int16_t* out, size_t frames) override {
        if (m_floatData) return ReadFloat(out, frames);
        // Up to two channels the file's layout equals the output's, so the samples go straight
        // into out.
        if (m_fileChannels <= 2) {
            sf_count_t got = sf_readf_short(m_file, out, static_cast<sf_count_t>(frames));
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
        // Wider files: keep the first two channels.
        size_t done = 0;
        m_wide.resize(static_cast<size_t>(m_fileChannels) * 1024);
        while (done < frames) {
            sf_count_t want = static_cast<sf_count_t>(std::min<size_t>(1024, frames - done));
            sf_count_t got = sf_readf_short(m_file, m_wide.data(), want);
            if (got <= 0) break;
            for (sf_count_t i = 0; i < got; ++i) {
                // In a six-channel file, frame 3 of the block starts at sample 18, so samples 18
                // and 19 are kept and 20 to 23 dropped.
                out[(done + i) * 2] = m_wide[i * m_fileChannels];
                out[(done + i) * 2 + 1] = m_wide[i * m_fileChannels + 1];
            }
            done += static_cast<size_t>(got);
        }
        return done;
    }

    bool Rewind() override { return m_seekable && sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    // Float data at its own level: 1.0 is full scale, louder values are clipped.
    size_t ReadFloat(int16_t* out, size_t frames) {
        const size_t fileChannels = static_cast<size_t>(m_fileChannels);
        const size_t channels = static_cast<size_t>(m_channels);
        m_floats.resize(fileChannels * 1024);
        size_t done = 0;
        while (done < frames) {
            sf_count_t want = static_cast<sf_count_t>(std::min<size_t>(1024, frames - done));
            sf_count_t got = sf_readf_float(m_file, m_floats.data(), want);
            if (got <= 0) break;
            for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
                for (size_t c = 0; c < channels; ++c) {
                    float value = m_floats[i * fileChannels + c];
                    // NaN would pass through the clamp, and rounding it to an integer has no
                    // defined result.
                    if (!(value == value)) value = 0.0f;  // NaN
                    // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would give 32768, one
                    // more than 16 bits hold, and is clipped to 32767.
                    float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
                    out[(done + i) * channels + c] = static_cast<int16_t>(std::lrint(scaled));
                }
            }
            done += static_cast<size_t>(got);
        }
        return done;
    }

    static CSoundFileDecoder* Self(void* user) { return static_cast<CSoundFileDecoder*>(user); }

    std::vector<uint8_t> m_bytes;
    // Byte offset of the next read; the seek and read callbacks keep it between 0 and the size of
    // m_bytes.
    sf_count_t m_position = 0;
    SF_VIRTUAL_IO m_io{};
    SNDFILE* m_file = nullptr;
    int m_fileChannels = 0;
    bool m_seekable = false;
    bool m_floatData = false;
    std::vector<int16_t> m_wide;
    std::vector<float> m_floats;
};

// libopenmpt writes its warnings to a stream; the engine has its own log.
class CNullBuffer : public std::streambuf {
protected:
    // Returning the character reports it as written, so the stream does not go into a failed
    // state.
    int overflow(int c) override { return c; }
};

// Wraps an openmpt module and turns the exceptions caught in its methods into return values. Open
// has to succeed before Read or Rewind, as both use m_module unchecked.
class CModuleDecoder : public CAudioDecoder {
public:
    bool Open(const void* data, size_t length, uint32_t rate, int channels, bool loop, std::string& error) {
        static const char* const kTypes[] = {"mod", "s3m", "xm", "it", "mtm", "mptm"};
        try {
            m_module = std::make_unique<openmpt::module>(data, length, m_log);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        std::string type;
        try {
            // If the lookup throws, the type stays empty, matches nothing in the list and the
            // module is refused below.
            type = m_module->get_metadata("type");
        } catch (const std::exception&) {
        }
        if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
            error = "not a MOD, S3M, XM, IT or MTM module (" + type + ")";
            return false;
        }
        // -1 repeats without end and 0 plays once. A looping module does not run out by itself, so
        // DecodeWhole would stop only at its frame limit.
        m_module->set_repeat_count(loop ? -1 : 0);
        // Dither noise would make two renderings of the same show differ.
        try {
            m_module->ctl_set_integer("dither", 0);
        } catch (const std::exception&) {
        }
        m_rate = rate;
        m_channels = channels == 1 ? 1 : 2;
        return true;
    }

    size_t Read(int16_t* out, size_t frames) override {
        try {
            // The library renders at the rate passed with each call, so no resampling is needed
            // here. An exception below looks like the end of the music to the caller.
            if (m_channels == 1) return m_module->read(static_cast<int32_t>(m_rate), frames, out);
            return m_module->read_interleaved_stereo(static_cast<int32_t>(m_rate), frames, out);
        } catch (const std::exception&) {
            return 0;
        }
    }

    bool Rewind() override {
        try {
            m_module->set_position_seconds(0.0);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    CNullBuffer m_nullBuffer;
    // Declared after the buffer it writes to and before the module that is given it, so that the
    // module is destroyed first and the buffer last.
    std::ostream m_log{&m_nullBuffer};
    std::unique_ptr<openmpt::module> m_module;
};

}  // namespace

// Takes the bytes over, because libsndfile goes on reading from them after opening. On failure
// they are dropped together with the decoder.
std::unique_ptr<CAudioDecoder> OpenSoundDecoder(std::vector<uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "empty file";
        return nullptr;
    }
    auto decoder = std::make_unique<CSoundFileDecoder>(std::move(bytes));
    if (!decoder->Open(error)) return nullptr;
    return decoder;
}

std::unique_ptr<CAudioDecoder> OpenModuleDecoder(const void* data, size_t length, uint32_t rate, int channels,
                                                 bool loop, std::string& error) {
    if (!data || length == 0) {
        error = "empty file";
        return nullptr;
    }
    auto decoder = std::make_unique<CModuleDecoder>();
    if (!decoder->Open(data, length, rate, channels, loop, error)) return nullptr;
    return decoder;
}

// Reads until the decoder returns 0, so a short read alone does not end it. For 20000 stereo
// frames the reads bring 16384, 3616 and 0, and the buffer is finally cut to 40000 samples. A read
// error looks the same as the end, and what came before it is kept.
bool DecodeWhole(CAudioDecoder& decoder, size_t maxFrames, std::vector<int16_t>& pcm, std::string& error) {
    const size_t channels = static_cast<size_t>(decoder.GetChannels());
    pcm.clear();
    size_t frames = 0;
    for (;;) {
        const size_t chunk = 16384;
        pcm.resize((frames + chunk) * channels);
        size_t got = decoder.Read(pcm.data() + frames * channels, chunk);
        frames += got;
        if (got == 0) break;
        // Checked after the read, so the buffer can briefly exceed the limit by up to one chunk; a
        // sound of exactly maxFrames passes.
        if (frames > maxFrames) {
            pcm.clear();
            error = "sound too long";
            return false;
        }
    }
    pcm.resize(frames * channels);
    if (frames == 0) {
        error = "no sound data";
        return false;
    }
    return true;
}
