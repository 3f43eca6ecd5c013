// Whole-degree sine and cosine tables, row-major float matrix products, polygon transforms made
// directly or through a 3x2 matrix, and integer estimates of 2D and 3D distance.

#include <cmath>

#include "gfxlib.h"

// Transforms polygons in place, using sine and cosine tables that Build_Sin_Cos_Tables must fill
// before the first rotation. Translation moves only the reference point, while rotation and
// scaling change the vertex offsets and so act about that point. The _Mat variants reach their
// results by multiplying row vectors by a 3x2 matrix whose third row holds the translation.
float cos_look[361];
float sin_look[361];

void Build_Sin_Cos_Tables() {
    // Runs to 360 inclusive, so that a full turn is a valid index without reduction.
    for (int i = 0; i <= 360; i++) {
        float angle = (static_cast<float>(i) * 3.1415927f) / 180.0f;
        cos_look[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
        sin_look[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
}

// A table index for theta in -360..360: negative angles are taken once round the circle.
static int TableIndex(int theta) { return theta < 0 ? theta + 360 : theta; }

int Translate_Polygon2D(POLYGON2D_TYP* poly, int dx, int dy) {
    if (!poly) return 0;
    poly->pos_x += dx;
    poly->pos_y += dy;
    return 1;
}

int Rotate_Polygon2D(POLYGON2D_TYP* poly, int theta) {
    if (!poly) return 0;
    int index = TableIndex(theta);
    float c = cos_look[index];
    float s = sin_look[index];
    for (int k = 0; k < poly->vertex_count; k++) {
        // Both old coordinates are read first, because the new y still needs the old x.
        float x = poly->vertices[k].x;
        float y = poly->vertices[k].y;
        poly->vertices[k].x = x * c - y * s;
        poly->vertices[k].y = y * c + x * s;
    }
    return 1;
}

int Scale_Polygon2D(POLYGON2D_TYP* poly, float sx, float sy) {
    if (!poly) return 0;
    for (int k = 0; k < poly->vertex_count; k++) {
        poly->vertices[k].x *= sx;
        poly->vertices[k].y *= sy;
    }
    return 1;
}

int Mat_Init_3X2(MATRIX3X2_TYP* m, float m00, float m01, float m10, float m11, float m20, float m21) {
    m->cells[0][0] = m00;
    m->cells[0][1] = m01;
    m->cells[1][0] = m10;
    m->cells[1][1] = m11;
    m->cells[2][0] = m20;
    m->cells[2][1] = m21;
    return 1;
}

// prod must be a different matrix from a and b: its cells are written while theirs are still being
// read.
int Mat_Mul_3X3(MATRIX3X3_TYP* a, MATRIX3X3_TYP* b, MATRIX3X3_TYP* prod) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 3; k++) sum += a->cells[r][k] * b->cells[k][c];
            prod->cells[r][c] = sum;
        }
    }
    return 1;
}

// prod must not be a, whose cells are read again for each column.
int Mat_Mul_1X3_3X3(MATRIX1X3_TYP* a, MATRIX3X3_TYP* b, MATRIX1X3_TYP* prod) {
    for (int c = 0; c < 3; c++) {
        float sum = 0.0f;
        for (int k = 0; k < 3; k++) sum += a->cells[k] * b->cells[k][c];
        prod->cells[c] = sum;
    }
    return 1;
}

int Mat_Mul_1X2_3X2(MATRIX1X2_TYP* a, MATRIX3X2_TYP* m, MATRIX1X2_TYP* prod) {
    for (int c = 0; c < 2; c++) {
        float sum = 0.0f;
        for (int k = 0; k < 2; k++) sum += a->cells[k] * m->cells[k][c];
        sum += m->cells[2][c];  // the implied third coordinate 1
        prod->cells[c] = sum;
    }
    return 1;
}

// Replaces every vertex by its product with the transform, in index order.
static void TransformVertices(POLYGON2D_TYP* poly, MATRIX3X2_TYP* transform) {
    for (int k = 0; k < poly->vertex_count; k++) {
        MATRIX1X2_TYP point = {{poly->vertices[k].x, poly->vertices[k].y}};
        MATRIX1X2_TYP moved;
        Mat_Mul_1X2_3X2(&point, transform, &moved);
        poly->vertices[k].x = moved.cells[0];
        poly->vertices[k].y = moved.cells[1];
    }
}

int Translate_Polygon2D_Mat(POLYGON2D_TYP* poly, int dx, int dy) {
    if (!poly) return 0;
    MATRIX3X2_TYP transform;
    Mat_Init_3X2(&transform, 1, 0, 0, 1, static_cast<float>(dx), static_cast<float>(dy));
    MATRIX1X2_TYP point = {{static_cast<float>(poly->pos_x), static_cast<float>(poly->pos_y)}};
    MATRIX1X2_TYP moved;
    Mat_Mul_1X2_3X2(&point, &transform, &moved);
    // The conversion back to int truncates. Positions pass through float, which holds whole
    // numbers exactly only up to 16777216 in size.
    poly->pos_x = static_cast<int>(moved.cells[0]);
    poly->pos_y = static_cast<int>(moved.cells[1]);
    return 1;
}

int Rotate_Polygon2D_Mat(POLYGON2D_TYP* poly, int theta) {
    if (!poly) return 0;
    int index = TableIndex(theta);
    float c = cos_look[index];
    float s = sin_look[index];
    MATRIX3X2_TYP transform;
    // A row vector times this matrix gives x * c - y * s and x * s + y * c, the same as
    // Rotate_Polygon2D.
    Mat_Init_3X2(&transform, c, s, -s, c, 0, 0);
    TransformVertices(poly, &transform);
    return 1;
}

int Scale_Polygon2D_Mat(POLYGON2D_TYP* poly, float sx, float sy) {
    if (!poly) return 0;
    MATRIX3X2_TYP transform;
    Mat_Init_3X2(&transform, sx, 0, 0, sy, 0, 0);
    TransformVertices(poly, &transform);
    return 1;
}

// Adds the larger extent to roughly 5/16 of the smaller, using shifts and no square root. For (30,
// 40), m is 30 and the result is 70 + 1 - 7 - 15 = 49, against a true 50.
int Fast_Distance_2D(int x, int y) {
    int ax = x < 0 ? -x : x;
    int ay = y < 0 ? -y : y;
    int m = ax < ay ? ax : ay;
    return ax + ay + (m >> 4) - (m >> 2) - (m >> 1);
}

static inline void SortPair(int& a, int& b) {
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
}

// Works in integers scaled by 1024, so coordinates must be small enough for the scaled sum to fit
// an int. For (3, 4, 0) the sorted values are 0, 3072 and 4096; 4096 + 0 + 11 * 96 = 5152, and the
// final shift gives 5. The result is always a whole number.
float Fast_Distance_3D(float x, float y, float z) {
    int lo = static_cast<int>(std::fabs(static_cast<double>(x)) * 1024.0);
    int mid = static_cast<int>(std::fabs(static_cast<double>(y)) * 1024.0);
    int hi = static_cast<int>(std::fabs(static_cast<double>(z)) * 1024.0);
    SortPair(lo, mid);
    SortPair(mid, hi);
    // The second swap may have lowered mid below lo, so the first pair is sorted again.
    SortPair(lo, mid);
    return static_cast<float>((hi + (lo >> 2) + 11 * (mid >> 5)) >> 10);
}
