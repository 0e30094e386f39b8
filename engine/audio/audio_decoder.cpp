#include "engine/audio/audio_decoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/safe_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace eng {

// --- The budget of decoded sound ---------------------------------------------------

namespace {
std::atomic<size_t> chargedBytes{0};
std::atomic<size_t> budgetBytes{kDecodedSoundBytes};
thread_local uint64_t filesRead = 0;

std::string megabytes(size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / double(1u << 20));
  return buf;
}
}  // namespace

bool SoundCharge::resize(size_t bytes) {
  if (bytes <= bytes_) {
    chargedBytes -= bytes_ - bytes;
    bytes_ = bytes;
    return true;
  }
  const size_t more = bytes - bytes_;
  size_t now = chargedBytes.load();
  do {
    if (more > budgetBytes.load() || now > budgetBytes.load() - more) return false;
  } while (!chargedBytes.compare_exchange_weak(now, now + more));
  bytes_ = bytes;
  return true;
}

size_t decodedSoundBytes() { return chargedBytes.load(); }
size_t decodedSoundBudget() { return budgetBytes.load(); }
void setDecodedSoundBudgetForTesting(size_t bytes) { budgetBytes = bytes ? bytes : kDecodedSoundBytes; }
uint64_t soundFilesReadOnThisThread() { return filesRead; }

