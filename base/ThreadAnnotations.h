#pragma once
// clang's thread-safety attributes, so that the rules "this member only under that lock" and
// "this only on the thread that made the object" are checked by the compiler instead of kept
// by comments. clang checks them with -Wthread-safety (the clang-tsafety preset); every other
// compiler sees nothing.

#if defined(__clang__)
#define ORTAVO_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ORTAVO_THREAD_ATTRIBUTE(x)
#endif

// A type whose objects are held, as a lock is: a mutex, or being on a certain thread.
#define CAPABILITY(name) ORTAVO_THREAD_ATTRIBUTE(capability(name))
// A type whose objects hold a capability from their construction to their destruction.
#define SCOPED_CAPABILITY ORTAVO_THREAD_ATTRIBUTE(scoped_lockable)

// The member may be used only while the capability is held.
#define GUARDED_BY(x) ORTAVO_THREAD_ATTRIBUTE(guarded_by(x))
// What the member points to may be used only while the capability is held.
#define PT_GUARDED_BY(x) ORTAVO_THREAD_ATTRIBUTE(pt_guarded_by(x))

// The function may be called only while the capabilities are held, and keeps them.
#define REQUIRES(...) ORTAVO_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// The function may be called only while the capabilities are not held (it takes them).
#define EXCLUDES(...) ORTAVO_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

// The function takes the capability and holds it on return / releases one held on entry.
#define ACQUIRE(...) ORTAVO_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORTAVO_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

// The function returns only when the capability is held (it raises otherwise): what follows
// the call may use what the capability guards.
#define ASSERT_CAPABILITY(x) ORTAVO_THREAD_ATTRIBUTE(assert_capability(x))

// The function returns a reference to the capability given.
#define RETURN_CAPABILITY(x) ORTAVO_THREAD_ATTRIBUTE(lock_returned(x))

// For the few places the analysis cannot follow; each use says why.
#define NO_THREAD_SAFETY_ANALYSIS ORTAVO_THREAD_ATTRIBUTE(no_thread_safety_analysis)
