// The video file writer on libavformat, libavcodec and libswscale.
#include "platform/video_writer.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/error.h"
#include "base/log.h"

namespace {

// Records pictures and optional stereo sound into an AVI, Matroska or MP4 file, chosen by the file
// name's ending. Open sets up the streams and encoders, creates the file and writes the header;
// WriteFrame and WriteAudio then convert their input, number it by frame or sample count and pass
// the packets to the muxer. Close flushes the encoders and writes the trailer, without which the
// file is incomplete. All of them work on one State object, which owns the library objects and
// lives from Open to Close.
bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    // Only the text is lowered, so the suffix must be given in lower case: "Clip.MKV" matches
    // ".mkv".
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

// The match is exact and case-sensitive. For an unknown name codec keeps the caller's value.
bool ParseVideoCodec(const std::string& name, VideoCodec& codec) {
    static const struct {
        const char* name;
        VideoCodec codec;
    } kNames[] = {{"raw", VideoCodec::Raw}, {"mjpeg", VideoCodec::MotionJpeg}, {"ffv1", VideoCodec::Ffv1},
                  {"h264", VideoCodec::H264}};
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            codec = entry.codec;
            return true;
        }
    }
    return false;
}

const char* VideoCodecName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Raw: return "Uncompressed";
        case VideoCodec::MotionJpeg: return "Motion JPEG";
        case VideoCodec::Ffv1: return "FFV1";
        case VideoCodec::H264: return "H.264";
    }
    return "";
}

// Finds a fraction for a rate that float cannot hold exactly, trying whole numbers, then the NTSC
// family, then thousandths. An unusable rate becomes 25/1.
VideoRate ExactVideoRate(float framesPerSecond) {
    double fps = framesPerSecond;
    if (!IsUsableFrameRate(fps)) return {25, 1};
    double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-3) return {static_cast<int>(whole), 1};
    // The NTSC family: 23.976, 29.97, 59.94 ... are n x 1000 / 1001.
    double thousands = std::round(fps * 1.001);
    // 23.976 x 1.001 rounds to 24, and 24000/1001 is 23.97602, within 0.005, so the result is
    // 24000/1001.
    if (thousands >= 1.0 && std::fabs(thousands * 1000.0 / 1001.0 - fps) < 0.005)
        return {static_cast<int>(thousands) * 1000, 1001};
    // Other rates are kept to three decimals and reduced: 12.5 becomes 12500/1000, the common
    // divisor is 500, and the result is 25/2.
    int numerator = static_cast<int>(std::lround(fps * 1000.0));
    int divisor = std::gcd(numerator, 1000);
    return {numerator / divisor, 1000 / divisor};
}

struct CVideoFileWriter::State {
    AVFormatContext* format = nullptr;
    // The streams belong to format and are freed with it, so Release does not touch them.
    AVStream* video = nullptr;
    AVCodecContext* videoCodec = nullptr;  // null: raw pictures go into the file as they are
    AVStream* audio = nullptr;
    AVCodecContext* audioCodec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // Interleaved samples waiting until they fill one block of an encoder with a fixed block size.
    std::vector<int16_t> pendingSound;
    int64_t frameIndex = 0;
    // Counts sample pairs, not blocks, because the sound encoder's time base is one over the
    // sample rate.
    int64_t soundIndex = 0;
    int width = 0;
    int height = 0;
    // Duration of one picture, the unit in which frameIndex counts.
    AVRational codecTime{1, 25};
    VideoCodec codec = VideoCodec::Raw;
    // Marks the recording as open; Close writes a trailer only when this is set.
    bool headerWritten = false;
    bool topDownRaw = false;  // Matroska readers take raw rows top-down

    ~State() { Release(); }

