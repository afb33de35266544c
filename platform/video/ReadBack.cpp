#include "ReadBack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

std::mutex& watchMutex() {
  static std::mutex m;
  return m;
}

std::vector<TVLLogWatch*>& allWatches() {
  static std::vector<TVLLogWatch*> w;
  return w;
}

// Whether w samples, `sa` and `sb` bytes apart, are the same; steps known at compile time let
// the compiler unroll and vectorise the common layouts.
template <int SA, int SB>
bool sameSamples(const uint8_t* p, const uint8_t* q, int w) {
  unsigned diff = 0;
  for (int i = 0; i < w; ++i) diff |= unsigned(p[ptrdiff_t(i) * SA] ^ q[ptrdiff_t(i) * SB]);
  return diff == 0;
}

bool sameSamples(const uint8_t* p, int sa, const uint8_t* q, int sb, int w) {
  if (sa == 1 && sb == 1) return std::memcmp(p, q, size_t(w)) == 0;
  switch (sa * 8 + sb) {
    case 3 * 8 + 4: return sameSamples<3, 4>(p, q, w);
    case 4 * 8 + 3: return sameSamples<4, 3>(p, q, w);
    case 3 * 8 + 3: return sameSamples<3, 3>(p, q, w);
    case 4 * 8 + 4: return sameSamples<4, 4>(p, q, w);
    case 1 * 8 + 3: return sameSamples<1, 3>(p, q, w);
    case 3 * 8 + 1: return sameSamples<3, 1>(p, q, w);
    case 1 * 8 + 4: return sameSamples<1, 4>(p, q, w);
    case 4 * 8 + 1: return sameSamples<4, 1>(p, q, w);
    default: break;
  }
  unsigned diff = 0;
  for (int i = 0; i < w; ++i) diff |= unsigned(p[ptrdiff_t(i) * sa] ^ q[ptrdiff_t(i) * sb]);
  return diff == 0;
}

// Two pictures of one layout of whole bytes: row by row, skipping bytes that hold no sample
// (bgr0's fourth).
bool sameLayout(const AVFrame* a, const AVFrame* b, const AVPixFmtDescriptor* d) {
  for (int plane = 0; plane < 4; ++plane) {
    int step = 0, w = a->width, h = a->height;
    uint8_t used[8] = {0};
    for (int c = 0; c < d->nb_components; ++c) {
      const AVComponentDescriptor& comp = d->comp[c];
      if (comp.plane != plane) continue;
      step = comp.step;
      if (step > 8) return false;
      used[comp.offset] = 1;
      if ((c == 1 || c == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
        w = AV_CEIL_RSHIFT(a->width, d->log2_chroma_w);
        h = AV_CEIL_RSHIFT(a->height, d->log2_chroma_h);
      }
    }
    if (!step) continue;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= used[i] ? 0xFFu << (8 * i) : 0;
    const bool dense = std::all_of(used, used + step, [](uint8_t u) { return u != 0; });
    for (int row = 0; row < h; ++row) {
      const uint8_t* p = a->data[plane] + ptrdiff_t(row) * a->linesize[plane];
      const uint8_t* q = b->data[plane] + ptrdiff_t(row) * b->linesize[plane];
      if (dense) {
        if (std::memcmp(p, q, size_t(w) * size_t(step)) != 0) return false;
      } else if (step == 4) {
        uint32_t diff = 0;
        for (int x = 0; x < w; ++x) {
          uint32_t u, v;
          std::memcpy(&u, p + 4 * x, 4);
          std::memcpy(&v, q + 4 * x, 4);
          diff |= (u ^ v) & mask;
        }
        if (diff) return false;
      } else {
        for (int i = 0; i < step; ++i)
          if (used[i] && !sameSamples(p + i, step, q + i, step, w)) return false;
      }
    }
  }
  return true;
}

// A reader's picture rearranged into another RGB layout of the same bytes: the converter
// only shuffles them there, much faster than comparing sample by sample.
struct Rearranged {
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  ~Rearranged() {
    sws_freeContext(sws);
    av_frame_free(&frame);
  }
  const AVFrame* of(const AVFrame* picture, AVPixelFormat format) {
    sws = sws_getCachedContext(sws, picture->width, picture->height, AVPixelFormat(picture->format),
                               picture->width, picture->height, format, SWS_POINT, nullptr, nullptr,
                               nullptr);
    if (!frame) frame = av_frame_alloc();
    if (!sws || !frame) return nullptr;
    if (frame->format != format || frame->width != picture->width ||
        frame->height != picture->height) {
      av_frame_unref(frame);
      frame->format = format;
      frame->width = picture->width;
      frame->height = picture->height;
      if (av_frame_get_buffer(frame, 0) < 0) return nullptr;
    }
    sws_scale(sws, picture->data, picture->linesize, 0, picture->height, frame->data,
              frame->linesize);
    return frame;
  }
};

// Frame threads of a decoder of dependent frames: each holds a frame in flight, and a few
// keep pace with the compressor.
constexpr int kFrameThreads = 4;

// More readers than cores gain nothing.
int readerThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return int(std::clamp(cores, 1u, 16u));
}

}  // namespace

