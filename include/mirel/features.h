/* The seventeen features, and what is known of a face's points and classes. */
#ifndef MIREL_FEATURES_H_
#define MIREL_FEATURES_H_

#include <stdint.h>

/* A set of FEATURE_ bits. */
typedef uint32_t FeatureMask;

enum {
  FEATURE_SKIN_SMOOTHING = 0x1,
  FEATURE_EYES_ENHANCEMENT = 0x2,
  FEATURE_TEETH_WHITENING = 0x4,
  FEATURE_SKIN_TONING = 0x8,
  FEATURE_EYES_ENLARGEMENT = 0x10,
  FEATURE_DEFLASH = 0x20,
  FEATURE_FACE_SLIMMING = 0x40,
  FEATURE_CATCHLIGHT = 0x80,
  FEATURE_BLUSH = 0x100,
  FEATURE_MASCARA = 0x200,
  FEATURE_EYESHADOW = 0x400,
  FEATURE_LIPSTICK = 0x800,
  FEATURE_EYELINER = 0x1000,
  FEATURE_LIPLINER = 0x2000,
  FEATURE_LIP_SHARPENING = 0x4000,
  FEATURE_EYE_CIRCLES = 0x8000,
  FEATURE_BLEMISH = 0x10000
};

enum { FEATURE_COUNT = 17 };

/* A face's point array. Outlines run clockwise; left and right are those of the upright picture.
 *    0-11  brows          12-17  left eye, from the inner corner along the lower lid
 *   24-31  nose           18-23  right eye, from the inner corner along the upper lid
 *   32-43  outer lips, from the left corner (38 is the right one)
 *   44-46  the line between the lips
 *   47-61  jaw, from right to left
 *   62-64  inner edge of the upper lip, and 65-67 of the lower, from left to right
 * The rest of the array is 0. */
enum { FACE_POINT_COUNT = 250 };

/* Estimates of how a face appears, which only choose the default levels that are recommended.
 * They say nothing certain about a person. 0 means that no class was chosen. Faces that look 10
 * to 19 or 50 to 59 are borderline: either neighbouring class may be given. */
enum {
  AGE_CHILD = 1,  /* Looks under 10. A child is given no gender class, so no slimming. */
  AGE_SENIOR = 2, /* Looks 60 or over. */
  AGE_ADULT = 4,  /* Looks 20 to 49. */
  GENDER_MALE = 8,
  GENDER_FEMALE = 16
};

#endif /* MIREL_FEATURES_H_ */
