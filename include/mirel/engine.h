/* The engine: finds the faces of a photograph and beautifies them in place.
 *
 * The usual order is ZelEngineCreate, ZelDetectFaces, ZelAnalyzeFaces,
 * ZelGetRecommendedConfigurations, ZelProcess (as often as wanted), ZelDestroyFaceSet, ZelDestroy.
 * An engine serves one caller and one photograph at a time; engines are independent of each other.
 * An engine belongs to one thread at a time: a call on it must have returned before another thread
 * calls with it, and before ZelDestroy. Different engines may be used in different threads at once.
 * Threads that a call starts have ended when it returns.
 *
 * Images are at least 64 x 64 pixels and sound as types.h says (each plane of the format there, a
 * stride of at least a row, sides below 32768); otherwise a call gives STATUS_BAD_ARGUMENT. The
 * formats that each call takes:
 * - ZelDetectFaces: FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P, FORMAT_NV12,
 *   FORMAT_NV21, FORMAT_GRAY8, FORMAT_RGB24 and FORMAT_RGB32_V4. Any other: STATUS_BAD_ARGUMENT.
 * - ZelAnalyzeFaces, ZelProcess, ZelPreprocess and ZelComputeExposureAndWBGrades: the beautifier's
 *   seven, FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P, FORMAT_NV12, FORMAT_NV21 and
 *   FORMAT_YUV444P. Any other: STATUS_NOT_SUPPORTED, but for FORMAT_YVYU and codes that types.h
 *   does not name, whose planes are unknown, which ZelAnalyzeFaces refuses with
 *   STATUS_BAD_ARGUMENT.
 * - ZelGetRecommendedConfigurations: the seven, FORMAT_GRAY8 and FORMAT_YUV444 (it reads only the
 *   luma). The RGB formats and FORMAT_YUV422SP: STATUS_NOT_SUPPORTED; FORMAT_YVYU and unnamed
 *   codes: STATUS_BAD_ARGUMENT.
 * An image that is not const here must be writable: the chroma of NV21 is swapped in place while
 * the call runs.
 *
 * Each call that gives a status gives STATUS_BAD_ARGUMENT for a NULL engine, and can give
 * STATUS_OUT_OF_MEMORY when its heap refuses; the others that it gives are said beside it. */
#ifndef MIREL_ENGINE_H_
#define MIREL_ENGINE_H_

#include "mirel/features.h"
#include "mirel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* In pixels of the image. The caller may correct the box, the eyes and the mouth before analysis,
 * and move `points` after it. */
typedef struct EngineFace {
  int32_t id; /* From 1; names the face in later calls. */
  Rect rect;
  int32_t angle; /* Roll in degrees, clockwise. */
  int32_t view;  /* 0 frontal; 45 and 90 turned toward the picture's left, negative to its right. */
  Point leftEye;
  Point rightEye;
  Point mouth;

  /* After analysis, FACE_POINT_COUNT points, of which the eyes (12-23), the outer lips (32-43) and
   * the lip curves (62-67) are set; see mirel/features.h. Both arrays belong to the face set. */
  Point* points;
  int32_t pointCount;
  FeatureMask faceFeatures; /* After analysis, the features that apply to this face. */

  /* To read only: all the points, and then at [pointCount] the AGE_ class as x and the GENDER_
   * class as y. */
  Point* internalPoints;
} EngineFace;

/* Levels run from 0 (off) to 255. A level outside 0..255 is taken by its low 8 bits: -1 and
 * INT32_MAX act as 255, 256 and INT32_MIN as 0 (off), 257 as 1. The types, modes and colours of a
 * feature whose level is 0 so taken are not looked at; of a feature that is on, a type or mode out
 * of range makes ZelProcess give STATUS_BAD_ARGUMENT, except where it is clamped. */
