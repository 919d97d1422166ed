/* The tables with which the JNI bridge converts between RGB and BT.601 studio-range YUV. Each is
 * indexed by an 8-bit value; every entry is its product cut toward zero.
 *
 *   Y = 16 + Y_R[r] + Y_G[g] + Y_B[b]      R = Y[y] + R_V[v]
 *   U = 128 + U_R[r] + U_G[g] + U_B[b]     G = Y[y] - G_V[v] - G_U[u]
 *   V = 128 + V_R[r] + V_G[g] + V_B[b]     B = Y[y] + B_U[u]
 */
#ifndef MIREL_COLOUR_TABLES_H_
#define MIREL_COLOUR_TABLES_H_

#include "mirel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

MIREL_API extern const int32_t gRGB2Y_RTable[256]; /* 0.257 i */
MIREL_API extern const int32_t gRGB2Y_GTable[256]; /* 0.504 i */
MIREL_API extern const int32_t gRGB2Y_BTable[256]; /* 0.098 i */
MIREL_API extern const int32_t gRGB2U_RTable[256]; /* -0.148 i */
MIREL_API extern const int32_t gRGB2U_GTable[256]; /* -0.291 i */
MIREL_API extern const int32_t gRGB2U_BTable[256]; /* 0.439 i */
MIREL_API extern const int32_t gRGB2V_RTable[256]; /* 0.439 i */
MIREL_API extern const int32_t gRGB2V_GTable[256]; /* -0.368 i */
MIREL_API extern const int32_t gRGB2V_BTable[256]; /* -0.071 i */

MIREL_API extern const int32_t gYUV2RGB_YTable[256]; /* 1.164 (i - 16) */
MIREL_API extern const int32_t gYUV2R_VTable[256];   /* 1.596 (i - 128) */
MIREL_API extern const int32_t gYUV2G_VTable[256];   /* 0.813 (i - 128) */
MIREL_API extern const int32_t gYUV2G_UTable[256];   /* 0.391 (i - 128) */
MIREL_API extern const int32_t gYUV2B_UTable[256];   /* 2.018 (i - 128) */

#ifdef __cplusplus
}
#endif

#endif /* MIREL_COLOUR_TABLES_H_ */
