/*
 * Holds the constant tables by which a template and the skin round an eye are cut into matching
 * triangles. A triangle holds positions in its mesh's vertex list, and the list gives point
 * numbers; the renderer looks the same number up among the face's points and the template's.
 * Corners are landmarks, while the numbers of the other vertices follow from `lidSamples`, so the
 * lists, the triangles and that count have to change together. The second eye has its own tables,
 * because its outer point lies on the right.
 */
#include "effects/eyes/eye_mesh.h"

namespace mirel {
namespace {

// clang-format off
constexpr uint8_t kFirstEyeshadowVertices[] = {
    106, 107, 108, 109, 110,  111,  15,  100, 101, 102,  12,  103, 104, 105,
    112, 113, 114, 115, 116};
// With three lid samples from 150 on, the upper lid is 150..152, the lower lid 153..155, the top
// row 156..160, the outer point 161 and the bottom row 162..166.
constexpr uint8_t kSecondEyeshadowVertices[] = {
    156, 157, 158, 159, 160,  161,  18,  150, 151, 152,  21,  153, 154, 155,
    162, 163, 164, 165, 166};

// {0, 5, 6} stands for points 106, 111 and 15: the left end of the top row, the outer point and
// the left corner.
constexpr Triangle kFirstEyeshadowTriangles[] = {
    // Above the eye.
    {0, 5, 6}, {0, 6, 1}, {1, 6, 7}, {1, 7, 2}, {2, 7, 8}, {2, 8, 3}, {3, 8, 9}, {3, 9, 4},
    {4, 9, 10},
    // Between the lids.
    {6, 7, 11}, {7, 11, 8}, {8, 11, 12}, {8, 12, 9}, {9, 12, 13}, {9, 10, 13},
    // Below, and toward the nose.
    {5, 6, 14}, {6, 14, 15}, {6, 11, 15}, {11, 15, 16}, {11, 12, 16}, {12, 16, 17}, {12, 13, 17},
    {13, 17, 10}, {10, 17, 18}, {4, 10, 18}};

constexpr Triangle kSecondEyeshadowTriangles[] = {
    // Above the eye, and toward the nose.
    {0, 6, 7}, {0, 7, 1}, {1, 7, 8}, {1, 8, 2}, {2, 8, 9}, {2, 9, 3}, {3, 9, 10}, {3, 10, 4},
    {4, 5, 10}, {0, 6, 14},
    // Between the lids.
    {6, 7, 11}, {7, 11, 8}, {8, 11, 12}, {8, 12, 9}, {9, 12, 13}, {9, 10, 13},
    // Below.
    {6, 14, 15}, {6, 15, 11}, {11, 15, 12}, {12, 15, 16}, {12, 16, 13}, {13, 16, 17}, {13, 10, 17},
    {10, 17, 18}, {10, 5, 18}};

constexpr uint8_t kFirstLineVertices[] = {
    112, 113, 114, 115, 116, 117, 118, 119,  120,  15,  100, 101, 102, 103, 104, 105,  12,
    106, 107, 108, 109, 110, 111,  121, 122, 123, 124, 125, 126, 127, 128};
constexpr uint8_t kSecondLineVertices[] = {
    162, 163, 164, 165, 166, 167, 168, 169,  170,  18,  150, 151, 152, 153, 154, 155,  21,
    156, 157, 158, 159, 160, 161,  171, 172, 173, 174, 175, 176, 177, 178};

// All 42 places are filled. The renderer's arrays have the same bound, so a larger mesh must raise
// kMaxMeshTriangles. The order matters too, as it can decide which of two equal spans is drawn.
constexpr Triangle kFirstLineTriangles[kMaxMeshTriangles] = {
    // Above the eye.
    {0, 8, 9}, {0, 9, 1}, {1, 9, 10}, {1, 10, 2}, {2, 10, 11}, {2, 11, 3}, {3, 11, 12}, {3, 12, 4},
    {4, 12, 13}, {4, 13, 5}, {5, 13, 14}, {5, 14, 6}, {6, 14, 15}, {6, 15, 7}, {7, 15, 16},
    // Between the lids.
    {9, 10, 17}, {10, 17, 11}, {11, 17, 18}, {11, 18, 12}, {12, 18, 19}, {12, 19, 13}, {13, 19, 20},
    {13, 20, 14}, {14, 20, 21}, {14, 21, 15}, {15, 21, 22}, {15, 16, 22},
    // Below.
    {8, 9, 23}, {9, 23, 24}, {9, 17, 24}, {17, 24, 25}, {17, 18, 25}, {18, 25, 26}, {18, 19, 26},
    {19, 26, 27}, {19, 20, 27}, {20, 27, 28}, {20, 21, 28}, {21, 28, 29}, {21, 22, 29},
    {22, 29, 16}, {16, 29, 30}};

constexpr Triangle kSecondLineTriangles[kMaxMeshTriangles] = {
    // Above the eye.
    {0, 9, 10}, {0, 10, 1}, {1, 10, 11}, {1, 11, 2}, {2, 11, 12}, {2, 12, 3}, {3, 12, 13},
    {3, 13, 4}, {4, 13, 14}, {4, 14, 5}, {5, 14, 15}, {5, 15, 6}, {6, 15, 16}, {6, 16, 7},
    {7, 8, 16},
    // Between the lids.
    {9, 10, 17}, {10, 17, 11}, {11, 17, 18}, {11, 18, 12}, {12, 18, 19}, {12, 19, 13}, {13, 19, 20},
    {13, 20, 14}, {14, 20, 21}, {14, 21, 15}, {15, 21, 22}, {15, 16, 22},
    // Below.
    {9, 23, 24}, {9, 24, 17}, {17, 24, 18}, {18, 24, 25}, {18, 25, 19}, {19, 25, 26}, {19, 26, 20},
    {20, 26, 27}, {20, 27, 21}, {21, 27, 28}, {21, 28, 22}, {22, 28, 29}, {22, 16, 29},
    {16, 29, 30}, {16, 8, 30}};
// clang-format on

constexpr GridMargins kEyeshadowMargins = {
    .eyeWidth = 313, .outward = 200, .inward = 80, .above = 280, .below = 140};
// Without an inward margin the grid ends at the corner by the nose, so the line triangles have no
// counterpart of the eyeshadow's {4, 10, 18}.
constexpr GridMargins kLineMargins = {
    .eyeWidth = 100, .outward = 23, .inward = 0, .above = 58, .below = 35};

}  // namespace

// The header's extern declaration gives this external linkage, which constexpr alone would not.
// The second eye's anchors are places on the mirrored mask: the first eye's right corner at x =
// 131 becomes a left corner at 150 - 131 = 19.
constexpr EyeMeshPair kEyeshadowMeshes = {{
    {.eye = kFirstEye,
     .mirrored = false,
     .lidSamples = 3,
     .margins = kEyeshadowMargins,
     .anchors = {{52, 67}, {{71, 51}, {108, 49}}, {131, 68}, {{77, 80}, {104, 76}}},
     .vertexPoints = kFirstEyeshadowVertices,
     .triangles = kFirstEyeshadowTriangles},
    {.eye = kSecondEye,
     .mirrored = true,
     .lidSamples = 3,
     .margins = kEyeshadowMargins,
     .anchors = {{19, 68}, {{42, 49}, {79, 51}}, {98, 67}, {{46, 76}, {73, 80}}},
     .vertexPoints = kSecondEyeshadowVertices,
     .triangles = kSecondEyeshadowTriangles},
}};

constexpr EyeMeshPair kLineMeshes = {{
    {.eye = kFirstEye,
     .mirrored = false,
     .lidSamples = 6,
     .margins = kLineMargins,
     .anchors = {{71, 192}, {{161, 149}, {300, 151}}, {414, 215}, {{165, 213}, {289, 215}}},
     .vertexPoints = kFirstLineVertices,
     .triangles = kFirstLineTriangles},
    {.eye = kSecondEye,
     .mirrored = true,
     .lidSamples = 6,
     .margins = kLineMargins,
     .anchors = {{0, 215}, {{115, 151}, {253, 149}}, {343, 192}, {{125, 215}, {249, 213}}},
     .vertexPoints = kSecondLineVertices,
     .triangles = kSecondLineTriangles},
}};

}  // namespace mirel