namespace {

// --- RAII for the FFmpeg handles ---------------------------------------------

struct FormatCloser {
  // FFmpeg's free functions take the address of a pointer and null it. Here that is the deleter's
  // own copy, as in the deleters below.
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoFreer {
  void operator()(AVIOContext* c) const {
    // Freed through the context because FFmpeg may have replaced the buffer it was given; the
    // context does not free it by itself.
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct ChannelLayout {
  // Zeroed from the start, so it can be uninitialised or copied into even if it was never filled.
  AVChannelLayout layout{};
  ChannelLayout() = default;
  // A layout can own a heap-allocated channel map, and a member-wise copy would free it twice.
  ChannelLayout(const ChannelLayout&) = delete;
  ChannelLayout& operator=(const ChannelLayout&) = delete;
  ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using IoPtr = std::unique_ptr<AVIOContext, IoFreer>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

// Containers the game's sounds come in. Anything else (pictures, text that
// FFmpeg would read as a video) is refused before it is parsed further.
constexpr const char* kAllowedFormats = "mp3,mov,ogg,wav,aac,flac";

// --- Reading from memory ---------------------------------------------------------

struct MemoryReader {
  // A view, not a copy: the caller's bytes must outlive the reader. pos stays within
  // 0..data.size(), which keeps the subtraction in read() from wrapping.
  std::span<const uint8_t> data;
  size_t pos = 0;

  static int read(void* opaque, uint8_t* buf, int size) {
    auto* r = static_cast<MemoryReader*>(opaque);
    size_t left = r->data.size() - r->pos;
    // The end has to be reported as AVERROR_EOF; FFmpeg does not accept 0 from a read callback as
    // end of file.
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, size_t(size));
    std::memcpy(buf, r->data.data() + r->pos, n);
    r->pos += n;
    return int(n);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    int64_t size = int64_t(r->data.size());
    // A query for the total size, not a move, so pos is left alone.
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    // AVSEEK_FORCE is a hint flag that can be combined with the origin, so it is masked off before
    // the comparison.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = int64_t(r->pos);
        break;
      case SEEK_END:
        base = size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    int64_t target = base + offset;
    // Seeking exactly to the end is allowed, and the next read then reports end of file. A refused
    // seek leaves pos where it was.
    if (target < 0 || target > size) return AVERROR(EINVAL);
    r->pos = size_t(target);
    return target;
  }
};

// Where FFmpeg's lines go on this thread instead of the log (a worker's).
thread_local std::vector<std::string>* heldFfmpegLines = nullptr;

// FFmpeg's own messages go to the debug log: a bad file is reported once, by us.
void forwardFfmpegLog(void*, int level, const char* fmt, va_list args) {
  // FFmpeg's levels grow with verbosity, so this keeps warnings and errors and drops information
  // and debug output.
  if (level > AV_LOG_WARNING) return;
  char line[512];
  // Longer messages are cut to 511 characters plus the terminator.
  std::vsnprintf(line, sizeof line, fmt, args);
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  if (n == 0) return;
  if (heldFfmpegLines)
    heldFfmpegLines->push_back(std::string("ffmpeg: ") + line);
  else
    logDebug("ffmpeg: %s", line);
}

std::string errorText(int err) {
  // Zeroed, so the buffer holds a valid string whatever av_strerror does.
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// --- Decoding ------------------------------------------------------------------

// Collects decoded frames: counts them and, when asked, converts them to the
// output format. The resampler is set up from the first frame and again if a
// stream changes its rate or layout midway.
class PcmSink {
 public:
  explicit PcmSink(const AudioDecodeOptions& o) : options_(o) {}

  // Room for `seconds` of samples (the length the container states), charged
  // to the budget before anything is decoded; false when it does not fit.
  bool expect(double seconds, std::string& error) {
    if (!options_.keepPcm) return true;
    // A little more than stated: encoder padding decodes before it is cut off.
    const double frames = std::ceil((std::min(seconds, kMaxAudioSeconds) + 0.1) * options_.sampleRate);
    expected_ = grow(size_t(frames) * size_t(options_.channels), error);
    return expected_;
  }

  // False (with `error` set) when conversion fails, the sound is too long or
  // its samples do not fit in the budget.
  bool add(const AVFrame* f, std::string& error) {
    if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0) {
      error = "frame without sample rate or channels";
      return false;
    }
    seconds_ += double(f->nb_samples) / f->sample_rate;
    if (seconds_ > kMaxAudioSeconds) {
      error = "longer than " + std::to_string(int(kMaxAudioSeconds)) + " s";
      failure_ = AudioFailure::TooLarge;
      return false;
    }
    if (!options_.keepPcm) return true;
    if (!swr_ || f->sample_rate != inRate_ || f->format != inFormat_ ||
        av_channel_layout_compare(&f->ch_layout, &inLayout_.layout) != 0) {
      if (!flush(error) || !open(f, error)) return false;
    }
    return convert(const_cast<const uint8_t**>(f->extended_data), f->nb_samples, error);
  }

  bool finish(std::string& error) { return flush(error); }
  AudioFailure failure() const { return failure_; }
  void clearFailure() { failure_ = AudioFailure::Broken; }

  DecodedAudio take() {
    DecodedAudio a;
    if (options_.keepPcm) {
      // Room grown ahead and not filled goes back, to the heap and the budget.
      if (pcm_.capacity() - pcm_.size() > pcm_.size() / 8 + 16384) {
        pcm_.shrink_to_fit();
        charge_.resize(pcm_.capacity() * sizeof(int16_t));
      }
      a.sampleRate = options_.sampleRate;
      a.channels = options_.channels;
      a.pcm = std::move(pcm_);
      a.charge = std::move(charge_);
      a.duration = double(a.frames()) / a.sampleRate;
    } else {
      a.duration = seconds_;
    }
    return a;
  }

 private:
  bool open(const AVFrame* f, std::string& error) {
    ChannelLayout out, in;
    av_channel_layout_default(&out.layout, options_.channels);
    // Some streams give just a channel count. The resampler needs real speaker positions, so
    // FFmpeg's default layout for that count is used.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in.layout, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in.layout, &f->ch_layout) < 0) {
      error = "bad channel layout";
      return false;
    }
    SwrContext* s = nullptr;
    int err = swr_alloc_set_opts2(&s, &out.layout, AV_SAMPLE_FMT_S16, options_.sampleRate, &in.layout,
                                  AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    // Takes ownership before the error check, so the context is freed on every path.
    swr_.reset(s);
    if (err >= 0) err = swr_init(swr_.get());
    if (err < 0) {
      error = "cannot convert samples: " + errorText(err);
      swr_.reset();
      return false;
    }
    // What later frames are compared against.
    av_channel_layout_uninit(&inLayout_.layout);
    // Stores the frame's own layout, not the substituted default. Otherwise every later frame with
    // an unspecified layout would look like a change and rebuild the resampler.
    av_channel_layout_copy(&inLayout_.layout, &f->ch_layout);
    inRate_ = f->sample_rate;
    inFormat_ = f->format;
    return true;
  }

  bool convert(const uint8_t** in, int inSamples, std::string& error) {
    int room = swr_get_out_samples(swr_.get(), inSamples);
    if (room < 0) {
      error = "cannot convert samples";
      return false;
    }
    if (room == 0) return true;
    const size_t old = pcm_.size();
    const size_t need = old + size_t(room) * size_t(options_.channels);
    if (need > pcm_.capacity()) {
      // Doubling without a length known ahead; past the one known, an eighth
      // more (at least a second).
      const size_t second = size_t(options_.sampleRate) * size_t(options_.channels);
      const size_t step = expected_ ? std::max(second, pcm_.capacity() / 8) : pcm_.capacity();
      const size_t cap = pcm_.capacity();
      if (!grow(std::max(need, cap + step), error) && !grow(std::max(need, cap + cap / 8), error) && !grow(need, error))
        return false;
    }
    // swresample picks its SIMD or its plain C path by the output's
    // alignment, and the two round differently: converting straight into
    // pcm_ (8-byte aligned on 32-bit glibc, and at any sample offset) would
    // make the same file decode to samples that differ by one now and then.
    // So it converts into its own aligned buffer and the samples are copied.
    const size_t bytes = (need - old) * sizeof(int16_t);
    if (bytes > scratchBytes_) {
      scratch_.reset(static_cast<uint8_t*>(av_malloc(bytes)));
      scratchBytes_ = scratch_ ? bytes : 0;
      if (!scratch_) {
        error = "out of memory converting samples";
        return false;
      }
    }
    uint8_t* out = scratch_.get();
    int got = swr_convert(swr_.get(), &out, room, in, inSamples);
    if (got < 0) {
      error = "cannot convert samples: " + errorText(got);
      return false;
    }
    const size_t samples = size_t(got) * size_t(options_.channels);
    pcm_.resize(old + samples);
    std::memcpy(pcm_.data() + old, scratch_.get(), samples * sizeof(int16_t));
    return true;
  }

  bool flush(std::string& error) {
    if (!swr_) return true;
    // Null input makes the resampler give out what it still holds.
    bool ok = convert(nullptr, 0, error);
    swr_.reset();
    return ok;
  }

  // Capacity for `samples`, charged first.
  bool grow(size_t samples, std::string& error) {
    if (samples <= pcm_.capacity()) return true;
    if (!charge_.resize(samples * sizeof(int16_t))) {
      error = "its samples (" + megabytes(samples * sizeof(int16_t)) + ") do not fit in the " +
              megabytes(decodedSoundBudget()) + " budget of decoded sound (" +
              megabytes(decodedSoundBytes() - charge_.bytes()) + " held by other sounds)";
      failure_ = AudioFailure::OverBudget;
      return false;
    }
    pcm_.reserve(samples);
    return true;
  }

  AudioDecodeOptions options_;
  SwrPtr swr_;
  ChannelLayout inLayout_;
  int inRate_ = 0, inFormat_ = -1;
  double seconds_ = 0;
  bool expected_ = false;
  AudioFailure failure_ = AudioFailure::Broken;
  std::vector<int16_t> pcm_;
  SoundCharge charge_;
  struct AvFree {
    void operator()(uint8_t* p) const { av_free(p); }
  };
  std::unique_ptr<uint8_t, AvFree> scratch_;  // av_malloc: aligned for FFmpeg's SIMD
  size_t scratchBytes_ = 0;
};

// Duration the container states from its own tables, or a negative value when
// it has none (or only guessed it from the bit rate).
double statedDuration(const AVFormatContext* fmt, const AVStream* st) {
  // A length derived from the bit rate can be far off for variable-rate files, and would make a
  // good file look truncated.
  if (fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return -1;
  // The stream's own length is preferred over the container's, which may cover other streams. It
  // counts in time_base units: 441000 at 1/44100 is 10 s.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return double(st->duration) * av_q2d(st->time_base);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return double(fmt->duration) / AV_TIME_BASE;
  return -1;
}

}  // namespace

std::optional<DecodedAudio> decodeAudio(std::span<const uint8_t> data, const std::string& name,
                                        const AudioDecodeOptions& options, std::string* errorOut,
                                        AudioFailure* failureOut) {
  static std::once_flag logHook;
  std::call_once(logHook, [] { av_log_set_callback(&forwardFfmpegLog); });
  std::string error;
  AudioFailure failure = AudioFailure::Broken;
  auto fail = [&](std::string why) -> std::optional<DecodedAudio> {
    if (errorOut) *errorOut = std::move(why);
    if (failureOut) *failureOut = failure;
    return std::nullopt;
  };
  if (data.empty()) return fail("empty file");
  if (options.keepPcm && (options.sampleRate <= 0 || options.channels <= 0 || options.channels > 8))
    return fail("unsupported output format");

  // Input: the bytes in memory behind a custom I/O context.
  MemoryReader reader{data};
  constexpr int kIoBufferSize = 16 * 1024;
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!ioBuffer) return fail("out of memory");
  IoPtr io(avio_alloc_context(ioBuffer, kIoBufferSize, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek));
  if (!io) {
    av_free(ioBuffer);
    return fail("out of memory");
  }

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail("out of memory");
  raw->pb = io.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->format_whitelist = av_strdup(kAllowedFormats);
  int err = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);  // frees `raw` on failure
  if (err < 0) return fail("not a sound file (" + errorText(err) + ")");
  FormatPtr fmt(raw);
  if ((err = avformat_find_stream_info(fmt.get(), nullptr)) < 0)
    return fail("unreadable stream (" + errorText(err) + ")");

  const AVCodec* codec = nullptr;
  int streamIndex = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (streamIndex < 0 || !codec) return fail("no audio stream");
  AVStream* stream = fmt->streams[streamIndex];

  CodecPtr dec(avcodec_alloc_context3(codec));
  if (!dec) return fail("out of memory");
  if ((err = avcodec_parameters_to_context(dec.get(), stream->codecpar)) < 0 ||
      (err = avcodec_open2(dec.get(), codec, nullptr)) < 0)
    return fail(std::string("cannot open the ") + codec->name + " decoder (" + errorText(err) + ")");

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return fail("out of memory");

  // A length the container states (or, much longer, guesses from the bit
  // rate) past the limit is refused before anything is decoded, and a
  // stated one has its samples charged to the budget first.
  const double stated = statedDuration(fmt.get(), stream);
  const double guessed =
      fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : -1;
  if (stated > kMaxAudioSeconds + 1 || (stated <= 0 && guessed > 2 * kMaxAudioSeconds)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "longer than %d s (%s %.1f s)", int(kMaxAudioSeconds),
                  stated > 0 ? "it states" : "about", stated > 0 ? stated : guessed);
    failure = AudioFailure::TooLarge;
    return fail(buf);
  }
  PcmSink sink(options);
  if (stated > 0 && !sink.expect(stated, error)) {
    failure = sink.failure();
    return fail(error);
  }
  // A guessed length only sizes the room ahead; the decode itself says
  // whether the sound fits.
  if (stated <= 0 && guessed > 0 && !sink.expect(guessed, error)) sink.clearFailure();
  // Pulls every frame the decoder has ready into the sink.
  auto drain = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return true;  // a damaged frame: skip it
      bool ok = sink.add(frame.get(), error);
      av_frame_unref(frame.get());
      if (!ok) {
        failure = sink.failure();
        return false;
      }
    }
  };

  bool readError = false;
  for (;;) {
    err = av_read_frame(fmt.get(), packet.get());
    if (err < 0) {
      readError = err != AVERROR_EOF;
      break;
    }
    if (packet->stream_index == streamIndex) {
      // Damaged packets are rejected by the decoder and skipped.
      avcodec_send_packet(dec.get(), packet.get());
      if (!drain()) return fail(error);
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(dec.get(), nullptr);
  if (!drain() || !sink.finish(error)) return fail(error);

  DecodedAudio audio = sink.take();
  if (audio.duration <= 0) return fail(readError ? "damaged file" : "no sound in the file");
  if (stated <= 0) return audio;
  // A file cut short decodes to less than its container says it holds. The
  // margin allows for encoder delay and padding that some containers count.
  if (audio.duration < stated - std::max(0.1, 0.02 * stated)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "truncated (%.3f s of %.3f s)", audio.duration, stated);
    return fail(buf);
  }
  // The last AAC frame is padded to full length; the container's edit list
  // says where the sound really ends.
  if (audio.duration > stated) {
    if (options.keepPcm) {
      auto frames = size_t(std::llround(stated * audio.sampleRate));
      audio.pcm.resize(frames * size_t(audio.channels));
      audio.duration = double(frames) / audio.sampleRate;
    } else {
      audio.duration = stated;
    }
  }
  return audio;
}

