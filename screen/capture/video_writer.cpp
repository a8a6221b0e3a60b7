// Timestamps count refreshes exactly. Matroska: the codec's time base is
// one refresh (449 or 525 lines of 1/31,469 s) and each packet is rounded
// on its own into the container's millisecond units, so no error builds up;
// the track's default duration carries the exact rate. MP4: a time scale of
// 31,469 with 449 or 525 units a frame is the rate itself.
//
// Both files are bit-exact: no creation time, no random identifiers, no
// library version strings, so one run's bytes are every run's.
#include "screen/capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "screen/capture/zmbv_encoder.h"
#include "screen/capture/zmbv_pipeline.h"
#include "screen/scaling/sharp_bilinear.h"

namespace screen {
namespace {

// A 4:3 size whose blocks stay sharp through 4:2:0 chroma: 1440 x 1080
// for 320 x 200, blocks of four or five pixels across and five or six
// down; 1280 x 960 for 640 x 480, exact 2 x 2 blocks on the chroma grid.
PixelSize mp4_size(ScreenMode mode) {
    return mode == ScreenMode::Mode11 ? PixelSize{1280, 960} : PixelSize{1440, 1080};
}

struct EncoderSettings {
    int threads;
    const char* preset;
    const char* tune;
};
constexpr EncoderSettings offline_encoder{3, "superfast", nullptr};
constexpr EncoderSettings real_time_encoder{2, "ultrafast", "zerolatency"};

struct ZmbvSettings {
    int block_size;
    int strategy;
};
// 256 colours: zlib's own matching, which finds a palette change again in
// the changes before (orbelune's palette moves every refresh). 640 x 480 in
// two colours, where a star's rings change much of a 16 x 16 block: blocks
// of 8 x 8 leave a third less to compress, and the XOR of two pictures,
// runs of zeros and 15s, codes a third smaller as runs alone, as fast.
constexpr ZmbvSettings zmbv_256_colours{16, Z_DEFAULT_STRATEGY};
constexpr ZmbvSettings zmbv_two_colours{8, Z_RLE};
constexpr int zmbv_key_interval = 70;
constexpr int zmbv_compression_level = 1;
// Enough frames between the comparing and the compressing thread for
// either to go on while the other takes a frame longer than usual.
constexpr std::size_t zmbv_frames_in_flight = 4;

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class VideoWriter final : public FrameWriter {
public:
    ~VideoWriter() override;
    std::string start(RecordingFormat format, const std::string& path, ScreenMode mode, bool real_time);
    std::string write(const RecordedFrame& frame) override;
    std::string finish() override;

private:
    std::string open_encoder(RecordingFormat format, ScreenMode mode, bool real_time);
    std::string allocate_pictures(ScreenMode mode);
    // Fills the frame handed to the H.264 encoder with the recorded picture.
    void fill_picture(const RecordedFrame& frame);
    // Sends a frame to the H.264 encoder (nullptr: the end) and writes
    // every packet it yields.
    std::string encode(const AVFrame* frame);
    std::string write_lossless(const RecordedFrame& frame);
    // Writes the packet of the given refresh, whose bytes are in packet_
    // or the given ones.
    std::string write_packet(std::int64_t refresh);
    std::string write_packet(const std::vector<std::uint8_t>& bytes, bool key, std::int64_t refresh);

    AVFormatContext* format_ = nullptr;
    // The lossless video's own encoder, or FFmpeg's for H.264. The
    // pipeline's thread writes the lossless packets into the file, so
    // nothing else touches the file until it has finished.
    std::optional<ZmbvFrameCoder> zmbv_;
    std::optional<ZmbvPipeline> zmbv_pipeline_;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    // What the encoder takes; for MP4 the window's sharp-bilinear scaling
    // to the final size comes first, in RGB, and the conversion to the
    // encoder's colours after it.
    AVFrame* picture_ = nullptr;
    AVFrame* scaled_ = nullptr;
    std::optional<SharpBilinearScaler> sharp_bilinear_;
    SwsContext* converter_ = nullptr;
    AVRational time_base_{1, 1};
    std::int64_t ticks_per_refresh_ = 1;
};

VideoWriter::~VideoWriter() {
    zmbv_pipeline_.reset();
    if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
    avcodec_free_context(&codec_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    av_frame_free(&scaled_);
    sws_freeContext(converter_);
}

std::string VideoWriter::start(RecordingFormat format, const std::string& path, ScreenMode mode, bool real_time) {
    // The libraries' own messages would only repeat the reasons we report.
    av_log_set_level(AV_LOG_ERROR);
    const char* muxer = format == RecordingFormat::matroska ? "matroska" : "mp4";
    if (avformat_alloc_output_context2(&format_, nullptr, muxer, path.c_str()) < 0) {
        return std::string("FFmpeg has no ") + muxer + " writer";
    }
    format_->flags |= AVFMT_FLAG_BITEXACT;
    if (std::string error = open_encoder(format, mode, real_time); !error.empty()) return error;
    if (format == RecordingFormat::mp4) {
        if (std::string error = allocate_pictures(mode); !error.empty()) return error;
    }
    if (const int code = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE); code < 0) {
        return "cannot open " + path + ": " + av_error_text(code);
    }
    AVDictionary* options = nullptr;
    // The index first, so that a browser can play while it downloads.
    if (format == RecordingFormat::mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    const int code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0) return "cannot write the file's header: " + av_error_text(code);
    return "";
}

std::string VideoWriter::open_encoder(RecordingFormat format, ScreenMode mode, bool real_time) {
    const ModeGeometry geometry = geometry_of(mode);
    stream_ = avformat_new_stream(format_, nullptr);
    packet_ = av_packet_alloc();
    if (stream_ == nullptr || packet_ == nullptr) return "out of memory";
    const AVRational refresh_rate{static_cast<int>(RefreshTimeline::line_rate_hz),
                                  static_cast<int>(geometry.lines_per_frame)};
    stream_->avg_frame_rate = refresh_rate;
    if (format == RecordingFormat::matroska) {
        // The picture as it is: palette entries and the palette of the
        // moment, so that a palette change costs its own size only.
        AVCodecParameters* parameters = stream_->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_ZMBV;
        parameters->format = AV_PIX_FMT_PAL8;
        parameters->width = geometry.width;
        parameters->height = geometry.height;
        // A 320 x 200 pixel is 5/6 as wide as tall: players then show 4:3.
        parameters->sample_aspect_ratio = mode == ScreenMode::Mode13 ? AVRational{5, 6} : AVRational{1, 1};
        stream_->sample_aspect_ratio = parameters->sample_aspect_ratio;
        time_base_ = {refresh_rate.den, refresh_rate.num};
        stream_->time_base = time_base_;
        ticks_per_refresh_ = 1;
        // A key frame every second or so, for seeking; zlib's fastest
        // level, since what changed between two pictures compresses well
        // anyway.
        const ZmbvSettings zmbv = mode == ScreenMode::Mode11 ? zmbv_two_colours : zmbv_256_colours;
        zmbv_.emplace(geometry.width, geometry.height, zmbv.block_size, zmbv_key_interval);
        zmbv_pipeline_.emplace(zmbv_compression_level, zmbv.strategy, zmbv_frames_in_flight,
                               [this](const std::vector<std::uint8_t>& bytes, bool key, std::int64_t refresh) {
                                   return write_packet(bytes, key, refresh);
                               });
        return "";
    }

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) return "FFmpeg has no libx264 encoder";
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr) return "out of memory";
    codec_->framerate = refresh_rate;
    codec_->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codec_->width = mp4_size(mode).width;
    codec_->height = mp4_size(mode).height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = {1, refresh_rate.num};
    time_base_ = codec_->time_base;
    ticks_per_refresh_ = refresh_rate.den;
    codec_->sample_aspect_ratio = {1, 1};
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
    codec_->color_range = AVCOL_RANGE_MPEG;
    // A fixed thread count, since the encoder's output depends on it.
    // Recording on the virtual clock: three frame threads, as fast as
    // more of them on a large machine, about 180 MB in all. In real
    // time: the fastest preset, two slices and no frames held back, so
    // that the encoder keeps up on two cores (about one core for
    // orbelune, whose every pixel changes colour at every refresh) in
    // about 70 MB, at a larger file.
    const EncoderSettings settings = real_time ? real_time_encoder : offline_encoder;
    codec_->thread_count = settings.threads;
    av_opt_set(codec_->priv_data, "preset", settings.preset, 0);
    if (settings.tune != nullptr) av_opt_set(codec_->priv_data, "tune", settings.tune, 0);
    av_opt_set(codec_->priv_data, "crf", "16", 0);
    av_opt_set(codec_->priv_data, "profile", "high", 0);
    if (const int code = avcodec_open2(codec_, codec, nullptr); code < 0) {
        return "cannot start the encoder: " + av_error_text(code);
    }
    if (const int code = avcodec_parameters_from_context(stream_->codecpar, codec_); code < 0) {
        return "cannot describe the video: " + av_error_text(code);
    }
    stream_->time_base = codec_->time_base;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    return "";
}

