// Where the game's pictures stand on its 800x480 screen and where its hoop is, for the picture
// generators and the contact sheet. Plain constants; depends on nothing.
#pragma once

namespace layout {

constexpr int kScreenW = 800;
constexpr int kScreenH = 480;

// The hoop as the ball physics knows it.
constexpr double kBoardTopBackX = 60, kBoardTopBackY = 103;
constexpr double kBoardTopFrontX = 94, kBoardTopFrontY = 114;
constexpr double kBoardBottomFrontX = 94, kBoardBottomFrontY = 195;
constexpr double kBoardBottomBackX = 60, kBoardBottomBackY = 192;
constexpr double kRimBackX = 94;    // where the rim leaves the board
constexpr double kRimFrontX = 136;  // the rim's front lip, the physics' rim point
constexpr double kRimY = 186;
constexpr double kRimCentreX = (kRimBackX + kRimFrontX) / 2;
constexpr double kRimHalfWidth = (kRimFrontX - kRimBackX) / 2;
constexpr double kRimHalfDepth = 5;  // the rim ellipse seen from slightly above
constexpr double kRimStroke = 3.2;
constexpr double kNetBottomY = 226;
constexpr double kNetBottomHalfWidth = 12;
constexpr double kFloorY = 404;

// "basket.png" (the front of the rim and the net) is drawn with its top-left here.
constexpr int kBasketX = 94, kBasketY = 186;
constexpr int kBasketW = 44, kBasketH = 44;

// Playing screen.
constexpr int kClockPanelX = 498, kScorePanelX = 650, kPanelY = 6;
constexpr int kPanelW = 140, kPanelH = 50;
constexpr int kSettingsX = 32, kSettingsY = 6, kSettingsSize = 44;
constexpr int kX2X = 210, kX3X = 274, kBadgeY = 12, kBadgeW = 56, kBadgeH = 40;
constexpr int kPopupX = 54, kWowY = 180, kCleanY = 90, kPopupW = 180, kPopupH = 70;
constexpr int kBallSize = 32, kTargetSize = 24;

// Results screen. The two labels differ in width by their x difference, so that their numbers,
// drawn 10 pixels right of each label, start at the same x.
constexpr int kTimeUpX = 200, kTimeUpY = 70, kTimeUpW = 400, kTimeUpH = 100;
constexpr int kScoreLabelX = 218, kScoreLabelY = 206;
constexpr int kHighLabelX = 110, kHighLabelY = 260;
constexpr int kLabelH = 52;
constexpr int kScoreLabelW = 128;
constexpr int kHighLabelW = kScoreLabelW + (kScoreLabelX - kHighLabelX);
constexpr int kPlayAgainX = 438, kPlayAgainY = 310, kPlayAgainW = 220, kPlayAgainH = 64;

// Settings screen.
constexpr int kMarkSize = 32;
constexpr int kBackX = 30, kBackY = 428, kBackW = 120, kBackH = 48;
constexpr int kBackTopMargin = 4;  // keeps the button clear of the preview above it

constexpr int kIconSize = 256;

}  // namespace layout
