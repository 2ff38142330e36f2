#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A block of file descriptors followed by plain integers, as graphics buffers travel between
// processes. data[] holds numFds descriptors first, then numInts integers.
typedef struct native_handle {
    int version;  // sizeof(native_handle_t)
    int numFds;
    int numInts;
    int data[0];
} native_handle_t;

// Allocates a handle with room for the given counts; the slots are zero. NULL on bad counts.
native_handle_t* native_handle_create(int numFds, int numInts);
// A new handle with duplicates of the descriptors and a copy of the integers; NULL on failure.
native_handle_t* native_handle_clone(const native_handle_t* h);
// Closes the descriptors; 0 (also for NULL), or -EINVAL for a bad handle.
int native_handle_close(const native_handle_t* h);
// Frees the handle without closing its descriptors; 0 (also for NULL), or -EINVAL for a bad
// handle.
int native_handle_delete(native_handle_t* h);

#ifdef __cplusplus
}
#endif
