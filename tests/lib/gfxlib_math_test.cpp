// Numeric side of gfxlib: the sine and cosine tables, matrix products, polygon transforms made
// directly and through matrices, and the fast distance estimates.

#include <gtest/gtest.h>

#include <vector>

#include "gfxlib.h"

namespace {

// The polygon borrows the vector's storage, so a transform writes its results straight into the
// caller's vertices, and that is where the tests read them back. The vector must outlive the
// polygon and must not grow while it is in use. The empty initialiser zeroes the fields that are
// not set here.
POLYGON2D_TYP MakePolygon(std::vector<POLYVERTEX2D_TYP>& vertices, int pos_x = 0, int pos_y = 0) {
    POLYGON2D_TYP poly = {};
    poly.state = 1;
    poly.vertex_count = static_cast<int>(vertices.size());
    poly.pos_x = pos_x;
    poly.pos_y = pos_y;
    poly.vertices = vertices.data();
    return poly;
}

// Tests that rotate or read the tables derive from this fixture, because the entries must be built
// first; each test builds them again.
class GfxlibTables : public ::testing::Test {
protected:
    void SetUp() override { Build_Sin_Cos_Tables(); }
};

TEST_F(GfxlibTables, HoldWholeDegreesFromASinglePrecisionAngle) {
    EXPECT_EQ(cos_look[0], 1.0f);
    EXPECT_EQ(sin_look[0], 0.0f);
    EXPECT_EQ(sin_look[90], 1.0f);
    EXPECT_EQ(cos_look[180], -1.0f);
    EXPECT_EQ(sin_look[270], -1.0f);
    EXPECT_EQ(cos_look[360], 1.0f);
    EXPECT_FLOAT_EQ(cos_look[30], 0.8660254f);
    EXPECT_FLOAT_EQ(sin_look[30], 0.5f);
    // The angle carries single precision's error, so the zero crossings are not exact.
    EXPECT_NEAR(cos_look[90], -4.37e-8f, 0.01e-8f);
    EXPECT_NEAR(sin_look[180], -8.74e-8f, 0.01e-8f);
    EXPECT_NE(cos_look[90], 0.0f);
}

// Rotation computes x*cos - y*sin and x*sin + y*cos on the offsets alone. At 90 degrees (10, 0)
// becomes (10 * -4.37e-8, 10), hence the tiny x instead of zero, and the position stays at (50,
// 60).
TEST_F(GfxlibTables, RotateTurnsAboutTheReferencePoint) {
    std::vector<POLYVERTEX2D_TYP> v = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    POLYGON2D_TYP poly = MakePolygon(v, 50, 60);
    EXPECT_EQ(Rotate_Polygon2D(&poly, 90), 1);
    EXPECT_NEAR(v[0].x, -4.37e-7f, 0.01e-7f);
    EXPECT_EQ(v[0].y, 10.0f);
    EXPECT_EQ(v[1].x, -10.0f);
    EXPECT_EQ(v[2].y, -10.0f);
    EXPECT_EQ(poly.pos_x, 50);
    EXPECT_EQ(poly.pos_y, 60);
}

// A negative angle has 360 added: -90 reads entry 270 and -360 reads entry 0. A positive 360 is
// not folded back and reads entry 360, so the tables need 361 entries. With -90 the vertex (3, 4)
// lands at about (4, -3).
TEST_F(GfxlibTables, NegativeAnglesUseTheEntryOnceRound) {
    struct Case {
        int theta;
        int entry;
    };
    for (Case c : {Case{-90, 270}, Case{360, 360}, Case{-360, 0}, Case{45, 45}, Case{-1, 359}}) {
        std::vector<POLYVERTEX2D_TYP> v = {{3, 4}};
        POLYGON2D_TYP poly = MakePolygon(v);
        Rotate_Polygon2D(&poly, c.theta);
        float cs = cos_look[c.entry], sn = sin_look[c.entry];
        EXPECT_EQ(v[0].x, 3 * cs - 4 * sn) << c.theta;
        EXPECT_EQ(v[0].y, 4 * cs + 3 * sn) << c.theta;
    }
}

// The comparison is exact, not approximate, so the matrix path has to round in the same way as the
// direct formula. Changing the order of operations in just one of them can break it.
TEST_F(GfxlibTables, MatrixRotationMatchesTheDirectOne) {
    for (int theta : {-270, -90, -1, 0, 1, 30, 90, 135, 360}) {
        std::vector<POLYVERTEX2D_TYP> direct = {{10, 0}, {3.5f, -7.25f}, {-1, 2}};
        std::vector<POLYVERTEX2D_TYP> viaMatrix = direct;
        POLYGON2D_TYP a = MakePolygon(direct), b = MakePolygon(viaMatrix);
        EXPECT_EQ(Rotate_Polygon2D(&a, theta), 1);
        EXPECT_EQ(Rotate_Polygon2D_Mat(&b, theta), 1);
        for (size_t k = 0; k < direct.size(); k++) {
            EXPECT_EQ(direct[k].x, viaMatrix[k].x) << theta;
            EXPECT_EQ(direct[k].y, viaMatrix[k].y) << theta;
        }
    }
}

TEST(GfxlibTransforms, ScaleAndTranslate) {
    std::vector<POLYVERTEX2D_TYP> direct = {{3, 4}, {-2, 0.5f}};
    std::vector<POLYVERTEX2D_TYP> viaMatrix = direct;
    POLYGON2D_TYP a = MakePolygon(direct, 5, 8), b = MakePolygon(viaMatrix, 5, 8);
    EXPECT_EQ(Scale_Polygon2D(&a, 2.0f, 0.5f), 1);
    EXPECT_EQ(Scale_Polygon2D_Mat(&b, 2.0f, 0.5f), 1);
    for (const auto* v : {&direct, &viaMatrix}) {
        EXPECT_EQ((*v)[0].x, 6.0f);
        EXPECT_EQ((*v)[0].y, 2.0f);
        EXPECT_EQ((*v)[1].x, -4.0f);
        EXPECT_EQ((*v)[1].y, 0.25f);
    }

    // Translation acts on the integer position: 5 - 7 = -2 and 8 + 3 = 11.
    EXPECT_EQ(Translate_Polygon2D(&a, -7, 3), 1);
    EXPECT_EQ(Translate_Polygon2D_Mat(&b, -7, 3), 1);
    EXPECT_EQ(a.pos_x, -2);
    EXPECT_EQ(a.pos_y, 11);
    EXPECT_EQ(b.pos_x, -2);
    EXPECT_EQ(b.pos_y, 11);
    EXPECT_EQ(direct[0].x, 6.0f);  // the vertices stay
}

TEST(GfxlibTransforms, NullPolygonIsRefused) {
    EXPECT_EQ(Translate_Polygon2D(nullptr, 1, 1), 0);
    EXPECT_EQ(Rotate_Polygon2D(nullptr, 10), 0);
    EXPECT_EQ(Scale_Polygon2D(nullptr, 2, 2), 0);
    EXPECT_EQ(Translate_Polygon2D_Mat(nullptr, 1, 1), 0);
    EXPECT_EQ(Rotate_Polygon2D_Mat(nullptr, 10), 0);
    EXPECT_EQ(Scale_Polygon2D_Mat(nullptr, 2, 2), 0);
}

// The first cell is 1*9 + 2*6 + 3*3 = 30. Swapped operands would give 9*1 + 8*4 + 7*7 = 90, so the
// test also fixes the order of the factors.
TEST(GfxlibMatrices, MultiplyRowByColumn) {
    MATRIX3X3_TYP a = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    MATRIX3X3_TYP b = {{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}};
    MATRIX3X3_TYP prod;
    EXPECT_EQ(Mat_Mul_3X3(&a, &b, &prod), 1);
    const float expected[3][3] = {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(prod.cells[r][c], expected[r][c]) << r << "," << c;

    // The row vector stands on the left and runs down the columns of b: 1*9 - 1*6 + 2*3 = 9.
    MATRIX1X3_TYP row = {{1, -1, 2}}, rowProd;
    EXPECT_EQ(Mat_Mul_1X3_3X3(&row, &b, &rowProd), 1);
    EXPECT_EQ(rowProd.cells[0], 9.0f);
    EXPECT_EQ(rowProd.cells[1], 7.0f);
    EXPECT_EQ(rowProd.cells[2], 5.0f);

    MATRIX3X2_TYP m;
    EXPECT_EQ(Mat_Init_3X2(&m, 1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(m.cells[0][1], 2.0f);
    EXPECT_EQ(m.cells[2][0], 5.0f);
    EXPECT_EQ(reinterpret_cast<const float*>(&m)[3], 4.0f);  // row-major storage
    // A point has two cells but the matrix has three rows, so the last row is added unscaled: x =
    // 2 + 9 + 5 = 16 and y = 4 + 12 + 6 = 22.
    MATRIX1X2_TYP point = {{2, 3}}, moved;
    EXPECT_EQ(Mat_Mul_1X2_3X2(&point, &m, &moved), 1);
    EXPECT_EQ(moved.cells[0], 2 * 1 + 3 * 3 + 5.0f);  // the translation row joins with weight 1
    EXPECT_EQ(moved.cells[1], 2 * 2 + 3 * 4 + 6.0f);
}

TEST(GfxlibMatrices, AccumulateInIndexOrder) {
    // 1e8 + 1 - 1e8 in float depends on the order of the additions: left to right it gives 0.
    MATRIX1X3_TYP row = {{1, 1, 1}}, prod;
    // Near 1e8 neighbouring floats are 8 apart, so adding 1 is lost. Cancelling the two large
    // terms first would leave 1 instead.
    MATRIX3X3_TYP b = {{{1e8f, 0, 0}, {1, 0, 0}, {-1e8f, 0, 0}}};
    Mat_Mul_1X3_3X3(&row, &b, &prod);
    EXPECT_EQ(prod.cells[0], 0.0f);
}

// The expected values agree with the sum of both magnitudes, less a half and a quarter of the
// smaller, plus a sixteenth of it, each part cut to a whole number: 100 + 100 - 50 - 25 + 6 = 131.
// The estimate can err either way: 6 for a true 5, 493 for a true 500.
TEST(GfxlibFastDistance, TwoDimensions) {
    struct Case {
        int x, y, d;
    };
    for (Case c : {Case{3, 4, 6}, Case{100, 100, 131}, Case{-10, 0, 10}, Case{-7, 24, 27}, Case{1, 1, 2},
                   Case{0, 0, 0}, Case{-300, -400, 493}}) {
        EXPECT_EQ(Fast_Distance_2D(c.x, c.y), c.d) << c.x << "," << c.y;
    }
}

// The results agree with the largest magnitude plus 11/32 of the middle one plus a quarter of the
// smallest, with the fraction dropped: 12 + 1.375 + 0.75 = 14.125 gives 14. Signs and argument
// order do not matter, and 0.5 alone becomes 0.
TEST(GfxlibFastDistance, ThreeDimensionsInWholeNumbers) {
    struct Case {
        float x, y, z, d;
    };
    for (Case c : {Case{3, 4, 12, 14}, Case{1, 0, 0, 1}, Case{0.5f, 0, 0, 0}, Case{10, 10, 10, 15},
                   Case{-2, 2, -1, 2}, Case{12, 3, 4, 14}, Case{0, 0, 0, 0}}) {
        EXPECT_EQ(Fast_Distance_3D(c.x, c.y, c.z), c.d) << c.x << "," << c.y << "," << c.z;
    }
}

}  // namespace