typedef struct EngineConfiguration {
  int32_t skinSmoothingLevel;   /* Its low 8 bits. */
  int32_t skinSmoothingMode;    /* 1 the skin of the faces, 2 all skin; no other value. */
  int32_t skinSmoothingType;    /* Its low 8 bits in 1..3 (so 257 is 1). */
  int32_t eyesEnhancementLevel; /* Its low 8 bits. */
  int32_t teethWhiteningLevel;  /* Its low 8 bits. */
  int32_t skinToningLevel;      /* Its low 8 bits. */
  int32_t skinToningMode;       /* 1..2; no other value. */
  int32_t skinToningType;       /* 1..5; no other value. */
  Rgb foundationColor;
  int32_t eyesEnlargementLevel; /* Its low 8 bits. */
  int32_t deflashLevel;         /* Its low 8 bits. */
  int32_t faceSlimmingLevel;    /* Its low 8 bits. */
  int32_t catchlightLevel;      /* Its low 8 bits. */
  int32_t catchlightType;       /* 1..5; no other value. */
  int32_t blushLevel;           /* Its low 8 bits. */
  Rgb blushColor;
  int32_t mascaraLevel;   /* Its low 8 bits. */
  int32_t mascaraTopType; /* Both: their low 8 bits, clamped to 1..6 (so 0 and 256 are 1). */
  int32_t mascaraBottomType;
  int32_t eyeshadowLevel; /* Its low 8 bits. */
  int32_t eyeshadowType;  /* Its low 8 bits, clamped to 1..4. */
  Rgb eyeShadowColor1;
  Rgb eyeShadowColor2;
  Rgb eyeShadowColor3;
  int32_t lipstickLevel; /* Its low 8 bits. */
  Rgb lipstickColor;
  int32_t eyelinerLevel; /* Its low 8 bits. */
  int32_t eyelinerType;  /* Its low 8 bits, clamped to 1..6. */
  int32_t liplinerLevel; /* Its low 8 bits. */
  Rgb liplinerColor;
  int32_t lipsharpeningLevel; /* Its low 8 bits. */
  int32_t lipsharpeningType;  /* Its low 8 bits, clamped to 1..3. */
  int32_t eyeCirclesLevel;    /* Its low 8 bits. */
  int32_t blemishLevel;       /* Its low 8 bits. */
} EngineConfiguration;

/* Both run from 0 (none) to 255 (all), and are clamped to that range: a strength over 255 acts as
 * 255, one below 0 as 0. */
typedef struct PreprocessConfig {
  int32_t exposureStrength;
  int32_t whiteBalanceStrength;
} PreprocessConfig;

typedef struct Engine Engine;

/* The functions below call the first nine; the last two are reached only through the table. */
typedef struct EngineOps {
  void (*destroy)(Engine* engine);
  void (*destroyFaceSet)(Engine* engine, EngineFace* faces, int32_t count);
  int32_t (*detectFaces)(Engine* engine, const EngineImage* image, EngineFace** faces,
                         int32_t* count);
  int32_t (*preprocess)(Engine* engine, EngineImage* image, const EngineFace* faces, int32_t count,
                        const PreprocessConfig* config);
  int32_t (*analyzeFaces)(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count);
  int32_t (*getRecommendedConfigurations)(Engine* engine, const EngineImage* image,
                                          EngineFace* faces, int32_t count,
                                          EngineConfiguration* configurations);
  int32_t (*process)(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count,
                     const EngineConfiguration* configuration);
  int32_t (*setImageOrientation)(Engine* engine, int32_t degrees);
  int32_t (*computeExposureAndWBGrades)(Engine* engine, EngineImage* image, const EngineFace* faces,
                                        int32_t count, int32_t* exposureGrade,
                                        int32_t* whiteBalanceGrade);

  /* Writes the faces and their analysis into a blob that is the same on every architecture. Unless
   * `blob` is given and *size is exactly right, it only stores the size needed. `referenceSize` is
   * any measure of the image, such as its width. */
  int32_t (*exportState)(Engine* engine, uint32_t referenceSize, const EngineFace* faces,
                         int32_t count, uint8_t* blob, uint32_t* size);

  /* Replaces the engine's analysis, and hands out a new face set scaled to `referenceSize`: by
   * referenceSize / the stored size when the two differ, and not at all when they are equal (0 and
   * 0 too). A blob without faces leaves *faces and *count alone. STATUS_BAD_RECORD: the blob is
   * damaged, or it was stored with 0 and referenceSize is not 0. A call that fails changes
   * nothing. */
  int32_t (*importState)(Engine* engine, const uint8_t* blob, uint32_t size, uint32_t referenceSize,
                         EngineFace** faces, int32_t* count);
} EngineOps;

