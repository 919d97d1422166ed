/* The beautifier on its own, for callers that bring their own faces and landmarks. Most want
 * mirel/engine.h, which drives it. One beautifier serves one caller at a time.
 *
 * Images are FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P, FORMAT_NV12, FORMAT_NV21 or
 * FORMAT_YUV444P; others give STATUS_NOT_SUPPORTED. The chroma of an NV21 image is swapped in
 * place while an operation runs, so it must be writable even where no pixel changes. */
#ifndef MIREL_BEAUTIFIER_H_
#define MIREL_BEAUTIFIER_H_

#include "mirel/features.h"
#include "mirel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each feature has a block that starts with its own size, or 0 when it is absent, and a level from
 * 0 (off) to 255. The other fields are looked at only when the level is not 0. */
typedef struct FeatureBlock {
  uint32_t size;
  uint8_t level;
} FeatureBlock;

typedef struct SkinSmoothingBlock {
  uint32_t size;
  uint8_t level;
  uint32_t type; /* 1..3 */
  uint32_t mode; /* 1 the skin of the faces, 2 all skin. */
} SkinSmoothingBlock;

typedef struct SkinToningBlock {
  uint32_t size;
  uint8_t level;
  uint32_t type; /* 1..5 */
  uint32_t mode; /* 1..2 */
  Rgb foundation;
} SkinToningBlock;

typedef struct CatchlightBlock {
  uint32_t size;
  uint8_t level;
  uint32_t type; /* 1..5 */
} CatchlightBlock;

typedef struct BlushBlock {
  uint32_t size;
  uint8_t level;
  Rgb color;
} BlushBlock;

typedef struct MascaraBlock {
  uint32_t size;
  uint8_t level;
  uint8_t topType; /* Both are clamped to 1..6. */
  uint8_t bottomType;
} MascaraBlock;

typedef struct EyeshadowBlock {
  uint32_t size;
  uint8_t level;
  uint8_t type; /* Clamped to 1..4. */
  Rgb colors[3];
} EyeshadowBlock;

typedef struct LipColorBlock {
  uint32_t size;
  uint8_t level;
  uint8_t style; /* Kept, but not used. */
  Rgb color;
} LipColorBlock;

typedef struct TypedFeatureBlock {
  uint32_t size;
  uint8_t level;
  uint8_t type;
} TypedFeatureBlock;

enum {
  PARAMS_WHOLE_IMAGE = 1, /* Smooth and tone skin also when no face is given. */
  PARAMS_SMALL_FACES = 2  /* Take faces under a fifth of the image's longer side too. */
};

/* Features that the size does not reach keep their earlier settings. */
typedef struct BeautifierParams {
  uint32_t size;            /* 80 or 84 (up to deflash), 92 (up to faceSlimming) or 192. */
  uint32_t flags;           /* PARAMS_ bits. */
  int32_t smoothingVariant; /* 1..3; anything else means 3. */
  SkinSmoothingBlock skinSmoothing;
  SkinToningBlock skinToning;
  FeatureBlock teethWhitening;
  FeatureBlock eyesEnhancement;
  FeatureBlock eyesEnlargement;
  FeatureBlock deflash;
  FeatureBlock faceSlimming;
  CatchlightBlock catchlight;
  BlushBlock blush;
  MascaraBlock mascara;
  EyeshadowBlock eyeshadow;
  LipColorBlock lipstick;
  TypedFeatureBlock eyeliner; /* The type is clamped to 1..6. */
  LipColorBlock lipliner;
  TypedFeatureBlock lipSharpening; /* The type is clamped to 1..3. */
  FeatureBlock eyeCircles;
  FeatureBlock blemish;
  uint32_t reserved;
} BeautifierParams;

/* The rectangle must lie inside the image; so must an eye box, and touch the rectangle, unless it
 * is absent (no width or no height). */
typedef struct BeautifierFace {
  uint32_t size; /* sizeof(BeautifierFace) */
  int32_t id;    /* Names the face's analysis. All different, or all 0: then they count from 1. */
  Rect rect;
  int32_t angle; /* Roll in degrees, clockwise. */
  int32_t view;  /* 45 or 90: the nose points to the left; -45 or -90: to the right. */
  Rect firstEyeBox;
  Rect secondEyeBox;
  Rect mouthBox; /* Scaled like the rectangle; skin smoothing spares it like the eyes. */
  Point* points; /* See mirel/features.h. NULL, or fewer than 62, means no landmarks. */
  int32_t pointCount;
  int32_t ageClass;
  int32_t genderClass;
} BeautifierFace;

typedef struct PreprocessParams {
  uint32_t size;            /* sizeof(PreprocessParams) */
  int32_t exposureStrength; /* Both 0..255. */
  int32_t whiteBalanceStrength;
} PreprocessParams;

