// Whether the build has worker threads. The web build has none: work that natively runs on a thread of its
// own beside the frame (picture decoding ahead, the part-change sample's ramps, the sound feed) runs in the
// frame there instead.
#pragma once

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorkerThreads = false;
#else
constexpr bool kWorkerThreads = true;
#endif
