// Annotations that let clang's -Wthread-safety check which lock guards which
// field and which functions take or need a lock (the NOVEL_THREAD_SAFETY_ANALYSIS
// build turns the check on). Every layer may include this header; other
// compilers ignore the annotations.
//
//   GUARDED_BY(mu)       the field is read and written only with mu held
//   REQUIRES(mu)         the caller holds mu
//   EXCLUDES(mu)         the caller does not hold mu (the function takes it)
//   ACQUIRE / RELEASE    the function takes / gives back the lock
//   NO_THREAD_SAFETY_ANALYSIS  the function is not checked; say why beside it
#ifndef NOVEL_PLATFORM_THREAD_ANNOTATIONS_H_
#define NOVEL_PLATFORM_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define NOVEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NOVEL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) NOVEL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY NOVEL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) NOVEL_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) NOVEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) NOVEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) NOVEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NOVEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NOVEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) NOVEL_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS NOVEL_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // NOVEL_PLATFORM_THREAD_ANNOTATIONS_H_
