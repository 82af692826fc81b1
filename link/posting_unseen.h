#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZR_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZR_THREAD_SANITIZER
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// Qt's event queue orders the posting of a call to another thread before the call runs, and the
// run before the call object is deleted, through a lock and a reference count inside Qt. Qt is not
// built with the thread sanitizer, which cannot see that order and would report what the call
// carries as raced. While one of these lives, the posting thread's accesses (building the call and
// what it carries, and deleting the call when it has already run) are kept out of the sanitizer's
// view; everything the call does on the other thread stays in view. Nothing in other builds.
class PostingUnseenByThreadSanitizer {
  public:
    PostingUnseenByThreadSanitizer() {
#ifdef ZR_THREAD_SANITIZER
        __tsan_ignore_thread_begin();
#endif
    }
    ~PostingUnseenByThreadSanitizer() {
#ifdef ZR_THREAD_SANITIZER
        __tsan_ignore_thread_end();
#endif
    }
    PostingUnseenByThreadSanitizer(const PostingUnseenByThreadSanitizer&) = delete;
    PostingUnseenByThreadSanitizer& operator=(const PostingUnseenByThreadSanitizer&) = delete;
};
