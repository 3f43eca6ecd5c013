// Helpers shared by the game's source units: the hoop's collision geometry, the aim solution (throws
// and the arc preview), the start-spot placement, and null-safe drawing on pDestCanvas. Internal to
// game/ (tests and benchmarks use the geometry too); depends on gfxlib.h.
#pragma once

#include "Host/Base.h"
#include "Host/Graphics.h"
#include "gfxlib.h"

namespace swishmo_game {

/// An obstacle from (x1, y1) to (x2, y2); a single point has both ends equal.
struct Segment {
    float x1, y1, x2, y2;
};

/// The hoop and the field, in screen pixels: the front of the rim is a point; the backboard's four
/// edges are tested in this order (front, top, back, bottom), stopping at the first contact.
constexpr Segment kRimFront = {136.0f, 186.0f, 136.0f, 186.0f};
constexpr Segment kBoardEdges[4] = {
    {94.0f, 114.0f, 94.0f, 195.0f},
    {60.0f, 103.0f, 94.0f, 114.0f},
    {60.0f, 103.0f, 60.0f, 192.0f},
    {60.0f, 192.0f, 94.0f, 195.0f},
};
constexpr Segment kLeftWall = {0.0f, 0.0f, 0.0f, 404.0f};
constexpr Segment kFloor = {0.0f, 404.0f, 800.0f, 404.0f};

/// How a drag aims a throw.
enum class AimKind {
    None,             // no aim point: nothing is thrown, the marker sits on the drag point
    Forward,          // finger above the ball and not to its right
    PullBack,         // finger below the ball and not to its left, drag shorter than 120 pixels
    PullBackTooLong,  // pull-back quadrant, but the drag is too long: no throw
};

struct AimSolution {
    AimKind kind = AimKind::None;
    float aimX = 0.0f;  // apex of the flight (Forward, PullBack); the marker point for PullBackTooLong
    float aimY = 0.0f;
    float velX = 0.0f;  // throw velocity; (0, 0) without an aim point
    float velY = 0.0f;
};

/// The velocity under gravity 1 whose flight from the ball's centre (ballX, ballY) tops out at the
/// aim point the drag point gives.
AimSolution SolveAim(float dragX, float dragY, float ballX, float ballY);

/// Puts the waiting ball on start spot r (0..18): far spots 0..6 are worth 75, near spots 50.
void PlaceAtStartSpot(BOB& ball, int r);

/// A random start spot index, 0..18.
int DrawStartSpot();

/// The platform's millisecond tick count now.
long long NowTicks();

/// Width and height of a picture; 0 for a picture that failed to load.
int WidthOf(const Host::Graphics::Bitmap* bitmap);
int HeightOf(const Host::Graphics::Bitmap* bitmap);

/// Drawing on pDestCanvas that skips a missing canvas or picture.
void DrawPicture(const Host::Graphics::Bitmap* bitmap, int x, int y);
void DrawPictureScaled(const Host::Graphics::Bitmap* bitmap, int x, int y, int width, int height);
void DrawTextAt(int x, int y, const Host::Base::String& text);
void SetTextFont(int style, int size);
void SetColor(const Host::Graphics::Color& color);

}  // namespace swishmo_game