struct Engine {
  const EngineOps* ops;
};

/* On the C library's heap. *engine is NULL after a failure. STATUS_BAD_ARGUMENT: engine is NULL. */
MIREL_API int32_t ZelEngineCreate(Engine** engine);

/* On the caller's heap, which must outlive the engine and is never destroyed by it.
 * STATUS_BAD_ARGUMENT: heap or engine is NULL. */
MIREL_API int32_t ZelEngineCreate2(Heap* heap, Engine** engine);

/* ZelEngineCreate, giving the engine or NULL. */
MIREL_API Engine* BeautifyZelEngineCreate(void);

/* Destroy the engine's face sets first. NULL is ignored. */
MIREL_API void ZelDestroy(Engine* engine);

/* The roll, in -179..180, that detection expects of an upright face; 0 at first.
 * STATUS_BAD_ARGUMENT: degrees lie outside -179..180, and the roll is left as it was. */
MIREL_API int32_t ZelSetImageOrientation(Engine* engine, int32_t degrees);

/* Hands out a new face set, largest face first, and forgets the analysis of earlier ones.
 * STATUS_NOT_APPLICABLE: there is no face, and the outputs are left alone.
 * STATUS_BAD_ARGUMENT: image, faces or count is NULL, the image is not sound or under 64 pixels on
 *   a side, or its format is not one of detection's nine (FORMAT_YUV444P, say).
 * STATUS_FAILED: the detector failed in another way. */
MIREL_API int32_t ZelDetectFaces(Engine* engine, const EngineImage* image, EngineFace** faces,
                                 int32_t* count);

/* Frees a face set of this engine, with its points. NULL is ignored. */
MIREL_API void ZelDestroyFaceSet(Engine* engine, EngineFace* faces, int32_t count);

/* Gives 1 to 100 faces their points, classes and faceFeatures. A face whose eyes coincide or lie
 * outside the image gets no points.
 * STATUS_BAD_ARGUMENT: the image is not sound or under 64 pixels on a side, faces is NULL, count
 *   lies outside 1..100, a pointCount outside 0..FACE_POINT_COUNT, the faces' ids are neither
 *   all 0 nor all different, or a face's box or eyes are not sound: the box must lie inside the
 *   image, and with sound eyes the squares half the eye distance wide round them must lie inside
 *   the image and touch the box.
 * STATUS_NOT_SUPPORTED: the format is not one of the beautifier's seven (see above).
 * -103, which has no name (the landmarks' "face out of range"): on the copy that the landmarks
 *   are placed on, at most 1280 pixels on its longer side, a face's box corner, its width or
 *   height, an eye or the mouth lies more than 65536 pixels from 0; or the eyes, when all four of
 *   their coordinates are non-zero, lie more than 2048 pixels apart across or down; or, when they
 *   are not, a side of the box exceeds 4096. The faces' point arrays are then freed.
 * STATUS_FAILED: the landmarks could not be placed, or a thread of the iris search did not
 *   start. */
MIREL_API int32_t ZelAnalyzeFaces(Engine* engine, EngineImage* image, EngineFace* faces,
                                  int32_t count);

