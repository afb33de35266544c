// Linked into the sanitizer copy of these tests only. LeakSanitizer reports what is left
// at exit; the leaks below are inside the video libraries themselves, from their own
// clean-up, not from what we hand them, so they are not reported.
extern "C" const char* __lsan_default_suppressions() {
  // A hardware compressor that cannot open here (mjpeg_qsv, probed while the list of
  // compressors is made) leaves its frame queue behind.
  return "leak:av_fifo_alloc2\n"
         // x264, refusing a frame size (an odd width), leaves its half-made encoder behind.
         "leak:x264_encoder_open\n";
}

// The video libraries are built without frame pointers: only the full unwinder follows an
// allocation back through them to the caller, which the suppressions above need to see.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