    // Works on a half-built state as well, since these free functions accept null; that is what
    // lets Open give up at any step. The output file must be closed before the format context that
    // holds its handle is freed.
    void Release() {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        if (format) {
            if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        headerWritten = false;
    }

    // Sends what the encoder gives back to the file.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input before it gives another packet, and EOF
            // that a flush is complete. Neither is a failure.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return false;
            // The muxer may have chosen its own time base for the stream: picture 3 at 1/25 second
            // becomes 120 when the stream counts milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    // Encodes one block of interleaved stereo, frames being the number of sample pairs. Null
    // samples send a null frame, which tells the encoder that no more sound follows and makes it
    // give up what it still holds.
    bool EncodeSound(const int16_t* samples, int frames) {
        AVFrame* frame = nullptr;
        if (samples) {
            frame = sound;
            // Drops the previous block's buffer and resets every field, so format, size, rate and
            // layout must be set again before a buffer is requested.
            av_frame_unref(frame);
            frame->format = audioCodec->sample_fmt;
            frame->nb_samples = frames;
            frame->sample_rate = audioCodec->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &audioCodec->ch_layout);
            if (av_frame_get_buffer(frame, 0) < 0) return false;
            if (audioCodec->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                auto* left = reinterpret_cast<float*>(frame->data[0]);
                auto* right = reinterpret_cast<float*>(frame->data[1]);
                for (int i = 0; i < frames; ++i) {
                    // The float format is planar, one array for each channel, so the pairs are
                    // split. -32768 becomes -1.0 and 16384 becomes 0.5.
                    left[i] = samples[2 * i] / 32768.0f;
                    right[i] = samples[2 * i + 1] / 32768.0f;
                }
            } else {
                // Four bytes a pair: two channels of 16 bits.
                std::memcpy(frame->data[0], samples, static_cast<size_t>(frames) * 4);
            }
            frame->pts = soundIndex;
            soundIndex += frames;
        }
        if (avcodec_send_frame(audioCodec, frame) < 0) return false;
        return Drain(audioCodec, audio);
    }
};

CVideoFileWriter::CVideoFileWriter() = default;
CVideoFileWriter::~CVideoFileWriter() {
    // Close throws when the file cannot be finished, and an exception must not leave a destructor.
    try {
        Close();
    } catch (...) {
    }
}

bool CVideoFileWriter::IsOpen() const { return m_state && m_state->headerWritten; }
// Reports the codec in use, which can differ from the one requested, because Open may replace it.
VideoCodec CVideoFileWriter::GetCodec() const { return m_state ? m_state->codec : VideoCodec::Raw; }