std::string VideoWriter::allocate_pictures(ScreenMode mode) {
    picture_ = av_frame_alloc();
    if (picture_ == nullptr) return "out of memory";
    picture_->format = codec_->pix_fmt;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    if (av_frame_get_buffer(picture_, 0) < 0) return "out of memory";

    const ModeGeometry geometry = geometry_of(mode);
    const PixelSize size = mp4_size(mode);
    sharp_bilinear_.emplace(PixelSize{geometry.width, geometry.height}, size);
    scaled_ = av_frame_alloc();
    if (scaled_ == nullptr) return "out of memory";
    scaled_->format = AV_PIX_FMT_BGR0;
    scaled_->width = size.width;
    scaled_->height = size.height;
    if (av_frame_get_buffer(scaled_, 0) < 0) return "out of memory";
    // Same size on both sides: the converter only changes the colours, and
    // its plainest filter is its fastest path. Exact rounding, so that no
    // processor's own fast path gives other colours.
    converter_ = sws_getContext(size.width, size.height, AV_PIX_FMT_BGR0, size.width, size.height, AV_PIX_FMT_YUV420P,
                                SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    return converter_ == nullptr ? "cannot convert to the video's colours" : "";
}

void VideoWriter::fill_picture(const RecordedFrame& frame) {
    const std::array<std::uint32_t, 256> colours = rgb_words(frame.palette);
    // BGR0 in memory is one 0x00RRGGBB word a pixel on a little-endian host.
    sharp_bilinear_->scale(frame.entries.data(), colours.data(), reinterpret_cast<std::uint32_t*>(scaled_->data[0]),
                           static_cast<std::size_t>(scaled_->linesize[0]));
    sws_scale(converter_, scaled_->data, scaled_->linesize, 0, scaled_->height, picture_->data, picture_->linesize);
}

std::string VideoWriter::write(const RecordedFrame& frame) {
    if (zmbv_) return write_lossless(frame);
    // The encoder may still hold the last frame; then this copies it first.
    if (av_frame_make_writable(picture_) < 0) return "out of memory";
    fill_picture(frame);
    for (std::int64_t i = 0; i < frame.refreshes; ++i) {
        if (i > 0 && av_frame_make_writable(picture_) < 0) return "out of memory";
        picture_->pts = (frame.refresh + i) * ticks_per_refresh_;
        if (std::string error = encode(picture_); !error.empty()) return error;
    }
    return "";
}

std::string VideoWriter::write_lossless(const RecordedFrame& frame) {
    const std::array<std::uint32_t, 256> colours = rgb_words(frame.palette);
    // The refreshes after the first show the same picture: each of them is
    // a frame that changes nothing, unless a key frame falls on it.
    for (std::int64_t i = 0; i < frame.refreshes; ++i) {
        ZmbvFrame* coded = zmbv_pipeline_->acquire();
        if (coded == nullptr) return zmbv_pipeline_->error();
        // Mode11's set bits show entry 15.
        if (frame.bits.empty()) {
            zmbv_->code(frame.entries.data(), colours, *coded);
        } else {
            zmbv_->code_bits(frame.entries.data(), frame.bits.data(), 15, colours, *coded);
        }
        zmbv_pipeline_->submit(coded, frame.refresh + i);
    }
    return "";
}

std::string VideoWriter::write_packet(const std::vector<std::uint8_t>& bytes, bool key, std::int64_t refresh) {
    if (av_new_packet(packet_, static_cast<int>(bytes.size())) < 0) return "out of memory";
    std::copy(bytes.begin(), bytes.end(), packet_->data);
    if (key) packet_->flags |= AV_PKT_FLAG_KEY;
    return write_packet(refresh);
}

std::string VideoWriter::write_packet(std::int64_t refresh) {
    packet_->pts = packet_->dts = refresh * ticks_per_refresh_;
    packet_->duration = ticks_per_refresh_;
    av_packet_rescale_ts(packet_, time_base_, stream_->time_base);
    packet_->stream_index = stream_->index;
    if (const int code = av_interleaved_write_frame(format_, packet_); code < 0) {
        return "cannot write: " + av_error_text(code);
    }
    return "";
}

std::string VideoWriter::encode(const AVFrame* frame) {
    if (const int code = avcodec_send_frame(codec_, frame); code < 0) return "cannot encode: " + av_error_text(code);
    for (;;) {
        const int received = avcodec_receive_packet(codec_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return "";
        if (received < 0) return "cannot encode: " + av_error_text(received);
        packet_->duration = ticks_per_refresh_;
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (const int code = av_interleaved_write_frame(format_, packet_); code < 0) {
            return "cannot write: " + av_error_text(code);
        }
    }
}

std::string VideoWriter::finish() {
    if (codec_ != nullptr) {
        if (std::string error = encode(nullptr); !error.empty()) return error;
    }
    if (zmbv_pipeline_) {
        if (std::string error = zmbv_pipeline_->finish(); !error.empty()) return error;
    }
    if (const int code = av_write_trailer(format_); code < 0) return "cannot write: " + av_error_text(code);
    if (format_->pb->error < 0) return "cannot write: " + av_error_text(format_->pb->error);
    if (const int code = avio_closep(&format_->pb); code < 0) return "cannot write: " + av_error_text(code);
    return "";
}

}  // namespace

std::unique_ptr<FrameWriter> open_video_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               bool real_time, std::string& reason) {
    auto writer = std::make_unique<VideoWriter>();
    reason = writer->start(format, path, mode, real_time);
    if (!reason.empty()) return nullptr;
    return writer;
}

}  // namespace screen
