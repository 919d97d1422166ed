/* The face detector on its own: finds frontal, tilted, half-profile and profile faces, with their
 * eyes, in one picture at a time. Most callers want ZelDetectFaces of mirel/engine.h, which drives
 * it on a reduced copy of the photograph.
 *
 * Create a detector with HyDetectorCreate, optionally change its parameters, then for each picture
 * call `detect` and walk the faces with `nextFace`; finally `destroy` it. A detector serves one
 * caller at a time and allocates only from the heap it was given, which must outlive it. Nothing
 * but constant data is shared between detectors.
 *
 * Besides the results that a function names, it can give STATUS_BAD_ARGUMENT (a NULL pointer, a
 * record of the wrong size, a value out of range) and STATUS_OUT_OF_MEMORY. */
#ifndef MIREL_DETECTOR_H_
#define MIREL_DETECTOR_H_

#include <stdint.h>

#include "mirel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel layouts of DetectorImage.format. Halved chroma sizes are rounded down. */
enum {
  DETECTOR_FORMAT_GRAY8 = 1,
  DETECTOR_FORMAT_YUYV = 2,     /* Y0 U Y1 V for each two pixels. */
  DETECTOR_FORMAT_BGR24 = 3,    /* B G R for each pixel. */
  DETECTOR_FORMAT_UYVY = 4,     /* U Y0 V Y1. */
  DETECTOR_FORMAT_BGRX32 = 5,   /* B G R and an unused byte. */
  DETECTOR_FORMAT_RGB24 = 6,    /* R G B. */
  DETECTOR_FORMAT_YUV422SP = 7, /* data: {Y, UV}; U V pairs on every row, with the stride of Y. */
  DETECTOR_FORMAT_YUV422P = 8,  /* data or the planes: {Y, U, V}; U and V rows of stride / 2. */
  DETECTOR_FORMAT_YUV420P = 9,  /* data: {Y, U, V}; chroma on every second row, stride / 2. */
  DETECTOR_FORMAT_YUV444 = 10,  /* Y U V for each pixel. */
  DETECTOR_FORMAT_YUV420P_CONTIGUOUS = 11, /* One buffer: Y, U at height x stride, V at 5/4 that. */
  DETECTOR_FORMAT_YUV444_ALT = 12,         /* As DETECTOR_FORMAT_YUV444. */
  DETECTOR_FORMAT_Y1VY0U = 13,             /* Y1 V Y0 U for each two pixels. */
  DETECTOR_FORMAT_NV12_CONTIGUOUS = 14,    /* One buffer of rows of `width` bytes: Y, then U V. */
  DETECTOR_FORMAT_NV12 = 15,               /* data or the planes: {Y, UV}, U first. */
  DETECTOR_FORMAT_NV21_CONTIGUOUS = 16,    /* As 14 with V first. */
  DETECTOR_FORMAT_NV21 = 17                /* As 15 with V first. */
};

/* Bits of FaceDetectorParams.flags. */
enum {
  DETECTOR_FLAG_VIDEO = 0x1,            /* Keep and track faces across frames. */
  DETECTOR_FLAG_COLOUR = 0x2,           /* Use the colours of the picture as well as its luma. */
  DETECTOR_FLAG_FOLLOW_CYCLES = 0x4,    /* Video: full scans grow rarer while faces are tracked. */
  DETECTOR_FLAG_CONFIRMED = 0x8,        /* New faces are reported at once (video). */
  DETECTOR_FLAG_UNSQUARED = 0x10,       /* Video: a face followed by its colour keeps its shape. */
  DETECTOR_FLAG_RELATIVE_ANGLES = 0x20, /* The angles are relative to DetectorImage.orientation. */
  DETECTOR_FLAG_SIZE_RANGE = 0x40,      /* Video: look for faces of about the tracked ones' size. */
  DETECTOR_FLAG_ANGLE_CYCLE = 0x80,     /* Video: scan the angles beside a tracked face's. */
  DETECTOR_FLAG_CREATE_GIVES_ONE = 0x100, /* HyDetectorCreate gives 1 instead of STATUS_OK. */
  DETECTOR_FLAG_EYES = 0x800,             /* Look for the eyes of every face. */
  DETECTOR_FLAG_FIXED_ROTATION = 0x2000,  /* Video: the scan does not turn with the faces. */
  DETECTOR_FLAG_NO_HALF_PROFILES = 0x8000,
  DETECTOR_FLAG_HIGHEST_ACCURACY = 0x10000, /* Set by the detector itself when speed is above 90. */
  DETECTOR_FLAG_NO_PROFILES = 0x20000,
  DETECTOR_UNSUPPORTED_FLAGS = 0x5600 /* Give STATUS_NOT_SUPPORTED. */
};

/* Ends an angle list. */
enum { DETECTOR_ANGLE_LIST_END = 8191 };

/* Read at creation and by `setParameters`. A field is read only when `size` covers it (its offset
 * plus its size); a field not read keeps its value, which at first is its default. The defaults
 * are 0 except where a field says otherwise. */
