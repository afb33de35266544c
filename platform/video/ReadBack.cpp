#include "ReadBack.h"
#include "VideoThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "JobThread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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

// Frame threads of a decoder of dependent frames: each holds a frame in flight, and a few
// keep pace with the compressor.
constexpr int kFrameThreads = 4;

// More readers than cores gain nothing.
int readerThreads() { return std::clamp(VideoThreads(), 1, 16); }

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
bool TVLReadBack::NewDecoderEachKeyFrame = false;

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
  // A lossy format that may store every sample (libx264 at its best quality) has groups of
  // frames that depend on each other and take about as long to decode as to compress: the
  // one decoder a group goes to keeps pace on frame threads of its own.
  frameThreads_ = !intraOnly_ && descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY) &&
                  (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
                  (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);
  codec_ = codec;
  codecId_ = id;
  stream_ = avcodec_parameters_alloc();
  if (!stream_ || avcodec_parameters_copy(stream_, stream) < 0) {
    avcodec_parameters_free(&stream_);
    throw std::bad_alloc();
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
    // The decoders that did start are ended before they go.
    abandon_ = true;
    end();
    lanes_.clear();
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
    if (first) {
      const int r = avcodec_open2(lane->dec, codec_, nullptr);
      TVLRunThreads::ThrowIfResourceError(r);
      ok = r >= 0;
    }
  }
  if (!ok) throw std::runtime_error("What the compressor writes cannot be read back.");
  // One waiting packet keeps a decoder of frames that stand alone busy. A decoder with
  // dependent frames may lag a little while the next key frame goes on to the next one,
  // lossless ones too (ffv1 decodes as slowly as it compresses), though each of their
  // queued packets holds its frame for the comparison.
  lane->capacity = intraOnly_ ? 1 : 4;
  Lane& added = *lane;
  lanes_.reserve(lanes_.size() + 1);
  added.thread = TVLRunThreads::Start(TVLRunThread::Decoder, [this, &added] { run(added); });
  // Only a decoder whose thread runs takes packets.
  lanes_.push_back(std::move(lane));
}

TVLReadBack::~TVLReadBack() {
  abandon_ = true;
  end();
  lanes_.clear();
  avcodec_parameters_free(&stream_);
}

void TVLReadBack::Expect(const AVFrame* frame) {
  if (!exact_) return;
  // Only the digest: the frame goes back to the compressor's pool as soon as it is done.
  const std::optional<TVLPictureDigest> digest = PictureDigest(frame, frame->format);
  if (!digest) {
    failed_ = true;
    return;
  }
  std::lock_guard<std::mutex> lock(expectedMutex_);
  expected_[frame->pts] = *digest;
}

void TVLReadBack::Push(const AVPacket* packet) {
  // Once a frame has failed, the rest is not read.
  if (failed_) return;
  // A key frame goes to the reader with the least to do (the next in turn of those alike);
  // the frames that depend on it follow it there.
  if (pushed_++ > 0 && (intraOnly_ || (packet->flags & AV_PKT_FLAG_KEY))) {
    size_t best = (next_ + 1) % lanes_.size();
    for (size_t i = 1; i < lanes_.size(); ++i) {
      const size_t k = (next_ + 1 + i) % lanes_.size();
      if (lanes_[k]->pending < lanes_[best]->pending) best = k;
    }
    // Every decoder is busy: one more, so that the run does not come to wait.
    if ((size_t(lanes_[best]->pending) >= lanes_[best]->capacity || NewDecoderEachKeyFrame) &&
        int(lanes_.size()) < maxLanes_) {
      try {
        addLane();
      } catch (...) {
        // The frames can no longer all be read back: the run is given up.
        setError(std::current_exception());
        throw;
      }
      best = lanes_.size() - 1;
    }
    next_ = best;
  }
  AVPacket* copy = av_packet_clone(packet);
  if (!copy) {
    setError(std::make_exception_ptr(std::bad_alloc()));
    throw std::bad_alloc();
  }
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

std::exception_ptr TVLReadBack::Error() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return error_;
}

void TVLReadBack::setError(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (!error_) error_ = std::move(error);
  }
  failed_ = true;
}

// A failure to decode, or to get what decoding needs.
void TVLReadBack::decodeFailed(int code) {
  if (const std::exception_ptr error = TVLRunThreads::ResourceError(code))
    setError(error);
  else
    failed_ = true;
}

void TVLReadBack::receive(Lane& lane) {
  int r;
  while ((r = avcodec_receive_frame(lane.dec, lane.frame)) == 0) {
    // The frame's digest and bookkeeping.
    TVLRunThreads::Allocating(TVLRunThread::Decoder);
    if (lane.frame->width != width_ || lane.frame->height != height_) failed_ = true;
    if (exact_ && !failed_) check(lane.frame);
    av_frame_unref(lane.frame);
    ++decoded_;
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) decodeFailed(r);
}

// A lossless compressor's picture must come back as it was given.
void TVLReadBack::check(const AVFrame* frame) {
  std::optional<TVLPictureDigest> given;
  {
    std::lock_guard<std::mutex> lock(expectedMutex_);
    auto it = expected_.find(frame->pts);
    if (it != expected_.end()) {
      given = it->second;
      expected_.erase(it);
    }
  }
  if (!given || PictureDigest(frame, given->layout) != given) failed_ = true;
}

// Whatever happens here, the decoder takes its packets off the queue until the end, so
// that the run never waits on it.
void TVLReadBack::run(Lane& lane) {
  if (!avcodec_is_open(lane.dec)) {
    const int r = avcodec_open2(lane.dec, codec_, nullptr);
    if (r < 0) decodeFailed(r);
  }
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
      try {
        const int r = avcodec_send_packet(lane.dec, packet);
        if (r < 0)
          decodeFailed(r);
        else
          receive(lane);
      } catch (...) {
        setError(std::current_exception());
      }
    }
    av_packet_free(&packet);
    if (last) return;
    --lane.pending;
  }
}

bool TVLReadBack::SamePictures(const AVFrame* a, const AVFrame* b) {
  const std::optional<TVLPictureDigest> x = PictureDigest(a, a->format);
  return x && PictureDigest(b, a->format) == x;
}
