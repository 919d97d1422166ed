/* What every mirel interface shares: result codes, the heap, geometry and the image record. */
#ifndef MIREL_TYPES_H_
#define MIREL_TYPES_H_

#include <stdint.h>

/* Marks what libmirel.so exports. */
#define MIREL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. Negative ones are errors; positive ones say why there was less to do. */
enum {
  STATUS_OK = 0,
  STATUS_FAILED = -1, /* No more precise code: no heap, or a thread did not start. */
  STATUS_DETECTION_CANCELLED = -2,
  STATUS_OUT_OF_MEMORY = -3,
  STATUS_BAD_ARGUMENT = -4,
  STATUS_NO_FACE = -5, /* From the detector; the engine says STATUS_NOT_APPLICABLE. */
  STATUS_NOT_SUPPORTED = -6,
  STATUS_BAD_FORMAT = -7,
  STATUS_BAD_RECORD = -9,       /* A record's size, or a state blob's size or digest, is wrong. */
  STATUS_NOT_REQUESTED = 0x60,  /* The feature's level is 0. */
  STATUS_NOT_APPLICABLE = 0x61, /* No face, or nothing to apply. */
  STATUS_CANCELLED = 0x62,      /* By the progress callback. */
  STATUS_PARTLY_APPLIED = 0x63  /* Some requested feature had nothing to apply. */
};

/* Where a component takes its memory from. To supply your own, put a Heap at the start of your
 * record. One component never makes two calls of its heap at once, though it may call from its
 * worker threads. */
typedef struct Heap Heap;

typedef struct HeapOps {
  void (*destroy)(Heap* heap);
  /* Uninitialised memory, aligned for pointers and 64-bit values, or NULL. */
  void* (*alloc)(Heap* heap, uint32_t size);
  void (*free)(Heap* heap, void* block);
} HeapOps;

struct Heap {
  const HeapOps* ops;
};

/* Pixel coordinates: x to the right, y downward. */
typedef struct Point {
  int32_t x;
  int32_t y;
} Point;

typedef struct Rect {
  int32_t x; /* The top-left pixel. */
  int32_t y;
  int32_t width;
  int32_t height;
} Rect;

typedef struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
} Rgb;

/* Bits 28-31 give the family (1 YUV 4:4:4, 2 YUV 4:2:2, 3 YUV 4:2:0, 4 grey, 5 RGB), bit 24 says
 * 16-bit samples, bits 22-23 the layout variant, bits 20-21 the number of planes less one, and
 * the low bits the order of the components. Halved sizes are rounded down. */
typedef uint32_t ImageFormat;

/* mirel/engine.h says which calls take which format; the mirel/beautifier.h calls take those
 * that the engine calls of the same names take. Some formats are named here that no call takes. */
enum {
  /* Y U V for each pixel. No call takes it but the recommendation, which reads only its luma. */
  FORMAT_YUV444 = 0x10000001,
  FORMAT_YUV444P = 0x10200001, /* Planes Y, U, V. Every call but detection takes it. */
  FORMAT_YUYV = 0x20000001,    /* Y0 U Y1 V for each two pixels. */
  FORMAT_UYVY = 0x20000002,    /* U Y0 V Y1. */
  FORMAT_YVYU = 0x20000003,    /* Y0 V Y1 U. No call takes it. */
  /* A Y plane and a plane of U V pairs. No call takes it. */
  FORMAT_YUV422SP = 0x20100001,
  FORMAT_YUV422P = 0x20200001,  /* Planes Y, U, V; chroma at half the width. */
  FORMAT_NV12 = 0x30100001,     /* A Y plane and a plane of U V pairs at half the height. */
  FORMAT_NV21 = 0x30100002,     /* The same with V U pairs. */
  FORMAT_YUV420P = 0x30200001,  /* Planes Y, U, V; chroma at half the width and height. */
  FORMAT_GRAY8 = 0x40000001,    /* Only detection and the recommendation take it. */
  FORMAT_RGB24 = 0x50000001,    /* R G B for each pixel. Only detection takes it. */
  FORMAT_RGB32_V3 = 0x50000003, /* No call takes it. */
  /* B G R and an unused byte. Only detection takes it. */
  FORMAT_RGB32_V4 = 0x50000004,
  FORMAT_RGB24_V9 = 0x50000009, /* No call takes it. */
  FORMAT_RGB32_VB = 0x5000000b, /* No call takes it. */
  FORMAT_RGB32_VC = 0x5000000c  /* No call takes it. */
};

typedef struct ImagePlane {
  int32_t stride; /* Bytes from one row to the next; at least a row's length. */
  uint8_t* data;  /* The first byte of the top row. */
} ImagePlane;

/* Describes pixels that the caller owns; no call keeps a pointer to them. A side must be below
 * 32768, and every plane of the format must be there, or the call gives STATUS_BAD_ARGUMENT. */
typedef struct EngineImage {
  ImageFormat format;
  int32_t width;
  int32_t height;
  ImagePlane planes[4];
} EngineImage;

/* The `kind` of a progress call. */
enum {
  PROGRESS_START = 0, /* a: the total number of work units. */
  PROGRESS_STEP = 1,  /* a: the units done since the last call. */
  PROGRESS_END = 2
};

/* Called on the caller's thread during a long operation; a non-zero return cancels it. */
typedef int32_t (*ProgressCallback)(void* data, int32_t kind, int32_t a, int32_t b);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_TYPES_H_ */