void CVideoFileWriter::Open(const std::string& fileName, const VideoWriterSettings& settings) {
    // Finishes an earlier recording first; if that fails, the exception leaves here before
    // anything new is set up.
    Close();
    m_state = std::make_unique<State>();
    State& s = *m_state;
    // A recording that did not open leaves no file behind.
    bool fileCreated = false;
    auto fail = [&](const char* message) {
        // The state goes first because that closes the file, which is then removed. The reference
        // s is dead from here on, so this function must end in a throw and never return to Open.
        m_state.reset();
        if (fileCreated) std::remove(fileName.c_str());
        ThrowError("%s", message);
    };
    av_log_set_level(AV_LOG_ERROR);
    s.width = settings.width;
    s.height = settings.height;
    s.codec = settings.codec;
    if (s.width <= 0 || s.height <= 0) fail("VideoOut : Can't create video stream.");

    const bool matroska = EndsWith(fileName, ".mkv");
    const bool mp4 = EndsWith(fileName, ".mp4");
    // A name with any other ending is written as AVI.
    const char* container = matroska ? "matroska" : mp4 ? "mp4" : "avi";
    if (fileName.empty() || avformat_alloc_output_context2(&s.format, nullptr, container, fileName.c_str()) < 0 ||
        !s.format)
        fail("VideoOut : Can't open file.");

    // The substitutions run in this order on purpose: raw pictures may become H.264 here, and
    // H.264 may become Motion JPEG below, before the encoder for Motion JPEG is looked up.
    if (mp4 && s.codec == VideoCodec::Raw) {
        LogPrint("Warning : VideoOut : an MP4 file cannot hold uncompressed pictures, recording with H.264.");
        s.codec = VideoCodec::H264;
    }
    const AVCodec* encoder = nullptr;
    if (s.codec == VideoCodec::H264) {
        // libx264 is preferred; any other H.264 encoder of the library is the second choice.
        encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!encoder) {
            LogPrint("Warning : VideoOut : this FFmpeg has no H.264 encoder, recording with Motion JPEG instead.");
            s.codec = VideoCodec::MotionJpeg;
        }
    }
    if (s.codec == VideoCodec::MotionJpeg) encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (s.codec == VideoCodec::Ffv1) encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    const AVCodecID codecId = s.codec == VideoCodec::Raw ? AV_CODEC_ID_RAWVIDEO : encoder ? encoder->id : AV_CODEC_ID_NONE;
    // Only an answer of 0 means the container refuses the codec. A negative answer means it cannot
    // tell, and Open goes on.
    if (codecId == AV_CODEC_ID_NONE || avformat_query_codec(s.format->oformat, codecId, FF_COMPLIANCE_NORMAL) == 0) {
        LogPrint("VideoOut : a %s file cannot hold %s pictures.", container, VideoCodecName(s.codec));
        fail("VideoOut : Can't create video stream.");
    }

    s.video = avformat_new_stream(s.format, nullptr);
    if (!s.video) fail("VideoOut : Can't create video stream.");
    // The time base is the rate turned over: 30000/1001 pictures a second give 1001/30000 second,
    // so a picture's index is its timestamp.
    s.codecTime = AVRational{settings.rate.denominator, settings.rate.numerator};
    s.video->time_base = s.codecTime;
    s.video->avg_frame_rate = AVRational{settings.rate.numerator, settings.rate.denominator};
    s.video->r_frame_rate = s.video->avg_frame_rate;
    s.packet = av_packet_alloc();

    if (s.codec == VideoCodec::Raw) {
        // 24-bit rows bottom-up, as a bitmap header of 44 bytes describes them.
        AVCodecParameters* par = s.video->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGR24;
        par->width = s.width;
        par->height = s.height;
        par->bits_per_coded_sample = 24;
        // Must come from the libav allocator, because the stream's parameters own it and free it.
        // The zeroed padding is required behind the data but not counted in the size.
        par->extradata = static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
        par->extradata_size = 4;
    } else {
        s.videoCodec = avcodec_alloc_context3(encoder);
        AVCodecContext* c = s.videoCodec;
        c->width = s.width;
        c->height = s.height;
        c->time_base = s.codecTime;
        c->framerate = s.video->avg_frame_rate;
        // Asks for a key picture at least every 12 pictures, which bounds how far a player must go
        // back when seeking.
        c->gop_size = 12;
        // FFV1 gets BGR0, so no colour detail is lost in a conversion. The other two store colour
        // at half the resolution in both directions, Motion JPEG with the full value range.
        c->pix_fmt = s.codec == VideoCodec::Ffv1         ? AV_PIX_FMT_BGR0
                     : s.codec == VideoCodec::MotionJpeg ? AV_PIX_FMT_YUVJ420P
                                                         : AV_PIX_FMT_YUV420P;
        if (s.codec == VideoCodec::MotionJpeg) {
            // Asks for constant quality instead of a bit rate: quantiser 3, expressed in the
            // library's lambda units.
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 3;
        }
        // 0 lets the encoder choose its number of threads.
        if (s.codec == VideoCodec::H264) c->thread_count = 0;
        // Such containers keep the codec's headers once for the whole file instead of in the
        // stream. The flag only works if set before the encoder is opened.
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, encoder, nullptr) < 0) {
            if (s.codec == VideoCodec::H264)
                LogPrint("Warning : VideoOut : the H.264 encoder did not open; choose another compressor.");
            fail("VideoOut : Can't create compressed stream.");
        }
        // Copied only after opening, because the encoder fills in its header data then.
        if (avcodec_parameters_from_context(s.video->codecpar, c) < 0) fail("VideoOut : Can't create compressed stream.");
        s.picture = av_frame_alloc();
        s.picture->format = c->pix_fmt;
        s.picture->width = s.width;
        s.picture->height = s.height;
        if (av_frame_get_buffer(s.picture, 0) < 0) fail("VideoOut : Can't create compressed stream.");
        // Source and target have the same size, so this converts only the pixel format.
        s.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_BGR24, s.width, s.height, c->pix_fmt,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!s.scaler) fail("VideoOut : Can't create compressed stream.");
    }

    if (settings.audioRate > 0) {
        // MP4 gets AAC; the other containers get uncompressed 16-bit samples.
        const AVCodec* soundEncoder = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
        s.audio = soundEncoder ? avformat_new_stream(s.format, nullptr) : nullptr;
        if (!s.audio) fail("VideoOut : Can't create video stream.");
        s.audioCodec = avcodec_alloc_context3(soundEncoder);
        AVCodecContext* c = s.audioCodec;
        c->sample_rate = static_cast<int>(settings.audioRate);
        // Always two channels, which EncodeSound and WriteAudio rely on.
        av_channel_layout_default(&c->ch_layout, 2);
        c->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        c->time_base = AVRational{1, c->sample_rate};
        if (mp4) c->bit_rate = 192000;
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, soundEncoder, nullptr) < 0) fail("VideoOut : Can't create compressed stream.");
        if (avcodec_parameters_from_context(s.audio->codecpar, c) < 0) fail("VideoOut : Can't create compressed stream.");
        s.audio->time_base = c->time_base;
        s.sound = av_frame_alloc();
    }

    // The file is created only once every stream is ready, so a refused codec or size touches nothing.
    // An earlier recording of the same name is removed rather than cut to nothing: a file system that guards
    // truncated files writes the whole new recording out when it is closed. Only a regular file is removed;
    // a link, a pipe or a device is written through as before, and a file we may not write stays refused.
    struct stat existing {};
    if (lstat(fileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && access(fileName.c_str(), W_OK) == 0)
        unlink(fileName.c_str());
    if (avio_open(&s.format->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) fail("VideoOut : Can't open file.");
    fileCreated = true;

    AVDictionary* options = nullptr;
    if (s.codec == VideoCodec::Raw) {
        if (matroska) {
            av_dict_set(&options, "allow_raw_vfw", "1", 0);
            // Makes WriteFrame turn the rows over; the AVI branch leaves them bottom-up and tells
            // the muxer so through its option.
            s.topDownRaw = true;
        } else {
            av_dict_set(&options, "flipped_raw_rgb", "1", 0);
        }
    }
    // This call may change the streams' time bases, which is why packets are rescaled when written
    // and not numbered in stream units beforehand.
    int result = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (result < 0) fail("VideoOut : Can't set stream format.");
    s.headerWritten = true;
    s.frameIndex = 0;
}

// Expects width x height pixels of 24-bit BGR, rows bottom-up and without padding between them.
// Does nothing for null pixels or when no recording is open.
void CVideoFileWriter::WriteFrame(const uint8_t* pixels) {
    if (!pixels || !IsOpen()) return;
    State& s = *m_state;
    const int rowBytes = s.width * 3;
    bool ok = true;
    if (!s.videoCodec) {
        ok = av_new_packet(s.packet, rowBytes * s.height) >= 0;
        if (ok) {
            if (s.topDownRaw) {
                // With a height of 3, target rows 0, 1 and 2 come from source rows 2, 1 and 0.
                for (int row = 0; row < s.height; ++row)
                    std::memcpy(s.packet->data + static_cast<size_t>(row) * rowBytes,
                                pixels + static_cast<size_t>(s.height - 1 - row) * rowBytes, rowBytes);
            } else {
                std::memcpy(s.packet->data, pixels, static_cast<size_t>(rowBytes) * s.height);
            }
            // Raw pictures are never reordered, so decoding and display times are equal, and each
            // one is a key picture.
            s.packet->pts = s.packet->dts = s.frameIndex;
            s.packet->duration = 1;
            s.packet->flags |= AV_PKT_FLAG_KEY;
            s.packet->stream_index = s.video->index;
            av_packet_rescale_ts(s.packet, s.codecTime, s.video->time_base);
            ok = av_interleaved_write_frame(s.format, s.packet) >= 0;
        }
    } else {
        // The encoder may still hold a reference to the previous picture; in that case this gives
        // the frame a new buffer instead of letting the scaler overwrite the old one.
        ok = av_frame_make_writable(s.picture) >= 0;
        if (ok) {
            // Reading the rows from the last upwards turns the picture top-down for the encoder.
            const uint8_t* source[1] = {pixels + static_cast<size_t>(rowBytes) * (s.height - 1)};
            // For a picture 4 pixels wide and 3 high, reading starts at byte 24 and goes on at 12
            // and 0.
            const int stride[1] = {-rowBytes};
            sws_scale(s.scaler, source, stride, 0, s.height, s.picture->data, s.picture->linesize);
            s.picture->pts = s.frameIndex;
            // The encoder takes the quality from each picture, so the context's value is repeated
            // here.
            if (s.codec == VideoCodec::MotionJpeg) s.picture->quality = s.videoCodec->global_quality;
            ok = avcodec_send_frame(s.videoCodec, s.picture) >= 0 && s.Drain(s.videoCodec, s.video);
        }
    }
    if (!ok) ThrowError("Can't write AVI file.");
    // Reached only after success: a picture that failed does not use up an index.
    ++s.frameIndex;
}

// Takes interleaved stereo, frames being the number of sample pairs. Does nothing when the
// recording was opened without sound. The samples must not be null, since EncodeSound reads null
// as the end of the sound.
void CVideoFileWriter::WriteAudio(const int16_t* samples, size_t frames) {
    if (!IsOpen() || !m_state->audioCodec || frames == 0) return;
    State& s = *m_state;
    // 0 stands for an encoder that accepts blocks of any length; such sound is passed on directly,
    // without pendingSound.
    const int frameSize = (s.audioCodec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0
                                                                                                : s.audioCodec->frame_size;
    bool ok = true;
    if (frameSize <= 0) {
        ok = s.EncodeSound(samples, static_cast<int>(frames));
    } else {
        s.pendingSound.insert(s.pendingSound.end(), samples, samples + frames * 2);
        size_t offset = 0;
        // With blocks of 1024 pairs, 2500 pairs make two blocks, and 452 pairs stay for the next
        // call or for Close.
        while (ok && s.pendingSound.size() - offset >= static_cast<size_t>(frameSize) * 2) {
            ok = s.EncodeSound(s.pendingSound.data() + offset, frameSize);
            offset += static_cast<size_t>(frameSize) * 2;
        }
        // Erased once after the loop, so the remaining samples are moved only once however many
        // blocks were sent.
        s.pendingSound.erase(s.pendingSound.begin(), s.pendingSound.begin() + static_cast<ptrdiff_t>(offset));
    }
    if (!ok) ThrowError("Can't write AVI file.");
}

// Safe to call repeatedly: without a state it returns at once. After a failed step the remaining
// ones still run, so as much as possible reaches the file before the error is thrown.
void CVideoFileWriter::Close() {
    if (!m_state) return;
    State& s = *m_state;
    bool ok = true;
    if (s.headerWritten) {
        // A null picture starts the flush; encoders such as H.264 hold back several pictures until
        // then.
        if (s.videoCodec) ok = avcodec_send_frame(s.videoCodec, nullptr) >= 0 && s.Drain(s.videoCodec, s.video);
        if (s.audioCodec) {
            if (!s.pendingSound.empty())
                ok = s.EncodeSound(s.pendingSound.data(), static_cast<int>(s.pendingSound.size() / 2)) && ok;
            ok = s.EncodeSound(nullptr, 0) && ok;
        }
        // The call stands before "&& ok", so the trailer is attempted even after an earlier error.
        ok = av_write_trailer(s.format) >= 0 && ok;
    }
    // Released before the throw, so the writer is closed and can be opened again even when
    // finishing failed.
    m_state.reset();
    if (!ok) ThrowError("Can't write AVI file.");
}