typedef struct FaceDetectorParams {
  uint32_t size;       /* sizeof(FaceDetectorParams) or less, at least 1. */
  uint32_t flags;      /* DETECTOR_FLAG_ bits. After the first picture the bits 0x28021 stay. */
  uint32_t minFace;    /* Pixels of the picture; raised to 14. */
  uint32_t maxFace;    /* 0: as large as the picture allows. Both become 0 when min > max. */
  uint32_t scanWidth;  /* Percent of the picture, centred; 0 means 100, above 100 is refused. */
  uint32_t scanHeight; /* The same for the height. */
  uint32_t videoFaceLimit;
  /* Read at creation only: in-plane angles in degrees among 0, +-30, +-45, +-60, +-90, +-120,
   * +-135, +-150 and 180, ended by DETECTOR_ANGLE_LIST_END. Other values give
   * STATUS_NOT_SUPPORTED, an empty list STATUS_BAD_ARGUMENT. NULL: 0, 90, -90, 45, -45, or with
   * DETECTOR_FLAG_RELATIVE_ANGLES 0, 45, -45. Half profiles and profiles are scanned upright. */
  const int16_t* angles;
  uint32_t framesPerFullScan;    /* Video: 0 means 5, at most 10. */
  uint32_t trackingSmoothing;    /* 0..100 */
  int32_t sensitivity;           /* -100..100; above 0 forgives some weak evidence. */
  uint32_t maxFaces;             /* 0: no limit. */
  int32_t speed;                 /* -100..100; above 0 scans more finely, below coarser. */
  uint32_t eyeSearchMinFace;     /* Faces narrower than this get no eyes... */
  uint32_t eyeSearchMaxFace;     /* ...nor wider ones; 0: no limit. */
  int32_t videoHoldLimit;        /* Video: 0 means 7, at most 30. */
  int32_t videoEmptyFrames;      /* Video: at most 30. */
  uint32_t minFramesPerFullScan; /* Video: 0 means 1. */
} FaceDetectorParams;

/* Pixels that the caller owns, read only during `detect`. A field is read only when `size`
 * covers it; at least up to `data` must be there. */
typedef struct DetectorImage {
  uint32_t size;
  int32_t width;
  int32_t height;
  int32_t stride;  /* Of the first plane, in bytes; a negative one walks upward from `data`. */
  uint32_t format; /* DETECTOR_FORMAT_ */
  /* The pixels; for formats 7, 8, 9, 15 and 17 an array of plane pointers. Formats 8, 15 and 17
   * read the planes below when this is NULL. */
  const void* data;
  int32_t orientation;       /* Degrees; read with DETECTOR_FLAG_RELATIVE_ANGLES. */
  const uint32_t* extension; /* NULL, or a record whose first word is 56. */
  ImagePlane planes[3];      /* Used when planes[0] has a stride and data. */
} DetectorImage;

/* The caller's measure of time for `detectEx`. */
typedef struct DetectorFrameInfo {
  uint32_t reserved0;
  uint32_t frameTime; /* 0: not measured. */
  uint32_t interval;  /* Between frames, in the unit of frameTime. */
  uint32_t reserved3;
  uint32_t unsupported; /* Must be 0, else STATUS_NOT_SUPPORTED. */
} DetectorFrameInfo;

/* A face, valid until the next detection, `dropFaces` or `destroy`. Coordinates are pixels of the
 * picture. The detector keeps further fields of its own after these. */
typedef struct DetectorFace {
  Rect box;
  int32_t angle;      /* In-plane, clockwise, in degrees; from the eyes when they were found. */
  int32_t confidence; /* 0..100; in video, bonuses for eyes and recent sightings come on top. */
  int32_t missed;     /* Video: 1 when the face was not seen in this frame. */
  uint32_t id;        /* From 1. */
  int32_t quality[4]; /* -100 in the last three: too small to look for eyes. */
  Rect eyes[2];       /* The first is the eye on the left of the upright face; zero when absent. */
  Rect mouth;         /* Always zero. */
  int32_t view;       /* 0 frontal, 45 half profile, 90 profile; the sign gives the side. */
  int32_t eyeCentres[4]; /* First x, y, second x, y; in 1/1024 pixel. */
} DetectorFace;

typedef struct FaceDetector FaceDetector;

typedef struct FaceDetectorOps {
  void (*destroy)(FaceDetector* detector);

  /* Finds the faces of one picture. `progress` may be NULL. STATUS_NO_FACE: none was found.
   * STATUS_DETECTION_CANCELLED: `progress` asked to stop. */
  int32_t (*detect)(FaceDetector* detector, const DetectorImage* image, ProgressCallback progress,
                    void* progressData);

  /* NULL gives the first face, a face the one after it, the last one NULL. */
  DetectorFace* (*nextFace)(FaceDetector* detector, DetectorFace* previous);

  uint32_t (*getVersion)(void); /* 0x1001e */

  /* Always STATUS_NOT_SUPPORTED, with *out 0. */
  int32_t (*unsupportedQuery)(FaceDetector* detector, uint32_t argument, uint32_t* out);

  /* Forgets the faces. */
  int32_t (*dropFaces)(FaceDetector* detector);

  /* `detect` with the caller's frame timing, which may be NULL. */
  int32_t (*detectEx)(FaceDetector* detector, const DetectorImage* image, ProgressCallback progress,
                      void* progressData, const DetectorFrameInfo* info);

  /* 0 is the only mode: the face nearest the middle and largest. 1 and 2 are not supported. */
  int32_t (*setPrimaryFaceMode)(FaceDetector* detector, uint32_t mode);

  /* The primary face of the last detection, or NULL. */
  DetectorFace* (*getPrimaryFace)(FaceDetector* detector);

  /* Rereads the parameters, except the angle list. NULL keeps them. After a refusal the detector
   * keeps the fields already read. */
  int32_t (*setParameters)(FaceDetector* detector, const FaceDetectorParams* params);
} FaceDetectorOps;

struct FaceDetector {
  const FaceDetectorOps* ops;
};

/* A new detector in *detector, or NULL there after a failure (which leaves it alone when the
 * record's size is out of range). `params` may be NULL for the defaults. STATUS_FAILED: no heap.
 * STATUS_NOT_SUPPORTED: an unsupported flag or angle. */
MIREL_API int32_t HyDetectorCreate(Heap* heap, const FaceDetectorParams* params,
                                   FaceDetector** detector);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_DETECTOR_H_ */