/* Writes one configuration for each face, which ZelProcess takes as it stands; a count of 0 writes
 * none and gives STATUS_OK. A face without points is classified first.
 * STATUS_BAD_ARGUMENT: the image is not sound or under 64 pixels on a side, faces or
 *   configurations is NULL, count is negative, a pointCount lies outside 0..FACE_POINT_COUNT, or a
 *   face's box does not lie inside the image or is too small to measure its skin.
 * STATUS_NOT_SUPPORTED: the format has no luma that the recommendation reads (see above). */
MIREL_API int32_t ZelGetRecommendedConfigurations(Engine* engine, const EngineImage* image,
                                                  EngineFace* faces, int32_t count,
                                                  EngineConfiguration* configurations);

/* Applies one configuration to up to 100 faces, in place. Without faces (count 0, faces may then be
 * NULL), skin smoothing and toning work on whatever skin they find. After STATUS_OUT_OF_MEMORY or
 * STATUS_FAILED, features may have been applied; after the other errors, none has.
 * STATUS_PARTLY_APPLIED: a feature that is on had nothing to work on (eye and mouth features
 *   without faces, say).
 * STATUS_NOT_APPLICABLE: every face is too small: its shorter side is under a sixteenth of the
 *   longer side of the picture (of at most 1024 pixels that it is worked on at).
 * STATUS_BAD_ARGUMENT: the image is not sound or under 64 pixels on a side, configuration is NULL,
 *   count lies outside 0..100, faces is NULL while count is not 0, a pointCount lies outside
 *   0..FACE_POINT_COUNT, a type or mode of the configuration is out of range, the faces' ids are
 *   neither all 0 nor all different, or a face's box or eyes are not sound (as for
 *   ZelAnalyzeFaces).
 * STATUS_NOT_SUPPORTED: the format is not one of the beautifier's seven.
 * STATUS_FAILED: a thread of the analysis that the call makes for faces not analysed before did
 *   not start. */
MIREL_API int32_t ZelProcess(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count,
                             const EngineConfiguration* configuration);

/* Corrects exposure and white balance in place, steered by the largest of at least one face.
 * STATUS_NOT_APPLICABLE: both strengths, clamped, are 0, or no face has an area.
 * STATUS_BAD_ARGUMENT: the image is not sound or under 64 pixels on a side, faces or config is
 *   NULL, count is under 1, a pointCount lies outside 0..FACE_POINT_COUNT, the faces' ids are
 *   neither all 0 nor all different, or a face's box or eyes are not sound (as for
 *   ZelAnalyzeFaces).
 * STATUS_NOT_SUPPORTED: the format is not one of the beautifier's seven.
 * STATUS_FAILED: a thread did not start. */
MIREL_API int32_t ZelPreprocess(Engine* engine, EngineImage* image, const EngineFace* faces,
                                int32_t count, const PreprocessConfig* config);

/* Grades from 1 to 5, which needs the least correction, measured on the largest of at least one
 * face. Both are 0 after a failure, but where the image, a NULL pointer, a negative count or a
 * pointCount is refused: the grades are then left alone.
 * STATUS_NOT_APPLICABLE: no face has an area.
 * STATUS_BAD_ARGUMENT: the image is not sound or under 64 pixels on a side, faces or a grade is
 *   NULL, count is under 1, a pointCount lies outside 0..FACE_POINT_COUNT, the faces' ids are
 *   neither all 0 nor all different, or a face's box or eyes are not sound (as for
 *   ZelAnalyzeFaces).
 * STATUS_NOT_SUPPORTED: the format is not one of the beautifier's seven.
 * STATUS_FAILED: a thread did not start. */
MIREL_API int32_t ZelComputeExposureAndWBGrades(Engine* engine, EngineImage* image,
                                                const EngineFace* faces, int32_t count,
                                                int32_t* exposureGrade, int32_t* whiteBalanceGrade);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_ENGINE_H_ */
