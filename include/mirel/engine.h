/* The engine: finds the faces of a photograph and beautifies them in place.
 *
 * The usual order is ZelEngineCreate, ZelDetectFaces, ZelAnalyzeFaces,
 * ZelGetRecommendedConfigurations, ZelProcess (as often as wanted), ZelDestroyFaceSet, ZelDestroy.
 * An engine serves one caller and one photograph at a time; engines are independent of each other.
 * Threads that a call starts have ended when it returns.
 *
 * Images are at least 64 x 64 pixels, in FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P,
 * FORMAT_NV12, FORMAT_NV21 or FORMAT_YUV444P. Detection also takes FORMAT_GRAY8, FORMAT_RGB24 and
 * FORMAT_RGB32_V4, but not FORMAT_YUV444P. An image that is not const here must be writable: the
 * chroma of NV21 is swapped in place while the call runs.
 *
 * Besides the results that it names, a call can give STATUS_BAD_ARGUMENT, STATUS_OUT_OF_MEMORY,
 * STATUS_NOT_SUPPORTED (the format) and STATUS_FAILED (a thread did not start). */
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

/* Levels run from 0 (off) to 255. The types, modes and colours of a feature that is off are not
 * looked at. A type or mode out of range is a bad argument, except where it is clamped. */
typedef struct EngineConfiguration {
  int32_t skinSmoothingLevel;
  int32_t skinSmoothingMode; /* 1 the skin of the faces, 2 all skin. */
  int32_t skinSmoothingType; /* 1..3 */
  int32_t eyesEnhancementLevel;
  int32_t teethWhiteningLevel;
  int32_t skinToningLevel;
  int32_t skinToningMode; /* 1..2 */
  int32_t skinToningType; /* 1..5 */
  Rgb foundationColor;
  int32_t eyesEnlargementLevel;
  int32_t deflashLevel;
  int32_t faceSlimmingLevel;
  int32_t catchlightLevel;
  int32_t catchlightType; /* 1..5 */
  int32_t blushLevel;
  Rgb blushColor;
  int32_t mascaraLevel;
  int32_t mascaraTopType; /* Both are clamped to 1..6. */
  int32_t mascaraBottomType;
  int32_t eyeshadowLevel;
  int32_t eyeshadowType; /* Clamped to 1..4. */
  Rgb eyeShadowColor1;
  Rgb eyeShadowColor2;
  Rgb eyeShadowColor3;
  int32_t lipstickLevel;
  Rgb lipstickColor;
  int32_t eyelinerLevel;
  int32_t eyelinerType; /* Clamped to 1..6. */
  int32_t liplinerLevel;
  Rgb liplinerColor;
  int32_t lipsharpeningLevel;
  int32_t lipsharpeningType; /* Clamped to 1..3. */
  int32_t eyeCirclesLevel;
  int32_t blemishLevel;
} EngineConfiguration;

typedef struct PreprocessConfig {
  int32_t exposureStrength; /* Both 0..255. */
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

  /* Replaces the engine's analysis, and hands out a new face set scaled to `referenceSize`; a blob
   * without faces leaves *faces and *count alone. STATUS_BAD_RECORD: the blob is damaged. A call
   * that fails changes nothing. */
  int32_t (*importState)(Engine* engine, const uint8_t* blob, uint32_t size, uint32_t referenceSize,
                         EngineFace** faces, int32_t* count);
} EngineOps;

struct Engine {
  const EngineOps* ops;
};

/* On the C library's heap. *engine is NULL after a failure. */
MIREL_API int32_t ZelEngineCreate(Engine** engine);

/* On the caller's heap, which must outlive the engine and is never destroyed by it. */
MIREL_API int32_t ZelEngineCreate2(Heap* heap, Engine** engine);

/* ZelEngineCreate, giving the engine or NULL. */
MIREL_API Engine* BeautifyZelEngineCreate(void);

/* Destroy the engine's face sets first. NULL is ignored. */
MIREL_API void ZelDestroy(Engine* engine);

/* The roll, in -179..180, that detection expects of an upright face; 0 at first. */
MIREL_API int32_t ZelSetImageOrientation(Engine* engine, int32_t degrees);

/* Hands out a new face set, largest face first, and forgets the analysis of earlier ones.
 * STATUS_NOT_APPLICABLE: there is no face, and the outputs are left alone. */
MIREL_API int32_t ZelDetectFaces(Engine* engine, const EngineImage* image, EngineFace** faces,
                                 int32_t* count);

/* Frees a face set of this engine, with its points. NULL is ignored. */
MIREL_API void ZelDestroyFaceSet(Engine* engine, EngineFace* faces, int32_t count);

/* Gives 1 to 100 faces their points, classes and faceFeatures. A face whose eyes coincide or lie
 * outside the image gets no points. -103: a face's coordinates are far out of range. */
MIREL_API int32_t ZelAnalyzeFaces(Engine* engine, EngineImage* image, EngineFace* faces,
                                  int32_t count);

/* Writes one configuration for each face, which ZelProcess takes as it stands. */
MIREL_API int32_t ZelGetRecommendedConfigurations(Engine* engine, const EngineImage* image,
                                                  EngineFace* faces, int32_t count,
                                                  EngineConfiguration* configurations);

/* Applies one configuration to up to 100 faces, in place. Without faces, skin smoothing and toning
 * work on whatever skin they find. STATUS_PARTLY_APPLIED: a feature had nothing to work on.
 * STATUS_NOT_APPLICABLE: every face is too small. After an error, features may have been applied.
 */
MIREL_API int32_t ZelProcess(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count,
                             const EngineConfiguration* configuration);

/* Corrects exposure and white balance in place, steered by the largest of at least one face.
 * STATUS_NOT_APPLICABLE: both strengths are 0, or no face has an area. */
MIREL_API int32_t ZelPreprocess(Engine* engine, EngineImage* image, const EngineFace* faces,
                                int32_t count, const PreprocessConfig* config);

/* Grades from 1 to 5, which needs the least correction. They are 0 when the measuring fails. */
MIREL_API int32_t ZelComputeExposureAndWBGrades(Engine* engine, EngineImage* image,
                                                const EngineFace* faces, int32_t count,
                                                int32_t* exposureGrade, int32_t* whiteBalanceGrade);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_ENGINE_H_ */