TVLLogWatch::TVLLogWatch(std::vector<const void*> contexts, std::vector<const void*> tags,
                         std::atomic<bool>& failed)
    : contexts_(std::move(contexts)), tags_(std::move(tags)), failed_(failed) {
  std::lock_guard<std::mutex> lock(watchMutex());
  if (allWatches().empty()) av_log_set_callback(&TVLLogWatch::callback);
  allWatches().push_back(this);
}

TVLLogWatch::~TVLLogWatch() {
  std::lock_guard<std::mutex> lock(watchMutex());
  allWatches().erase(std::find(allWatches().begin(), allWatches().end(), this));
  if (allWatches().empty()) av_log_set_callback(&av_log_default_callback);
}

void TVLLogWatch::Add(const std::vector<const void*>& contexts) {
  std::lock_guard<std::mutex> lock(watchMutex());
  contexts_.insert(contexts_.end(), contexts.begin(), contexts.end());
}

bool TVLLogWatch::watches(const void* context) const {
  if (std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end()) return true;
  // Every context that FFmpeg logs through starts with its class.
  if (*static_cast<const AVClass* const*>(context) != avcodec_get_class()) return false;
  const void* tag = static_cast<const AVCodecContext*>(context)->opaque;
  return tag && std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

void TVLLogWatch::callback(void* context, int level, const char* format, va_list args) {
  if (level <= AV_LOG_ERROR && context) {
    std::lock_guard<std::mutex> lock(watchMutex());
    for (TVLLogWatch* w : allWatches())
      if (w->watches(context)) w->failed_ = true;
  }
  av_log_default_callback(context, level, format, args);
}

struct TVLReadBack::Lane {
  AVCodecContext* dec = nullptr;
  AVFrame* frame = nullptr;
  size_t capacity = 0;
  std::atomic<int> pending{0};  // packets queued or being decoded
  std::mutex mutex;
  std::condition_variable ready, room;
  std::deque<AVPacket*> queue;
  std::thread thread;

  ~Lane() {
    for (AVPacket* p : queue) av_packet_free(&p);
    avcodec_free_context(&dec);
    av_frame_free(&frame);
  }
};

int TVLReadBack::FirstDecoders = 1;

TVLReadBack::TVLReadBack(const AVCodecParameters* stream, int width, int height,
                         const AVCodecContext* encoder, bool exact)
    : width_(width), height_(height), exact_(exact), maxLanes_(readerThreads()) {
  // The decoder a reader of the file takes, by the stream's tag: lossless JPEG, for one,
  // is read by the JPEG decoder.
  AVCodecID id = stream->codec_id;
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  const AVCodecID byTag =
      avi ? av_codec_get_id(avi->codec_tag, stream->codec_tag) : AV_CODEC_ID_NONE;
  if (byTag != AV_CODEC_ID_NONE) id = byTag;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) throw std::runtime_error("What the compressor writes cannot be read back.");
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  // Several decoders take the packets in turn, each from a key frame to the next, so the
  // reading keeps pace where a decoder has no threads of its own (JPEG), and costs less than
  // frame threads where it has them (huffyuv). Frames that stand alone go one by one.
  intraOnly_ = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
  // A compressor that may store every sample (libx264 at its best quality) writes groups of
  // frames that depend on each other and take about as long to decode as to compress: the
  // one decoder a group goes to keeps pace on frame threads of its own.
  frameThreads_ = !intraOnly_ && !exact && descriptor &&
                  (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
                  (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);
  codec_ = codec;
  codecId_ = id;
  stream_ = avcodec_parameters_alloc();
  if (!stream_ || avcodec_parameters_copy(stream_, stream) < 0) {
    avcodec_parameters_free(&stream_);
    throw std::runtime_error("Out of memory.");
  }

  std::vector<const void*> contexts;
  if (encoder) contexts = {encoder, encoder->priv_data};
  std::vector<const void*> tags{this};
  if (encoder && encoder->opaque) tags.push_back(encoder->opaque);
  watch_ = std::make_unique<TVLLogWatch>(std::move(contexts), std::move(tags), failed_);
  // One decoder to begin with; more only as the run outpaces them (addLane).
  try {
    do addLane();
    while (int(lanes_.size()) < std::min(FirstDecoders, maxLanes_));
  } catch (...) {
    avcodec_parameters_free(&stream_);
    throw;
  }
}

// A further decoder on a thread of its own. Each one costs its frames and queue, so they are
// added only while the others fall behind.
void TVLReadBack::addLane() {
  const bool first = lanes_.empty();
  auto lane = std::make_unique<Lane>();
  lane->dec = avcodec_alloc_context3(codec_);
  lane->frame = av_frame_alloc();
  bool ok = lane->dec && lane->frame && avcodec_parameters_to_context(lane->dec, stream_) >= 0;
  if (ok) {
    lane->dec->codec_id = AVCodecID(codecId_);
    // Our tag, by which the watch knows the context and any copy FFmpeg makes of it.
    lane->dec->opaque = this;
    // Frames that stand alone go to the other decoders whole; slices of one frame may still
    // share the work (ffv1's large frames).
    lane->dec->thread_count = intraOnly_ ? 1 : frameThreads_ ? kFrameThreads : 0;
    lane->dec->thread_type = frameThreads_ ? FF_THREAD_FRAME : FF_THREAD_SLICE;
    watch_->Add({lane->dec, lane->dec->priv_data});
    // The first decoder shows whether the stream can be read at all; the others open on
    // their own thread, as some decoders take a while to set up their tables.
    if (first) ok = avcodec_open2(lane->dec, codec_, nullptr) >= 0;
  }
  if (!ok) throw std::runtime_error("What the compressor writes cannot be read back.");
  // One waiting packet keeps a decoder of frames that stand alone busy. A decoder with
  // dependent frames may lag a little while the next key frame goes on to the next one,
  // lossless ones too (ffv1 decodes as slowly as it compresses), though each of their
  // queued packets holds its frame for the comparison.
  lane->capacity = intraOnly_ ? 1 : 4;
  Lane& added = *lane;
  lanes_.push_back(std::move(lane));
  try {
    added.thread = std::thread([this, &added] { run(added); });
  } catch (...) {
    abandon_ = true;
    end();
    throw;
  }
}

TVLReadBack::~TVLReadBack() {
  abandon_ = true;
  end();
  lanes_.clear();
  for (auto& e : expected_) av_frame_free(&e.second);
  avcodec_parameters_free(&stream_);
}

void TVLReadBack::Expect(const AVFrame* frame) {
  if (!exact_) return;
  AVFrame* ref = av_frame_clone(frame);
  if (!ref) throw std::runtime_error("Out of memory.");
  std::lock_guard<std::mutex> lock(expectedMutex_);
  AVFrame*& slot = expected_[frame->pts];
  av_frame_free(&slot);
  slot = ref;
}

void TVLReadBack::Push(const AVPacket* packet) {
  // A key frame goes to the reader with the least to do (the next in turn of those alike);
  // the frames that depend on it follow it there.
  if (pushed_++ > 0 && (intraOnly_ || (packet->flags & AV_PKT_FLAG_KEY))) {
    size_t best = (next_ + 1) % lanes_.size();
    for (size_t i = 1; i < lanes_.size(); ++i) {
      const size_t k = (next_ + 1 + i) % lanes_.size();
      if (lanes_[k]->pending < lanes_[best]->pending) best = k;
    }
    // Every decoder is busy: one more, so that the run does not come to wait.
    if (size_t(lanes_[best]->pending) >= lanes_[best]->capacity && int(lanes_.size()) < maxLanes_) {
      addLane();
      best = lanes_.size() - 1;
    }
    next_ = best;
  }
  AVPacket* copy = av_packet_clone(packet);
  if (!copy) throw std::runtime_error("Out of memory.");
  Lane& lane = *lanes_[next_];
  ++lane.pending;
  std::unique_lock<std::mutex> lock(lane.mutex);
  lane.room.wait(lock, [&] { return lane.queue.size() < lane.capacity; });
  lane.queue.push_back(copy);
  lane.ready.notify_one();
}

bool TVLReadBack::Finish(int frames) {
  end();
  return !failed_ && decoded_ == frames;
}

// Queues the end for every reader and waits for them.
void TVLReadBack::end() {
  for (auto& lane : lanes_) {
    if (!lane->thread.joinable()) continue;
    std::unique_lock<std::mutex> lock(lane->mutex);
    lane->room.wait(lock, [&] { return lane->queue.size() < lane->capacity || abandon_; });
    lane->queue.push_back(nullptr);
    lane->ready.notify_one();
  }
  for (auto& lane : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
  watch_.reset();
}

void TVLReadBack::receive(Lane& lane) {
  int r;
  while ((r = avcodec_receive_frame(lane.dec, lane.frame)) == 0) {
    if (lane.frame->width != width_ || lane.frame->height != height_) failed_ = true;
    if (exact_ && !failed_) check(lane.frame);
    av_frame_unref(lane.frame);
    ++decoded_;
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) failed_ = true;
}

// A lossless compressor's picture must come back as it was given.
void TVLReadBack::check(const AVFrame* frame) {
  AVFrame* given = nullptr;
  {
    std::lock_guard<std::mutex> lock(expectedMutex_);
    auto it = expected_.find(frame->pts);
    if (it != expected_.end()) {
      given = it->second;
      expected_.erase(it);
    }
  }
  if (!given || !SamePictures(given, frame)) failed_ = true;
  av_frame_free(&given);
}

void TVLReadBack::run(Lane& lane) {
  if (!avcodec_is_open(lane.dec) && avcodec_open2(lane.dec, codec_, nullptr) < 0) failed_ = true;
  for (;;) {
    AVPacket* packet;
    {
      std::unique_lock<std::mutex> lock(lane.mutex);
      lane.ready.wait(lock, [&] { return !lane.queue.empty(); });
      packet = lane.queue.front();
      lane.queue.pop_front();
      lane.room.notify_one();
    }
    const bool last = !packet;
    // After a failure the rest is only taken off the queue.
    if (!failed_ && !abandon_) {
      if (avcodec_send_packet(lane.dec, packet) < 0)
        failed_ = true;
      else
        receive(lane);
    }
    av_packet_free(&packet);
    if (last) return;
    --lane.pending;
  }
}

bool TVLReadBack::SamePictures(const AVFrame* a, const AVFrame* b) {
  if (a->width != b->width || a->height != b->height) return false;
  const AVPixFmtDescriptor* da = av_pix_fmt_desc_get(AVPixelFormat(a->format));
  const AVPixFmtDescriptor* db = av_pix_fmt_desc_get(AVPixelFormat(b->format));
  if (!da || !db || da->nb_components != db->nb_components ||
      da->log2_chroma_w != db->log2_chroma_w || da->log2_chroma_h != db->log2_chroma_h ||
      (da->flags & AV_PIX_FMT_FLAG_RGB) != (db->flags & AV_PIX_FMT_FLAG_RGB))
    return false;
  const auto bytewise = [](const AVPixFmtDescriptor* d) {
    if (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) return false;
    for (int c = 0; c < d->nb_components; ++c)
      if (d->comp[c].shift || d->comp[c].depth != 8) return false;
    return true;
  };
  const bool bytes = bytewise(da) && bytewise(db);
  if (bytes && a->format == b->format) return sameLayout(a, b, da);
  if (bytes && (da->flags & AV_PIX_FMT_FLAG_RGB)) {
    // Equal once rearranged settles it; otherwise sample by sample below has the last word.
    thread_local Rearranged rearranged;
    const AVFrame* c = rearranged.of(b, AVPixelFormat(a->format));
    if (c && sameLayout(a, c, da)) return true;
  }
  // Decoders may hand back another layout of the same samples (huffyuv's RGB as 0RGB, v210's
  // 8-bit input as 10 bits): each component is compared on its own, at the larger depth.
  std::vector<uint32_t> x, y;
  for (int c = 0; c < da->nb_components; ++c) {
    const AVComponentDescriptor &ca = da->comp[c], &cb = db->comp[c];
    const bool chroma = (c == 1 || c == 2) && !(da->flags & AV_PIX_FMT_FLAG_RGB);
    const int w = chroma ? AV_CEIL_RSHIFT(a->width, da->log2_chroma_w) : a->width;
    const int h = chroma ? AV_CEIL_RSHIFT(a->height, da->log2_chroma_h) : a->height;
    if (bytes) {
      for (int row = 0; row < h; ++row) {
        const uint8_t* p = a->data[ca.plane] + ptrdiff_t(row) * a->linesize[ca.plane] + ca.offset;
        const uint8_t* q = b->data[cb.plane] + ptrdiff_t(row) * b->linesize[cb.plane] + cb.offset;
        if (!sameSamples(p, ca.step, q, cb.step, w)) return false;
      }
      continue;
    }
    x.resize(size_t(w));
    y.resize(size_t(w));
    const int up = std::max(ca.depth, cb.depth);
    // A palette's colours, not its indices.
    const int palA = (da->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : 0;
    const int palB = (db->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : 0;
    for (int row = 0; row < h; ++row) {
      av_read_image_line2(x.data(), const_cast<const uint8_t**>(a->data), a->linesize, da, 0, row,
                          c, w, palA, 4);
      av_read_image_line2(y.data(), const_cast<const uint8_t**>(b->data), b->linesize, db, 0, row,
                          c, w, palB, 4);
      for (int i = 0; i < w; ++i)
        if (x[size_t(i)] << (up - ca.depth) != y[size_t(i)] << (up - cb.depth)) return false;
    }
  }
  return true;
}