// An empty name counts as missing and is not looked up.
std::string findAudioAsset(const std::string& file) {
  FileUtils& fu = FileUtils::instance();
  if (file.empty() || !fu.isFileExist(file)) {
    logWarnOnce("audio-missing:" + file, "audio: \"%s\": file not found", file.c_str());
    return "";
  }
  return fu.fullPathForFilename(file);
}

std::optional<DecodedAudio> readAudioFile(const std::string& path, const AudioDecodeOptions& options,
                                          std::string& warning, std::vector<std::string>* debugLines,
                                          AudioFailure* failure) {
  ++filesRead;
  if (failure) *failure = AudioFailure::Broken;
  std::vector<std::string>* const outer = heldFfmpegLines;
  heldFfmpegLines = debugLines;
  std::optional<DecodedAudio> audio;
  std::string error;
  // The size is looked at before anything is read.
  std::optional<std::string> bytes = readRegularFile(path, limits::kSoundBytes, error);
  if (!bytes && error.starts_with("larger than")) {
    warning = "audio: \"" + path + "\": larger than " + megabytes(limits::kSoundBytes) +
              ", the limit of a sound file; not played";
    if (failure) *failure = AudioFailure::TooLarge;
  } else if (!bytes) {
    warning = "audio: \"" + path + "\": cannot read the file (" + error + ")";
  } else {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    audio = decodeAudio({data, bytes->size()}, path, options, &error, failure);
    if (!audio) warning = "audio: \"" + path + "\": " + error + "; not played";
  }
  heldFfmpegLines = outer;
  return audio;
}

// Meant for a thread that may log, as both the warning and FFmpeg's messages go to the log.
std::optional<DecodedAudio> loadAudioFile(const std::string& path, const AudioDecodeOptions& options) {
  std::string warning;
  auto audio = readAudioFile(path, options, warning);
  if (!audio) logWarn("%s", warning.c_str());
  return audio;
}

}  // namespace eng
