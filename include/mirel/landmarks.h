/* What the landmark library exports: a heap that lives inside a buffer of the caller's. */
#ifndef MIREL_LANDMARKS_H_
#define MIREL_LANDMARKS_H_

#include <stdint.h>

#include "mirel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TAV_MIN_HEAP_SIZE = 0x20000 };

/* Builds a first-fit heap inside `buffer`, which may have any alignment. The heap has no lock.
 * After its `destroy` it refuses every request; the buffer stays the caller's throughout.
 *
 * Returns STATUS_OK, or STATUS_BAD_ARGUMENT with `*heap` NULL when a pointer is NULL or `size` is
 * below TAV_MIN_HEAP_SIZE. */
MIREL_API int32_t TavCreateHeap(void* buffer, uint32_t size, Heap** heap);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_LANDMARKS_H_ */