/* STATUS_OK, STATUS_NOT_REQUESTED, STATUS_NOT_APPLICABLE, STATUS_CANCELLED or an error. */
typedef int32_t FeatureStatus;

/* Patterns for getFeaturesWithStatus. */
enum { STATUS_ANY_ERROR = -100, STATUS_ANY_NOT_APPLIED = 100 };

/* What became of each feature in one process call. */
typedef struct StatusReport StatusReport;

typedef struct StatusReportOps {
  void (*release)(StatusReport* report);
  /* Of the highest bit of `feature`; STATUS_BAD_ARGUMENT when that is no feature. */
  FeatureStatus (*getFeatureStatus)(const StatusReport* report, FeatureMask feature);
  FeatureMask (*getFeaturesWithStatus)(const StatusReport* report, int32_t status);
} StatusReportOps;

struct StatusReport {
  const StatusReportOps* ops;
  Heap* heap;
  FeatureStatus status[FEATURE_COUNT]; /* Entry i belongs to the feature 1 << i. */
};

typedef struct VxBeautifier VxBeautifier;

/* Besides the results named, each operation can give STATUS_BAD_ARGUMENT, and those that take an
 * image STATUS_NOT_SUPPORTED, STATUS_OUT_OF_MEMORY and STATUS_FAILED. */
typedef struct BeautifierOps {
  /* Frees the beautifier, and then destroys the heap that it was created on. */
  void (*destroy)(VxBeautifier* beautifier);

  /* Applies the features to `image`. `firstImage` is not read. `workImage` is an optional smaller
   * copy, which gives the coordinates of the faces' rectangles and eye boxes; eye boxes too small
   * to use are then cleared in `faces`. `report` is optional; the caller releases what it receives.
   * STATUS_PARTLY_APPLIED: a feature had nothing to work on. STATUS_NOT_APPLICABLE: every face was
   * too small. STATUS_CANCELLED: by the callback. Other errors of single features show only in the
   * report, and nothing is undone. */
  int32_t (*process)(VxBeautifier* beautifier, const EngineImage* firstImage,
                     EngineImage* workImage, EngineImage* image, BeautifierFace* faces,
                     int32_t count, StatusReport** report, ProgressCallback callback, void* data);

  /* Measures the faces for later calls, and fills in points 62-67 where they are 0. `faceIds`
   * optionally receives the ids: faces with both eyes first, and larger before smaller.
   * STATUS_NOT_APPLICABLE: no feature applies. */
  int32_t (*analyzeFaces)(VxBeautifier* beautifier, EngineImage* image, BeautifierFace* faces,
                          int32_t count, uint32_t* faceIds);

  /* A block that is rejected changes nothing, but the blocks before it have been taken. */
  int32_t (*setParameters)(VxBeautifier* beautifier, const BeautifierParams* params);

  /* The features that apply to an analysed face. Before any analysis the result is
   * STATUS_BAD_ARGUMENT, and `features` receives the enabled ones. */
  int32_t (*getFaceResult)(VxBeautifier* beautifier, int32_t faceId, FeatureMask* features);

  /* Writes one whole record for each face. */
  int32_t (*getRecommendedConfigurations)(VxBeautifier* beautifier, const EngineImage* image,
                                          const BeautifierFace* faces, int32_t count,
                                          BeautifierParams* params);

  /* Corrects exposure and white balance in place, steered by the largest of at least one face.
   * STATUS_NOT_APPLICABLE: both strengths are 0, or no face has an area. */
  int32_t (*preprocess)(VxBeautifier* beautifier, EngineImage* image, const BeautifierFace* faces,
                        int32_t count, const PreprocessParams* params);

  /* From 1 to 5, which needs the least correction; written only on STATUS_OK.
   * STATUS_NOT_APPLICABLE: no face has an area. */
  int32_t (*computeExposureAndWBGrades)(VxBeautifier* beautifier, EngineImage* image,
                                        const BeautifierFace* faces, int32_t count,
                                        uint8_t* exposureGrade, uint8_t* whiteBalanceGrade);
} BeautifierOps;

struct VxBeautifier {
  const BeautifierOps* ops;
};

/* The beautifier takes over the heap: its destroy operation destroys the heap too. On
 * STATUS_BAD_ARGUMENT or STATUS_OUT_OF_MEMORY, *beautifier is NULL and the heap is left alone. */
MIREL_API int32_t VxBeautifierCreate(Heap* heap, const BeautifierParams* params,
                                     VxBeautifier** beautifier);

/* Always STATUS_NOT_SUPPORTED: the beautifier has no heap of its own. */
MIREL_API int32_t VxHeapCreate(void);

MIREL_API extern const char VxVersion[];
MIREL_API extern const char VxCopyright[];

#ifdef __cplusplus
}
#endif

#endif /* MIREL_BEAUTIFIER_H_ */
